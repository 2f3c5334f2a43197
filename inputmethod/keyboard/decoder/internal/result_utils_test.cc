/*
 * Checks both result functions with small hand-made candidate lists. Result builds a candidate
 * from a total score, and Texts reduces a filtered list to its strings, so that survivors and
 * their order are compared together. The distribution tests rely on std::map iterating in code
 * point order, which fixes the order of the expected pairs. The table-driven tests name the
 * running case through SCOPED_TRACE.
 */
#include "inputmethod/keyboard/decoder/internal/result_utils.h"

#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace decoder {
namespace {

using ::testing::ElementsAre;
using ::testing::FloatNear;
using ::testing::Pair;

// The second half is computed as the remainder, so that the two scores add up to `total` again.
ScoredCandidate Result(const std::string& text, float total, uint8_t completion_offset = 0,
                       float normalizing = 0.0f) {
  ScoredCandidate c;
  c.text = text;
  c.spatial_score = total / 2;
  c.lm_score = total - total / 2;
  c.normalizing_score = normalizing;
  c.completion_offset = completion_offset;
  return c;
}

std::vector<std::string> Texts(const std::vector<ScoredCandidate>& results) {
  std::vector<std::string> texts;
  for (const ScoredCandidate& r : results) texts.push_back(r.text);
  return texts;
}

// A lone vote weighs exp(0) = 1 and makes up the whole sum, so its log-probability is exactly 0
// whatever its score. Offset 1 in "Hello" points at the e, code 101.
TEST(PredictNextCodeTest, OneCompletionPredictsItsNextLetterWithCertainty) {
  EXPECT_THAT(PredictNextCode({Result("Hello", -3.0f, 1)}, false),
              ElementsAre(Pair(101, 0.0f)));
}

TEST(PredictNextCodeTest, WhatEachResultPredicts) {
  struct Case {
    const char* text;
    uint8_t offset;
    bool input_is_empty;
    int32_t expected;
  } cases[] = {
      {"cat", 3, false, 32},           // completes nothing beyond the input
      {"cat", 200, false, 32},         // offset past the end
      {"cat", 0, false, 32},           // no completion, something typed
      {"Cat", 0, true, 'c'},           // prediction: its first letter, folded
      {"xYz", 1, false, 'y'},          // A..Z fold onto a..z
      {"a\xC3\x89t\xC3\xA9", 1, false, 0xE9},  // É predicts é
      {"a\xE2\x82\xAC", 1, false, 0x20AC},     // no lower case: unchanged
      {"a-b", 1, false, '-'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_THAT(PredictNextCode({Result(c.text, -1.0f, c.offset)}, c.input_is_empty),
                ElementsAre(Pair(c.expected, 0.0f)));
  }
}

TEST(PredictNextCodeTest, WeightsAreExpOfTotalWithoutNormalizingScore) {
  // Weights 0.5 ('a' twice: 0.3 + 0.2 after removing the normalising score)
  // and 0.5 (space).
  const std::vector<ScoredCandidate> results = {
      Result("xa", std::log(0.3f), 1),
      Result("xA", std::log(0.2f) - 4.0f, 1, -4.0f),
      Result("x", std::log(0.5f), 1),
  };
  // The space (32) sorts before 'a' (97). "xA" adds to the same entry as "xa" because its capital
  // is folded, and its extra -4 is taken out again by the normalizing score of -4.
  EXPECT_THAT(PredictNextCode(results, false),
              ElementsAre(Pair(32, FloatNear(std::log(0.5f), 1e-5f)),
                          Pair('a', FloatNear(std::log(0.5f), 1e-5f))));
}

TEST(PredictNextCodeTest, FarNegativeScoresStillGiveADistribution) {
  // exp(-200) is 0 in float; the distribution must still sum to one.
  const std::vector<ScoredCandidate> results = {Result("ab", -200.0f, 1),
                                                Result("ac", -200.0f - std::log(3.0f), 1)};
  // The tolerance is wider than in the test above because floats near 200 are about 1.5e-5 apart,
  // so the inputs themselves are already rounded.
  EXPECT_THAT(PredictNextCode(results, false),
              ElementsAre(Pair('b', FloatNear(std::log(0.75f), 1e-4f)),
                          Pair('c', FloatNear(std::log(0.25f), 1e-4f))));
}

TEST(PredictNextCodeTest, InvalidUtf8IsLoggedAndSkipped) {
  testing_util::ScopedLogCapture capture;
  // The first text ends in a lead byte without its continuation byte. Its vote must not enter the
  // sum either, or 'b' would come out below 0 in spite of being the only entry.
  const std::vector<ScoredCandidate> results = {Result("a\xC3", -1.0f, 1),
                                                Result("ab", -5.0f, 1)};
  EXPECT_THAT(PredictNextCode(results, false), ElementsAre(Pair('b', 0.0f)));
  EXPECT_EQ(capture.Count(6, "PredictNextCode: not structurally valid UTF8"), 1);
}

TEST(PredictNextCodeTest, NoResultsGiveNoDistribution) {
  EXPECT_TRUE(PredictNextCode({}, true).empty());
}

// With the lower-case form at -1 and margin -2 the limit is -3: a variant at -5 is dropped, one at
// -2 stays, and one at exactly -3 stays because the comparison is strict. With margin -100 the
// limit is -101, so even -50 stays.
TEST(FilterNormalizedDuplicatesTest, DropsOnlyVariantsOfBetterEarlierLowerCaseResults) {
  struct Case {
    const char* name;
    std::vector<ScoredCandidate> results;
    float margin;
    std::vector<std::string> expected;
  } cases[] = {
      {"variant far below", {Result("hello", -1), Result("Hello", -5)}, -2.0f, {"hello"}},
      {"variant within margin", {Result("hello", -1), Result("Hello", -2)}, -2.0f,
       {"hello", "Hello"}},
      {"variant at the margin is kept", {Result("hello", -1), Result("Hello", -3)}, -2.0f,
       {"hello", "Hello"}},
      {"capital first is kept", {Result("Hello", -5), Result("hello", -1)}, -2.0f,
       {"Hello", "hello"}},
      {"no lower-case form earlier", {Result("Paris", -5), Result("pairs", -1)}, -2.0f,
       {"Paris", "pairs"}},
      {"non-ASCII lower case", {Result("\xC3\xA9t\xC3\xA9", -1), Result("\xC3\x89t\xC3\xA9", -9)},
       -2.0f, {"\xC3\xA9t\xC3\xA9"}},
      {"later lower-case entry replaces the earlier",
       {Result("ab", -1), Result("ab", -10), Result("AB", -11)}, -2.0f, {"ab", "ab", "AB"}},
      {"default margin keeps nearly everything",
       {Result("hello", -1), Result("HELLO", -50)}, -100.0f, {"hello", "HELLO"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Texts(FilterNormalizedDuplicates(c.results, c.margin)), c.expected);
  }
}

// The capital in "Hi" takes the candidate past the lower-case branch and through the failed
// lookup, so this covers the copy made at the end of the loop.
TEST(FilterNormalizedDuplicatesTest, KeepsEveryMemberOfTheKeptResults) {
  ScoredCandidate c = Result("Hi", -1.0f, 1, -0.5f);
  c.language_index = 2;
  c.flag = 1;
  const std::vector<ScoredCandidate> kept = FilterNormalizedDuplicates({c}, -100.0f);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].spatial_score, c.spatial_score);
  EXPECT_EQ(kept[0].lm_score, c.lm_score);
  EXPECT_EQ(kept[0].normalizing_score, -0.5f);
  EXPECT_EQ(kept[0].completion_offset, 1);
  EXPECT_EQ(kept[0].language_index, 2);
  EXPECT_EQ(kept[0].flag, 1);
}

}  // namespace
}  // namespace decoder
}  // namespace keyboard
