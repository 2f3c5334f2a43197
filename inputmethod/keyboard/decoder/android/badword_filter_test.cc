#include "inputmethod/keyboard/decoder/android/badword_filter.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace keyboard {
namespace decoder {
namespace android {
namespace {

TEST(SplitTermsTest, SkipsEmptyPieces) {
  EXPECT_THAT(SplitTerms("  a  bc d "), ::testing::ElementsAre("a", "bc", "d"));
  EXPECT_TRUE(SplitTerms("   ").empty());
  EXPECT_TRUE(SplitTerms("").empty());
}

TEST(BadwordFilterTest, Check) {
  BadwordFilter filter;
  EXPECT_EQ(filter.Check("darn", ""), BadwordFilter::kClean);  // empty set
  filter.Add({"Darn", "heck no", "one two three", "\xC3\x89VIL"});
  EXPECT_FALSE(filter.empty());
  struct Case {
    const char* candidate;
    const char* context;
    int expected;
  } cases[] = {
      {"darn", "", BadwordFilter::kInCandidate},
      {"DARN", "oh", BadwordFilter::kInCandidate},           // lower-cased
      {"\xC3\xA9vil", "", BadwordFilter::kInCandidate},      // non-ASCII lower case
      {"darned", "", BadwordFilter::kClean},                 // whole words only
      {"heck no", "", BadwordFilter::kInCandidate},          // phrase in the candidate
      {"no", "what the heck", BadwordFilter::kSpansContext}, // phrase from the context
      {"no", "heck  ", BadwordFilter::kSpansContext},        // empty pieces skipped
      {"three", "one two", BadwordFilter::kSpansContext},
      {"three", "one two x", BadwordFilter::kClean},
      {"heck", "", BadwordFilter::kClean},
      {"heck", "darn", BadwordFilter::kClean},               // only the context matches
      {"", "darn", BadwordFilter::kClean},                   // no candidate term
      {"   ", "", BadwordFilter::kClean},
      // The first match decides: the context phrase comes before the word.
      {"no darn", "heck", BadwordFilter::kSpansContext},
      {"a b darn", "", BadwordFilter::kInCandidate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.candidate) + " | " + c.context);
    EXPECT_EQ(filter.Check(c.candidate, c.context), c.expected);
  }
}

}  // namespace
}  // namespace android
}  // namespace decoder
}  // namespace keyboard
