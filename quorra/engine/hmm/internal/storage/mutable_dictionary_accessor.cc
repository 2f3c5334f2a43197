/*
 * Turns edits given as source tokens and a value into changes to the entries of one user
 * dictionary. An edit checks that the accessor is loaded and the value is short enough, lets the
 * key generator make weighted keys, joins the tokens of each key in the order the dictionary's
 * property asks for, and then writes under the dictionary's lock. Refresh ties the parts together:
 * it reloads settings, token dictionaries and expanders, finds or creates the dictionary, and
 * rebuilds the key generator. Edits do not refresh by themselves, so changed data or settings show
 * up only after RefreshData, ResetUserId or NewEmptyDictionary.
 */
#include "quorra/engine/hmm/internal/storage/mutable_dictionary_accessor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/token_dict_utils.h"
#include "quorra/engine/hmm/proto/setting.pb.h"
#include "quorra/engine/lib/memory_chunk.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// Both constructors hand this array to the setting client with a length of 1, which has to follow
// if a type is added.
constexpr int kSettingTypes[] = {MutableDictionaryAccessor::kSettingType};
// Last choice of CreateNewDictionary, when neither a held dictionary nor the setting names a type.
constexpr char kDefaultDictionaryType[] = "DoubleTrieUserDictionary";

// count x weight in double: merged alternatives can lift the weight above 1.
int64_t ScaledCount(int count, float weight) {
  // Only a count of 0 gives 0. Any other count keeps at least 1, so a key of low weight still gets
  // an entry that counts: 3 x 0.5 = 1.5 gives 1, and 3 x 0.2 = 0.6 is lifted to 1. Rounding is
  // done per call, so three calls with 1 at weight 0.5 sum to 3 while one call with 3 gives 1.
  if (count == 0) return 0;
  const double scaled = std::floor(static_cast<double>(count) * static_cast<double>(weight));
  // The negated test also catches a NaN weight, for which every comparison is false, before the
  // cast to an integer.
  if (!(scaled >= 1.0)) return 1;
  // The cap is tested in double, before the cast, so a weight above 1 cannot push the result past
  // INT_MAX.
  return scaled >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int64_t>(scaled);
}

// Languages run parallel to tokens, so the overloads without languages need one placeholder for
// each token.
std::vector<int> UnknownLanguages(size_t n) { return std::vector<int>(n, kUnknownLanguage); }

// The caller owns the result. Null means that the name is not registered or that it names a model
// of another kind, which is deleted here because nobody else would own it.
UserDictionary* CreateDictionary(const std::string& type_name) {
  if (!DataModelRegisterer::IsRegistered(type_name)) return nullptr;
  DataModelInterface* model = DataModelRegisterer::GetFactory(type_name)->Run();
  auto* dictionary = dynamic_cast<UserDictionary*>(model);
  if (dictionary == nullptr) delete model;
  return dictionary;
}

// Holds the dictionary's mutex as writer for a scope. The guard keeps a pointer into the
// dictionary, so it has to end before Hold drops what may be the last reference to that
// dictionary.
class DictionaryWriterLock {
 public:
  explicit DictionaryWriterLock(UserDictionary* d) : mu_(d->mutex()) { mu_->Lock(); }
  ~DictionaryWriterLock() { mu_->Unlock(); }

 private:
  Mutex* mu_;
};

// Reader counterpart of DictionaryWriterLock, with the same demand on lifetime. Turning it into a
// writer lock takes a release in between, as RemoveByValueLocked does.
class DictionaryReaderLock {
 public:
  explicit DictionaryReaderLock(UserDictionary* d) : mu_(d->mutex()) { mu_->ReaderLock(); }
  ~DictionaryReaderLock() { mu_->ReaderUnlock(); }

 private:
  Mutex* mu_;
};

}  // namespace

// Edits the dictionary that the data manager has under data_id. Construction does not fail when
// there is none: loaded_ then stays false and edits return false until a later refresh finds one.
MutableDictionaryAccessor::MutableDictionaryAccessor(const std::string& scheme_id,
                                                     const std::string& user_id,
                                                     const std::string& data_id,
                                                     DataManagerInterface* data,
                                                     SettingManagerInterface* settings)
    : scheme_id_(scheme_id), data_id_(data_id), data_(data), settings_(settings) {
  client_ = std::make_unique<SettingClient>(settings, scheme_id, user_id, kSettingTypes, 1, this);
  token_dictionaries_ =
      std::make_unique<TokenDictionaryManager>(data, settings, scheme_id, user_id, false);
  token_expanders_ = std::make_unique<TokenExpanderManager>(data, settings, scheme_id, user_id);
  // Refresh expects mu_ to be held, even here where no other caller can know the object yet.
  MutexLock lock(&mu_);
  Refresh();
}

// With own_dictionary_ set from the start, Refresh creates a dictionary instead of asking the data
// manager, and data_id_ stays unused.
MutableDictionaryAccessor::MutableDictionaryAccessor(const std::string& scheme_id,
                                                     const std::string& user_id,
                                                     DataManagerInterface* data,
                                                     SettingManagerInterface* settings)
    : own_dictionary_(true), scheme_id_(scheme_id), data_(data), settings_(settings) {
  client_ = std::make_unique<SettingClient>(settings, scheme_id, user_id, kSettingTypes, 1, this);
  token_dictionaries_ =
      std::make_unique<TokenDictionaryManager>(data, settings, scheme_id, user_id, false);
  token_expanders_ = std::make_unique<TokenExpanderManager>(data, settings, scheme_id, user_id);
  MutexLock lock(&mu_);
  Refresh();
}

MutableDictionaryAccessor::~MutableDictionaryAccessor() {
  // The generator goes first because its iterators borrow from the token expanders. The reference
  // in holder_ is counted by hand, so no member destructor would give it back.
  key_generator_.reset();
  RefCountedDataModel::Unref(holder_);
}

// Takes over one reference from the caller and gives back the one held before. dictionary_ is only
// a view into the holder, so the two must change together; setting one alone would leave a
// dangling or mismatched pointer.
void MutableDictionaryAccessor::Hold(RefCountedDataModel* holder) {
  RefCountedDataModel::Unref(holder_);
  holder_ = holder;
  dictionary_ = holder == nullptr ? nullptr : holder->model_as<UserDictionary>();
}

void MutableDictionaryAccessor::TakeFromDataManager() {
  RefCountedDataModel* holder = data_->GetModel(data_id_);
  // Without a model under this id, the dictionary held so far, if any, stays in use.
  if (holder == nullptr) return;
  // A data id of another kind of model is no user dictionary.
  if (holder->model_as<UserDictionary>() == nullptr) {
    // The reference just fetched is given back here since Hold does not take it over. Holding null
    // then makes Refresh set loaded_ to false.
    RefCountedDataModel::Unref(holder);
    Hold(nullptr);
    return;
  }
  Hold(holder);
  // The token order belongs to the dictionary, so a new one needs its property read before any key
  // is built.
  RefreshProperty();
}

bool MutableDictionaryAccessor::ForwardOrder() const { return property_.forward_token_order(); }

// Settles the token order. A property stored in the dictionary wins, because its existing keys
// were joined in that order; the setting decides only when no usable property is stored. Reading
// keys in the other order would miss the entries.
void MutableDictionaryAccessor::RefreshProperty() {
  if (dictionary_ != nullptr) {
    MemoryChunk chunk;
    internal::proto::DictionaryPropertyProto stored;
    bool read;
    {
      // Another holder may be editing the metadata beside the property.
      DictionaryReaderLock lock(dictionary_);
      read = dictionary_->GetProperty(&chunk);
    }
    // A chunk that is empty, holds only zero bytes or does not parse counts as no property. A
    // property with no field set serializes to no bytes, so it also leads to the setting below.
    if (read && chunk.size() > 0 &&
        std::any_of(chunk.data(), chunk.data() + chunk.size(), [](char c) { return c != 0; }) &&
        stored.ParseFromArray(chunk.data(), static_cast<int>(chunk.size()))) {
      property_ = stored;
      return;
    }
  }
  // Cleared first so that the order of a dictionary held earlier does not linger when the setting
  // is silent too.
  property_.Clear();
  proto::MutableDictionaryAccessorSetting setting;
  if (setting_parsed_ && setting.ParseFromString(setting_bytes_) &&
      setting.has_forward_token_order()) {
    property_.set_forward_token_order(setting.forward_token_order());
  }
}

// Builds the new dictionary completely before it touches the accessor: on failure the old
// dictionary, property_ and own_dictionary_ are unchanged. The type follows the dictionary in use,
// then the setting, then the default, so starting anew keeps the storage type.
bool MutableDictionaryAccessor::CreateNewDictionary() {
  proto::MutableDictionaryAccessorSetting setting;
  if (setting_parsed_) setting.ParseFromString(setting_bytes_);
  const std::string type_name = dictionary_ != nullptr ? dictionary_->GetUserDictionaryTypeName()
                                : setting.has_user_dictionary_type()
                                    ? setting.user_dictionary_type()
                                    : std::string(kDefaultDictionaryType);
  UserDictionary* created = CreateDictionary(type_name);
  if (created == nullptr) return false;
  // The property comes from the setting alone, not from property_, so a new dictionary follows the
  // current setting even when the one it replaces used another order.
  internal::proto::DictionaryPropertyProto property;
  if (setting_parsed_ && setting.has_forward_token_order()) {
    property.set_forward_token_order(setting.forward_token_order());
  }
  const std::string bytes = property.SerializeAsString();
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), chunk.mutable_data());
  if (!created->ResetToEmpty(token_dictionaries_->GetCategory()) || !created->SetProperty(chunk)) {
    LOG(ERROR) << "Failed to set property chunk for new dictionary.";
    // Still owned by this function; only the RefCountedDataModel made below takes it over.
    delete created;
    return false;
  }
  Hold(new RefCountedDataModel(created));
  property_ = property;
  // From here on Refresh leaves this dictionary alone instead of fetching one by data_id_.
  own_dictionary_ = true;
  return true;
}

// Brings all parts up to date, in an order that matters: settings first, since the later steps use
// them, then the token data, then the dictionary, and last the key generator, which needs both.
// Needs mu_ held as writer.
void MutableDictionaryAccessor::Refresh() {
  client_->ReloadOnDataOrSettingChanged();
  // The key generator's iterators borrow the expanders that a reload frees.
  if (key_generator_ != nullptr) key_generator_->ReleaseIterators();
  token_dictionaries_->ReloadOnDataOrSettingChanged();
  token_expanders_->ReloadOnDataOrSettingChanged();
  if (own_dictionary_) {
    // Creates only when there is none, so a refresh never discards edits made to an own
    // dictionary. A creation that failed is tried again on the next refresh.
    if (dictionary_ == nullptr) CreateNewDictionary();
  } else if (holder_ == nullptr || holder_->stale()) {
    TakeFromDataManager();
  }
  // Without a token dictionary no tokens could be turned into keys, so a dictionary alone is not
  // enough. The public operations rely on this flag instead of testing pointers.
  loaded_ = token_dictionaries_->dictionary_count() > 0 && dictionary_ != nullptr;
  if (!loaded_) {
    key_generator_.reset();
  } else if (key_generator_ == nullptr) {
    key_generator_ = std::make_unique<KeyGenerator>(token_dictionaries_.get(),
                                                    token_expanders_.get(), separator_characters_);
  } else {
    // The generator is kept but pointed at the managers again, as its iterators were released
    // above.
    key_generator_->Reset(token_dictionaries_.get(), token_expanders_.get());
    key_generator_->set_separator_characters(separator_characters_);
  }
}

// Takes no lock although it writes fields guarded by mu_: the reloads in Refresh and
// NewEmptyDictionary run with mu_ already held as writer.
void MutableDictionaryAccessor::OnSettingChanged(int, const std::string& value) {
  proto::MutableDictionaryAccessorSetting setting;
  // A value that does not parse leaves the settings in force, so setting_bytes_ always holds bytes
  // that parsed once.
  if (!setting.ParseFromString(value)) return;
  setting_bytes_ = value;
  setting_parsed_ = true;
  separator_characters_ = setting.separator_characters();
  derive_key_from_value_ = setting.derive_key_from_value();
  max_value_length_ = setting.max_value_length();
  if (key_generator_ != nullptr) key_generator_->set_separator_characters(separator_characters_);
  // The token order may come from the setting, but a property stored in the dictionary still wins
  // over the new value.
  RefreshProperty();
}

// Callers use this to pick up new data or settings.
void MutableDictionaryAccessor::RefreshData() {
  MutexLock lock(&mu_);
  Refresh();
}

// Moves the accessor to another user and data id. An own dictionary is given up: with
// own_dictionary_ false, later refreshes go to the data manager.
void MutableDictionaryAccessor::ResetUserId(const std::string& user_id,
                                            const std::string& data_id) {
  MutexLock lock(&mu_);
  // As in Refresh, iterators are released before the expanders they borrow from can change.
  if (key_generator_ != nullptr) key_generator_->ReleaseIterators();
  client_->ResetUserId(user_id);
  token_dictionaries_->ResetUserId(user_id);
  token_expanders_->ResetUserId(user_id);
  data_id_ = data_id;
  own_dictionary_ = false;
  // Fetched here explicitly because Refresh asks the data manager only when the holder is null or
  // stale, and the holder of the former data id may be neither.
  TakeFromDataManager();
  Refresh();
}

// The length is counted in bytes and the limit is exclusive; 0 or less means no limit. With a
// limit of 7, two Korean syllables of 3 bytes each in UTF-8 (6) pass and three (9) do not.
bool MutableDictionaryAccessor::ValueAllowed(const std::string& value) const {
  return max_value_length_ <= 0 || value.size() < static_cast<size_t>(max_value_length_);
}

std::string MutableDictionaryAccessor::KeyText(const ScoredKey& key) const {
  // The generator lists the tokens last first unless the token dictionary
  // uses reversed tokens; a property of backward token order joins them in
  // reverse. So with Korean tokens (not reversed) and backward order the key
  // holds them in input order, as the best-first walk spells them.
  std::string text;
  // If the generator lists ㄴ, ㅏ, ㅎ, forward order gives "ㄴㅏㅎ" and backward order gives "ㅎㅏㄴ".
  // Insert, update, mark, remove and export all build keys here, so they agree on the spelling.
  if (ForwardOrder()) {
    for (const TokenInfo& token : key.tokens) text += token.text;
  } else {
    for (auto it = key.tokens.rbegin(); it != key.tokens.rend(); ++it) text += it->text;
  }
  return text;
}

bool MutableDictionaryAccessor::TokensMakeKey(const std::vector<std::string>& tokens,
                                              const std::vector<int>& languages,
                                              const std::string& key) {
  const std::vector<ScoredKey> keys = key_generator_->GenerateExactKey(tokens, languages);
  return keys.size() == 1 && KeyText(keys[0]) == key;
}

// Makes a key from the value itself by splitting it into tokens and joining their texts. Returns
// false when the value cannot be split or gives no text, and callers then go on without a derived
// key.
bool MutableDictionaryAccessor::DerivedKey(const std::string& value, std::string* key) {
  std::vector<std::string> texts;
  std::vector<int> languages;
  if (!TokenizeToTexts(token_dictionaries_.get(), value, !ForwardOrder(), &texts, &languages)) {
    return false;
  }
  key->clear();
  for (const std::string& text : texts) *key += text;
  return !key->empty();
}

// Stores the value under each generated key with its count scaled by the key's weight, and under
// the derived key with the full count: for count 3, a key of weight 0.5 gets 1 and the derived key
// 3. The caller has checked loaded_ and the value's length.
bool MutableDictionaryAccessor::InsertLocked(const std::vector<std::string>& tokens,
                                             const std::vector<int>& languages,
                                             const std::string& value, int count, bool flag,
                                             bool strict) {
  // Keys are made before the dictionary is locked, which keeps the writer lock short for other
  // holders of the same dictionary.
  const std::vector<ScoredKey> keys = key_generator_->GenerateKeys(tokens, languages, value, strict);
  std::string derived;
  const bool derive = derive_key_from_value_ && DerivedKey(value, &derived);
  DictionaryWriterLock lock(dictionary_);
  bool inserted = false;
  for (const ScoredKey& key : keys) {
    if (dictionary_->InsertOrUpdate(KeyText(key), value, ScaledCount(count, key.weight), flag,
                                    key.all_source, false, key.category)) {
      inserted = true;
    }
  }
  bool derived_inserted = false;
  if (derive) {
    // Category 2 marks a derived key stored beside token keys, which exports can filter out with
    // kWithoutPresenceOnly. Without tokens the derived key is the entry proper and gets 0. The
    // boolean before the category is true for derived keys only.
    derived_inserted = dictionary_->InsertOrUpdate(derived, value, count, flag, false, true,
                                                   tokens.empty() ? 0 : 2);
  }
  // With tokens, one stored key is enough for success and the derived key does not count. Without
  // tokens, only the derived key decides.
  return tokens.empty() ? derived_inserted : inserted;
}

bool MutableDictionaryAccessor::InsertOrUpdate(const std::vector<std::string>& tokens,
                                               const std::vector<int>& languages,
                                               const std::string& value, int count, bool flag,
                                               bool strict) {
  MutexLock lock(&mu_);
  if (!loaded_ || !ValueAllowed(value)) return false;
  return InsertLocked(tokens, languages, value, count, flag, strict);
}

bool MutableDictionaryAccessor::InsertOrUpdate(const std::vector<std::string>& tokens,
                                               const std::string& value, int count, bool flag) {
  return InsertOrUpdate(tokens, UnknownLanguages(tokens.size()), value, count, flag, true);
}

// Here the generator works out the keys from the value. The result tells of those keys only, so it
// is false when nothing but the derived key was stored.
bool MutableDictionaryAccessor::InsertOrUpdate(const std::string& value, int count, bool flag) {
  MutexLock lock(&mu_);
  if (!loaded_ || !ValueAllowed(value) || count < 0) return false;
  const std::vector<ScoredKey> keys = key_generator_->GenerateKeysFromValue(value);
  std::string derived;
  const bool derive = derive_key_from_value_ && DerivedKey(value, &derived);
  DictionaryWriterLock dictionary_lock(dictionary_);
  bool inserted = false;
  for (const ScoredKey& key : keys) {
    if (dictionary_->InsertOrUpdate(KeyText(key), value, ScaledCount(count, key.weight), flag,
                                    key.all_source, false, key.category)) {
      inserted = true;
    }
  }
  if (derive) dictionary_->InsertOrUpdate(derived, value, count, flag, false, true, 0);
  return inserted;
}

// Shared by AddCount and DecreaseCount. Counts are scaled as on insertion, so taking off the same
// count with the same keys asks for the same amount that was added.
bool MutableDictionaryAccessor::UpdateCountLocked(bool add, const std::vector<std::string>& tokens,
                                                  const std::vector<int>& languages,
                                                  const std::string& value, int count,
                                                  bool strict) {
  // Nothing to change counts as success, even for an entry that does not exist. A negative count
  // is refused, so neither direction can be turned into the other.
  if (count == 0) return true;
  if (count < 0) return false;
  const std::vector<ScoredKey> keys =
      key_generator_->GenerateKeys(tokens, languages, value, add ? strict : true);
  std::string derived;
  const bool derive = derive_key_from_value_ && DerivedKey(value, &derived);
  DictionaryWriterLock lock(dictionary_);
  // Success needs at least one key and every key updated. The loop stops at the first failure, but
  // keys already changed keep their new counts and the derived key is still updated below.
  bool all = !keys.empty();
  for (const ScoredKey& key : keys) {
    const int64_t scaled = ScaledCount(count, key.weight);
    const bool done =
        add ? dictionary_->AddCount(KeyText(key), value, scaled, key.all_source, false, key.category)
            : dictionary_->DecreaseCount(KeyText(key), value, scaled, false, key.category);
    if (!done) {
      all = false;
      break;
    }
  }
  bool derived_done = false;
  if (derive) {
    const int category = tokens.empty() ? 0 : 2;
    derived_done = add ? dictionary_->AddCount(derived, value, count, false, true, category)
                       : dictionary_->DecreaseCount(derived, value, count, true, category);
  }
  return tokens.empty() ? derived_done : all;
}

bool MutableDictionaryAccessor::AddCount(const std::vector<std::string>& tokens,
                                         const std::vector<int>& languages,
                                         const std::string& value, int count, bool strict) {
  MutexLock lock(&mu_);
  if (!loaded_ || !ValueAllowed(value)) return false;
  return UpdateCountLocked(true, tokens, languages, value, count, strict);
}

bool MutableDictionaryAccessor::AddCount(const std::vector<std::string>& tokens,
                                         const std::string& value, int count) {
  return AddCount(tokens, UnknownLanguages(tokens.size()), value, count, true);
}

bool MutableDictionaryAccessor::DecreaseCount(const std::vector<std::string>& tokens,
                                              const std::vector<int>& languages,
                                              const std::string& value, int count) {
  MutexLock lock(&mu_);
  if (!loaded_ || !ValueAllowed(value)) return false;
  return UpdateCountLocked(false, tokens, languages, value, count, true);
}

bool MutableDictionaryAccessor::DecreaseCount(const std::vector<std::string>& tokens,
                                              const std::string& value, int count) {
  return DecreaseCount(tokens, UnknownLanguages(tokens.size()), value, count);
}

// A null count marks without a condition. With tokens only the entry of the single exact key is
// marked, not those of other keys GenerateKeys may give; without tokens the derived key is used,
// which needs derive_key_from_value_.
bool MutableDictionaryAccessor::MarkLocked(const std::vector<std::string>& tokens,
                                           const std::vector<int>& languages,
                                           const std::string& value, const int* count) {
  std::string key;
  if (tokens.empty()) {
    if (!derive_key_from_value_ || !DerivedKey(value, &key)) return false;
  } else {
    const std::vector<ScoredKey> keys = key_generator_->GenerateExactKey(tokens, languages);
    if (keys.size() != 1) return false;
    key = KeyText(keys[0]);
  }
  DictionaryWriterLock lock(dictionary_);
  return count == nullptr ? dictionary_->MarkAsUnmodified(key, value)
                          : dictionary_->MarkAsUnmodifiedIfCountEquals(key, value, *count);
}

bool MutableDictionaryAccessor::MarkAsUnmodified(const std::vector<std::string>& tokens,
                                                 const std::vector<int>& languages,
                                                 const std::string& value) {
  MutexLock lock(&mu_);
  if (!loaded_ || !ValueAllowed(value)) return false;
  return MarkLocked(tokens, languages, value, nullptr);
}

bool MutableDictionaryAccessor::MarkAsUnmodified(const std::vector<std::string>& tokens,
                                                 const std::string& value) {
  return MarkAsUnmodified(tokens, UnknownLanguages(tokens.size()), value);
}

bool MutableDictionaryAccessor::MarkAsUnmodifiedIfCountEquals(
    const std::vector<std::string>& tokens, const std::vector<int>& languages,
    const std::string& value, int count) {
  MutexLock lock(&mu_);
  if (!loaded_ || !ValueAllowed(value)) return false;
  return MarkLocked(tokens, languages, value, &count);
}

bool MutableDictionaryAccessor::MarkAsUnmodifiedIfCountEquals(
    const std::vector<std::string>& tokens, const std::string& value, int count) {
  return MarkAsUnmodifiedIfCountEquals(tokens, UnknownLanguages(tokens.size()), value, count);
}

bool MutableDictionaryAccessor::RemoveByTokenAndValue(const std::vector<std::string>& tokens,
                                                      const std::vector<int>& languages,
                                                      const std::string& value) {
  MutexLock lock(&mu_);
  if (!loaded_ || !ValueAllowed(value)) return false;
  // No tokens means every entry of the value, whatever its key.
  if (tokens.empty()) return RemoveByValueLocked(value);
  const std::vector<ScoredKey> exact = key_generator_->GenerateExactKey(tokens, languages);
  const std::vector<ScoredKey> generated =
      key_generator_->GenerateKeys(tokens, languages, value, true);
  DictionaryWriterLock dictionary_lock(dictionary_);
  bool removed = !exact.empty();
  // Remove stands before && so that it runs for each key even after one has failed.
  for (const ScoredKey& key : exact) removed = dictionary_->Remove(KeyText(key), value) && removed;
  // Results are ignored: a generated key may have been removed as an exact one just above, or
  // never stored.
  for (const ScoredKey& key : generated) dictionary_->Remove(KeyText(key), value);
  return removed;
}

bool MutableDictionaryAccessor::RemoveByTokenAndValue(const std::vector<std::string>& tokens,
                                                      const std::string& value) {
  return RemoveByTokenAndValue(tokens, UnknownLanguages(tokens.size()), value);
}

// Scans the whole dictionary, as entries are looked up by key and not by value. It takes the
// reader lock itself, so the caller must not hold the dictionary's lock. Entries with a count of 0
// are left out.
std::vector<std::string> MutableDictionaryAccessor::ReadKeysOfValue(const std::string& value) {
  std::vector<std::string> keys;
  DictionaryReaderLock lock(dictionary_);
  UserDictionary::EntryIterator* it = dictionary_->CreateEntryIterator();
  if (it == nullptr) return keys;
  for (; !it->IsEnd(); it->Next()) {
    std::string key, entry_value;
    UserEntryFields fields;
    if (it->GetEntry(&key, &entry_value, &fields) && entry_value == value && fields.count > 0) {
      keys.push_back(std::move(key));
    }
  }
  // The iterator is given back through Release, while the reader lock is still held.
  it->Release();
  return keys;
}

bool MutableDictionaryAccessor::RemoveByValueLocked(const std::string& value) {
  const std::vector<std::string> keys = ReadKeysOfValue(value);
  if (keys.empty()) return false;
  // The keys were collected first because nothing can be removed while the reader lock is held for
  // iterating. Between the two locks another holder may change the dictionary, so the result says
  // only that entries were found.
  DictionaryWriterLock lock(dictionary_);
  for (const std::string& key : keys) dictionary_->Remove(key, value);
  return true;
}

bool MutableDictionaryAccessor::RemoveByValue(const std::string& value) {
  MutexLock lock(&mu_);
  if (!loaded_ || !ValueAllowed(value)) return false;
  return RemoveByValueLocked(value);
}

// Appends to out without clearing it. Each entry is read, split into tokens, filtered and then put
// into the token order that leads back to its key.
bool MutableDictionaryAccessor::ExportEntries(int filter,
                                              std::vector<DictionaryAccessorEntry>* out) {
  ReaderMutexLock lock(&mu_);
  if (!loaded_ || out == nullptr) return false;
  DictionaryReaderLock dictionary_lock(dictionary_);
  UserDictionary::EntryIterator* it = dictionary_->CreateEntryIterator();
  if (it == nullptr) return false;
  int visited = 0;
  int failed = 0;
  for (; !it->IsEnd(); it->Next()) {
    std::string key;
    DictionaryAccessorEntry entry;
    UserEntryFields fields;
    if (!it->GetEntry(&key, &entry.value, &fields)) continue;
    ++visited;
    // Stored counts are 64-bit; larger ones are cut to INT_MAX rather than wrapped.
    entry.count = static_cast<int>(std::min<int64_t>(fields.count, INT_MAX));
    entry.modified = fields.modified;
    entry.flag = fields.flag_a;
    entry.category = fields.category;
    // Keys made from a value alone are kept whole, without tokens.
    if (!fields.flag_b && !TokenizeToTexts(token_dictionaries_.get(), key, !ForwardOrder(),
                                           &entry.tokens, &entry.language_ids)) {
      ++failed;
      continue;
    }
    if ((filter & kOnlyModified) && !entry.modified) continue;
    if ((filter & kOnlyFlagged) && !entry.flag) continue;
    if ((filter & kWithoutPresenceOnly) && entry.category == 2) continue;
    // Token dictionaries split a key first token first or last token first:
    // the tokens go out in the order that makes the same key again, so that
    // an edit with the exported tokens reaches this entry.
    if (entry.tokens.size() > 1 && !TokensMakeKey(entry.tokens, entry.language_ids, key)) {
      std::reverse(entry.tokens.begin(), entry.tokens.end());
      std::reverse(entry.language_ids.begin(), entry.language_ids.end());
      if (!TokensMakeKey(entry.tokens, entry.language_ids, key)) {
        std::reverse(entry.tokens.begin(), entry.tokens.end());
        std::reverse(entry.language_ids.begin(), entry.language_ids.end());
      }
    }
    out->push_back(std::move(entry));
  }
  it->Release();
  // Some entries that cannot be split are tolerated: 2 failures out of 3 still return true, 3 out
  // of 3 return false. An empty dictionary is a success, and so is an export whose filter left
  // nothing.
  return visited == 0 || failed < visited;
}

bool MutableDictionaryAccessor::Persist(StoragePersisterInterface* persister) {
  ReaderMutexLock lock(&mu_);
  if (!loaded_ || persister == nullptr) return false;
  DictionaryReaderLock dictionary_lock(dictionary_);
  return dictionary_->Save(persister);
}

bool MutableDictionaryAccessor::Compact(int limit) {
  // 0 would erase every entry; a negative limit has no meaning.
  if (limit <= 0) return false;
  MutexLock lock(&mu_);
  if (!loaded_) return false;
  DictionaryWriterLock dictionary_lock(dictionary_);
  return dictionary_->Compact(limit);
}

int MutableDictionaryAccessor::GetDictionarySize() {
  ReaderMutexLock lock(&mu_);
  if (!loaded_) return 0;
  // The dictionary takes its reader lock itself for this engine read.
  return static_cast<int>(std::min<uint32_t>(dictionary_->GetEntryCount(), INT_MAX));
}

int MutableDictionaryAccessor::GetDictionaryCount() {
  ReaderMutexLock lock(&mu_);
  if (!loaded_) return 0;
  // As GetDictionarySize.
  return static_cast<int>(std::clamp<int64_t>(dictionary_->GetDictionaryCount(), 0, INT_MAX));
}

int64_t MutableDictionaryAccessor::GetLastSyncTime() {
  ReaderMutexLock lock(&mu_);
  // The same 0 may also be a stored time, so it does not prove that nothing is loaded.
  if (!loaded_) return 0;
  DictionaryReaderLock dictionary_lock(dictionary_);
  return dictionary_->GetLastSyncTime();
}

void MutableDictionaryAccessor::SetLastSyncTime(int64_t time) {
  MutexLock lock(&mu_);
  if (!loaded_) return;
  DictionaryWriterLock dictionary_lock(dictionary_);
  dictionary_->SetLastSyncTime(time);
}

// Empties the dictionary in place, so other holders of the same one see it too. NewEmptyDictionary
// swaps in a separate one instead.
bool MutableDictionaryAccessor::Clear() {
  MutexLock lock(&mu_);
  if (!loaded_) return false;
  DictionaryWriterLock dictionary_lock(dictionary_);
  return dictionary_->Clear();
}

// Replaces the held dictionary with a private copy, made by saving it to memory and loading that
// image into a new dictionary of the same type. Later edits then no longer reach the one shared
// through the data manager.
bool MutableDictionaryAccessor::DuplicateDictionary() {
  MutexLock lock(&mu_);
  if (!loaded_) return false;
  MemoryChunk image;
  bool saved = false;
  uint32_t entries = 0;
  std::string type_name;
  {
    // Image, entry count and type name are read under one lock so that they describe the same
    // state. The scope ends before Hold, which may free the dictionary together with this mutex.
    DictionaryReaderLock dictionary_lock(dictionary_);
    MemoryChunkStoragePersister persister(&image);
    saved = dictionary_->Save(&persister) && persister.Close();
    entries = dictionary_->GetEntryCountLocked();
    type_name = dictionary_->GetUserDictionaryTypeName();
  }
  // A user dictionary loads a bad image as an empty one: the copy must load
  // without falling back and hold as many entries.
  UserDictionary* copy = saved ? CreateDictionary(type_name) : nullptr;
  if (copy != nullptr) {
    auto consumed = copy->LoadFromMemoryChunk(image, std::string());
    if (consumed.ok() && !copy->LoadFellBack() && copy->GetEntryCount() == entries) {
      Hold(new RefCountedDataModel(copy));
      RefreshProperty();
      own_dictionary_ = true;
      return true;
    }
    delete copy;
  }
  // After a failure edits are refused instead of landing in the original dictionary; the next
  // Refresh sets the flag anew.
  loaded_ = false;
  return false;
}

bool MutableDictionaryAccessor::NewEmptyDictionary() {
  // The setting is re-read under the writer lock that guards it.
  MutexLock lock(&mu_);
  // Reloaded ahead of Refresh because CreateNewDictionary reads the stored setting. There is no
  // test of loaded_, so this also works when no dictionary was found before.
  client_->ReloadOnDataOrSettingChanged();
  if (!CreateNewDictionary()) return false;
  Refresh();
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
