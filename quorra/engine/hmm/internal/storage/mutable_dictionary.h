// The editable dictionary behind the user, contacts and shortcuts
// dictionaries: keys and values in two editable tries, links between them
// stored once per direction.
//
// A key's trie value is a range word start << 9 | count into the key-value
// range table, whose slots hold the byte offsets of key-value records
// {u32 value node, payload}; a value's trie value is a range word into the
// value-key range table (records {u32 key node}), then its u16 fingerprint
// (when values carry one) and its value data. When the double-array trie
// moves a node, the records that name it are rewritten.
//
// Image (version 3; each piece padded to a multiple of 8):
//   u32 length + MutableDictionaryMetaData
//   key trie: u32 length + type name, then its image
//   value trie: the same
//   key-value range table, value-key range table (P-TABLE images)
//   key-value phrase table: u32 length + type name, then its image
//   value-key phrase table: the same
// Versions below 3 begin with six u32 words instead of the message: unused,
// payload size, value data size, key fingerprint, value fingerprint, entry
// count (token category 0). Save writes version 3.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_H_

#include <cstdint>
#include <memory>
#include <string>

#include "quorra/engine/hmm/internal/proto/mutable_dictionary_metadata.pb.h"
#include "quorra/engine/hmm/internal/storage/mutable_dictionary_interface.h"
#include "quorra/engine/hmm/internal/storage/trie_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class MutableDictionary : public MutableDictionaryInterface {
 public:
  class EditorImpl;
  class NodeIdUpdator;

  MutableDictionary();
  MutableDictionary(const MutableDictionary&) = delete;
  MutableDictionary& operator=(const MutableDictionary&) = delete;
  ~MutableDictionary() override;

  // Makes an empty, loaded dictionary over two empty editable tries.
  bool InitEmpty(std::unique_ptr<TrieInterface> key_trie, std::unique_ptr<TrieInterface> value_trie,
                 const proto::MutableDictionaryMetaData& meta);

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
  bool GetValueData(DictionaryEntryId id, MemoryChunk* data) override;
  bool GetFingerprint(DictionaryEntryId id, uint16_t* fingerprint) override;
  // Null unless both tries can be edited.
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

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_H_
