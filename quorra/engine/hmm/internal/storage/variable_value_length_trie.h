// A trie whose values are records of one chosen byte length: a key trie of
// any type maps each key to a 32-bit record offset in a phrase table that
// holds the records. Editable when its key trie is.
//
// Image (little-endian), two sections each starting at a multiple of 8:
//   u32 L1, the key trie's type name, zero bytes until 4 + L1 is a multiple
//   of 8; the key trie's image, zero bytes up to a multiple of 8
//   u32 L2, the table's type name ("FixedPhraseTable"), padded likewise; the
//   table's image, zero bytes up to a multiple of 8
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_VARIABLE_VALUE_LENGTH_TRIE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_VARIABLE_VALUE_LENGTH_TRIE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "quorra/engine/hmm/internal/storage/trie_interface.h"
#include "quorra/engine/lib/memory_chunk.h"

namespace quorra {
namespace engine {

class PhraseTableInterface;

namespace hmm {

class VariableValueLengthTrie : public TrieInterface {
 public:
  class KeyIterator;
  class BFSKeyIterator;
  class EditorImpl;

  VariableValueLengthTrie();
  // A loaded trie made by a builder from its key trie and its table.
  VariableValueLengthTrie(std::unique_ptr<TrieInterface> key_trie,
                          std::unique_ptr<PhraseTableInterface> table);
  VariableValueLengthTrie(const VariableValueLengthTrie&) = delete;
  VariableValueLengthTrie& operator=(const VariableValueLengthTrie&) = delete;
  ~VariableValueLengthTrie() override;

  std::string GetTypeName() override { return "VariableValueLengthTrie"; }
  uint32_t Load(const MemoryChunk& chunk) override;
  bool Write(StoragePersisterInterface* persister) override;
  uint32_t GetSerializedSize() override;
  uint32_t GetKeyCount() override;
  Iterator* CreateIterator(int type) override;
  using TrieInterface::CreateIterator;
  BFSIterator* CreateBFSIterator(const BFSIteratorOptions& options) override;
  bool GetKey(int node_id, std::string* key) override;
  // A copy of the key's record.
  bool GetValue(int node_id, int index, MemoryChunk* value) override;
  bool Find(const char* key, int length, int* node_id) override;
  bool IsValidKey(const char* key, int length) override;
  bool IsValidWildcardKey(const char* key, int length) override;
  // Needs an editor and an exact iterator of the key trie.
  Editor* CreateEditor() override;

  PhraseTableInterface* table() { return table_.get(); }

 private:
  // The record at the 4-byte offset in `offset`, copied into *value (null:
  // only tested).
  bool ConvertValue(const MemoryChunk& offset, MemoryChunk* value) const;
  uint64_t SerializedSize() const;

  bool loaded_ = false;
  std::unique_ptr<TrieInterface> key_trie_;
  std::unique_ptr<PhraseTableInterface> table_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_VARIABLE_VALUE_LENGTH_TRIE_H_
