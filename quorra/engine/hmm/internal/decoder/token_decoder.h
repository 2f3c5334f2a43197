// The plain token decoder: matches tokens by a backward depth-first walk
// over the input lattice from each vertex, feeding the input texts to the
// token dictionary's depth-first cursor (its keys are reversed texts).
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_TOKEN_DECODER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_TOKEN_DECODER_H_

#include <memory>
#include <vector>

#include "quorra/engine/hmm/internal/decoder/lattice_path_matcher.h"
#include "quorra/engine/hmm/internal/decoder/token_arbiter.h"
#include "quorra/engine/hmm/internal/decoder/token_decoder_base.h"

namespace quorra {
namespace engine {
namespace hmm {

class TokenDecoder : public TokenDecoderBase {
 public:
  using Matcher = LatticePathMatcher<InputLattice, TokenDictionaryIterator*>;

  TokenDecoder(InputLattice* input, SeparatorManager* separators,
               LatticeBestPathToEndRecorder* second_score_recorder,
               LatticeBestPathToEndRecorder* score_recorder,
               const proto::TokenDecoderSetting& setting);
  ~TokenDecoder() override;

  int Decode(int start_vertex) override;
  void SetTokenDictionary(TokenDictionaryInterface* dictionary) override;
  void SetSelectionTable(TokenSelectionTable* table) override;

 private:
  class InputLatticeMatcherDelegate : public Matcher::Delegate {
   public:
    explicit InputLatticeMatcherDelegate(TokenDecoder* decoder) : decoder_(decoder) {}
    bool OnMatch(TokenDictionaryIterator* iterator, const Matcher::Stack& stack) override;
    void OnEnd() override;
    void set_selection_table(TokenSelectionTable* table) { table_ = table; }

   private:
    TokenDecoder* decoder_;
    TokenSelectionTable* table_ = nullptr;
    std::vector<TokenEdge> pending_;
    std::vector<TokenEdge> expanded_;
  };

  std::unique_ptr<InputLatticeMatcherDelegate> delegate_;
  std::unique_ptr<TokenArbiter> arbiter_;
  std::unique_ptr<Matcher> matcher_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_TOKEN_DECODER_H_
