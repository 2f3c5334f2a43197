/*
 * Registers the spatial extractor during static initialisation, fixes one scale per axis at
 * construction and scores a point against each key with them.
 */
#include "quorra/engine/gesture/lstm/spatial_score_feature_extractor.h"

#include <algorithm>

namespace quorra {
namespace engine {
namespace gesture {
namespace {

constexpr char kHeader[] = "quorra/engine/gesture/lstm/spatial_score_feature_extractor";
const auto kRegistration = FeatureExtractorRegisterer::Register(
    "SpatialScoreFeatureExtractor", kHeader,
    &FeatureExtractorRegisterer::Construct<SpatialScoreFeatureExtractor>);
const auto kAlias = FeatureExtractorRegisterer::RegisterAlias("SpatialScoreFeatureExtractor",
                                                              kHeader, "spatial_score");

}  // namespace

SpatialScoreFeatureExtractor::SpatialScoreFeatureExtractor(const std::vector<KeyFeature>& keys)
    : FeatureExtractorBase(keys) {
  // this-> is needed, since the parameter hides the accessor keys(). Without keys both scales stay
  // 0.
  for (const KeyFeature& key : this->keys()) {
    scale_x_ = std::max(scale_x_, key.width);
    scale_y_ = std::max(scale_y_, key.height);
  }
}

void SpatialScoreFeatureExtractor::Extract(float a, float x, float y, std::vector<float>* out) {
  out->assign({a, x, y});
  out->reserve(2 * keys().size() + 3);
  for (const KeyFeature& key : keys()) {
    // The scales are shared, so a narrow key is scored as widely as the widest one; Closeness
    // deals with a scale of 0.
    out->push_back(Closeness(x - key.x, scale_x_));
    out->push_back(Closeness(y - key.y, scale_y_));
  }
}

}  // namespace gesture
}  // namespace engine
}  // namespace quorra
