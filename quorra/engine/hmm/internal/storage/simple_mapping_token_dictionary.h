// A token dictionary that maps characters to tokens through a table; token
// texts are the packed form of the mapped tokens (token_dictionary.h).
//
// Payload: the header of direct_token_dictionary.h; FlatVector images of
// source code points and of their token words (same count, not empty).
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_SIMPLE_MAPPING_TOKEN_DICTIONARY_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_SIMPLE_MAPPING_TOKEN_DICTIONARY_H_

#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

#include "quorra/engine/hmm/internal/storage/direct_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/flat_vector.h"

namespace quorra {
namespace engine {
namespace hmm {

class SimpleMappingTokenDictionary : public TokenDictionaryInterface {
 public:
  util::StatusOr<size_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                             const std::string& params) override;
  std::string GetClassName() override { return "SimpleMappingTokenDictionary"; }
  bool Save(StoragePersisterInterface* out) override;
  size_t GetSerializedSize() override;
  int GetCategory() override {
    return loaded_ ? static_cast<int>(header_.category) : kUnknownCategory;
  }
  int GetLanguageId() override {
    return loaded_ ? static_cast<int>(header_.language) : kUnknownLanguage;
  }
  TokenDictionaryIterator* CreateIterator() override;
  TokenDictionaryBFSIterator* CreateBFSIterator() override;
  using TokenDictionaryInterface::CreateBFSIterator;
  bool FillTokenString(TokenInfo* token) override;
  bool GetTokenString(const TokenInfo& token, std::string* out) override;
  bool Tokenize(int category, const std::string& packed, size_t* position,
                std::vector<std::string>* texts, std::vector<int>* languages) override;
  bool IsUsingReversedToken() override { return header_.reversed != 0; }

  // The packed form of the mapped characters and the id of the last (or a
  // synthetic id for several characters); false for an unmapped character.
  bool MapText(const std::string& text, std::string* packed, uint32_t* id);
  uint32_t SyntheticId() {
    return NextSyntheticValue(&counter_) | CategoryBits(GetCategory()) | kCompleteTokenBit;
  }

 private:
  bool loaded_ = false;
  TokenDictionaryHeader header_;
  FlatVector<32u> sources_;
  FlatVector<32u> targets_;
  std::unordered_map<uint32_t, uint32_t> forward_;
  std::unordered_map<uint32_t, std::string> reverse_;
  std::atomic<uint32_t> counter_{0};
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_SIMPLE_MAPPING_TOKEN_DICTIONARY_H_
