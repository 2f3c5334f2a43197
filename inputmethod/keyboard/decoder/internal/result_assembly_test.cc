#include "inputmethod/keyboard/decoder/internal/result_assembly.h"

#include "gtest/gtest.h"

namespace keyboard {
namespace decoder {
namespace {

TEST(IsLiteralMatchTest, Cases) {
  const std::vector<int32_t> cat = {'c', 'a', 't'};
  const std::vector<int32_t> cant = {'c', 'a', 'n', 't'};
  const struct {
    const char* text;
    const std::vector<int32_t>* typed;
    bool all_caps_match;
    bool expected;
  } kCases[] = {
      {"cat", &cat, false, true},
      {"Cat", &cat, false, true},
      {"CAT", &cat, false, false},  // all capitals
      {"CAT", &cat, true, true},
      {"can't", &cant, false, true},  // the apostrophe is skipped
      {"cant", &cant, false, true},
      {"cat", &cant, false, false},   // a typed code left over
      {"cats", &cat, false, false},   // a letter left over
      {"cut", &cat, false, false},
      {"\xC3\xA7" "at", &cat, false, true},  // ç folds to c
      {"", &cat, false, false},
  };
  std::vector<int32_t> scratch;
  for (const auto& c : kCases) {
    EXPECT_EQ(c.expected, IsLiteralMatch(c.text, *c.typed, c.all_caps_match, &scratch)) << c.text;
  }
  EXPECT_FALSE(IsLiteralMatch("cat", {}, false, &scratch));
  // One capital is not "all capitals".
  EXPECT_TRUE(IsLiteralMatch("I", {'i'}, false, &scratch));
}

TEST(GestureFinalAdjustmentTest, ProportionalAboveThreshold) {
  EXPECT_FLOAT_EQ(-2.0f, GestureFinalAdjustment(-1.0f, -2.0f, -4.0f));
  EXPECT_FLOAT_EQ(-4.0f, GestureFinalAdjustment(-2.0f, -2.0f, -4.0f));
  EXPECT_FLOAT_EQ(-4.0f, GestureFinalAdjustment(-30.0f, -2.0f, -4.0f));
  EXPECT_FLOAT_EQ(0.0f, GestureFinalAdjustment(0.0f, -2.0f, -4.0f));
}

}  // namespace
}  // namespace decoder
}  // namespace keyboard
