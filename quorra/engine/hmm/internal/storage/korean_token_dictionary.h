// The token dictionary of the shipped Korean input: keys are Hangul
// syllables spelled out in compatibility jamo (compound vowels and finals as
// two jamo), one key per token, in a marisa trie (see token_trie_tables.h;
// the last field holds flags, bit 0: keys in reverse character order). A
// text made only of precomposed syllables is spelled out before a lookup.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_KOREAN_TOKEN_DICTIONARY_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_KOREAN_TOKEN_DICTIONARY_H_

#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "quorra/engine/hmm/internal/storage/token_dictionary_interface.h"
#include "quorra/engine/hmm/internal/storage/token_trie_tables.h"

namespace quorra {
namespace engine {
namespace hmm {

// The compatibility-jamo spelling of a text of precomposed syllables; any
// other text unchanged.
std::string SpellOutSyllables(absl::string_view text);

class KoreanTokenDictionary : public TokenDictionaryInterface {
 public:
  util::StatusOr<size_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                             const std::string& params) override;
  std::string GetClassName() override { return "KoreanTokenDictionary"; }
  bool Save(StoragePersisterInterface* out) override;
  size_t GetSerializedSize() override;
  int GetCategory() override {
    return loaded_ ? static_cast<int>(tables_.category) : kUnknownCategory;
  }
  int GetLanguageId() override {
    return loaded_ ? static_cast<int>(tables_.language) : kUnknownLanguage;
  }
  TokenDictionaryIterator* CreateIterator() override;
  TokenDictionaryBFSIterator* CreateBFSIterator() override;
  using TokenDictionaryInterface::CreateBFSIterator;
  bool FillTokenString(TokenInfo* token) override;
  bool GetTokenString(const TokenInfo& token, std::string* out) override;
  bool Tokenize(int category, const std::string& packed, size_t* position,
                std::vector<std::string>* texts, std::vector<int>* languages) override;

  bool reversed() const { return (tables_.last & 1u) != 0; }
  uint32_t token_count() const { return tables_.values.size(); }
  // The key as stored turned into reading order.
  std::string ReadingOrder(const std::string& key) const;
  // A lookup text turned into key bytes.
  std::string KeyOf(absl::string_view text) const;
  const TokenTrieTables& tables() const { return tables_; }

 private:
  bool loaded_ = false;
  TokenTrieTables tables_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_KOREAN_TOKEN_DICTIONARY_H_
