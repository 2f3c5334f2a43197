// Feature vectors of one touch point over the keys of a keyboard, for
// gesture models. Extractors are made by the registry from the keys:
//
//   std::vector<KeyFeature> keys = {{0, 0, 10, 10, "a"}, {10, 0, 10, 10, "b"}};
//   std::unique_ptr<FeatureExtractorBase> one_hot(
//       FeatureExtractorRegisterer::CreateByAlias("one_hot", keys));
//   one_hot->Extract(a, x, y, &features);   // [a, x, y, 1, 0]
#ifndef QUORRA_ENGINE_GESTURE_LSTM_FEATURE_EXTRACTOR_BASE_H_
#define QUORRA_ENGINE_GESTURE_LSTM_FEATURE_EXTRACTOR_BASE_H_

#include <cmath>
#include <string>
#include <vector>

#include "util/registration/registerer.h"

namespace quorra {
namespace engine {
namespace gesture {

// One key: its centre, size and label.
struct KeyFeature {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  std::string label;
};

class FeatureExtractorBase {
 public:
  explicit FeatureExtractorBase(const std::vector<KeyFeature>& keys) : keys_(keys) {}
  virtual ~FeatureExtractorBase() = default;

  // Empties `out` and fills [a, x, y] followed by the extractor's values.
  virtual void Extract(float a, float x, float y, std::vector<float>* out) = 0;
  // The number of values Extract gives.
  virtual int GetFeatureSize() = 0;

 protected:
  const std::vector<KeyFeature>& keys() const { return keys_; }
  // exp(-(d / scale)^2); a zero scale (keys without size) gives the limit:
  // 1 at d = 0, else 0, never NaN.
  static float Closeness(float d, float scale) {
    if (scale == 0.0f) return d == 0.0f ? 1.0f : 0.0f;
    const float r = d / scale;
    return std::exp(-r * r);
  }

 private:
  const std::vector<KeyFeature> keys_;
};

using FeatureExtractorRegisterer =
    ClassRegisterer<FeatureExtractorBase, const std::vector<KeyFeature>&>;

}  // namespace gesture
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_GESTURE_LSTM_FEATURE_EXTRACTOR_BASE_H_
