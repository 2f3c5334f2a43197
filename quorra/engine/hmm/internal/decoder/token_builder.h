// Turns a state's word, a token edge or a raw range of input into Token
// records naming their input edges and texts (the engine's read-out and the
// composition use them).
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_TOKEN_BUILDER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_TOKEN_BUILDER_H_

#include <vector>

#include "quorra/engine/hmm/internal/decoder/decoding_state.h"
#include "quorra/engine/hmm/internal/decoder/token_edge.h"
#include "quorra/engine/hmm/internal/storage/token_dictionary_interface.h"
#include "quorra/engine/hmm/lib/lattice/input_edge.h"

namespace quorra {
namespace engine {
namespace hmm {

class StateDecoder;
class TokenDecoderBase;
class TokenDictionaryManager;
class TokenSelectionTable;

struct Token {
  // The input edges it spans, in input order.
  std::vector<const InputEdge*> input_edges;
  int32_t start_vertex = 0;
  int32_t end_vertex = 0;
  bool from_token_edge = false;
  // The token selection table's verdict.
  bool selectable = false;
  TokenInfo token;
  TokenInfo source_token;
  // Every input edge carried the best-alternative flag.
  bool all_input_best = true;
};

class TokenBuilder {
 public:
  // All borrowed; they outlive the builder.
  TokenBuilder(const InputLattice* input_lattice, const TokenLattice* token_lattice,
               const TokenDecoderBase* token_decoder, const StateDecoder* state_decoder,
               TokenSelectionTable* selection_table, TokenDictionaryManager* token_dictionaries);
  virtual ~TokenBuilder() = default;
  TokenBuilder(const TokenBuilder&) = delete;
  TokenBuilder& operator=(const TokenBuilder&) = delete;

  // Appends one token per token edge of the state's word, in input order.
  virtual void BuildTokens(const DecodingState& state, std::vector<Token>* tokens);
  virtual void BuildFromTokenEdge(const TokenEdge& edge, Token* token);
  // A token over the first complete input path from `range.end` back to
  // `range.start`.
  virtual void BuildFromRange(const VertexRange& range, Token* token);

  // Whether every token built from the states is selectable (agrees with
  // the user's token selections); true for no states.
  bool AllTokensSelectable(const std::vector<const DecodingState*>& states);

 protected:
  const InputLattice* input_lattice_;
  const TokenLattice* token_lattice_;
  const TokenDecoderBase* token_decoder_;
  const StateDecoder* state_decoder_;
  TokenSelectionTable* selection_table_;
  TokenDictionaryManager* token_dictionaries_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_TOKEN_BUILDER_H_
