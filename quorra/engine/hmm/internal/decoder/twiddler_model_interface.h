// A data model that re-ranks the conversion candidates. Which class it is
// comes from the data, so the engine casts the held model through
// TwiddlerModelFromHolder (candidate_list.h) and never trusts the name.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_TWIDDLER_MODEL_INTERFACE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_TWIDDLER_MODEL_INTERFACE_H_

#include <string>

#include "quorra/engine/hmm/internal/storage/data_model_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class CandidateList;

class TwiddlerModelInterface : public DataModelInterface {
 public:
  ~TwiddlerModelInterface() override = default;

  // Called once per fill, after the path candidates are in the list and
  // before it is ordered: `typed` is what the user typed for the first
  // candidate (its tokens' confident strings). The model may read the
  // candidates and change their scores (CandidateList::SetCandidateScore).
  virtual void Rerank(const std::string& typed, CandidateList* list) = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_TWIDDLER_MODEL_INTERFACE_H_
