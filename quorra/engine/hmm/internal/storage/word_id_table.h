// The vocabulary of an n-gram model: word strings to the integer ids its
// tables are indexed by and back, and the model's special ids (see LMBase:
// 0 the highest word id, 1 sentence start, 2 sentence end, 3 the unknown
// word, 4 the excluded word, 5 one more; an eight-id table adds 6 and 7, the
// first and last id of the class-cluster range). Unset ids are -1.
//
// Words live in a MarisaTrie. Under policy 0 a word's id is
// starting_word_id + its trie key id; under policy 1 two tables map key ids
// to word ids and word ids to key ids. In an eight-id table the words
// "!!!CLSTR_-0-<n>" stand for the cluster ids 6 + n without being stored.
//
// Image (little-endian):
//   S x int32 special ids (S = 6 or 8)
//   int32 has_word_trie (non-zero: true), int32 word_id_policy (0 or 1)
//   with a trie: int64 starting_word_id (low 32 bits used), the MarisaTrie
//     image padded to 8; under policy 1 then the word-id table and the
//     trie-id table, FlatVector<32> images each padded to 8.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_WORD_ID_TABLE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_WORD_ID_TABLE_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "quorra/engine/hmm/internal/storage/data_model_interface.h"
#include "quorra/engine/hmm/internal/storage/flat_vector.h"
#include "quorra/engine/lib/memory_chunk.h"

namespace quorra {
namespace engine {
namespace hmm {

class MarisaTrie;

class WordIDTable : public DataModelInterface {
 public:
  static constexpr char kClusterPrefix[] = "!!!CLSTR_-0-";

  // Six special ids, all -1, no trie, policy 0.
  WordIDTable();
  // Eight special ids when `eight_special_ids`.
  explicit WordIDTable(bool eight_special_ids);
  ~WordIDTable() override;
  WordIDTable(const WordIDTable&) = delete;
  WordIDTable& operator=(const WordIDTable&) = delete;

  // `params` is ignored. The table keeps views of `chunk`.
  util::StatusOr<size_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                             const std::string& params) override;

  // The id of the word, or special id 3 (the unknown word).
  int WordToId(const char* bytes, int length) const;
  bool IdToWord(int id, std::string* word) const;
  // Special id `index`, -1 when the table holds no such index.
  int GetSpecialId(int index) const;

  int special_id_count() const { return special_id_count_; }
  bool has_word_trie() const { return trie_ != nullptr; }
  int word_id_policy() const { return word_id_policy_; }

 private:
  void Clear();

  int32_t special_ids_[8];
  int special_id_count_;
  int32_t word_id_policy_ = 0;
  int32_t starting_word_id_ = 0;
  uint32_t key_count_ = 0;
  std::unique_ptr<MarisaTrie> trie_;
  FlatVector<32u> word_ids_;  // policy 1: key id -> word id
  FlatVector<32u> trie_ids_;  // policy 1: word id -> key id, checked as read
  MemoryChunk chunk_;
  mutable std::atomic<bool> logged_bad_trie_id_{false};
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_WORD_ID_TABLE_H_
