// Decides, during a dictionary state decoder's backward walk over the token
// lattice, which token edge may extend the current word path, and feeds the
// accepted tokens (last token first) to a generation-model token iterator.
// A path may not reach back past a word separator, holds at most
// `max_changed_tokens` changed tokens, agrees with the user's selections,
// ends at a token that starts a bulk input (bit 26), and with a beam width
// drops paths far below the best seen at the same vertex.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_STATE_ARBITER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_STATE_ARBITER_H_

#include <cstdint>
#include <vector>

#include "quorra/engine/hmm/internal/decoder/lattice_path_matcher.h"
#include "quorra/engine/hmm/internal/decoder/token_edge.h"
#include "quorra/engine/hmm/internal/storage/generation_model_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class SeparatorManager;
class TokenSelectionTable;

class StateArbiter
    : public LatticeTraverseArbiter<TokenEdge, GenerationModelInterface::TokenIterator*> {
 public:
  // The token bit that ends a word path: the token starts a bulk input.
  static constexpr uint32_t kPathEndBit = 1u << 26;

  // All borrowed (the selection table may be null: everything agrees).
  // Without a model (or its iterator) nothing is accepted.
  StateArbiter(GenerationModelInterface* model, const SeparatorManager* separators,
               TokenSelectionTable* selection_table, int max_changed_tokens, float beam_width);
  ~StateArbiter() override;
  StateArbiter(const StateArbiter&) = delete;
  StateArbiter& operator=(const StateArbiter&) = delete;

  // True, with the iterator, when the current path spells words.
  bool IsMatched(GenerationModelInterface::TokenIterator** out) override;
  bool Accept(const TokenEdge& edge) override;
  void Pop() override;
  void Reset() override;

  // A token edge whose output token was changed from what the input
  // spelled (by expansion or correction) rather than confidently typed.
  static bool IsChanged(const TokenEdge& edge);

 private:
  GenerationModelInterface::TokenIterator* iterator_ = nullptr;
  const SeparatorManager* separators_;
  TokenSelectionTable* selection_table_;
  int max_changed_tokens_;
  float beam_width_;

  int last_separator_ = 0;
  int changed_count_ = 0;
  std::vector<bool> changed_;
  // With a beam: per pushed edge the path's cumulative score and the edge's
  // start; per vertex the best cumulative score of a matched path.
  std::vector<float> cumulative_;
  std::vector<int> starts_;
  std::vector<float> best_;
  int mark_ = 0;
  bool accepting_ = true;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_STATE_ARBITER_H_
