// Every token dictionary that a setting names (20, or 32 for the target
// side: a TokenDictionaryDataSetting), presented as one token dictionary
// whose cursors search all of them and merge their answers. Dictionaries
// are keyed by (category, language); a second one with a key already held is
// left out. Loaded by the first ReloadOnDataOrSettingChanged; cursors borrow
// the dictionaries and must be released before a reload.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DICTIONARY_MANAGER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DICTIONARY_MANAGER_H_

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "quorra/engine/hmm/internal/storage/data_manager_interface.h"
#include "quorra/engine/hmm/internal/storage/ref_counted_data_model.h"
#include "quorra/engine/hmm/internal/storage/setting_client.h"
#include "quorra/engine/hmm/internal/storage/token_dictionary_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class TokenDictionaryManager : public TokenDictionaryInterface, public SettingDelegate {
 public:
  static constexpr int kSourceSettingType = 20;
  static constexpr int kTargetSettingType = 32;

  TokenDictionaryManager(DataManagerInterface* data, SettingManagerInterface* settings,
                         const std::string& scheme_id, const std::string& user_id, bool target);
  TokenDictionaryManager(const TokenDictionaryManager&) = delete;
  TokenDictionaryManager& operator=(const TokenDictionaryManager&) = delete;
  ~TokenDictionaryManager() override;

  void OnSettingChanged(int setting_type, const std::string& value) override;
  // Whether the dictionaries were reloaded (a changed setting, or a stale
  // dictionary).
  bool ReloadOnDataOrSettingChanged();
  bool ResetUserId(const std::string& user_id);
  std::vector<const proto::TokenDictionaryMetaData*> CollectMetaData();

  std::string GetClassName() override { return "TokenDictionaryManager"; }
  bool Save(StoragePersisterInterface* /*out*/) override { return false; }
  size_t GetSerializedSize() override { return 0; }
  int GetCategory() override { return category_; }
  int GetLanguageId() override { return language_; }
  TokenDictionaryIterator* CreateIterator() override;
  TokenDictionaryBFSIterator* CreateBFSIterator() override;
  using TokenDictionaryInterface::CreateBFSIterator;
  bool FillTokenString(TokenInfo* token) override;
  bool GetTokenString(const TokenInfo& token, std::string* out) override;
  bool Tokenize(int category, const std::string& packed, size_t* position,
                std::vector<std::string>* texts, std::vector<int>* languages) override;
  bool IsUsingReversedToken() override { return reversed_; }

  size_t dictionary_count() const { return dictionaries_.size(); }

 private:
  void Reload(const std::string& bytes);
  void ReleaseAll();
  bool ReloadIfStale();
  TokenDictionaryInterface* Route(const TokenInfo& token);

  DataManagerInterface* const data_;
  const int setting_type_;
  std::unique_ptr<SettingClient> client_;
  std::map<std::pair<int, int>, RefCountedDataModel*> dictionaries_;
  std::map<TokenDictionaryInterface*, TokenDictionaryBFSOptions> options_;
  int category_ = kUnknownCategory;
  int language_ = kUnknownLanguage;
  bool reversed_ = true;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DICTIONARY_MANAGER_H_
