// Corrects Korean input by inserting one of the correctable characters
// after any input position, or by taking an input alternative that was not
// the confident one.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_CORRECTOR_KOREAN_CORRECTION_MODEL_H_
#define QUORRA_ENGINE_HMM_INTERNAL_CORRECTOR_KOREAN_CORRECTION_MODEL_H_

#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/corrector/correction_model_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class KoreanCorrectionModel : public CorrectionModelInterface {
 public:
  explicit KoreanCorrectionModel(const proto::CorrectionModelSetting& setting);
  void Correct(const InputLattice& input, const SeparatorManager& separators,
               const CorrectionVertexMap& map, int v, CorrectionLattice* lattice) override;
  bool GetInputEdges(const InputLattice& input, const SeparatorManager& separators,
                     const CorrectionEdge& edge, std::vector<std::pair<int, int>>* out) override;

 private:
  float penalty_;
  std::vector<std::string> characters_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_CORRECTOR_KOREAN_CORRECTION_MODEL_H_
