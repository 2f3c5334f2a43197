// Per key, exp(-(d / s)^2) of the distance d from the point to the key's
// centre, with s the largest width or height of any key. Registered as
// "DistanceScoreFeatureExtractor", alias "distance_score".
#ifndef QUORRA_ENGINE_GESTURE_LSTM_DISTANCE_SCORE_FEATURE_EXTRACTOR_H_
#define QUORRA_ENGINE_GESTURE_LSTM_DISTANCE_SCORE_FEATURE_EXTRACTOR_H_

#include <vector>

#include "quorra/engine/gesture/lstm/feature_extractor_base.h"

namespace quorra {
namespace engine {
namespace gesture {

class DistanceScoreFeatureExtractor : public FeatureExtractorBase {
 public:
  explicit DistanceScoreFeatureExtractor(const std::vector<KeyFeature>& keys);

  void Extract(float a, float x, float y, std::vector<float>* out) override;
  int GetFeatureSize() override { return static_cast<int>(keys().size()) + 3; }

 private:
  float scale_ = 0.0f;
};

}  // namespace gesture
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_GESTURE_LSTM_DISTANCE_SCORE_FEATURE_EXTRACTOR_H_
