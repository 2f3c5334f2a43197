// Back-off n-gram models held as a LOUDS trie of word ids with one quantized
// score per node, in three kinds of label storage: one byte, two bytes, or a
// packed vector per node.
//
// Nodes are numbered breadth-first from the root 0; the root's child for
// word w is node w + 1. The bit vector holds "10" for the super-root and
// then, per node, a 1-bit per child and a 0-bit; node i's children sit
// between its 0-bits select0(i) and select0(i + 1), the child at bit p being
// node p - i - 1. Each node n >= 1 has an n-gram score, a back-off node (the
// n-gram without its first word) and, for the first nodes, a back-off score.
//
// Image (each piece padded to 8):
//   metadata (LoudsNGramModelMetadata message chunk), n-gram score codes
//   (u64 length = node count, bytes), back-off score codes (u64 length,
//   bytes), labels (u64 byte length and the labels, or a FlatVector<32>),
//   the bit vector (MappedBitVector), the back-off nodes (FlatVector<32>),
//   then the word id table.
// Loading checks the structure so that every lookup stays inside it and
// every back-off walk ends at the root.
//
// History: a node id of order below N (0 is the empty history).
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_LOUDS_NGRAM_MODEL_READER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_LOUDS_NGRAM_MODEL_READER_H_

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/proto/louds_ngram_model_metadata.pb.h"
#include "quorra/engine/hmm/internal/storage/flat_vector.h"
#include "quorra/engine/hmm/internal/storage/language_model_reader_base.h"
#include "quorra/engine/hmm/internal/storage/mapped_bit_vector.h"
#include "quorra/engine/hmm/internal/storage/uniform_quantizer.h"
#include "quorra/engine/hmm/internal/storage/word_id_table.h"
#include "quorra/engine/lib/memory_chunk.h"

namespace quorra {
namespace engine {
namespace hmm {

// A view of an array of T stored as a sized block.
template <typename T>
class SimpleArray {
 public:
  // Reads the block at *cursor; false on a short chunk or a byte length
  // that is no multiple of sizeof(T).
  bool Load(const MemoryChunk& chunk, uint32_t* cursor);
  uint32_t size() const { return size_; }
  uint32_t Get(uint32_t i) const {
    T v;
    std::memcpy(&v, data_ + size_t{i} * sizeof(T), sizeof(T));
    return v;
  }

 private:
  MemoryChunk chunk_;
  const char* data_ = nullptr;
  uint32_t size_ = 0;
};

// A FlatVector<32> as a label array.
class PackedArray {
 public:
  bool Load(const MemoryChunk& chunk, uint32_t* cursor);
  uint32_t size() const { return vector_.size(); }
  uint32_t Get(uint32_t i) const { return vector_.Get(i); }

 private:
  FlatVector<32u> vector_;
};

template <typename Labels>
class LoudsTrie {
 public:
  // Labels, then the bit vector; logs what failed.
  bool Load(const MemoryChunk& chunk, uint32_t* cursor);
  const Labels& labels() const { return labels_; }
  const MappedBitVector& bits() const { return bits_; }
  uint32_t num_nodes() const { return static_cast<uint32_t>(bits_.num_1s()); }

  // The first child of node i and their count; i below num_nodes().
  void Children(uint32_t i, uint32_t* first, uint32_t* count) const {
    const size_t z0 = bits_.Select0(i);
    const size_t z1 = bits_.Select0(i + 1);
    *first = static_cast<uint32_t>(z0 - i);
    *count = static_cast<uint32_t>(z1 - z0 - 1);
  }
  // The child of node i labelled w, or 0.
  uint32_t Child(uint32_t i, int w) const;

 private:
  Labels labels_;
  MappedBitVector bits_;
};

template <typename Labels>
class LoudsNgramModelReader : public LanguageModelReaderBase {
 public:
  explicit LoudsNgramModelReader(const char* name);
  ~LoudsNgramModelReader() override;

  using LanguageModelReaderBase::WordToId;
  std::string GetName() const override { return name_; }
  int WordToId(const char* bytes, int length) const override;
  std::string IdToWord(int id) const override;
  int GetVocabularySize() const override { return max_word_id_ + 1; }
  int GetMaxWordId() const override { return state_->table.GetSpecialId(0); }
  int GetSentenceStartId() const override { return state_->table.GetSpecialId(1); }
  int GetSentenceEndId() const override { return state_->table.GetSpecialId(2); }
  int GetUnknownWordId() const override { return state_->table.GetSpecialId(3); }
  int GetExcludedWordId() const override { return state_->table.GetSpecialId(4); }
  int GetSpecialId5() const override { return state_->table.GetSpecialId(5); }
  uint64_t GetEmptyHistory() const override { return 0; }
  uint64_t GetSentenceStartHistory() const override { return sentence_start_history_; }
  float LookupNGram(const int* words, int n, uint64_t* new_history,
                    int* found_order) const override;
  bool FindHistory(uint64_t history, int* words, int* count) const override;
  uint64_t GetHistoryFromNGram(const int* words, int n) const override;
  int GetMaxOrder() const override { return order_; }
  int GetHistoryOrder() const override { return order_; }
  void SetMaxOrder(int order) override;
  bool SupportsNextWordsLookup() const override { return true; }
  float LookupNGramWithHistory(uint64_t history, int word, uint64_t* new_history,
                               int* found_order) const override;
  void LookupNGramNextWordsContinuedBackoff(const int* context, int n, int k, int* count,
                                            std::vector<int>* words, std::vector<float>* scores,
                                            std::vector<int>* orders) const override;
  bool HasHistoryState() const override { return true; }
  bool IsValidWord(int id) const override { return excluded_id_ == -1 || id != excluded_id_; }

  util::StatusOr<size_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                             const std::string& params) override;
  util::Status LoadFromFile(const std::string& path, const std::string& params) override;

  uint32_t num_nodes() const { return num_nodes_; }
  const proto::LoudsNGramModelMetadata& metadata() const { return state_->metadata; }

 private:
  // Everything a load replaces at once.
  struct State {
    proto::LoudsNGramModelMetadata metadata;
    MemoryChunk chunk;
    MemoryChunk ngram_codes;
    MemoryChunk backoff_codes;
    LoudsTrie<Labels> trie;
    FlatVector<32u> backoff_nodes;
    WordIDTable table;
  };

  float NgramScore(uint32_t node) const {
    return -quantizer_.Level(static_cast<uint8_t>(ngram_codes_[node]));
  }
  // 0.0 for a node without a back-off code.
  float BackoffScore(uint32_t node) const {
    return node < num_backoff_codes_
               ? -quantizer_.Level(static_cast<uint8_t>(backoff_codes_[node]))
               : 0.0f;
  }
  uint32_t BackoffNode(uint32_t node) const { return state_->backoff_nodes.Get(node); }
  // The child of h labelled w, backing off towards the root and adding the
  // back-off scores on the way to *a; 0 when even the unigram is unknown.
  uint32_t ChildWithBackoff(uint32_t h, int w, double* a) const;
  uint32_t HistoryNode(uint64_t history) const {
    return history < num_nodes_ ? static_cast<uint32_t>(history) : 0;
  }

  const std::string name_;
  UniformQuantizer quantizer_{1};
  std::unique_ptr<State> state_;
  const char* ngram_codes_ = nullptr;
  const char* backoff_codes_ = nullptr;
  uint32_t num_nodes_ = 0;
  uint32_t num_backoff_codes_ = 0;
  int order_ = 0;
  int64_t max_history_node_ = 0;
  bool penalty_on_ = false;
  float penalty_ = 0.0f;
  int max_word_id_ = -1;
  int unknown_id_ = -1;
  int excluded_id_ = -1;
  uint64_t sentence_start_history_ = 0;
};

extern template class LoudsNgramModelReader<SimpleArray<uint8_t>>;
extern template class LoudsNgramModelReader<SimpleArray<uint16_t>>;
extern template class LoudsNgramModelReader<PackedArray>;

class Louds8NgramModelReader : public LoudsNgramModelReader<SimpleArray<uint8_t>> {
 public:
  Louds8NgramModelReader() : LoudsNgramModelReader("Louds8NgramModel") {}
};

class Louds16NgramModelReader : public LoudsNgramModelReader<SimpleArray<uint16_t>> {
 public:
  Louds16NgramModelReader() : LoudsNgramModelReader("Louds16NgramModel") {}
};

class CompactLoudsNgramModelReader : public LoudsNgramModelReader<PackedArray> {
 public:
  CompactLoudsNgramModelReader() : LoudsNgramModelReader("CompactLoudsNgramModel") {}
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_LOUDS_NGRAM_MODEL_READER_H_
