/*
 * Registers the one-hot extractor during static initialisation and finds the nearest key by a
 * linear scan over squared distances, which order the keys as the true distances do.
 */
#include "quorra/engine/gesture/lstm/one_hot_feature_extractor.h"

#include <cstddef>

namespace quorra {
namespace engine {
namespace gesture {
namespace {

constexpr char kHeader[] = "quorra/engine/gesture/lstm/one_hot_feature_extractor";
const auto kRegistration = FeatureExtractorRegisterer::Register(
    "OneHotFeatureExtractor", kHeader,
    &FeatureExtractorRegisterer::Construct<OneHotFeatureExtractor>);
const auto kAlias =
    FeatureExtractorRegisterer::RegisterAlias("OneHotFeatureExtractor", kHeader, "one_hot");

}  // namespace

void OneHotFeatureExtractor::Extract(float a, float x, float y, std::vector<float>* out) {
  out->assign({a, x, y});
  out->resize(keys().size() + 3, 0.0f);
  // The key count stands for "none yet", so the first key is taken at any distance; the strict <
  // below then keeps the earlier key on a tie.
  size_t nearest = keys().size();
  float best = 0.0f;
  for (size_t i = 0; i < keys().size(); ++i) {
    const float dx = x - keys()[i].x;
    const float dy = y - keys()[i].y;
    const float d = dx * dx + dy * dy;
    if (nearest == keys().size() || d < best) {
      nearest = i;
      best = d;
    }
  }
  if (nearest < keys().size()) (*out)[3 + nearest] = 1.0f;
}

}  // namespace gesture
}  // namespace engine
}  // namespace quorra
