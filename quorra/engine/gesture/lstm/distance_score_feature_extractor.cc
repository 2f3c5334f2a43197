/*
 * Turns a touch point into a feature vector: the three inputs unchanged, then one closeness value
 * per key in key order. The scale is fixed at construction from the key sizes, so all keys share
 * it.
 */
#include "quorra/engine/gesture/lstm/distance_score_feature_extractor.h"

#include <algorithm>
#include <cmath>

namespace quorra {
namespace engine {
namespace gesture {
namespace {

constexpr char kHeader[] = "quorra/engine/gesture/lstm/distance_score_feature_extractor";
const auto kRegistration = FeatureExtractorRegisterer::Register(
    "DistanceScoreFeatureExtractor", kHeader,
    &FeatureExtractorRegisterer::Construct<DistanceScoreFeatureExtractor>);
const auto kAlias = FeatureExtractorRegisterer::RegisterAlias("DistanceScoreFeatureExtractor",
                                                              kHeader, "distance_score");

}  // namespace

DistanceScoreFeatureExtractor::DistanceScoreFeatureExtractor(const std::vector<KeyFeature>& keys)
    : FeatureExtractorBase(keys) {
  for (const KeyFeature& key : this->keys()) {
    // The largest side of any key wins: keys of 10x20 and 30x15 give 30. Without keys it stays 0
    // and Extract never uses it.
    scale_ = std::max(scale_, std::max(key.width, key.height));
  }
}

void DistanceScoreFeatureExtractor::Extract(float a, float x, float y, std::vector<float>* out) {
  // Replaces earlier contents, so a reused vector ends with exactly GetFeatureSize() values.
  out->assign({a, x, y});
  out->reserve(keys().size() + 3);
  for (const KeyFeature& key : keys()) {
    const float d = std::hypot(x - key.x, y - key.y);
    out->push_back(Closeness(d, scale_));
  }
}

}  // namespace gesture
}  // namespace engine
}  // namespace quorra
