// A dense bigram model for small vocabularies: a V x V matrix of one-byte
// bigram codes (row = previous word) and V unigram and V back-off codes,
// indexed by word id (V = highest word id + 1). Code 255 is absent; code c
// otherwise stands for the score -c x 20/255.
//
// Image: the word id table, then the V x V bigram codes, the V unigram codes
// and the V back-off codes, without padding.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_ARRAY_BIGRAM_MODEL_READER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_ARRAY_BIGRAM_MODEL_READER_H_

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

class ArrayBigramModelReader : public LanguageModelReaderBase {
 public:
  using LanguageModelReaderBase::WordToId;
  std::string GetName() const override { return "quorra.engine.hmm.ArrayBigramModelReader"; }
  int WordToId(const char* bytes, int length) const override {
    return table_.WordToId(bytes, length);
  }
  std::string IdToWord(int id) const override;
  int GetVocabularySize() const override { return static_cast<int>(v_); }
  int GetMaxWordId() const override { return table_.GetSpecialId(0); }
  int GetSentenceStartId() const override { return table_.GetSpecialId(1); }
  int GetSentenceEndId() const override { return table_.GetSpecialId(2); }
  int GetUnknownWordId() const override { return table_.GetSpecialId(3); }
  int GetExcludedWordId() const override { return table_.GetSpecialId(4); }
  int GetSpecialId5() const override { return table_.GetSpecialId(5); }
  uint64_t GetEmptyHistory() const override { return 0; }
  uint64_t GetSentenceStartHistory() const override { return 0; }
  float LookupNGram(const int* words, int n, uint64_t* new_history,
                    int* found_order) const override;
  bool FindHistory(uint64_t /*history*/, int* /*words*/, int* /*count*/) const override {
    return false;
  }
  uint64_t GetHistoryFromNGram(const int* /*words*/, int /*n*/) const override { return 0; }
  int GetMaxOrder() const override { return 2; }
  int GetHistoryOrder() const override { return -1; }
  void SetMaxOrder(int /*order*/) override {}
  bool SupportsNextWordsLookup() const override { return false; }
  // No next-word table: the count is 0.
  void LookupNGramNextWordsContinuedBackoff(const int* context, int n, int k, int* count,
                                            std::vector<int>* words, std::vector<float>* scores,
                                            std::vector<int>* orders) const override;
  bool HasHistoryState() const override { return false; }
  bool IsValidWord(int id) const override { return id != excluded_id_ || excluded_id_ == -1; }

  util::StatusOr<size_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                             const std::string& params) override;
  util::Status LoadFromFile(const std::string& path, const std::string& params) override;

 private:
  static constexpr uint8_t kAbsent = 255;
  float Score(uint8_t code) const { return code == kAbsent ? -100.0f : -quantizer_.Level(code); }
  // The id as a row or column: ids outside 0..H are the unknown word.
  uint32_t Index(int id) const {
    return id >= 0 && id <= max_word_id_ ? static_cast<uint32_t>(id)
                                         : static_cast<uint32_t>(unknown_id_);
  }

  UniformQuantizer quantizer_{2};
  WordIDTable table_;
  MemoryChunk chunk_;
  int max_word_id_ = -1;
  int excluded_id_ = -1;
  int unknown_id_ = -1;
  uint32_t v_ = 0;
  const uint8_t* bigrams_ = nullptr;
  const uint8_t* unigrams_ = nullptr;
  const uint8_t* backoffs_ = nullptr;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_ARRAY_BIGRAM_MODEL_READER_H_
