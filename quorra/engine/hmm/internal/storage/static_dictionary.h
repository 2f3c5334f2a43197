// A read-only dictionary of two tries, one for keys and one for values,
// linked by flat tables; the form of the shipped system dictionaries.
//
// Image (little-endian; each piece starts at a multiple of 8 and is padded
// with zero bytes to one):
//   1-2  u32 L1, the key trie's type name, u32 L2, the value trie's type
//        name, u32 entry_count, i32 token_category, one byte each of
//        has_fingerprint, compact, build_value_only, option_a, option_b;
//        padded together
//   3    the key trie's image                     (not build_value_only)
//   4    u64 N, the key-value node table (N bytes) (not build_value_only)
//   5    entry_count payload bytes                 (not build_value_only)
//   6    FlatVectors A and B of the compact index  (compact only)
//   7    the value trie's image
//   8    a u16 fingerprint per value trie key      (has_fingerprint)
// The node table maps an entry index to its value node: u32 per entry, or
// a FlatVector when compact. A key's entries are a range of entry indexes:
// the key trie's u32 value start << 9 | count, or, when compact (dense key
// ids), derived from A (ascending ids of keys with several values, then the
// key count) and B (each such key's first entry, then entry_count).
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_STATIC_DICTIONARY_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_STATIC_DICTIONARY_H_

#include <cstdint>
#include <memory>
#include <string>

#include "quorra/engine/hmm/internal/storage/flat_vector.h"
#include "quorra/engine/hmm/internal/storage/trie_interface.h"
#include "quorra/engine/hmm/public/dictionary_interface.h"
#include "quorra/engine/lib/memory_chunk.h"

namespace quorra {
namespace engine {
namespace hmm {

class StaticDictionary : public DictionaryInterface {
 public:
  struct MetaData {
    std::string key_trie_type;
    std::string value_trie_type;
    uint32_t entry_count = 0;
    int32_t token_category = 0;
    bool has_fingerprint = false;
    bool compact = false;
    bool build_value_only = false;
    bool option_a = true;
    bool option_b = true;
  };

  StaticDictionary();
  StaticDictionary(const StaticDictionary&) = delete;
  StaticDictionary& operator=(const StaticDictionary&) = delete;
  ~StaticDictionary() override;

  // A failed load keeps the previous content.
  util::StatusOr<size_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                             const std::string& params) override;
  bool Save(StoragePersisterInterface* persister) override;
  size_t GetSerializedSize() override;
  uint32_t GetEntryCount() override { return loaded_ ? meta_.entry_count : 0; }
  int32_t GetTokenCategory() override { return loaded_ ? meta_.token_category : 0; }
  bool GetOptionFlag() override { return loaded_ ? meta_.option_b : true; }
  Iterator* CreateKeyIterator(int type) override;
  Iterator* CreateValueIterator(int type) override;
  BFSIterator* CreateBFSKeyIterator(const BFSIteratorOptions& options) override;
  BFSIterator* CreateBFSValueIterator(const BFSIteratorOptions& options) override;
  bool GetKey(DictionaryEntryId id, std::string* key) override;
  bool GetValue(DictionaryEntryId id, std::string* value) override;
  bool GetPayload(DictionaryEntryId id, MemoryChunk* payload) override;
  bool GetValueData(DictionaryEntryId id, MemoryChunk* data) override;
  bool GetFingerprint(DictionaryEntryId id, uint16_t* fingerprint) override;

  const MetaData& meta_data() const { return meta_; }

 private:
  class KeyIterator;
  class ValueIterator;
  class BFSKeyIterator;
  class BFSValueIterator;
  struct Parts;

  // The entry range of key node `node`; false when it has none.
  // `scratch`, when given, holds the key's record between calls: an
  // iterator passes its own, so that walking many keys allocates nothing.
  bool KeyRange(uint32_t node, uint32_t* start, uint32_t* count,
                MemoryChunk* scratch = nullptr) const;
  bool ValueNodeAt(uint32_t entry_index, uint32_t* value_node) const;
  bool EntryIndexOf(DictionaryEntryId id, uint32_t* entry_index) const;
  bool ValueNodeOf(DictionaryEntryId id, uint32_t* value_node) const;
  bool PayloadAt(uint32_t entry_index, MemoryChunk* payload) const;
  bool FingerprintOf(uint32_t value_node, uint16_t* fingerprint) const;

  bool loaded_ = false;
  MetaData meta_;
  std::unique_ptr<Parts> parts_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_STATIC_DICTIONARY_H_
