// Test helper: an n-gram reader over a word list.
#ifndef QUORRA_ENGINE_GESTURE_INTERNAL_FAKE_NGRAM_READER_H_
#define QUORRA_ENGINE_GESTURE_INTERNAL_FAKE_NGRAM_READER_H_

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "quorra/engine/hmm/internal/storage/language_model_reader_base.h"

namespace quorra {
namespace engine {
namespace gesture {

// An n-gram reader over a word list: word i has id i; LookupNGram answers
// from a table of id sequences and records what it was asked.
class FakeNgramReader : public hmm::LanguageModelReaderBase {
 public:
  FakeNgramReader(std::vector<std::string> words, int order)
      : words_(std::move(words)), order_(order) {
    for (size_t i = 0; i < words_.size(); ++i) ids_.emplace(words_[i], static_cast<int>(i));
  }

  std::map<std::vector<int>, float> scores;
  float default_score = -50.0f;
  // What WordToId answers for a word not in the list.
  int unknown_id = -1;
  // Whether queries are recorded in `asked` and `looked_up`.
  bool record = true;
  mutable std::vector<std::vector<int>> asked;
  mutable std::vector<std::string> looked_up;

  using hmm::LanguageModelReaderBase::WordToId;
  int WordToId(const char* bytes, int length) const override {
    const std::string word(bytes, static_cast<size_t>(length));
    if (record) looked_up.push_back(word);
    auto it = ids_.find(word);
    return it == ids_.end() ? unknown_id : it->second;
  }
  float LookupNGram(const int* words, int n, uint64_t*, int*) const override {
    std::vector<int> ids(words, words + n);
    if (record) asked.push_back(ids);
    auto it = scores.find(ids);
    return it == scores.end() ? default_score : it->second;
  }
  int GetMaxOrder() const override { return order_; }

  std::string GetName() const override { return "fake"; }
  std::string IdToWord(int) const override { return ""; }
  int GetVocabularySize() const override { return static_cast<int>(words_.size()); }
  int GetMaxWordId() const override { return static_cast<int>(words_.size()) - 1; }
  int GetSentenceStartId() const override { return -1; }
  int GetSentenceEndId() const override { return -1; }
  int GetUnknownWordId() const override { return unknown_id; }
  int GetExcludedWordId() const override { return -1; }
  int GetSpecialId5() const override { return -1; }
  uint64_t GetEmptyHistory() const override { return 0; }
  uint64_t GetSentenceStartHistory() const override { return 0; }
  bool FindHistory(uint64_t, int*, int*) const override { return false; }
  uint64_t GetHistoryFromNGram(const int*, int) const override { return 0; }
  int GetHistoryOrder() const override { return order_; }
  void SetMaxOrder(int order) override { order_ = order; }
  bool HasHistoryState() const override { return false; }
  bool IsValidWord(int id) const override { return id >= 0; }

 private:
  std::vector<std::string> words_;
  std::unordered_map<std::string, int> ids_;
  int order_;
};

}  // namespace gesture
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_GESTURE_INTERNAL_FAKE_NGRAM_READER_H_
