/*
 * Looks an edge's string up by the edge's address and asks the wrapped provider only on a miss,
 * caching an empty string when there is no provider.
 */
#include "quorra/engine/hmm/internal/decoder/cached_token_string_provider.h"

namespace quorra {
namespace engine {
namespace hmm {

const std::string& CachedTokenStringProvider::GetString(const TokenEdge& edge) {
  auto found = strings_.find(&edge);
  if (found != strings_.end()) return found->second;
  std::string text = provider_ != nullptr ? provider_->GetTokenString(edge) : std::string();
  return strings_.emplace(&edge, std::move(text)).first->second;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
