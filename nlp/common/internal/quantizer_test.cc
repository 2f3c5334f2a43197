/*
 * Checks how EqualSizeBinQuantizer turns floats into codes and back, including rounding, clamping
 * at both ends and the fatal preconditions. The cases build a quantizer from a maximum and a bit
 * width, read back the largest code and step derived from them, and compare Encode and Decode with
 * values worked out from those two. Comparisons are exact where the float arithmetic is exact or
 * repeats the quantizer's own expression; a tolerance covers rounding elsewhere.
 */
#include "nlp/common/internal/quantizer.h"

#include <cmath>
#include <limits>

#include "gtest/gtest.h"

namespace {

TEST(EqualSizeBinQuantizerTest, EightBitsOverTwentyFive) {
  EqualSizeBinQuantizer q(25.0f, 8);
  EXPECT_TRUE(q.IsInitialized());
  EXPECT_EQ(q.nbits(), 8);
  EXPECT_EQ(q.max(), 25.0f);
  EXPECT_EQ(q.max_encoded(), 255u);
  EXPECT_EQ(q.step(), 25.0f / 255.0f);

  struct Case {
    float x;
    uint32_t code;
  };
  const float step = q.step();
  // Encode floors x / step + 0.5, so 10.4 steps gives floor(10.9) = 10, 10.6 gives floor(11.1) =
  // 11 and 0.49 gives 0. Inputs at or beyond either end return before the division.
  const Case cases[] = {
      {25.0f, 255},
      {30.0f, 255},
      {std::numeric_limits<float>::infinity(), 255},
      {-1.0f, 0},
      {0.0f, 0},
      {-std::numeric_limits<float>::infinity(), 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {step * 10.0f, 10},
      {step * 10.4f, 10},
      {step * 10.6f, 11},
      {step * 0.49f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(q.Encode(c.x), c.code);
  }
  EXPECT_NEAR(q.Decode(255), 25.0f, 1e-5);
  EXPECT_EQ(q.Decode(0), 0.0f);
  // 255 / 51 = 5, so code 51 stands for a fifth of 25.
  EXPECT_FLOAT_EQ(q.Decode(51), 5.0f);
}

TEST(EqualSizeBinQuantizerTest, HalfwayRoundsUp) {
  // Step 1: x / step is exact, so 2.5 is exactly halfway between codes 2 and 3.
  EqualSizeBinQuantizer q(3.0f, 2);
  EXPECT_EQ(q.max_encoded(), 3u);
  EXPECT_EQ(q.step(), 1.0f);
  EXPECT_EQ(q.Encode(0.5f), 1u);
  EXPECT_EQ(q.Encode(1.5f), 2u);
  EXPECT_EQ(q.Encode(2.5f), 3u);
}

TEST(EqualSizeBinQuantizerTest, RoundTripStaysWithinHalfAStep) {
  EqualSizeBinQuantizer q(25.0f, 8);
  for (float x = 0.0f; x < 25.0f; x += 0.0371f) {
    // Rounding to the nearest code errs by at most half a step; the extra 1e-5 absorbs float
    // rounding in the division and multiplication.
    EXPECT_LE(std::fabs(q.Decode(q.Encode(x)) - x), q.step() / 2 + 1e-5f) << x;
  }
}

TEST(EqualSizeBinQuantizerTest, WidthsAtTheLimits) {
  EqualSizeBinQuantizer one(1.0f, 1);
  EXPECT_EQ(one.max_encoded(), 1u);
  EXPECT_EQ(one.Encode(0.49f), 0u);
  EXPECT_EQ(one.Encode(0.5f), 1u);

  EqualSizeBinQuantizer wide(1.0f, 32);
  EXPECT_EQ(wide.max_encoded(), 0xFFFFFFFFu);
  EXPECT_EQ(wide.Encode(1.0f), 0xFFFFFFFFu);
  // The float just below 1 is 1 - 2^-24 and the step is 2^-32, so the quotient is 2^32 - 256, the
  // largest code minus 255.
  EXPECT_EQ(wide.Encode(std::nextafter(1.0f, 0.0f)), 0xFFFFFFFFu - 255);
  EXPECT_EQ(wide.Decode(0xFFFFFFFFu), wide.step() * 4294967295.0f);

  EqualSizeBinQuantizer zero(0.0f, 8);  // everything is code 0 or the top
  // The x > 0 test runs before the x >= max test, so 0 gives code 0 even though it equals max.
  EXPECT_EQ(zero.Encode(0.0f), 0u);
  EXPECT_EQ(zero.Encode(1.0f), 255u);
  EXPECT_EQ(zero.Decode(255), 0.0f);
}

TEST(EqualSizeBinQuantizerTest, TinyRangesStayInsideTheCodes) {
  // The step underflows to 0: the quotient is infinite and must not be
  // converted to an integer.
  EqualSizeBinQuantizer underflow(1e-44f, 32);
  EXPECT_EQ(underflow.step(), 0.0f);
  EXPECT_EQ(underflow.Encode(5e-45f), 0xFFFFFFFFu);
  // A subnormal step rounded down (357 / 255 units to 1 unit): values below
  // max would give codes up to 356 without the clamp to the largest code.
  const float unit = std::numeric_limits<float>::denorm_min();
  EqualSizeBinQuantizer subnormal(357 * unit, 8);
  EXPECT_EQ(subnormal.step(), unit);
  EXPECT_EQ(subnormal.Encode(300 * unit), 255u);
  EXPECT_EQ(subnormal.Encode(100 * unit), 100u);
}

TEST(EqualSizeBinQuantizerTest, InitReplacesTheRange) {
  EqualSizeBinQuantizer q(25.0f, 8);
  q.Init(10.0f, 4);
  EXPECT_EQ(q.max_encoded(), 15u);
  EXPECT_EQ(q.Encode(10.0f), 15u);
  EXPECT_EQ(q.max(), 10.0f);
}

TEST(EqualSizeBinQuantizerDeathTest, PreconditionsAreFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(EqualSizeBinQuantizer(-1.0f, 8), "Check failed: max >= 0.0 ");
  EXPECT_DEATH(EqualSizeBinQuantizer(1.0f, 0), "Check failed: nbits > 0 ");
  EXPECT_DEATH(EqualSizeBinQuantizer(1.0f, 33), "Check failed: nbits <= 32 ");
  // NaN fails ordered comparisons, so max >= 0.0 rejects it just as it rejects a negative.
  EXPECT_DEATH(EqualSizeBinQuantizer(std::numeric_limits<float>::quiet_NaN(), 8),
               "Check failed: max >= 0.0 ");
  EqualSizeBinQuantizer q(25.0f, 8);
  EXPECT_DEATH(q.Decode(256), "Check failed: max_encoded_ >= i ");
}

}  // namespace
