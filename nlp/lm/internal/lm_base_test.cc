/*
 * Exercises the default methods of LMBase through a small model whose scores can be worked out by
 * hand. The toy implements the pure virtual methods and leaves the others as inherited, so the
 * expected numbers show which primitive a default calls and with which words. Its history is just
 * the last word's id plus one, which lets the tests write histories as plain integers. The death
 * test covers an unknown history and a lookup that the base class does not provide.
 */
#include "nlp/lm/public/lm_base.h"

#include <map>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

// A unigram-free toy: words "a" = 0, "b" = 1, "</s>" = 2, unknown 3; the
// score of a word after history h (0 empty, 1 + id) is -(id + 1) - h.
class ToyModel : public LMBase {
 public:
  std::string GetName() const override { return "toy"; }
  int WordToId(const std::string& word) const override {
    if (word == "a") return 0;
    if (word == "b") return 1;
    if (word == "</s>") return 2;
    return 3;
  }
  std::string IdToWord(int id) const override {
    return id == 0 ? "a" : id == 1 ? "b" : id == 2 ? "</s>" : "";
  }
  int GetVocabularySize() const override { return 4; }
  int GetMaxWordId() const override { return 3; }
  int GetSentenceStartId() const override { return -1; }
  int GetSentenceEndId() const override { return 2; }
  int GetUnknownWordId() const override { return 3; }
  int GetExcludedWordId() const override { return -1; }
  int GetSpecialId5() const override { return -1; }
  uint64_t GetEmptyHistory() const override { return 0; }
  // Equal to the empty history, so the `start` flag does not change a toy score.
  uint64_t GetSentenceStartHistory() const override { return 0; }
  // Only the last two words matter, and n must be at least 1. For {1, 0}, h is 1 + 1 = 2 and the
  // score is -(0 + 1) - 2 = -3.
  float LookupNGram(const int* words, int n, uint64_t* new_history,
                    int* found_order) const override {
    const int h = n >= 2 ? 1 + words[n - 2] : 0;
    if (new_history != nullptr) *new_history = 1 + static_cast<uint64_t>(words[n - 1]);
    if (found_order != nullptr) *found_order = n >= 2 ? 2 : 1;
    return static_cast<float>(-(words[n - 1] + 1) - h);
  }
  // Reverses the 1 + id encoding: histories 1 to 4 give the single word 0 to 3, and anything
  // larger is unknown.
  bool FindHistory(uint64_t history, int* words, int* count) const override {
    if (history == 0) {
      *count = 0;
      return true;
    }
    if (history > 4) return false;
    words[0] = static_cast<int>(history) - 1;
    *count = 1;
    return true;
  }
  uint64_t GetHistoryFromNGram(const int* words, int n) const override {
    return n == 0 ? 0 : 1 + static_cast<uint64_t>(words[n - 1]);
  }
  int GetMaxOrder() const override { return 2; }
  int GetHistoryOrder() const override { return 2; }
  void SetMaxOrder(int) override {}
};

TEST(LMBaseTest, WordsAndIdsConvertBothWays) {
  ToyModel lm;
  std::vector<int> ids;
  lm.WordsToIds({"b", "zzz", "a"}, &ids);
  EXPECT_THAT(ids, testing::ElementsAre(1, 3, 0));
  std::vector<std::string> words;
  lm.IdsToWords({0, 7}, &words);
  // Id 7 lies outside the vocabulary and still takes up a slot, as an empty string.
  EXPECT_THAT(words, testing::ElementsAre("a", ""));
  lm.WordsToIds({"a"}, nullptr);  // nothing to fill
}

TEST(LMBaseTest, HistoryToStringOfKnownAndUnknownHistories) {
  ToyModel lm;
  EXPECT_EQ(lm.HistoryToString(0), "[]");
  EXPECT_EQ(lm.HistoryToString(2), "[1]");
  EXPECT_EQ(lm.HistoryToString(0xabc), "[*UNKNOWN HISTORY 0xabc*]");
}

TEST(LMBaseTest, DefaultsGoThroughLookupNGram) {
  ToyModel lm;
  uint64_t history = 0;
  // History 2 decodes to word 1, so LookupNGram receives {1, 0}.
  EXPECT_EQ(lm.LookupNGramWithHistory(2, 0, &history, nullptr), -1.0f - 2.0f);
  EXPECT_EQ(history, 1u);
  // The next history keeps the last GetHistoryOrder() - 1 words.
  EXPECT_EQ(lm.GetNextHistory(2, 0), 1u);
  // a, b, then </s>: -1, -2 - 1, -3 - 2.
  const int ids[] = {0, 1};
  EXPECT_EQ(lm.ScoreWords(ids, 2, true, true), -9.0f);
  // Without the sentence end the sum stops at -1 - 3. The toy keeps the inherited default tag, so
  // the fatal SetDefaultTag is not reached.
  EXPECT_EQ(lm.ScoreWordsCost({0, 1}, false, false), -4.0f);
  int found = 0;
  // The double space adds no word, so the ids are {0, 1} and the score is -(1 + 1) - 1 = -3, that
  // of "b" after "a" alone.
  EXPECT_EQ(lm.ScoreSentence("a  b", &found), -3.0f);  // LookupNGram of the whole sentence
  EXPECT_EQ(found, 2);
  std::vector<float> costs;
  lm.ScoreSentences({"a", "b a"}, &costs, nullptr);
  EXPECT_THAT(costs, testing::ElementsAre(-1.0f, -3.0f));
}

TEST(LMBaseDeathTest, UnknownHistoryIsFatal) {
  ToyModel lm;
  // 0x99 is above 4, so FindHistory returns false. The parentheses are escaped because the
  // expected text is a regular expression.
  EXPECT_DEATH(lm.LookupNGramWithHistory(0x99, 0, nullptr, nullptr),
               "Check failed: FindHistory\\(old_history, words.get\\(\\), &nwords\\) : history=99 not found");
  // Null arguments will do, since the base method uses none of them before its fatal log.
  EXPECT_DEATH(lm.LookupNGramNextWordsContinuedBackoff(nullptr, 0, 1, nullptr, nullptr, nullptr,
                                                       nullptr),
               "LookupNGramNextWordsContinuedBackoff not implemented.");
}

}  // namespace
