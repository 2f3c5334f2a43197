// The one-trie form of the mutable dictionary: keys and values share one
// editable trie, so a string used both ways is stored once.
//
// A node's trie value is a range word start << 9 | count into the range
// table, then (in a dictionary built with fingerprints) a u16 fingerprint
// slot: the CRC-16 of the node's bytes when it was inserted with one, else
// 0. The range lists every link the node takes part in, as key or as value;
// its slots hold the byte offsets of records {u32 key node, u32 value node,
// payload}, one record per link (a string linked to itself takes one slot).
//
// Image (version 3; each piece padded to 8): u32 length +
// MutableDictionaryMetaData; the trie (u32 length + type name, image); the
// range table (P-TABLE); the phrase table (u32 length + type name, image).
// Versions below 3 begin with the six fixed words of MutableDictionary.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_SINGLE_TRIE_MUTABLE_DICTIONARY_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_SINGLE_TRIE_MUTABLE_DICTIONARY_H_

#include <cstdint>
#include <memory>
#include <string>

#include "quorra/engine/hmm/internal/proto/mutable_dictionary_metadata.pb.h"
#include "quorra/engine/hmm/internal/storage/mutable_dictionary_interface.h"
#include "quorra/engine/hmm/internal/storage/trie_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class SingleTrieMutableDictionary : public MutableDictionaryInterface {
 public:
  class EditorImpl;
  class NodeIdUpdator;

  SingleTrieMutableDictionary();
  SingleTrieMutableDictionary(const SingleTrieMutableDictionary&) = delete;
  SingleTrieMutableDictionary& operator=(const SingleTrieMutableDictionary&) = delete;
  ~SingleTrieMutableDictionary() override;

  // An empty, loaded dictionary over an empty editable trie whose values
  // have 6 bytes when either fingerprint flag is set, else 4.
  bool InitEmpty(std::unique_ptr<TrieInterface> trie, const proto::MutableDictionaryMetaData& meta);

  util::StatusOr<size_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                             const std::string& params) override;
  size_t LoadWithOptions(const MemoryChunk& chunk, const LoadVersion& version) override;
  bool Save(StoragePersisterInterface* persister) override;
  size_t GetSerializedSize() override { return GetSerializedSizeByVersion(3); }
  size_t GetSerializedSizeByVersion(uint32_t version) override;
  uint32_t GetEntryCount() override;
  int32_t GetTokenCategory() override;
  bool GetOptionFlag() override { return true; }
  Iterator* CreateKeyIterator(int type) override;
  Iterator* CreateValueIterator(int type) override;
  BFSIterator* CreateBFSKeyIterator(const BFSIteratorOptions& options) override;
  BFSIterator* CreateBFSValueIterator(const BFSIteratorOptions& /*options*/) override {
    return nullptr;
  }
  bool GetKey(DictionaryEntryId id, std::string* key) override;
  bool GetValue(DictionaryEntryId id, std::string* value) override;
  bool GetPayload(DictionaryEntryId id, MemoryChunk* payload) override;
  // There is no value data.
  bool GetValueData(DictionaryEntryId /*id*/, MemoryChunk* /*data*/) override { return false; }
  bool GetFingerprint(DictionaryEntryId id, uint16_t* fingerprint) override;
  Editor* CreateEditor() override;
  int32_t GetPayloadSize() override;
  int32_t GetLinkCount(DictionaryEntryId id) override;
  bool GetPayloadByKeyAndValue(const char* key, int key_length, const char* value,
                               int value_length, MemoryChunk* payload) override;

 private:
  class LinkIterator;
  class BFSKeyIterator;
  struct Parts;

  util::Status Load(const MemoryChunk& chunk, uint32_t version, uint32_t* consumed);

  bool loaded_ = false;
  proto::MutableDictionaryMetaData meta_;
  std::unique_ptr<Parts> parts_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_SINGLE_TRIE_MUTABLE_DICTIONARY_H_
