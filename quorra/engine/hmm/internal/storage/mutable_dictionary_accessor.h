// The application's editor of a user dictionary: entries given as source
// tokens and a value are stored under the keys the key generator makes;
// counts change, entries are exported, persisted, compacted, cleared,
// duplicated or started anew.
//
//   MutableDictionaryAccessor accessor("ko", "u", "user_dict_3_3", &data, &settings);
//   accessor.InsertOrUpdate({"ㅎ", "ㅏ", "ㄴ"}, "한", 3, true);
//   accessor.Persist(&file_persister);
//
// Every operation takes the accessor's lock (reader for queries, exports and
// saves, writer for the rest), then the dictionary's own lock in the same
// mode: accessor before dictionary (the size and count queries are engine
// reads, which take the dictionary's reader lock themselves). Failures
// return false or 0. Nothing is written unless Persist is called.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_ACCESSOR_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_ACCESSOR_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "quorra/engine/hmm/internal/proto/dictionary_property.pb.h"
#include "quorra/engine/hmm/internal/storage/data_manager_interface.h"
#include "quorra/engine/hmm/internal/storage/key_generator.h"
#include "quorra/engine/hmm/internal/storage/ref_counted_data_model.h"
#include "quorra/engine/hmm/internal/storage/setting_client.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"
#include "quorra/engine/hmm/internal/storage/token_dictionary_manager.h"
#include "quorra/engine/hmm/internal/storage/token_expander_manager.h"
#include "quorra/engine/hmm/internal/storage/user_dictionary.h"
#include "quorra/engine/lib/storage_persister.h"

namespace quorra {
namespace engine {
namespace hmm {

// One exported entry. The tokens are in input order, as the token dictionary
// spells them: edits with them reach this entry again.
struct DictionaryAccessorEntry {
  // Empty for an entry whose key was made from the value alone. The edits take an empty list to
  // mean the derived key, so such an entry can be handed back as it is.
  std::vector<std::string> tokens;
  // Runs parallel to tokens; the export reverses both together.
  std::vector<int> language_ids;
  std::string value;
  // At most INT_MAX, even if the stored count is larger.
  int count = 0;
  // Tested by kOnlyModified.
  bool modified = false;
  bool flag = false;
  // 2 for a derived key stored beside token keys, 0 for a derived key stored without tokens; other
  // keys carry the category the key generator gave them.
  int category = 0;
};

// The editing interface without its implementation. In the implementation below, overloads without
// languages forward to the full ones with an unknown language for each token and, where it
// applies, strict set.
class MutableDictionaryAccessorInterface {
 public:
  // Filters of ExportEntries.
  static constexpr int kOnlyModified = 1;
  // The filters are bits and each one set narrows the result: 1 | 4 = 5 exports the modified
  // entries whose category is not 2.
  static constexpr int kOnlyFlagged = 2;
  // Leaves out entries of category 2, which exist beside token entries of the same value and would
  // otherwise repeat it.
  static constexpr int kWithoutPresenceOnly = 4;

  virtual ~MutableDictionaryAccessorInterface() = default;
  virtual void RefreshData() = 0;
  virtual void ResetUserId(const std::string& user_id, const std::string& data_id) = 0;
  virtual bool ExportEntries(int filter, std::vector<DictionaryAccessorEntry>* out) = 0;
  // Not virtual: both shortcuts go through ExportEntries, so an implementation has only one export
  // to provide.
  bool ExportAllEntries(std::vector<DictionaryAccessorEntry>* out) {
    return ExportEntries(kWithoutPresenceOnly, out);
  }
  bool ExportAllModifiedEntries(std::vector<DictionaryAccessorEntry>* out) {
    return ExportEntries(kWithoutPresenceOnly | kOnlyModified, out);
  }
  virtual bool Persist(StoragePersisterInterface* persister) = 0;
  // The limit has to be above 0; anything else is refused without touching the dictionary.
  virtual bool Compact(int limit) = 0;
  virtual int GetDictionarySize() = 0;
  virtual int GetDictionaryCount() = 0;
  virtual int64_t GetLastSyncTime() = 0;
  virtual void SetLastSyncTime(int64_t time) = 0;
  // strict is handed to the key generator. The languages are expected to match the tokens one to
  // one.
  virtual bool InsertOrUpdate(const std::vector<std::string>& tokens,
                              const std::vector<int>& languages, const std::string& value,
                              int count, bool flag, bool strict) = 0;
  virtual bool InsertOrUpdate(const std::vector<std::string>& tokens, const std::string& value,
                              int count, bool flag) = 0;
  virtual bool InsertOrUpdate(const std::string& value, int count, bool flag) = 0;
  virtual bool AddCount(const std::vector<std::string>& tokens, const std::vector<int>& languages,
                        const std::string& value, int count, bool strict) = 0;
  virtual bool AddCount(const std::vector<std::string>& tokens, const std::string& value,
                        int count) = 0;
  virtual bool DecreaseCount(const std::vector<std::string>& tokens,
                             const std::vector<int>& languages, const std::string& value,
                             int count) = 0;
  virtual bool DecreaseCount(const std::vector<std::string>& tokens, const std::string& value,
                             int count) = 0;
  virtual bool MarkAsUnmodified(const std::vector<std::string>& tokens,
                                const std::vector<int>& languages, const std::string& value) = 0;
  virtual bool MarkAsUnmodified(const std::vector<std::string>& tokens,
                                const std::string& value) = 0;
  // The expected count goes to the dictionary in the same call as the mark, so comparing and
  // marking happen under one writer lock and no other edit can slip between them.
  virtual bool MarkAsUnmodifiedIfCountEquals(const std::vector<std::string>& tokens,
                                             const std::vector<int>& languages,
                                             const std::string& value, int count) = 0;
  virtual bool MarkAsUnmodifiedIfCountEquals(const std::vector<std::string>& tokens,
                                             const std::string& value, int count) = 0;
  virtual bool RemoveByTokenAndValue(const std::vector<std::string>& tokens,
                                     const std::vector<int>& languages,
                                     const std::string& value) = 0;
  virtual bool RemoveByTokenAndValue(const std::vector<std::string>& tokens,
                                     const std::string& value) = 0;
  // Costs a scan of all entries, unlike removal with tokens, which goes straight to the keys.
  virtual bool RemoveByValue(const std::string& value) = 0;
  virtual bool Clear() = 0;
  // On failure the accessor refuses edits until it is refreshed.
  virtual bool DuplicateDictionary() = 0;
  // On failure the dictionary in use stays as it was. True says that the new one was made; edits
  // also need a token dictionary.
  virtual bool NewEmptyDictionary() = 0;
};

// Holds one counted reference to a dictionary, either shared through the data manager or its own,
// plus the token data and the generator that turn tokens into its keys. It is also the delegate of
// its setting client, which calls back into OnSettingChanged.
class MutableDictionaryAccessor : public MutableDictionaryAccessorInterface,
                                  public SettingDelegate {
 public:
  static constexpr int kSettingType = 31;

  // Over the user dictionary of `data_id` in the data manager.
  MutableDictionaryAccessor(const std::string& scheme_id, const std::string& user_id,
                            const std::string& data_id, DataManagerInterface* data,
                            SettingManagerInterface* settings);
  // Over a new empty dictionary of its own.
  MutableDictionaryAccessor(const std::string& scheme_id, const std::string& user_id,
                            DataManagerInterface* data, SettingManagerInterface* settings);
  // The setting client keeps a pointer to this object and holder_ is a reference counted by hand,
  // so a member by member copy would break both.
  MutableDictionaryAccessor(const MutableDictionaryAccessor&) = delete;
  MutableDictionaryAccessor& operator=(const MutableDictionaryAccessor&) = delete;
  ~MutableDictionaryAccessor() override;

  void RefreshData() override;
  void ResetUserId(const std::string& user_id, const std::string& data_id) override;
  bool ExportEntries(int filter, std::vector<DictionaryAccessorEntry>* out) override;
  bool Persist(StoragePersisterInterface* persister) override;
  bool Compact(int limit) override;
  int GetDictionarySize() override;
  int GetDictionaryCount() override;
  int64_t GetLastSyncTime() override;
  void SetLastSyncTime(int64_t time) override;
  bool InsertOrUpdate(const std::vector<std::string>& tokens, const std::vector<int>& languages,
                      const std::string& value, int count, bool flag, bool strict) override;
  bool InsertOrUpdate(const std::vector<std::string>& tokens, const std::string& value, int count,
                      bool flag) override;
  bool InsertOrUpdate(const std::string& value, int count, bool flag) override;
  bool AddCount(const std::vector<std::string>& tokens, const std::vector<int>& languages,
                const std::string& value, int count, bool strict) override;
  bool AddCount(const std::vector<std::string>& tokens, const std::string& value,
                int count) override;
  bool DecreaseCount(const std::vector<std::string>& tokens, const std::vector<int>& languages,
                     const std::string& value, int count) override;
  bool DecreaseCount(const std::vector<std::string>& tokens, const std::string& value,
                     int count) override;
  bool MarkAsUnmodified(const std::vector<std::string>& tokens, const std::vector<int>& languages,
                        const std::string& value) override;
  bool MarkAsUnmodified(const std::vector<std::string>& tokens, const std::string& value) override;
  bool MarkAsUnmodifiedIfCountEquals(const std::vector<std::string>& tokens,
                                     const std::vector<int>& languages, const std::string& value,
                                     int count) override;
  bool MarkAsUnmodifiedIfCountEquals(const std::vector<std::string>& tokens,
                                     const std::string& value, int count) override;
  bool RemoveByTokenAndValue(const std::vector<std::string>& tokens,
                             const std::vector<int>& languages, const std::string& value) override;
  bool RemoveByTokenAndValue(const std::vector<std::string>& tokens,
                             const std::string& value) override;
  bool RemoveByValue(const std::string& value) override;
  bool Clear() override;
  bool DuplicateDictionary() override;
  bool NewEmptyDictionary() override;

  // Public for the delegate interface, but it changes guarded fields without locking, so it must
  // run only where mu_ is held as writer.
  void OnSettingChanged(int setting_type, const std::string& value) override;

  // The two test accessors read without taking mu_, so no other thread may be editing or
  // refreshing meanwhile.
  bool loaded_for_testing() const { return loaded_; }
  bool forward_token_order_for_testing() const { return ForwardOrder(); }

 private:
  // The caller holds mu_ as writer.
  void Refresh();
  void RefreshProperty();
  bool CreateNewDictionary();
  void Hold(RefCountedDataModel* holder);
  void TakeFromDataManager();
  bool ForwardOrder() const;

  // Callers hold mu_ (either mode).
  bool ValueAllowed(const std::string& value) const;
  std::string KeyText(const ScoredKey& key) const;
  // Whether the exact key of these tokens is `key`.
  bool TokensMakeKey(const std::vector<std::string>& tokens, const std::vector<int>& languages,
                     const std::string& key);
  bool DerivedKey(const std::string& value, std::string* key);
  std::vector<std::string> ReadKeysOfValue(const std::string& value);

  // These four take the dictionary's lock themselves, so it must not be held on entry. They need
  // mu_ as writer and loaded_ tested before, since they use dictionary_ and key_generator_ without
  // a null test.
  bool InsertLocked(const std::vector<std::string>& tokens, const std::vector<int>& languages,
                    const std::string& value, int count, bool flag, bool strict);
  bool UpdateCountLocked(bool add, const std::vector<std::string>& tokens,
                         const std::vector<int>& languages, const std::string& value, int count,
                         bool strict);
  bool MarkLocked(const std::vector<std::string>& tokens, const std::vector<int>& languages,
                  const std::string& value, const int* count);
  bool RemoveByValueLocked(const std::string& value);

  Mutex mu_;
  // While true, dictionary_ and key_generator_ are not null and there is at least one token
  // dictionary.
  bool loaded_ = false;
  // Set when the dictionary is created or duplicated here, and cleared by ResetUserId. While set,
  // Refresh does not fetch from the data manager.
  bool own_dictionary_ = false;
  // When set, edits also keep an entry under a key made from the value. Edits without tokens
  // depend on it.
  bool derive_key_from_value_ = false;
  const std::string scheme_id_;
  // Read only while own_dictionary_ is false.
  std::string data_id_;
  // Not owned; it has to outlive the accessor because refreshes call it.
  DataManagerInterface* const data_;
  SettingManagerInterface* const settings_;
  std::unique_ptr<SettingClient> client_;
  // The property in force, taken from the dictionary or else from the setting; it decides how
  // KeyText joins tokens.
  internal::proto::DictionaryPropertyProto property_;
  // The last setting that parsed, kept as bytes so that RefreshProperty and CreateNewDictionary
  // can read fields that have no member of their own.
  std::string setting_bytes_;
  bool setting_parsed_ = false;
  // Token data is declared before key_generator_, which borrows from it and so is destroyed
  // earlier.
  std::unique_ptr<TokenDictionaryManager> token_dictionaries_;
  std::unique_ptr<TokenExpanderManager> token_expanders_;
  // Owns one reference; changed only through Hold.
  RefCountedDataModel* holder_ = nullptr;
  // Borrowed from holder_ and valid only as long as that reference is held.
  UserDictionary* dictionary_ = nullptr;
  std::unique_ptr<KeyGenerator> key_generator_;
  // Space and apostrophe apply until the first setting parses; from then on the setting's value
  // replaces them, even if it is empty.
  std::string separator_characters_ = " '";
  // An exclusive limit in bytes; 0 or less turns it off.
  int max_value_length_ = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_ACCESSOR_H_
