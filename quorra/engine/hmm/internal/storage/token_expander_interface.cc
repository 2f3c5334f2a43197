/*
 * Hands out a list prepared at Reset, one expansion at a time, and maps stored score indexes to
 * scores of zero or below.
 */
#include "quorra/engine/hmm/internal/storage/token_expander_interface.h"

#include "quorra/engine/hmm/internal/storage/uniform_quantizer.h"

namespace quorra {
namespace engine {
namespace hmm {

bool TokenExpansionListIterator::Get(TokenInfo* target, float* score) {
  if (IsDone() || target == nullptr) return false;
  const TokenExpansion& x = list_[index_];
  if (x.whole) {
    *target = x.token;
  } else {
    target->id = x.token.id;
    target->language = x.token.language;
    if (x.clear_text) target->text.clear();
  }
  if (score != nullptr) *score = x.score;
  return true;
}

float ExpansionScore(uint32_t index) {
  // Built on first use and never deleted, so it stays usable during static destruction.
  static const UniformQuantizer* const quantizer = new UniformQuantizer();
  return -quantizer->Level(static_cast<int>(index > 255 ? 256 : index));
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
