// The text a token edge covers: the dictionary's text for tokens of typed
// text (input type 3), else the input strings of its path in input order.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_TOKEN_STRING_PROVIDER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_TOKEN_STRING_PROVIDER_H_

#include <string>

#include "quorra/engine/hmm/internal/decoder/token_edge.h"

namespace quorra {
namespace engine {
namespace hmm {

class TokenStringProviderInterface {
 public:
  virtual ~TokenStringProviderInterface() = default;
  virtual std::string GetTokenString(const TokenEdge& edge) = 0;
};

class TokenStringProvider : public TokenStringProviderInterface {
 public:
  // Both borrowed; `source` (the source token dictionaries) may be null.
  TokenStringProvider(const LatticePathIteratorFactory* decoder, TokenDictionaryInterface* source)
      : decoder_(decoder), source_(source) {}
  std::string GetTokenString(const TokenEdge& edge) override;

 private:
  const LatticePathIteratorFactory* decoder_;
  TokenDictionaryInterface* source_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_TOKEN_STRING_PROVIDER_H_
