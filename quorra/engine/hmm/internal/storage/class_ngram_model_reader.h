// Scores a word as the bigram of its class given the previous word plus the
// word's score within its class. Classes are the class-cluster ids of an
// inner ClassBigramModelReader.
//
// Image:
//   metadata (ClassNGramModelMetadata message chunk; its internal model type
//     must be "ClassBigramModel"),
//   the word-to-class map: u32 V, u32 B (class base id), u32 C (class
//     count), (V + 1) x int16 class offsets, (V + 1) in-class codes, zero
//     bytes to a multiple of 8,
//   the inner class bigram model's payload.
// For a word w of the inner model (0 <= w <= W, its highest word id) the
// class is B - offset[w] and the in-class score -code[w] x 20/255 (-20 for
// the unknown word). Any other id carries its class and code itself: with
// bit 23 set, class B + ((w >> 8) & 0x7FF) and code w & 0xFF; else class B
// and code 0.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_CLASS_NGRAM_MODEL_READER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_CLASS_NGRAM_MODEL_READER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/proto/class_ngram_model_metadata.pb.h"
#include "quorra/engine/hmm/internal/storage/bigram_model_reader.h"
#include "quorra/engine/hmm/internal/storage/language_model_reader_base.h"
#include "quorra/engine/hmm/internal/storage/uniform_quantizer.h"
#include "quorra/engine/lib/memory_chunk.h"

namespace quorra {
namespace engine {
namespace hmm {

class ClassNGramModelReader : public LanguageModelReaderBase {
 public:
  ClassNGramModelReader();
  ~ClassNGramModelReader() override;

  using LanguageModelReaderBase::WordToId;
  std::string GetName() const override { return "quorra.engine.hmm.ClassNgramModelReader"; }
  int WordToId(const char* bytes, int length) const override {
    return inner_->WordToId(bytes, length);
  }
  std::string IdToWord(int id) const override { return inner_->IdToWord(id); }
  int GetVocabularySize() const override { return inner_->GetVocabularySize(); }
  int GetMaxWordId() const override { return max_word_id_; }
  int GetSentenceStartId() const override { return inner_->GetSentenceStartId(); }
  int GetSentenceEndId() const override { return inner_->GetSentenceEndId(); }
  int GetUnknownWordId() const override { return inner_->GetUnknownWordId(); }
  int GetExcludedWordId() const override { return inner_->GetExcludedWordId(); }
  int GetSpecialId5() const override { return inner_->GetSpecialId5(); }
  uint64_t GetEmptyHistory() const override { return inner_->GetEmptyHistory(); }
  uint64_t GetSentenceStartHistory() const override { return inner_->GetSentenceStartHistory(); }
  float LookupNGram(const int* words, int n, uint64_t* new_history,
                    int* found_order) const override;
  bool FindHistory(uint64_t history, int* words, int* count) const override {
    return inner_->FindHistory(history, words, count);
  }
  uint64_t GetHistoryFromNGram(const int* words, int n) const override {
    return inner_->GetHistoryFromNGram(words, n);
  }
  int GetMaxOrder() const override { return inner_->GetMaxOrder(); }
  int GetHistoryOrder() const override { return inner_->GetHistoryOrder(); }
  void SetMaxOrder(int order) override { inner_->SetMaxOrder(order); }
  bool SupportsNextWordsLookup() const override { return inner_->SupportsNextWordsLookup(); }
  // The inner model's answer without the class ids.
  void LookupNGramNextWordsContinuedBackoff(const int* context, int n, int k, int* count,
                                            std::vector<int>* words, std::vector<float>* scores,
                                            std::vector<int>* orders) const override;
  bool HasHistoryState() const override { return false; }
  bool IsValidWord(int id) const override { return inner_->IsValidWord(id); }

  util::StatusOr<size_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                             const std::string& params) override;
  util::Status LoadFromFile(const std::string& path, const std::string& params) override;

 private:
  // The class and in-class score of w.
  void ClassOf(int w, int* cls, float* in_class) const;

  proto::ClassNGramModelMetadata metadata_;
  std::unique_ptr<ClassBigramModelReader> inner_;
  MemoryChunk chunk_;
  UniformQuantizer quantizer_{1};
  uint32_t v_ = 0;
  uint32_t base_ = 0;
  uint32_t classes_ = 0;
  const uint8_t* offsets_ = nullptr;
  const uint8_t* codes_ = nullptr;
  int max_word_id_ = -1;
  int unknown_id_ = -1;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_CLASS_NGRAM_MODEL_READER_H_
