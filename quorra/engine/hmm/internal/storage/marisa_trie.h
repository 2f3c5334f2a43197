// The read-only trie of shipped data: a marisa-trie Trie (key ids 0..K-1)
// with a fixed-size value per key, stored in key-id order. Node ids are the
// marisa key ids.
//
// Image (little-endian, starting at a multiple of 8):
//   u64 S, the byte size of the marisa image (below 2^32)
//   u64 V, bytes per value (0: no values)
//   the marisa image, zero bytes up to a multiple of 8
//   K x V bytes of values, zero bytes up to a multiple of 8 (absent for 0)
//
// marisa maps its tables without looking at them, so an image is checked
// structurally before it is mapped; the trie then answers from the mapped
// bytes in place. A load reads only the headers (sizes, the key count); the
// whole-image check and the mapping come with the first query, so a trie
// that is never searched never touches its pages. A damaged image found
// then logs once, and every search, walk, iterator and reverse lookup of it
// finds nothing; values stay a plain bounds-checked table read.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_MARISA_TRIE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_MARISA_TRIE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/call_once.h"
#include "marisa/trie.h"
#include "quorra/engine/hmm/internal/storage/marisa_trie_walker.h"
#include "quorra/engine/hmm/internal/storage/trie_interface.h"
#include "quorra/engine/lib/memory_chunk.h"

namespace quorra {
namespace engine {
namespace hmm {

class MarisaTrie : public TrieInterface {
 public:
  class IteratorBase;
  class ExactMatchIterator;
  class PrefixIterator;
  class BFSIteratorBase;
  class BFSExactMatchIterator;
  class BFSPrefixIterator;

  MarisaTrie();
  // A loaded trie made by a builder: `trie` (already built, not mapped) with
  // its serialized `image`, and K x `value_size` bytes of `values`.
  MarisaTrie(const MemoryChunk& image, std::unique_ptr<marisa::Trie> trie,
             const MemoryChunk& values, uint64_t value_size);
  MarisaTrie(const MarisaTrie&) = delete;
  MarisaTrie& operator=(const MarisaTrie&) = delete;
  ~MarisaTrie() override;

  std::string GetTypeName() override { return "MarisaTrie"; }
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
  bool IsValidKey(const char* /*key*/, int /*length*/) override { return true; }
  bool IsValidWildcardKey(const char* /*key*/, int /*length*/) override { return false; }

  bool GetRootNodeId(int* node) override;
  bool GetChildren(int node, std::vector<std::string>* labels,
                   std::vector<uint32_t>* nodes) override;
  bool GetNodeText(int node, std::string* text) override;
  bool GetNodeLabel(int node, std::string* label) override;
  bool GetNodeKeyId(int node, int* key_id) override;

  uint64_t value_size() const { return value_size_; }
  // The first four bytes of a key's value in memory order, read in place
  // (no chunk handle); false where GetValue fails or the value is shorter.
  bool GetValueWord(int node_id, uint32_t* word) const;

 private:
  // The mapped trie and its walker, checked and mapped on first use (also
  // for an iterator made before a reload); empty when the image is damaged.
  const marisa::Trie& trie() {
    Ready();
    return *trie_;
  }
  const MarisaTrieWalker& walker() {
    Ready();
    return walker_;
  }
  // The key id of `key` if it is one.
  bool FindKeyId(const char* key, size_t length, uint32_t* key_id) const;
  // 16 + round8(S) + round8(K x V), in 64 bits.
  uint64_t SerializedSize() const;
  // Loaded, checked and mapped: checks and maps the image on the first call.
  // Inline, as every step of a walk asks.
  bool Ready() {
    if (loaded_ && check_once_.load(std::memory_order_acquire) == base_internal::kOnceDone) {
      return usable_;
    }
    return ReadySlow();
  }
  bool ReadySlow();
  // The check and mapping, run once per loaded image.
  void CheckAndMap();

  bool loaded_ = false;
  MemoryChunk image_;
  // The key count of the image's header (marisa's own once mapped).
  uint64_t key_count_ = 0;
  OnceType check_once_{0};
  bool usable_ = false;  // set under check_once_
  // Never null: an empty trie (whose searches throw) until mapped.
  std::unique_ptr<marisa::Trie> trie_ = std::make_unique<marisa::Trie>();
  MemoryChunk values_;
  uint64_t value_size_ = 0;
  MarisaTrieWalker walker_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_MARISA_TRIE_H_
