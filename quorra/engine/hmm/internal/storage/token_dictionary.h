// A token dictionary of texts kept as keys of a marisa trie (class name
// "TrieTokenDictionary"; see token_trie_tables.h, the last field being
// case-sensitive). Keys are token texts in reverse character order, so
// callers reverse texts before a lookup. Token texts are the packed form:
// the varint of ((id & 0x1FFFFF) << 1 | bit 24 of id). Only a depth-first
// cursor.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DICTIONARY_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DICTIONARY_H_

#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/storage/token_dictionary_interface.h"
#include "quorra/engine/hmm/internal/storage/token_trie_tables.h"

namespace quorra {
namespace engine {
namespace hmm {

// The packed form of one token.
std::string PackToken(uint32_t id);
// The token of a packed value v: (v >> 1) | (v & 1) << 24 | category; false
// for a value above 22 bits.
bool UnpackToken(uint32_t v, int category, uint32_t* id);

class TokenDictionary : public TokenDictionaryInterface {
 public:
  util::StatusOr<size_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                             const std::string& params) override;
  std::string GetClassName() override { return "TrieTokenDictionary"; }
  bool Save(StoragePersisterInterface* out) override;
  size_t GetSerializedSize() override;
  int GetCategory() override {
    return loaded_ ? static_cast<int>(tables_.category) : kUnknownCategory;
  }
  int GetLanguageId() override {
    return loaded_ ? static_cast<int>(tables_.language) : kUnknownLanguage;
  }
  TokenDictionaryIterator* CreateIterator() override;
  TokenDictionaryBFSIterator* CreateBFSIterator() override { return nullptr; }
  using TokenDictionaryInterface::CreateBFSIterator;
  bool FillTokenString(TokenInfo* token) override;
  bool GetTokenString(const TokenInfo& token, std::string* out) override;
  bool Tokenize(int category, const std::string& packed, size_t* position,
                std::vector<std::string>* texts, std::vector<int>* languages) override;
  bool IsUsingReversedToken() override { return true; }

  bool case_sensitive() const { return tables_.last != 0; }
  const TokenTrieTables& tables() const { return tables_; }
  uint32_t empty_text_token() const { return empty_text_token_; }

 private:
  bool loaded_ = false;
  TokenTrieTables tables_;
  uint32_t empty_text_token_ = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DICTIONARY_H_
