// A read-only trie built outside the system: a darts-clone double array for
// key membership (a key is present when its leaf holds 0), and a two-choice
// hashed value map that turns a key's text into a dense key index selecting
// a fixed-size value. Node ids are key indexes; keys cannot be given back
// from them.
//
// Image (little-endian, starting at a multiple of 8):
//   u64 K, u64 V (bytes per value)
//   u64 L1, the unit array (L1 / 4 units), zero bytes up to a multiple of 8
//   u64 L2, the value map, zero bytes up to a multiple of 8
//   K x V bytes of values (key index i at i x V), zero bytes up to 8
// Value map: u64 seed; u32 n and 4 zero bytes; bit vectors A and B (each a
// u64 byte length and a marisa bit-vector image padded to 8). The key index
// of text t: h = MurmurHash64A(t, seed), i1 = low32(h) mod n,
// i2 = n + high32(h) mod n, p = i1 when A[i1] equals A[i2] else i2; the
// index is the number of B's set bits before p.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DARTS_CLONE_TRIE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DARTS_CLONE_TRIE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "quorra/engine/hmm/internal/storage/darts_double_array.h"
#include "quorra/engine/hmm/internal/storage/trie_interface.h"
#include "quorra/engine/lib/memory_chunk.h"

namespace quorra {
namespace engine {
namespace hmm {

class DartsCloneTrie : public TrieInterface {
 public:
  class Iterator;
  class WildcardIterator;
  class BFSExactMatchIterator;

  DartsCloneTrie();
  DartsCloneTrie(const DartsCloneTrie&) = delete;
  DartsCloneTrie& operator=(const DartsCloneTrie&) = delete;
  ~DartsCloneTrie() override;

  std::string GetTypeName() override { return "DartsCloneTrie"; }
  uint32_t Load(const MemoryChunk& chunk) override;
  bool Write(StoragePersisterInterface* persister) override;
  uint32_t GetSerializedSize() override;
  uint32_t GetKeyCount() override { return loaded_ ? num_keys_ : 0; }
  // Only exact iterators (type 0).
  TrieInterface::Iterator* CreateIterator(int type) override;
  // Type 0 exact, type 2 wildcard.
  TrieInterface::Iterator* CreateIterator(const IteratorOptions& options) override;
  BFSIterator* CreateBFSIterator(const BFSIteratorOptions& options) override;
  // Not supported: logs and fails.
  bool GetKey(int node_id, std::string* key) override;
  bool GetValue(int node_id, int index, MemoryChunk* value) override;
  bool Find(const char* key, int length, int* node_id) override;
  // No key holds a 0 byte.
  bool IsValidKey(const char* key, int length) override;
  bool IsValidWildcardKey(const char* key, int length) override;

 private:
  struct ValueMap;

  const DartsDoubleArray& array() const { return array_; }
  uint32_t KeyIndex(const char* text, size_t length) const;
  uint64_t SerializedSize() const;

  bool loaded_ = false;
  uint32_t num_keys_ = 0;
  uint32_t value_size_ = 0;
  MemoryChunk units_;
  DartsDoubleArray array_;
  MemoryChunk value_map_chunk_;
  std::unique_ptr<ValueMap> value_map_;
  MemoryChunk values_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DARTS_CLONE_TRIE_H_
