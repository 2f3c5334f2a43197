/*
 * Tests the float text in two ways, and the entry helpers by key and value. A table pins the exact
 * format, including the switch between plain and exponent form, while random bit patterns check
 * the general promise that the text reads back as the same float and that no shorter one would.
 */
#include "inputmethod/keyboard/decoder/runtime/adaptation/debug_state.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace adaptation {
namespace {

// The entries sit on both sides of the limits: 0.0001 and 12345678 stay plain, 1e-05 and 1e+08 do
// not. 99999992 prints as "99999990" because floats of that size are 8 apart, so the shorter text
// still reads back as the same value.
TEST(FloatDebugTextTest, Table) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.5f, "0.5"},
      {1e-05f, "1e-05"},
      {0.0001f, "0.0001"},
      {0.0f, "0"},
      {-0.0f, "-0"},
      {std::numeric_limits<float>::quiet_NaN(), "nan"},
      {-std::numeric_limits<float>::quiet_NaN(), "nan"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
      {1e+08f, "1e+08"},
      {12345678.0f, "12345678"},
      {99999992.0f, "99999990"},
      {3.4028235e+38f, "3.4028235e+38"},
      {1e-45f, "1e-45"},
      {-2.5f, "-2.5"},
      {0.1f, "0.1"},
      {0.00012345f, "0.00012345"},
      {1234.5f, "1234.5"},
      {-1e+10f, "-1e+10"},
      {1.5e-07f, "1.5e-07"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatDebugText(c.value), c.text) << c.text;
}

// Random bit patterns read back exactly, and no text with one significant
// digit fewer does.
TEST(FloatDebugTextTest, ShortestTextThatReadsBack) {
  // The constant seed makes every run test the same values.
  std::mt19937 random(12345);
  for (int i = 0; i < 20000; ++i) {
    const uint32_t bits = random();
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    // NaN would never equal its read-back value, and zero has no significant digit to count.
    if (!std::isfinite(value) || value == 0) continue;
    const std::string text = FloatDebugText(value);
    ASSERT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
    // Significant digits: those of the mantissa without leading or trailing
    // zeros.
    std::string mantissa;
    // Without an 'e', find returns npos and substr yields the whole text.
    for (const char c : text.substr(0, text.find('e'))) {
      if (c >= '0' && c <= '9') mantissa.push_back(c);
    }
    mantissa.erase(0, mantissa.find_first_not_of('0'));
    mantissa.erase(mantissa.find_last_not_of('0') + 1);
    const int digits = static_cast<int>(mantissa.size());
    // Nine significant digits are enough to identify any float.
    ASSERT_LE(digits, 9) << text;
    if (digits > 1) {
      char shorter[64];
      // "%.*e" prints one digit before the point, so a precision of digits - 2 gives digits - 1
      // significant digits. A single digit would make the precision negative, hence the guard
      // above.
      snprintf(shorter, sizeof(shorter), "%.*e", digits - 2, static_cast<double>(value));
      EXPECT_NE(std::strtof(shorter, nullptr), value) << text << " vs " << shorter;
    }
  }
}

TEST(DebugStateEntriesTest, KeysAndTexts) {
  GetDebugStateResponse response;
  AddDebugStateEntry(&response, "k", "v");
  AddBoolDebugStateEntry(&response, "b", false);
  AddLocaleDebugStateEntry(&response, "en_US");
  AddAutocorrectEnabledDebugStateEntry(&response, true);
  AddLiteralPenaltyDebugStateEntry(&response, 1e-05f);
  // Stops the test here on a wrong count, before the loop indexes the entries.
  ASSERT_EQ(response.entries_size(), 5);
  const char* expected[][2] = {{"k", "v"},
                               {"b", "false"},
                               {"adapt/locale", "en_US"},
                               {"adapt/autocorrect/enabled", "true"},
                               {"adapt/autocorrect/literal_penalty", "1e-05"}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(response.entries(i).key(), expected[i][0]);
    EXPECT_EQ(response.entries(i).value(), expected[i][1]);
  }
}

}  // namespace
}  // namespace adaptation
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
