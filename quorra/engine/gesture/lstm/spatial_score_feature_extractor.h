// Per key two values, exp(-((x - key x) / sx)^2) and exp(-((y - key y) /
// sy)^2), with sx and sy the largest key width and height. Registered as
// "SpatialScoreFeatureExtractor", alias "spatial_score".
#ifndef QUORRA_ENGINE_GESTURE_LSTM_SPATIAL_SCORE_FEATURE_EXTRACTOR_H_
#define QUORRA_ENGINE_GESTURE_LSTM_SPATIAL_SCORE_FEATURE_EXTRACTOR_H_

#include <vector>

#include "quorra/engine/gesture/lstm/feature_extractor_base.h"

namespace quorra {
namespace engine {
namespace gesture {

class SpatialScoreFeatureExtractor : public FeatureExtractorBase {
 public:
  explicit SpatialScoreFeatureExtractor(const std::vector<KeyFeature>& keys);

  void Extract(float a, float x, float y, std::vector<float>* out) override;
  int GetFeatureSize() override { return 2 * static_cast<int>(keys().size()) + 3; }

 private:
  float scale_x_ = 0.0f;
  float scale_y_ = 0.0f;
};

}  // namespace gesture
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_GESTURE_LSTM_SPATIAL_SCORE_FEATURE_EXTRACTOR_H_
