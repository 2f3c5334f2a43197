// The editable trie of the HMM storage: a double array of (base, check)
// units over byte labels, with a sorted, doubly linked list of free units.
// Each key maps to one signed 32-bit value.
//
// A unit t with parent p has check[t] = p and t = base[p] + label (the raw
// byte). A key ends at its node x; its terminal t = base[x] (label 0) keeps
// the value in its base and is the key's node id. Unit 0 heads the free
// list, unit 1 is the root.
//
// Image: "DA-TRIE\0", a CRC-64 of what follows, the 536-byte header and the
// units. A loaded trie reads the image in place; the first edit copies it.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DA_TRIE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DA_TRIE_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/storage/bfs_trie_iterator_base.h"
#include "quorra/engine/hmm/internal/storage/trie_interface.h"
#include "quorra/engine/lib/memory_chunk.h"

namespace quorra {
namespace engine {
namespace hmm {

class DATrie : public TrieInterface {
 public:
  static constexpr uint32_t kHeaderSize = 536;
  static constexpr uint32_t kUnitsOffset = 16 + kHeaderSize;
  static constexpr uint32_t kUnitSize = 8;
  static constexpr uint32_t kMinUnits = 256;
  // The most units whose image size still fits the 32-bit sizes.
  static constexpr uint32_t kMaxUnits = (UINT32_MAX - kUnitsOffset) / kUnitSize;

  class IteratorBase;
  class ExactMatchIterator;
  class PrefixMatchIterator;
  class BFSIteratorBase;
  class BFSExactMatchIterator;
  class BFSPrefixIterator;
  class DATrieEditor;

  DATrie();
  DATrie(const DATrie&) = delete;
  DATrie& operator=(const DATrie&) = delete;
  ~DATrie() override;

  // Makes an empty loaded trie whose keys may use the `alphabet` bytes
  // (byte 0 and the wildcard byte are taken out). False for a wildcard
  // outside 0..255 or when memory runs out; the trie is then unchanged.
  bool Init(const std::vector<char>& alphabet, int wildcard);

  std::string GetTypeName() override { return "DATrie"; }
  uint32_t Load(const MemoryChunk& chunk) override;
  bool Write(StoragePersisterInterface* persister) override;
  uint32_t GetSerializedSize() override;
  uint32_t GetKeyCount() override;
  Iterator* CreateIterator(int type) override;
  using TrieInterface::CreateIterator;
  BFSIterator* CreateBFSIterator(const BFSIteratorOptions& options) override;
  bool GetKey(int node_id, std::string* key) override;
  bool GetValue(int node_id, int index, MemoryChunk* value) override;
  bool Find(const char* key, int length, int* node_id) override;
  bool IsValidKey(const char* key, int length) override;
  bool IsValidWildcardKey(const char* key, int length) override;
  Editor* CreateEditor() override;

  bool loaded() const { return loaded_; }
  uint32_t unit_count() const { return num_units_; }
  // Units the unit chunk has room for.
  uint32_t unit_capacity() const { return unit_chunk_.size() / kUnitSize; }

 private:
  // Unit access; u must be below the unit count (callers check).
  int32_t base(uint32_t u) const { return Field(u, 0); }
  int32_t check(uint32_t u) const { return Field(u, 4); }
  int32_t Field(uint32_t u, uint32_t at) const {
    int32_t v;
    std::memcpy(&v, units_ + static_cast<size_t>(u) * kUnitSize + at, 4);
    return v;
  }
  void set_base(uint32_t u, int32_t v) { SetField(u, 0, v); }
  void set_check(uint32_t u, int32_t v) { SetField(u, 4, v); }
  void SetField(uint32_t u, uint32_t at, int32_t v) {
    std::memcpy(writable_units_ + static_cast<size_t>(u) * kUnitSize + at, &v, 4);
  }
  uint32_t HeaderU32(uint32_t at) const;
  void SetHeaderU32(uint32_t at, uint32_t v);
  uint8_t CodeOf(uint8_t byte) const { return static_cast<uint8_t>(header_[276 + byte]); }
  uint8_t ByteOf(uint32_t code) const { return static_cast<uint8_t>(header_[20 + code]); }
  uint32_t alphabet_size() const { return alphabet_size_; }

  // The child of s with `label`, or 0: a unit in [2, N) whose check is s.
  uint32_t Child(uint32_t s, uint32_t label) const {
    const int64_t c = static_cast<int64_t>(base(s)) + label;
    if (c < 2 || c >= num_units_ || check(static_cast<uint32_t>(c)) != static_cast<int32_t>(s)) {
      return 0;
    }
    return static_cast<uint32_t>(c);
  }
  // Follows the bytes from unit s; 0 when the walk leaves the trie.
  uint32_t Walk(uint32_t s, const char* bytes, int length) const;
  // The terminal of node x, or 0.
  uint32_t TerminalOf(uint32_t x) const { return Child(x, 0); }
  bool IsTerminal(uint32_t t) const;
  // Depth-first order under `top`: the first terminal under u (from its own
  // children when `descend`, else after u), or 0 when the subtree is done.
  uint32_t NextTerminal(uint32_t top, uint32_t u, bool descend) const;
  // Lists the children's labels of s in code order.
  int Children(uint32_t s, uint8_t* labels) const;
  bool HasChild(uint32_t s) const;

  // Editing.
  bool PrepareEdit();
  void RefreshPointers();
  bool Grow();
  bool FindBase(const uint8_t* labels, int count, uint32_t reference, int32_t* base_out);
  void Unlink(uint32_t u);
  void LinkFree(uint32_t u);
  // An in-memory index of the free units (one bit each, and one bit per
  // 64-unit word that has any), so that a freed unit finds its place in
  // the sorted list without walking it. Unit 0, the head, always counts.
  void BuildFreeIndex();
  void MarkFree(uint32_t u, bool free);
  uint32_t PrevFree(uint32_t u) const;
  bool MoveChildren(uint32_t p, const uint8_t* labels, int count, int32_t new_base,
                    uint32_t* follow, Callback2<unsigned int, unsigned int>* on_move);
  bool ResolveConflict(uint32_t* s, uint32_t label, Callback2<unsigned int, unsigned int>* on_move);
  bool InsertKey(const char* key, int length, int32_t value, int* node_id,
                 Callback2<unsigned int, unsigned int>* on_move);
  bool UpdateKey(const char* key, int length, int32_t value);
  bool RemoveKey(const char* key, int length);

  static bool ValidateUnits(const char* units, uint32_t n);

  bool loaded_ = false;
  MemoryChunk header_chunk_;
  MemoryChunk unit_chunk_;
  const char* header_ = nullptr;
  const char* units_ = nullptr;
  char* writable_header_ = nullptr;
  char* writable_units_ = nullptr;
  uint32_t num_units_ = 0;
  uint32_t alphabet_size_ = 0;
  std::vector<uint64_t> free_bits_;
  std::vector<uint64_t> free_words_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DA_TRIE_H_
