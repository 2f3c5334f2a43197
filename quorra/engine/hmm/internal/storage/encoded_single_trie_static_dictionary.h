// A single-trie static dictionary whose values are stored through a token
// encoding (one byte per character of a script block); keys are plain.
// Values are decoded on the way out and value iterators encode what they
// are extended by.
//
// Image: the inner dictionary's image, then u32 length + the encoding's
// class name padded to 8, then the encoding's image padded to 8.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_ENCODED_SINGLE_TRIE_STATIC_DICTIONARY_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_ENCODED_SINGLE_TRIE_STATIC_DICTIONARY_H_

#include <cstdint>
#include <memory>
#include <string>

#include "quorra/engine/hmm/internal/storage/single_trie_static_dictionary.h"
#include "quorra/engine/hmm/internal/storage/token_encoding_interface.h"
#include "quorra/engine/hmm/public/dictionary_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class EncodedSingleTrieStaticDictionary : public DictionaryInterface {
 public:
  class DictionaryIteratorWrapper;
  class DictionaryBFSIteratorWrapper;

  EncodedSingleTrieStaticDictionary();
  ~EncodedSingleTrieStaticDictionary() override;

  // A failed load keeps the previous dictionary and encoding.
  util::StatusOr<size_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                             const std::string& params) override;
  bool Save(StoragePersisterInterface* persister) override;
  size_t GetSerializedSize() override;
  uint32_t GetEntryCount() override { return inner_->GetEntryCount(); }
  int32_t GetTokenCategory() override { return inner_->GetTokenCategory(); }
  bool GetOptionFlag() override { return inner_->GetOptionFlag(); }
  Iterator* CreateKeyIterator(int type) override;
  Iterator* CreateValueIterator(int type) override;
  BFSIterator* CreateBFSKeyIterator(const BFSIteratorOptions& options) override;
  BFSIterator* CreateBFSValueIterator(const BFSIteratorOptions& options) override;
  bool GetKey(DictionaryEntryId id, std::string* key) override { return inner_->GetKey(id, key); }
  // The decoded value.
  bool GetValue(DictionaryEntryId id, std::string* value) override;
  bool GetPayload(DictionaryEntryId id, MemoryChunk* payload) override {
    return inner_->GetPayload(id, payload);
  }
  bool GetValueData(DictionaryEntryId id, MemoryChunk* data) override {
    return inner_->GetValueData(id, data);
  }
  bool GetFingerprint(DictionaryEntryId id, uint16_t* fingerprint) override {
    return inner_->GetFingerprint(id, fingerprint);
  }
  Editor* CreateEditor() override { return inner_->CreateEditor(); }

 private:
  std::unique_ptr<SingleTrieStaticDictionary> inner_;
  std::unique_ptr<TokenEncodingInterface> encoding_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_ENCODED_SINGLE_TRIE_STATIC_DICTIONARY_H_
