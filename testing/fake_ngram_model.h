// An in-memory n-gram model for tests of the HMM decoding road: scores by a
// table of n-grams with back-off to shorter ones, and either no history
// states or histories that pack the last words.
//
//   FakeNGramModel lm(/*order=*/2, /*history_states=*/false);
//   int a = lm.AddWord("a");
//   lm.SetScore({lm.GetSentenceStartId(), a}, -1.0f);
//   lm.SetScore({a}, -3.0f);
#ifndef TESTING_FAKE_NGRAM_MODEL_H_
#define TESTING_FAKE_NGRAM_MODEL_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/storage/language_model_reader_base.h"

namespace testing_util {

class FakeNGramModel : public quorra::engine::hmm::LanguageModelReaderBase {
 public:
  // Ids 0 "<unk>", 1 "<s>", 2 "</s>"; words follow.
  FakeNGramModel(int order, bool history_states);

  int AddWord(const std::string& word);
  void SetScore(const std::vector<int>& ngram, float score);
  // What a word without any n-gram scores.
  void set_unknown_score(float score) { unknown_score_ = score; }
  void set_excluded_id(int id) { excluded_id_ = id; }
  // Lookups made so far.
  int lookups() const { return lookups_; }

  std::string GetName() const override { return "FakeNGramModel"; }
  std::string IdToWord(int id) const override;
  int GetVocabularySize() const override { return static_cast<int>(words_.size()); }
  int GetMaxWordId() const override { return static_cast<int>(words_.size()) - 1; }
  int GetSentenceStartId() const override { return 1; }
  int GetSentenceEndId() const override { return 2; }
  int GetUnknownWordId() const override { return 0; }
  int GetExcludedWordId() const override { return excluded_id_; }
  int GetSpecialId5() const override { return -1; }
  uint64_t GetEmptyHistory() const override { return 0; }
  uint64_t GetSentenceStartHistory() const override;
  float LookupNGram(const int* words, int n, uint64_t* new_history,
                    int* found_order) const override;
  float LookupNGramWithHistory(uint64_t history, int word, uint64_t* new_history,
                               int* found_order) const override;
  bool FindHistory(uint64_t history, int* words, int* count) const override;
  uint64_t GetHistoryFromNGram(const int* words, int n) const override;
  int GetMaxOrder() const override { return order_; }
  int GetHistoryOrder() const override { return order_; }
  void SetMaxOrder(int order) override { order_ = order; }

  bool HasHistoryState() const override { return history_states_; }
  bool IsValidWord(int id) const override { return excluded_id_ == -1 || id != excluded_id_; }
  int WordToId(const char* bytes, int length) const override;
  using LanguageModelReaderBase::WordToId;

 private:
  int order_;
  bool history_states_;
  std::vector<std::string> words_;
  std::map<std::vector<int>, float> scores_;
  float unknown_score_ = -20.0f;
  int excluded_id_ = -1;
  mutable int lookups_ = 0;
};

}  // namespace testing_util

#endif  // TESTING_FAKE_NGRAM_MODEL_H_
