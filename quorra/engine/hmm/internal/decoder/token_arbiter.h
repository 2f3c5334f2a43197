// Decides, during the plain token decoder's backward walk over the input
// lattice, which input edge may extend the current path: it feeds the
// edge's text (reversed) to the token dictionary's depth-first cursor and
// ends the path at a separator, at typed input or at vertex 0.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_TOKEN_ARBITER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_TOKEN_ARBITER_H_

#include "quorra/engine/hmm/internal/decoder/lattice_path_matcher.h"
#include "quorra/engine/hmm/internal/decoder/separator_manager.h"
#include "quorra/engine/hmm/internal/storage/token_dictionary_interface.h"
#include "quorra/engine/hmm/lib/lattice/input_edge.h"

namespace quorra {
namespace engine {
namespace hmm {

class TokenArbiter : public LatticeTraverseArbiter<InputEdge, TokenDictionaryIterator*> {
 public:
  // Both borrowed; without a dictionary (or its cursor) nothing is accepted.
  TokenArbiter(TokenDictionaryInterface* dictionary, const SeparatorManager* separators);
  ~TokenArbiter() override;
  TokenArbiter(const TokenArbiter&) = delete;
  TokenArbiter& operator=(const TokenArbiter&) = delete;

  // Replaces (and releases) the cursor.
  void SetTokenDictionary(TokenDictionaryInterface* dictionary);

  bool IsMatched(TokenDictionaryIterator** out) override;
  bool Accept(const InputEdge& edge) override;
  void Pop() override;
  void Reset() override;

 private:
  TokenDictionaryIterator* iterator_ = nullptr;
  const SeparatorManager* separators_;
  bool done_ = false;
  bool empty_used_ = false;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_TOKEN_ARBITER_H_
