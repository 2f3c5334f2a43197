// A word bigram model: quantized unigram, back-off and conditional scores,
// a compressed-row table of bigrams and a word id table. The class variant
// differs only in its word id table's eight special ids (class clusters).
//
// Image: the word id table, then the data part:
//   u32 N (words with tables), N x u32 row ends (row i holds entries
//   offsets[i-1] (0 for i = 0) .. offsets[i] - 1; M = offsets[N-1], 0 for
//   N = 0), u8 default unigram code, u8 default back-off code, N unigram
//   codes, N back-off codes, M x u16 second words (ascending per row), M
//   conditional codes, zero bytes to a multiple of 8, "margib\0\0".
// A code c stands for the score -c x 20/255; back-off plus unigram is the
// score of the sum of their codes.
//
// History: the previous word id in the low 32 bits, 0xFFFFFFFF when empty.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_BIGRAM_MODEL_READER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_BIGRAM_MODEL_READER_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/storage/language_model_reader_base.h"
#include "quorra/engine/hmm/internal/storage/uniform_quantizer.h"
#include "quorra/engine/hmm/internal/storage/word_id_table.h"
#include "quorra/engine/lib/memory_chunk.h"

namespace quorra {
namespace engine {
namespace hmm {

class BigramModelReader : public LanguageModelReaderBase {
 public:
  static constexpr uint64_t kEmptyHistory = 0xFFFFFFFFu;
  static constexpr char kMagic[8] = {'m', 'a', 'r', 'g', 'i', 'b', 0, 0};

  BigramModelReader() : BigramModelReader(false) {}

  using LanguageModelReaderBase::WordToId;
  std::string GetName() const override { return "quorra.engine.hmm.BigramModelReader"; }
  int WordToId(const char* bytes, int length) const override;
  std::string IdToWord(int id) const override;
  int GetVocabularySize() const override {
    const int max_id = table_.GetSpecialId(0);  // from data: may be INT32_MAX
    return max_id < INT32_MAX ? max_id + 1 : INT32_MAX;
  }
  int GetMaxWordId() const override { return table_.GetSpecialId(0); }
  int GetSentenceStartId() const override { return table_.GetSpecialId(1); }
  int GetSentenceEndId() const override { return table_.GetSpecialId(2); }
  int GetUnknownWordId() const override { return table_.GetSpecialId(3); }
  int GetExcludedWordId() const override { return table_.GetSpecialId(4); }
  int GetSpecialId5() const override { return table_.GetSpecialId(5); }
  uint64_t GetEmptyHistory() const override { return kEmptyHistory; }
  uint64_t GetSentenceStartHistory() const override {
    return static_cast<uint32_t>(GetSentenceStartId());
  }
  float LookupNGram(const int* words, int n, uint64_t* new_history,
                    int* found_order) const override;
  bool FindHistory(uint64_t history, int* words, int* count) const override;
  uint64_t GetHistoryFromNGram(const int* words, int n) const override;
  int GetMaxOrder() const override { return 2; }
  int GetHistoryOrder() const override { return -1; }
  void SetMaxOrder(int /*order*/) override {}
  bool SupportsNextWordsLookup() const override { return true; }
  float LookupNGramWithHistory(uint64_t history, int word, uint64_t* new_history,
                               int* found_order) const override;
  void LookupNGramNextWordsContinuedBackoff(const int* context, int n, int k, int* count,
                                            std::vector<int>* words, std::vector<float>* scores,
                                            std::vector<int>* orders) const override;
  bool HasHistoryState() const override { return true; }
  bool IsValidWord(int id) const override { return id != excluded_id_ || excluded_id_ == -1; }
  float LookupExactNGram(const int* words, int n, uint64_t* new_history,
                         int* found_order) const override;

  // The back-off score of w1 plus the unigram score of w2; found order 1
  // when w1 has tables.
  virtual float BackoffScore(int w1, int w2, int* found_order) const;
  // The conditional score (found order 2) when the bigram exists, else 0
  // (found order 0).
  virtual float ExactBigramScore(int w1, int w2, int* found_order) const;
  // The unigram score; *found is 1 only for a word with tables.
  virtual float UnigramScore(int w, int* found) const;

  util::StatusOr<size_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                             const std::string& params) override;
  util::Status LoadFromFile(const std::string& path, const std::string& params) override;

  // The number of words with tables.
  uint32_t num_words() const { return n_; }

 protected:
  explicit BigramModelReader(bool eight_special_ids);

 private:
  bool HasTables(int w) const { return w >= 0 && static_cast<uint32_t>(w) < n_; }
  uint32_t RowBegin(uint32_t w) const { return w == 0 ? 0 : Offset(w - 1); }
  uint32_t Offset(uint32_t i) const;
  // The entries [*begin, *end) of word w < N's row. The row ends are checked
  // as rows are read, not all at load: false, logged once per model, for a
  // row whose ends are out of order or past M.
  bool Row(uint32_t w, uint32_t* begin, uint32_t* end) const;
  uint16_t SecondWord(uint32_t i) const;
  // The entry of (w1, w2), or -1.
  int64_t FindBigram(int w1, int w2) const;
  float Score(uint32_t code) const { return -quantizer_.Level(static_cast<int>(code)); }

  UniformQuantizer quantizer_{2};
  MemoryChunk chunk_;
  WordIDTable table_;
  int unknown_id_ = -1;
  int excluded_id_ = -1;
  int max_word_id_ = -1;
  uint32_t n_ = 0;
  uint32_t m_ = 0;
  const uint8_t* offsets_ = nullptr;
  uint8_t default_unigram_ = 0;
  uint8_t default_backoff_ = 0;
  const uint8_t* unigrams_ = nullptr;
  const uint8_t* backoffs_ = nullptr;
  const uint8_t* second_words_ = nullptr;
  const uint8_t* conditionals_ = nullptr;
  mutable std::atomic<bool> logged_bad_row_{false};
};

class ClassBigramModelReader : public BigramModelReader {
 public:
  ClassBigramModelReader() : BigramModelReader(true) {}
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_BIGRAM_MODEL_READER_H_
