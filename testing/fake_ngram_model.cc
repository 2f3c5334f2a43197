/*
 * Scores word-id sequences from a table of n-grams and packs recent ids into a 64-bit history.
 * Scoring with a history unpacks it, appends the new word and runs the plain lookup, which packs
 * the next history, so both ways of scoring agree as long as the history holds enough words for
 * the order.
 */
#include "testing/fake_ngram_model.h"

#include <algorithm>

namespace testing_util {
namespace {

// A history packs up to three ids of 16 bits and their count above them.
constexpr int kMaxPacked = 3;

}  // namespace

// The order of these three words must match the fixed ids returned by the getters.
FakeNGramModel::FakeNGramModel(int order, bool history_states)
    : order_(order), history_states_(history_states), words_{"<unk>", "<s>", "</s>"} {}

int FakeNGramModel::AddWord(const std::string& word) {
  words_.push_back(word);
  return static_cast<int>(words_.size()) - 1;
}

void FakeNGramModel::SetScore(const std::vector<int>& ngram, float score) {
  scores_[ngram] = score;
}

std::string FakeNGramModel::IdToWord(int id) const {
  return id >= 0 && id < static_cast<int>(words_.size()) ? words_[id] : std::string();
}

// The first match wins, so a word added twice resolves to its lower id.
int FakeNGramModel::WordToId(const char* bytes, int length) const {
  const std::string word(bytes, length);
  for (size_t i = 0; i < words_.size(); ++i) {
    if (words_[i] == word) return static_cast<int>(i);
  }
  return GetUnknownWordId();
}

uint64_t FakeNGramModel::GetSentenceStartHistory() const {
  const int start = GetSentenceStartId();
  return GetHistoryFromNGram(&start, 1);
}

float FakeNGramModel::LookupNGram(const int* words, int n, uint64_t* new_history,
                                  int* found_order) const {
  ++lookups_;
  float score = unknown_score_;
  int found = 0;
  // The longest suffix with a score; each shorter one costs 1.
  for (int k = std::min(n, order_); k >= 1; --k) {
    auto it = scores_.find(std::vector<int>(words + n - k, words + n));
    if (it != scores_.end()) {
      // With order 2 and only {a} scored -3, looking up {<s>, a} gives -3 - (2 - 1) = -4 and found
      // order 1. If nothing matches, the unknown score stands without a cost and the found order
      // is 0.
      score = it->second - static_cast<float>(std::min(n, order_) - k);
      found = k;
      break;
    }
  }
  if (found_order != nullptr) *found_order = found;
  if (new_history != nullptr) *new_history = GetHistoryFromNGram(words, n);
  return score;
}

float FakeNGramModel::LookupNGramWithHistory(uint64_t history, int word, uint64_t* new_history,
                                             int* found_order) const {
  int words[kMaxPacked + 1];
  int count = 0;
  // A history that is refused leaves the count at 0, so the word is scored alone.
  FindHistory(history, words, &count);
  words[count++] = word;
  return LookupNGram(words, count, new_history, found_order);
}

bool FakeNGramModel::FindHistory(uint64_t history, int* words, int* count) const {
  const int n = static_cast<int>(history >> 48);
  if (n > kMaxPacked) return false;
  for (int i = 0; i < n; ++i) words[i] = static_cast<int>((history >> (16 * i)) & 0xffff);
  *count = n;
  return true;
}

uint64_t FakeNGramModel::GetHistoryFromNGram(const int* words, int n) const {
  // One word less than the order is enough context for the next lookup. With order 3, {5, 6, 7}
  // keeps 6 in the low 16 bits, 7 in the next 16 and the count 2 from bit 48.
  const int keep = std::min({n, order_ - 1, kMaxPacked});
  uint64_t history = static_cast<uint64_t>(std::max(keep, 0)) << 48;
  for (int i = 0; i < keep; ++i) {
    history |= static_cast<uint64_t>(words[n - keep + i] & 0xffff) << (16 * i);
  }
  return history;
}

}  // namespace testing_util
