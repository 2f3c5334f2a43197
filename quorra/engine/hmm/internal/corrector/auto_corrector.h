// Adds token edges for input the user may have mistyped. After the token
// decoder has matched the input ending at a vertex, the correction model's
// hypotheses for it are searched forward with a BFS cursor over the target
// token dictionaries; tokens reached with at least one and at most
// `max_corrections` corrections become corrected token edges.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_CORRECTOR_AUTO_CORRECTOR_H_
#define QUORRA_ENGINE_HMM_INTERNAL_CORRECTOR_AUTO_CORRECTOR_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/corrector/correction_model_interface.h"
#include "quorra/engine/hmm/internal/decoder/separator_manager.h"
#include "quorra/engine/hmm/internal/decoder/token_edge.h"
#include "quorra/engine/hmm/internal/storage/token_dictionary_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class AutoCorrector : public BFSPrunerInterface {
 public:
  // All borrowed but the model, made by `model_name` (an unregistered name
  // leaves the corrector without a model, doing nothing).
  AutoCorrector(const InputLattice* input, const SeparatorManager* separators,
                TokenDictionaryInterface* target, InputPathStore* paths, TokenLattice* tokens,
                const std::string& model_name, const proto::CorrectionModelSetting& setting,
                int max_corrections, bool keep_fewest_corrections);
  ~AutoCorrector() override;
  AutoCorrector(const AutoCorrector&) = delete;
  AutoCorrector& operator=(const AutoCorrector&) = delete;

  // Replaces the BFS cursor by one of `target` (null: none).
  void SetTokenDictionaryManager(TokenDictionaryInterface* target);
  void Correct(int v);
  void Truncate(int v);

  bool ShouldPrune(int origin, int end, float score) override;

  bool has_model() const { return model_ != nullptr; }
  const CorrectionLattice& correction_lattice() const { return lattice_; }

 private:
  struct PathSummary {
    uint32_t offset = 0;
    uint8_t length = 0;
    float score = 0.0f;
    float second_score = 0.0f;
  };

  void TruncateCorrectionState(int k, int input_count);
  // The input path of a node from input vertex u to v, stored; false when
  // its hypotheses do not cover live input edges chaining from v back to u.
  bool BuildSummary(uint64_t node, int u, int v, PathSummary* summary);

  const InputLattice* input_;
  const SeparatorManager* separators_;
  InputPathStore* paths_;
  TokenLattice* tokens_;
  const int max_corrections_;
  const bool keep_fewest_;
  CorrectionVertexMap map_;
  CorrectionLattice lattice_;
  TokenDictionaryBFSIterator* iterator_ = nullptr;
  std::vector<int> fewest_;
  bool cache_valid_ = false;
  uint64_t cache_node_ = 0;
  PathSummary cache_;
  std::unique_ptr<CorrectionModelInterface> model_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_CORRECTOR_AUTO_CORRECTOR_H_
