// The one view the HMM engine has of a dictionary: keys (byte strings) map
// to one or more values (byte strings), and every key-value pair carries a
// small payload.
//
// Pairs and values are named by 64-bit entry ids that only the iterators
// make; callers keep them and pass them back unchanged:
//   bits 0-31   a node id: of the key trie when the key flag is set, else of
//               the value trie
//   bits 32-40  an ordinal (the value's position among the key's values with
//               the key flag; the key's position among the value's keys
//               without it)
//   bit 47      the key flag
// Every other bit is zero; an id with another bit set is refused.
//
// Iterators, best-first iterators and editors borrow their dictionary, which
// must outlive them; they are freed with Release().
#ifndef QUORRA_ENGINE_HMM_PUBLIC_DICTIONARY_INTERFACE_H_
#define QUORRA_ENGINE_HMM_PUBLIC_DICTIONARY_INTERFACE_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "quorra/engine/hmm/internal/storage/data_model_interface.h"
#include "quorra/engine/hmm/internal/storage/trie_interface.h"
#include "quorra/engine/lib/memory_chunk.h"

namespace keyboard {
namespace decoder {
class LexiconInterface;
}  // namespace decoder
}  // namespace keyboard

namespace quorra {
namespace engine {

class StoragePersisterInterface;

namespace hmm {

using DictionaryEntryId = uint64_t;

namespace dictionary_utils {

// Bits of a key's value count in its range word start << 9 | count.
constexpr int kNumValuesPerKeyBits = 9;
constexpr uint32_t kMaxValuesPerKey = (1u << kNumValuesPerKeyBits) - 1;
// The 23 bits of a range start.
constexpr uint32_t kMaxRangeStart = (1u << (32 - kNumValuesPerKeyBits)) - 1;
// The key flag in the id's high word.
constexpr uint32_t kKeyFlag = 0x8000;
constexpr uint32_t kOrdinalMask = 0x1ff;

inline DictionaryEntryId MakeEntryId(uint32_t node, uint32_t high) {
  return static_cast<uint64_t>(high) << 32 | node;
}
inline DictionaryEntryId MakeKeyEntryId(uint32_t node, uint32_t ordinal) {
  return MakeEntryId(node, kKeyFlag | (ordinal & kOrdinalMask));
}
inline uint32_t NodeOf(DictionaryEntryId id) { return static_cast<uint32_t>(id); }
inline uint32_t OrdinalOf(DictionaryEntryId id) {
  return static_cast<uint32_t>(id >> 32) & kOrdinalMask;
}
inline bool HasKeyFlag(DictionaryEntryId id) { return (id >> 32 & kKeyFlag) != 0; }
// Only the node, ordinal and key-flag bits may be set.
inline bool IsWellFormed(DictionaryEntryId id) {
  return (id >> 32 & ~static_cast<uint64_t>(kKeyFlag | kOrdinalMask)) == 0;
}
inline uint32_t MakeRangeWord(uint32_t start, uint32_t count) {
  return start << kNumValuesPerKeyBits | count;
}
inline uint32_t RangeStartOf(uint32_t word) { return word >> kNumValuesPerKeyBits; }
inline uint32_t RangeCountOf(uint32_t word) { return word & kMaxValuesPerKey; }

// The 16-bit fingerprint of a key or value: the degree-16 CRC of its bytes.
uint16_t Fingerprint(const char* bytes, size_t length);

}  // namespace dictionary_utils

class DictionaryInterface : public DataModelInterface {
 public:
  // Options of a best-first walk; as those of the tries.
  struct BFSIteratorOptions {
    bool pass_empty_edges = false;
    bool pass_repeated_edges = false;
    int32_t min_weight = 0;
    // 0 exact match, 1 prefix match; another value is logged and read as 0.
    int32_t type = 0;
  };

  // A depth-first walk: a trie position moved by key bytes, stepping through
  // the pairs (or values) found there.
  class Iterator {
   public:
    virtual bool Extend(const char* bytes, int length) = 0;
    virtual bool Pop() = 0;
    virtual int GetDepth() = 0;
    virtual bool GetKey(std::string* key) = 0;
    virtual bool GetValue(std::string* value) = 0;
    virtual bool GetPayload(MemoryChunk* payload) = 0;
    virtual bool GetValueData(MemoryChunk* data) = 0;
    virtual bool GetEntryId(DictionaryEntryId* id) = 0;
    virtual bool GetFingerprint(uint16_t* fingerprint) = 0;
    virtual bool IsEnd() = 0;
    virtual void Next() = 0;
    virtual void Reset() = 0;
    void Release() { delete this; }
    virtual ~Iterator() = default;
  };

  // A best-first walk of an input lattice over a trie; the lattice
  // operations are the trie iterator's own.
  class BFSIterator {
   public:
    virtual void AddEdge(const BFSInputEdge& edge) = 0;
    virtual void CloseVertex(uint32_t vertex) = 0;
    virtual bool Seek(uint32_t vertex) = 0;
    virtual void Truncate(uint32_t vertex_count) = 0;
    virtual bool GetResultId(uint32_t* id) = 0;
    virtual bool GetPath(uint32_t result_id, std::vector<std::pair<uint32_t, int32_t>>* path) = 0;
    virtual bool GetOrigin(uint32_t result_id, int32_t out[2]) = 0;
    virtual bool GetScore(uint32_t result_id, float* score) = 0;
    virtual bool GetKey(std::string* key) = 0;
    virtual bool GetValue(std::string* value) = 0;
    virtual bool GetPayload(MemoryChunk* payload) = 0;
    virtual bool GetValueData(MemoryChunk* data) = 0;
    virtual bool GetEntryId(DictionaryEntryId* id) = 0;
    virtual bool GetFingerprint(uint16_t* fingerprint) = 0;
    virtual bool IsExactMatch() = 0;
    virtual void Next() = 0;
    virtual bool IsDone() = 0;
    virtual void SetPruner(BFSPrunerInterface* pruner) = 0;
    virtual void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) = 0;
    void Release() { delete this; }
    virtual ~BFSIterator() = default;
  };

  // Edits of a mutable dictionary; key and value are byte strings, the
  // chunks are optional (null: not given).
  class Editor {
   public:
    struct Value {
      const char* value = nullptr;
      int value_length = 0;
      const MemoryChunk* payload = nullptr;
      const MemoryChunk* value_data = nullptr;
    };

    // Creates or updates the link.
    virtual bool Insert(const char* key, int key_length, const Value& value) = 0;
    // Updates an existing link only.
    virtual bool Update(const char* key, int key_length, const Value& value) = 0;
    // Updates an existing link's payload; the value data stays.
    virtual bool UpdatePayload(const char* key, int key_length, const Value& value) = 0;
    // Replaces the data of an existing value.
    virtual bool SetValueData(const char* value, int value_length, const MemoryChunk& data) = 0;
    // Deletes one link.
    virtual bool Remove(const char* key, int key_length, const Value& value) = 0;
    void Release() { delete this; }
    virtual ~Editor() = default;
  };

  ~DictionaryInterface() override = default;

  virtual bool Save(StoragePersisterInterface* persister) = 0;
  virtual size_t GetSerializedSize() = 0;
  // The size of the image in an older format version; only mutable
  // dictionaries know one.
  virtual size_t GetSerializedSizeByVersion(uint32_t version);
  virtual uint32_t GetEntryCount() = 0;
  virtual int32_t GetTokenCategory() = 0;
  virtual bool GetOptionFlag() = 0;
  // Type 0 exact match, 1 prefix match (mutable dictionaries: also 2);
  // null otherwise.
  virtual Iterator* CreateKeyIterator(int type) = 0;
  virtual Iterator* CreateValueIterator(int type) = 0;
  virtual BFSIterator* CreateBFSKeyIterator(const BFSIteratorOptions& options) = 0;
  virtual BFSIterator* CreateBFSValueIterator(const BFSIteratorOptions& options) = 0;
  virtual bool GetKey(DictionaryEntryId id, std::string* key) = 0;
  virtual bool GetValue(DictionaryEntryId id, std::string* value) = 0;
  virtual bool GetPayload(DictionaryEntryId id, MemoryChunk* payload) = 0;
  virtual bool GetValueData(DictionaryEntryId id, MemoryChunk* data) = 0;
  virtual bool GetFingerprint(DictionaryEntryId id, uint16_t* fingerprint) = 0;
  virtual Editor* CreateEditor() { return nullptr; }
  virtual bool GetProperty(MemoryChunk* /*property*/) { return false; }
  // A traversable view for the keyboard decoding core, owned by the caller.
  virtual keyboard::decoder::LexiconInterface* CreateTraversableLexicon() { return nullptr; }

  // The trie options for the dictionary's options; an unknown type is logged
  // at ERROR and read as 0.
  static TrieInterface::BFSIteratorOptions ToTrieOptions(const BFSIteratorOptions& options);
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_PUBLIC_DICTIONARY_INTERFACE_H_
