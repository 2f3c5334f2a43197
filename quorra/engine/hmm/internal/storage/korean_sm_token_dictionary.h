// A token dictionary without a word list: Hangul syllables are composed from
// jamo input as it arrives (HangulComposer). Only a breadth-first cursor.
//
// Payload: three combination tables (leading, vowel, trailing), each a u16
// count n and n x {u16 first, u16 second, u16 combined}, zero-padded to 8;
// then a length-prefixed TokenDictionaryMetaData padded to 8 (int_3
// category, language, korean_sm_metadata.enum_1 the composer mode).
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_KOREAN_SM_TOKEN_DICTIONARY_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_KOREAN_SM_TOKEN_DICTIONARY_H_

#include <memory>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/proto/token_dictionary_metadata.pb.h"
#include "quorra/engine/hmm/internal/storage/hangul_composer.h"
#include "quorra/engine/hmm/internal/storage/token_dictionary_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class KoreanSMTokenDictionary : public TokenDictionaryInterface {
 public:
  KoreanSMTokenDictionary();

  util::StatusOr<size_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                             const std::string& params) override;
  std::string GetClassName() override { return "KoreanSMTokenDictionary"; }
  bool Save(StoragePersisterInterface* out) override;
  size_t GetSerializedSize() override;
  int GetCategory() override { return metadata_.int_3(); }
  int GetLanguageId() override { return metadata_.language(); }
  TokenDictionaryIterator* CreateIterator() override { return nullptr; }
  TokenDictionaryBFSIterator* CreateBFSIterator() override;
  using TokenDictionaryInterface::CreateBFSIterator;
  bool FillTokenString(TokenInfo* token) override;
  bool GetTokenString(const TokenInfo& token, std::string* out) override;
  bool Tokenize(int category, const std::string& packed, size_t* position,
                std::vector<std::string>* texts, std::vector<int>* languages) override;
  const proto::TokenDictionaryMetaData* GetMetaData() override { return &metadata_; }

  const HangulCombinationTable* tables() const { return tables_; }
  int mode() const { return metadata_.korean_sm_metadata().enum_1(); }

 private:
  HangulCombinationTable tables_[3];
  proto::TokenDictionaryMetaData metadata_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_KOREAN_SM_TOKEN_DICTIONARY_H_
