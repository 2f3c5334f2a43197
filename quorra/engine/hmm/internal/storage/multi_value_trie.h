// A trie giving each key any number of 32-bit values. An inner trie of any
// other type holds per key one 32-bit word: with bit 30 clear the key's only
// value; with bit 30 set a run in a shared value array, its first index in
// the low `index_bits` bits and its length in the `count_bits` bits above.
//
// Image (little-endian, starting at a multiple of 8):
//   u32 V (values in the array), u32 index bits w, u32 count bits k
//   u32 L and the inner trie's type name, zero bytes up to round8(16 + L)
//   the inner trie's image, zero bytes up to a multiple of 8
//   V x u32 value array, zero bytes up to a multiple of 8
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_MULTI_VALUE_TRIE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_MULTI_VALUE_TRIE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/storage/trie_interface.h"
#include "quorra/engine/lib/memory_chunk.h"

namespace quorra {
namespace engine {
namespace hmm {

class MultiValueTrie : public TrieInterface {
 public:
  static constexpr uint32_t kRunFlag = 0x40000000;
  // Index and count bits together.
  static constexpr uint32_t kMaxPointerBits = 30;

  struct Header {
    uint32_t value_count = 0;
    uint32_t index_bits = 0;
    uint32_t count_bits = 0;
    std::string inner_type;
  };
  class KeyIterator;

  MultiValueTrie();
  // A loaded trie made by a builder from its parts; `values` holds
  // header.value_count 32-bit values.
  MultiValueTrie(const Header& header, std::unique_ptr<TrieInterface> inner,
                 const MemoryChunk& values);
  MultiValueTrie(const MultiValueTrie&) = delete;
  MultiValueTrie& operator=(const MultiValueTrie&) = delete;
  ~MultiValueTrie() override;

  std::string GetTypeName() override { return "MultiValueTrie"; }
  uint32_t Load(const MemoryChunk& chunk) override;
  bool Write(StoragePersisterInterface* persister) override;
  uint32_t GetSerializedSize() override;
  uint32_t GetKeyCount() override;
  Iterator* CreateIterator(int type) override;
  using TrieInterface::CreateIterator;
  bool GetKey(int node_id, std::string* key) override;
  // Index 0 of an unflagged key, or of a run below its length.
  bool GetValue(int node_id, int index, MemoryChunk* value) override;
  bool Find(const char* key, int length, int* node_id) override;
  bool IsValidKey(const char* key, int length) override;
  bool IsValidWildcardKey(const char* key, int length) override;

  const Header& header() const { return header_; }

 private:
  // A key's values: its single word, or a run [first, first + count) of the
  // array. False for a word whose run leaves the array.
  struct Values {
    bool single = true;
    uint32_t word = 0;
    uint32_t first = 0;
    uint32_t count = 1;
  };
  bool Decode(const MemoryChunk& inner_value, Values* values) const;
  bool ArrayValue(uint32_t index, MemoryChunk* value) const;
  uint64_t SerializedSize() const;

  bool loaded_ = false;
  Header header_;
  std::unique_ptr<TrieInterface> inner_;
  MemoryChunk values_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_MULTI_VALUE_TRIE_H_
