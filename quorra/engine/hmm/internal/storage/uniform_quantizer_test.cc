/*
 * Checks level values, rounding, saturation and refused widths of the quantizer through its public
 * methods, with no shared fixture: each test builds its own object.
 */
#include "quorra/engine/hmm/internal/storage/uniform_quantizer.h"

#include <cmath>
#include <limits>

#include "gtest/gtest.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

TEST(UniformQuantizerTest, DefaultLevels) {
  UniformQuantizer q;
  EXPECT_EQ(q.levels(), 256);
  EXPECT_EQ(q.last_index(), 255u);
  EXPECT_FLOAT_EQ(q.Level(255), 20.0f);
  EXPECT_FLOAT_EQ(q.Level(1), 20.0f / 255);
  // Inputs at 40.4 and 40.6 steps fall on either side of the midpoint, so they show rounding to 40
  // and 41.
  const float step = 20.0f / 255;
  struct {
    float x;
    int index;
  } const cases[] = {
      {0.0f, 0},
      {-3.0f, 0},
      {20.0f, 255},
      {1e9f, 255},
      {std::numeric_limits<float>::infinity(), 255},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {step * 40, 40},
      {step * 40.4f, 40},
      {step * 40.6f, 41},
  };
  for (const auto& c : cases) EXPECT_EQ(q.Encode(c.x), c.index) << c.x;
  EXPECT_EQ(q.Level(256), 0.0f);
  EXPECT_EQ(q.Level(-1), 0.0f);
}

TEST(UniformQuantizerTest, RangeMultiplierContinuesTheTable) {
  UniformQuantizer q(2);
  EXPECT_EQ(q.last_index(), 510u);
  EXPECT_FLOAT_EQ(q.Level(510), 40.0f);
  EXPECT_FLOAT_EQ(q.Level(300), 300 * 20.0f / 255);
  // Encoding still saturates at the top level of max_value.
  EXPECT_EQ(q.Encode(30.0f), 255);
}

TEST(UniformQuantizerTest, InitRefusesWidthsWithoutLevels) {
  UniformQuantizer q;
  // The object must still work with its 256 default levels after each refused call.
  for (int bits : {0, -1, 32, 64}) {
    EXPECT_FALSE(q.Init(10.0f, bits)) << bits;
    EXPECT_EQ(q.levels(), 256) << bits;
    EXPECT_EQ(q.Encode(20.0f), 255) << bits;
  }
  // One bit gives the levels 0 and 1; 0.5 lies midway and goes to 0, while 0.6 goes to 1.
  ASSERT_TRUE(q.Init(1.0f, 1));
  EXPECT_EQ(q.levels(), 2);
  EXPECT_EQ(q.Encode(0.5f), 0);
  EXPECT_EQ(q.Encode(0.6f), 1);
  // Levels one apart: the exact midpoint goes to the lower one.
  ASSERT_TRUE(q.Init(255.0f, 8));
  EXPECT_EQ(q.Encode(10.5f), 10);
  EXPECT_EQ(q.Encode(10.51f), 11);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
