/*
 * Spells a token edge from its input path, or from the source dictionary when the latest input
 * edge has type 3.
 */
#include "quorra/engine/hmm/internal/decoder/token_string_provider.h"

#include <vector>

namespace quorra {
namespace engine {
namespace hmm {

std::string TokenStringProvider::GetTokenString(const TokenEdge& edge) {
  std::vector<const InputEdge*> edges;
  if (decoder_ != nullptr) decoder_->GetInputPath(edge).GetEdges(&edges);
  std::string text;
  if (!edges.empty() && edges.front()->input_type == 3 && source_ != nullptr &&
      source_->GetTokenString(edge.source_token, &text)) {
    return text;
  }
  // A failed lookup may have written to text, so it is emptied before the fallback.
  text.clear();
  for (auto it = edges.rbegin(); it != edges.rend(); ++it) text += (*it)->input_string;
  return text;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
