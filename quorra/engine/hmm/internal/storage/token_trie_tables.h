// The tables that the trie-based token dictionaries share: a marisa trie
// whose u32 values are token words, the ascending token values with the
// trie node of each, and three u32 fields (category, language, and a last
// field of the dictionary's own meaning).
//
// Image: the trie padded to 8; two FlatVector images; three u32 (no
// padding after). The three counts must agree.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TRIE_TABLES_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TRIE_TABLES_H_

#include <cstdint>
#include <memory>
#include <string>

#include "quorra/engine/hmm/internal/storage/flat_vector.h"
#include "quorra/engine/hmm/internal/storage/marisa_trie.h"
#include "util/task/portable/statusor.h"

namespace quorra {
namespace engine {
class StoragePersisterInterface;
namespace hmm {

struct TokenTrieTables {
  std::unique_ptr<MarisaTrie> trie;
  FlatVector<32u> values;
  FlatVector<32u> nodes;
  uint32_t category = 0;
  uint32_t language = 0;
  uint32_t last = 0;

  // `tag` is the class name of the error texts, `last_name` the name of the
  // last field in them ("flags", "case_sensitive").
  static util::StatusOr<size_t> Load(const MemoryChunk& chunk, const std::string& tag,
                                     const std::string& last_name, TokenTrieTables* out);
  bool Save(StoragePersisterInterface* out) const;
  size_t GetSerializedSize() const;

  // The token word stored for a trie node, 0 when none.
  uint32_t TokenOfNode(int node) const;
  // The key of a token value (binary search of the values, its node's key).
  bool KeyOfValue(uint32_t value, std::string* key) const;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TRIE_TABLES_H_
