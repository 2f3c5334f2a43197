// One main n-gram model with ancillary models, each responsible for a range
// of word ids that the main model sees as one class token.
//
// Image (u32 little-endian; its size a non-zero multiple of 8):
//   A, main image offset, main image length,
//   A records of {offset, length, first word id, last word id},
//   for A >= 1 the 4 bytes after the last record.
// The class token of record k is the word after it (at 28 + 16k): the next
// record's offset, or the word after the records for the last one. Each
// sub-image is self-describing (a class-name head, then that class's
// payload) or else a BigramModelReader payload.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_COMPOSED_NGRAM_MODEL_READER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_COMPOSED_NGRAM_MODEL_READER_H_

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/proto/language_model_params.pb.h"
#include "quorra/engine/hmm/internal/storage/language_model_reader_base.h"
#include "quorra/engine/lib/memory_chunk.h"

namespace quorra {
namespace engine {
namespace hmm {

class ComposedNGramModelReader : public LanguageModelReaderBase {
 public:
  struct Range {
    int first;
    int last;
    int class_token;
  };

  ComposedNGramModelReader();
  ~ComposedNGramModelReader() override;

  using LanguageModelReaderBase::WordToId;
  std::string GetName() const override { return "quorra.engine.hmm.ComposedNGramModelReader"; }
  int WordToId(const char* bytes, int length) const override;
  std::string IdToWord(int id) const override;
  int GetVocabularySize() const override { return main_ ? main_->GetVocabularySize() : 0; }
  int GetMaxWordId() const override { return main_ ? main_->GetMaxWordId() : -1; }
  int GetSentenceStartId() const override { return main_ ? main_->GetSentenceStartId() : -1; }
  int GetSentenceEndId() const override { return main_ ? main_->GetSentenceEndId() : -1; }
  int GetUnknownWordId() const override { return main_ ? main_->GetUnknownWordId() : -1; }
  int GetExcludedWordId() const override { return main_ ? main_->GetExcludedWordId() : -1; }
  int GetSpecialId5() const override { return main_ ? main_->GetSpecialId5() : -1; }
  uint64_t GetEmptyHistory() const override { return 0; }
  uint64_t GetSentenceStartHistory() const override { return 0; }
  float LookupNGram(const int* words, int n, uint64_t* new_history,
                    int* found_order) const override;
  bool FindHistory(uint64_t /*history*/, int* /*words*/, int* /*count*/) const override {
    return false;
  }
  uint64_t GetHistoryFromNGram(const int* /*words*/, int /*n*/) const override { return 0; }
  int GetMaxOrder() const override { return main_ ? main_->GetMaxOrder() : 0; }
  int GetHistoryOrder() const override { return -1; }
  void SetMaxOrder(int /*order*/) override {}
  bool SupportsNextWordsLookup() const override { return true; }
  // The histories are not states: the word's LookupNGram alone.
  float LookupNGramWithHistory(uint64_t history, int word, uint64_t* new_history,
                               int* found_order) const override;
  void LookupNGramNextWordsContinuedBackoff(const int* context, int n, int k, int* count,
                                            std::vector<int>* words, std::vector<float>* scores,
                                            std::vector<int>* orders) const override;
  bool HasHistoryState() const override { return false; }
  bool IsValidWord(int id) const override { return main_ != nullptr && main_->IsValidWord(id); }

  util::StatusOr<size_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                             const std::string& params) override;
  util::Status LoadFromFile(const std::string& path, const std::string& params) override;

  const LanguageModelReaderBase* main_model() const { return main_.get(); }
  size_t ancillary_count() const { return ancillary_.size(); }
  const std::vector<Range>& ranges() const { return ranges_; }

 private:
  // The index of the first ancillary range holding `id`, or -1.
  int RangeOf(int id) const;

  std::unique_ptr<LanguageModelReaderBase> main_;
  std::vector<std::unique_ptr<LanguageModelReaderBase>> ancillary_;
  std::vector<Range> ranges_;
  std::set<int> class_tokens_;
  proto::ComposedNGramModelParams params_;
};

// A reader loaded from `sub`: the class its head names, or else a
// BigramModelReader. Null with *error set when neither loads, or when the
// head names a class that is no reader. `owner` prefixes the messages.
std::unique_ptr<LanguageModelReaderBase> LoadLanguageModelSubImage(const MemoryChunk& sub,
                                                                   const std::string& owner,
                                                                   util::Status* error);

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_COMPOSED_NGRAM_MODEL_READER_H_
