// A token string provider that remembers each edge's string, for sorts that
// ask for the same edges' strings many times.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_CACHED_TOKEN_STRING_PROVIDER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_CACHED_TOKEN_STRING_PROVIDER_H_

#include <string>
#include <unordered_map>
#include <utility>

#include "quorra/engine/hmm/internal/decoder/token_string_provider.h"

namespace quorra {
namespace engine {
namespace hmm {

class CachedTokenStringProvider {
 public:
  // Borrowed; outlives this provider. Edges are remembered by address, so
  // the cache must be cleared before the token lattice changes.
  explicit CachedTokenStringProvider(TokenStringProviderInterface* provider)
      : provider_(provider) {}

  const std::string& GetString(const TokenEdge& edge);
  void Clear() { strings_.clear(); }

 private:
  TokenStringProviderInterface* provider_;
  std::unordered_map<const TokenEdge*, std::string> strings_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_CACHED_TOKEN_STRING_PROVIDER_H_
