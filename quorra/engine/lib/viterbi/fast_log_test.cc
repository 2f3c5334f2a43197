#include "quorra/engine/lib/viterbi/fast_log.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "gtest/gtest.h"

namespace quorra {
namespace engine {
namespace lib {
namespace viterbi {
namespace {

float AsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

TEST(FastLogTest, TablesHoldTheRoundedValues) {
  const uint32_t* t = FastLogTables();
  EXPECT_EQ(AsFloat(t[0]), 0.0f);
  EXPECT_EQ(AsFloat(t[1]), 0.011227256f);
  EXPECT_EQ(AsFloat(t[128]), 1.7131432e-07f);
  EXPECT_EQ(t[256], 0u);
  EXPECT_EQ(t[257], 0xb1edu);
  EXPECT_EQ(AsFloat(t[384]), 1.0f);
  EXPECT_EQ(AsFloat(t[385]), 1.0000211f);
}

TEST(FastLogTest, ApproximatesTheMathLibrary) {
  for (float x : {1e-30f, 0.001f, 0.5f, 1.0f, 2.0f, 3.14159f, 1000.0f, 1e30f}) {
    EXPECT_NEAR(FastLog(x), std::log(x), 1e-4 * std::fabs(std::log(x)) + 1e-5) << x;
  }
  EXPECT_FLOAT_EQ(FastLog(1.0f), 0.0f);
  for (float x : {0.0f, -0.1f, -1.0f, -10.0f, -50.0f, -87.0f}) {
    EXPECT_NEAR(FastExp(x), std::exp(x), 1e-4 * std::exp(x)) << x;
  }
}

TEST(FastLogTest, LogAddExp) {
  // Equal operands: b + ln 2.
  EXPECT_NEAR(LogAddExp(-3.0f, -3.0f), -3.0f + 0.6931f, 1e-4);
  EXPECT_NEAR(LogAddExp(-1.0f, -2.0f), std::log(std::exp(-1.0) + std::exp(-2.0)), 1e-4);
  EXPECT_NEAR(LogAddExp(-2.0f, -1.0f), std::log(std::exp(-1.0) + std::exp(-2.0)), 1e-4);
  // Far apart: exactly the larger one.
  EXPECT_EQ(LogAddExp(0.0f, -100.0f), 0.0f);
  EXPECT_EQ(LogAddExp(-200.0f, -5.5f), -5.5f);
}

// The committed words are the rounded values, as the generator makes them.
TEST(FastLogTest, EveryTableWordIsTheRoundedValue) {
  const uint32_t* t = FastLogTables();
  auto bits = [](double v) {
    const float f = static_cast<float>(v);
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  };
  for (int i = 0; i < 128; ++i) {
    const double here = std::log2(1.0 + i / 128.0);
    const double next = std::log2(1.0 + (i + 1) / 128.0);
    EXPECT_EQ(t[i], bits(here)) << i;
    EXPECT_EQ(t[128 + i], bits((next - here) / 65536.0)) << i;
    EXPECT_EQ(t[256 + i], bits(std::exp2(i / 128.0)) & 0x7fffffu) << i;
  }
  for (int j = 0; j < 256; ++j) EXPECT_EQ(t[384 + j], bits(std::exp2(j / 32768.0))) << j;
  // A few words pinned outright.
  EXPECT_EQ(t[127], 0x3f7e8df2u);
  EXPECT_EQ(t[255], 0x33b906ceu);
  EXPECT_EQ(t[383], 0x7e9e11u);
  EXPECT_EQ(t[639], 0x3f80b13bu);
}

// Within 1e-4 of the math library wherever the operands are within reach
// of each other, and exactly the larger one beyond.
TEST(FastLogTest, LogAddExpAgreesWithTheMathLibrary) {
  for (float b : {-30.0f, -3.0f, 0.0f, 2.5f}) {
    for (float diff = -87.0f; diff <= 87.0f; diff += 0.37f) {
      const float a = b + diff;
      const double expected = std::log(std::exp(static_cast<double>(a)) +
                                       std::exp(static_cast<double>(b)));
      ASSERT_NEAR(LogAddExp(a, b), expected, 1e-4) << a << " " << b;
    }
  }
  // |a - b| * log2(e) just above 126: the larger operand, bit for bit.
  EXPECT_EQ(LogAddExp(-1.0f, -1.0f - 87.4f), -1.0f);
  EXPECT_EQ(LogAddExp(-1.0f - 87.4f, -1.0f), -1.0f);
}

// LogAddExp as the plain composition of the table functions.
float PlainLogAddExp(float a, float b) {
  const float d = (a - b) * 1.442695f;
  if (std::fabs(d) > 126.0f) return a > b ? a : b;
  const float hi = a > b ? a : b;
  const float lo = a > b ? b : a;
  return hi + FastLog(1.0f + FastExp(lo - hi));
}

uint32_t BitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// The shortcut for 1 + exp below 2 gives FastLog's result bit for bit for
// every argument it takes.
TEST(FastLogTest, Log1pExp2BiasedIsFastLogOfOnePlusExpEverywhere) {
  for (uint32_t u = BitsOf(257.0f) + 1; u < BitsOf(383.0f); ++u) {
    const float y = AsFloat(u);
    const float plain = FastLog(1.0f + fast_log_internal::Exp2Biased(y));
    const float fast = fast_log_internal::Log1pExp2Biased(y);
    if (BitsOf(plain) != BitsOf(fast)) FAIL() << y << ": " << plain << " vs " << fast;
  }
}

// LogAddExp gives the plain composition's bits for operands of every
// distance (stepping through the float patterns up to 128), either order,
// around several bases, at the bounds and for infinities and NaN.
TEST(FastLogTest, LogAddExpIsThePlainCompositionBitForBit) {
  auto same = [](float a, float b) {
    const float x = LogAddExp(a, b), y = PlainLogAddExp(a, b);
    return BitsOf(x) == BitsOf(y) || (std::isnan(x) && std::isnan(y));
  };
  for (float base : {0.0f, -3.7f, -50.0f, 12.25f, -0.0f}) {
    for (uint32_t u = 0; u <= BitsOf(128.0f); u += 997) {
      const float t = AsFloat(u);
      if (!same(base - t, base) || !same(base, base - t) || !same(base + t, base)) {
        FAIL() << base << " " << t;
      }
    }
  }
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float near126 = 126.0f / 1.442695f;
  for (float a : {0.0f, -1.0f, near126, -near126, std::nextafter(near126, 0.0f),
                  std::nextafter(near126, inf), inf, -inf, nan}) {
    for (float b : {0.0f, -0.0f, -1.0f, 3.5f, inf, -inf, nan}) {
      EXPECT_TRUE(same(a, b)) << a << " " << b;
      EXPECT_TRUE(same(b, a)) << b << " " << a;
    }
  }
}

}  // namespace
}  // namespace viterbi
}  // namespace lib
}  // namespace engine
}  // namespace quorra
