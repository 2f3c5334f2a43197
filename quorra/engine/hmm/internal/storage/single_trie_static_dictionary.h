// A read-only dictionary whose keys and values share one trie: every value
// is itself a key, so one node id names a string either way. Per-value data
// and fingerprints are sparse vectors over node ids. It also presents the
// trie to the keyboard decoding core as a traversable lexicon.
//
// Image (little-endian; a sized chunk is u64 length, bytes, padding to 8):
//   1-2  u32 L + the trie's type name padded to 8; u32 entry_count,
//        i32 token_category, one byte each of has_fingerprint, compact,
//        build_value_only, option_a, option_b; padded to 8
//   3    sized chunk: key-value node table (u32 per entry, or a FlatVector
//        when compact)                                 (not build_value_only)
//   4    sized chunk: payload bytes                    (not build_value_only)
//   5    compact index: a bit vector, for each key id a 1 and a 0 per
//        entry, then a final 1                         (compact only)
//   6    the trie's image, padded
//   7    sized chunk: node flags (FlatVector, bit 0 = the node is a value)
//   8    sized chunk: fingerprints (SparseVector)     (has_fingerprint)
//   9    sized chunk: value data (SparseVector)
// In compact images a key whose only value is itself has no entries; it
// reads as one pair with ordinal 0x1FF whose payload is the table's last
// byte.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_SINGLE_TRIE_STATIC_DICTIONARY_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_SINGLE_TRIE_STATIC_DICTIONARY_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "inputmethod/keyboard/decoder/internal/lexicon_interface.h"
#include "quorra/engine/hmm/internal/storage/flat_vector.h"
#include "quorra/engine/hmm/internal/storage/trie_interface.h"
#include "quorra/engine/hmm/internal/storage/uniform_quantizer.h"
#include "quorra/engine/hmm/public/dictionary_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class SingleTrieStaticDictionary : public DictionaryInterface {
 public:
  static constexpr uint32_t kSelfOrdinal = 0x1FF;

  struct MetaData {
    std::string trie_type;
    uint32_t entry_count = 0;
    int32_t token_category = 0;
    bool has_fingerprint = false;
    bool compact = false;
    bool build_value_only = false;
    bool option_a = true;
    bool option_b = true;
  };

  class TraversableLexiconImpl;

  SingleTrieStaticDictionary();
  SingleTrieStaticDictionary(const SingleTrieStaticDictionary&) = delete;
  SingleTrieStaticDictionary& operator=(const SingleTrieStaticDictionary&) = delete;
  ~SingleTrieStaticDictionary() override;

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
  keyboard::decoder::LexiconInterface* CreateTraversableLexicon() override;

  const MetaData& meta_data() const { return meta_; }

 private:
  class KeyIterator;
  class ValueIterator;
  class BFSKeyIterator;
  class BFSValueIterator;
  struct Parts;

  bool KeyRange(uint32_t node, uint32_t* start, uint32_t* count) const;
  bool ValueNodeAt(uint32_t entry_index, uint32_t* node) const;
  // The value node and payload index of (node, ordinal) with the key flag.
  bool Resolve(uint32_t node, uint32_t ordinal, uint32_t* value_node,
               uint32_t* payload_index) const;
  bool ValueNodeOf(DictionaryEntryId id, uint32_t* value_node) const;
  bool PayloadAt(uint32_t index, MemoryChunk* payload) const;
  bool ValueDataOf(uint32_t node, MemoryChunk* data) const;
  bool FingerprintOf(uint32_t node, uint16_t* fingerprint) const;
  bool IsValueNode(uint32_t node) const;

  bool loaded_ = false;
  MetaData meta_;
  std::unique_ptr<Parts> parts_;
};

// The data trie walked byte by byte for the keyboard decoding core. A node
// id packs the trie node (bits 0-31), the length of the edge label into it
// (bits 32-47) and the offset of the last byte consumed in that label (bits
// 48-63). Labels are UTF-8 bytes; a word's value is minus the quantized
// level of its value data's first byte.
class SingleTrieStaticDictionary::TraversableLexiconImpl
    : public keyboard::decoder::LexiconInterface {
 public:
  explicit TraversableLexiconImpl(SingleTrieStaticDictionary* dictionary)
      : dictionary_(dictionary) {}

  keyboard::decoder::LexiconNode GetRoot() const override;
  std::string GetNodeString(const keyboard::decoder::LexiconNode& node) const override;
  void GetChildren(const keyboard::decoder::LexiconNode& node,
                   std::vector<keyboard::decoder::LexiconNode>* children) const override;
  bool GetTerminalValue(const keyboard::decoder::LexiconNode& node, float* value) const override;
  bool GetPrefixLogProb(const keyboard::decoder::LexiconNode& /*node*/,
                        float* /*value*/) const override {
    return false;
  }
  bool IsTerminal(const keyboard::decoder::LexiconNode& node) const override;
  bool HasPrefixLogProbs() const override { return false; }
  bool HasCodepointLabels() const override { return false; }

 private:
  // The terminal's value node, when a word ends at the node.
  bool TerminalNode(const keyboard::decoder::LexiconNode& node, uint32_t* value_node) const;

  SingleTrieStaticDictionary* dictionary_;
  UniformQuantizer quantizer_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_SINGLE_TRIE_STATIC_DICTIONARY_H_
