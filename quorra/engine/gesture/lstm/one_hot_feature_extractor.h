// One value per key: 1 for the key whose centre is nearest the point (the
// first on ties), 0 for the others; without keys only [a, x, y]. Registered
// as "OneHotFeatureExtractor", alias "one_hot".
#ifndef QUORRA_ENGINE_GESTURE_LSTM_ONE_HOT_FEATURE_EXTRACTOR_H_
#define QUORRA_ENGINE_GESTURE_LSTM_ONE_HOT_FEATURE_EXTRACTOR_H_

#include <vector>

#include "quorra/engine/gesture/lstm/feature_extractor_base.h"

namespace quorra {
namespace engine {
namespace gesture {

class OneHotFeatureExtractor : public FeatureExtractorBase {
 public:
  explicit OneHotFeatureExtractor(const std::vector<KeyFeature>& keys)
      : FeatureExtractorBase(keys) {}

  void Extract(float a, float x, float y, std::vector<float>* out) override;
  int GetFeatureSize() override { return static_cast<int>(keys().size()) + 3; }
};

}  // namespace gesture
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_GESTURE_LSTM_ONE_HOT_FEATURE_EXTRACTOR_H_
