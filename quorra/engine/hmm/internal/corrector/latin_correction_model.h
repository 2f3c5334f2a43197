// Corrects Latin input: a deleted, swapped, inserted or replaced letter,
// and optionally the case of a word.
//
// A hypothesis's input reference packs two edge indices: the low 16 bits
// are index + 2 of the edge at the input vertex, the high 16 bits index + 2
// of an edge ending at that edge's start (1: none); 0 stands for the chain
// of best edges back to the word's start.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_CORRECTOR_LATIN_CORRECTION_MODEL_H_
#define QUORRA_ENGINE_HMM_INTERNAL_CORRECTOR_LATIN_CORRECTION_MODEL_H_

#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/corrector/correction_model_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class LatinCorrectionModel : public CorrectionModelInterface {
 public:
  explicit LatinCorrectionModel(const proto::CorrectionModelSetting& setting);
  void Correct(const InputLattice& input, const SeparatorManager& separators,
               const CorrectionVertexMap& map, int v, CorrectionLattice* lattice) override;
  bool GetInputEdges(const InputLattice& input, const SeparatorManager& separators,
                     const CorrectionEdge& edge, std::vector<std::pair<int, int>>* out) override;

 private:
  // The word re-cased so far, as it stands after an input vertex.
  struct Pending {
    bool valid = false;
    int start = 0;
    float score = 0.0f;
    std::string text;
    float cost = 0.0f;
  };

  float penalty_;
  std::vector<std::string> characters_;
  bool substitute_;
  bool recase_;
  float recase_penalty_;
  // Per input vertex, the pending word hypothesis that ends there.
  std::vector<Pending> pending_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_CORRECTOR_LATIN_CORRECTION_MODEL_H_
