// Two n-gram models joined into one vocabulary: odd ids 2k + 1 are word k of
// the high-level model (say whole words), even ids 2k word k of the
// low-level model (say the units that spell an unknown word). The inner
// models are created by the class names in the reader's metadata.
//
// History: the high level's history in the upper H bits and the low level's
// in the lower L bits, H + L = 64 (DoubleLevelLanguageModelParams int_4 and
// int_5, each 1..63).
//
// Image: the metadata (DoubleLevelLanguageModelParams message chunk), then
// the high-level and the low-level model's payloads, each a sized block
// (u64 length, the bytes) padded to 8.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DOUBLE_LEVEL_LANGUAGE_MODEL_READER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DOUBLE_LEVEL_LANGUAGE_MODEL_READER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/proto/language_model_params.pb.h"
#include "quorra/engine/hmm/internal/storage/language_model_reader_base.h"
#include "quorra/engine/lib/memory_chunk.h"

namespace quorra {
namespace engine {
namespace hmm {

class DoubleLevelLanguageModelReader : public LanguageModelReaderBase {
 public:
  DoubleLevelLanguageModelReader();
  ~DoubleLevelLanguageModelReader() override;

  using LanguageModelReaderBase::WordToId;
  std::string GetName() const override {
    return "quorra.engine.hmm.DoubleLevelLanguageModelReader";
  }
  int WordToId(const char* bytes, int length) const override;
  std::string IdToWord(int id) const override;
  int GetVocabularySize() const override { return 0; }
  int GetMaxWordId() const override { return 0; }
  int GetSentenceStartId() const override;
  int GetSentenceEndId() const override;
  int GetUnknownWordId() const override;
  int GetExcludedWordId() const override { return 0; }
  int GetSpecialId5() const override { return 0; }
  uint64_t GetEmptyHistory() const override;
  uint64_t GetSentenceStartHistory() const override;
  float LookupNGram(const int* words, int n, uint64_t* new_history,
                    int* found_order) const override;
  bool FindHistory(uint64_t /*history*/, int* /*words*/, int* /*count*/) const override {
    return false;
  }
  uint64_t GetHistoryFromNGram(const int* /*words*/, int /*n*/) const override { return 0; }
  int GetMaxOrder() const override;
  int GetHistoryOrder() const override { return 0; }
  void SetMaxOrder(int /*order*/) override {}
  bool SupportsNextWordsLookup() const override {
    return high_ != nullptr && high_->SupportsNextWordsLookup();
  }
  float LookupNGramWithHistory(uint64_t history, int word, uint64_t* new_history,
                               int* found_order) const override;
  void LookupNGramNextWordsContinuedBackoff(const int* context, int n, int k, int* count,
                                            std::vector<int>* words, std::vector<float>* scores,
                                            std::vector<int>* orders) const override;
  bool HasHistoryState() const override { return true; }
  bool IsValidWord(int /*id*/) const override { return true; }

  util::StatusOr<size_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                             const std::string& params) override;
  util::Status LoadFromFile(const std::string& path, const std::string& params) override;

  const LanguageModelReaderBase* high_level_model() const { return high_.get(); }
  const LanguageModelReaderBase* low_level_model() const { return low_.get(); }

 private:
  uint64_t Pack(uint64_t high, uint64_t low) const { return (high << low_bits_) | (low & LowMask()); }
  uint64_t High(uint64_t packed) const { return packed >> low_bits_; }
  uint64_t Low(uint64_t packed) const { return packed & LowMask(); }
  uint64_t LowMask() const { return (uint64_t{1} << low_bits_) - 1; }
  static int HighId(int k) { return static_cast<int>(2u * static_cast<uint32_t>(k) + 1u); }

  proto::DoubleLevelLanguageModelParams params_;
  std::unique_ptr<LanguageModelReaderBase> high_;
  std::unique_ptr<LanguageModelReaderBase> low_;
  int low_bits_ = 32;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DOUBLE_LEVEL_LANGUAGE_MODEL_READER_H_
