/*
 * Keeps setting values in one hash map behind a mutex. The public methods take the lock and then
 * work through Store, Erase and Lookup, which all build their key in the shared member probe_. An
 * entry that is replaced or erased is first flagged as changed and then loses the manager's
 * reference, so a reader that still holds it can notice and fetch again. A scheme load is a run of
 * such stores and erases, driven by a table of sub-messages.
 */
#include "quorra/engine/hmm/internal/storage/setting_manager.h"

#include "base/logging.h"
#include "quorra/engine/hmm/proto/setting.pb.h"
#include "util/hash/hash.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// Bob Jenkins' 96-bit mix; returns the mixed c word.
uint32_t Mix(uint32_t a, uint32_t b, uint32_t c) {
  // Unsigned subtraction wraps modulo 2^32, so going below zero is well defined. Each step feeds
  // on words the earlier ones changed, so reordering them gives other hashes.
  a -= b; a -= c; a ^= (c >> 13);
  b -= c; b -= a; b ^= (a << 8);
  c -= a; c -= b; c ^= (b >> 13);
  a -= b; a -= c; a ^= (c >> 12);
  b -= c; b -= a; b ^= (a << 16);
  c -= a; c -= b; c ^= (b >> 5);
  a -= b; a -= c; a ^= (c >> 3);
  b -= c; b -= a; b ^= (a << 10);
  c -= a; c -= b; c ^= (b >> 15);
  return c;
}

constexpr uint32_t kGoldenRatio = 0x9e3779b9;
// With the load factor of 1.0 set in the constructor, the map takes at least 193 entries before it
// first grows, for example nine full schemes of 20 types for one user (180 keys).
constexpr size_t kInitialBuckets = 193;

uint32_t StringHash(const std::string& s) {
  return HashStringSeeded(s.data(), s.size(), kStringHashSeed);
}

// The string is allocated once and not freed, so the reference stays valid even while other static
// objects are being destroyed.
const std::string& DefaultUser() {
  static const std::string* const user = new std::string(kDefaultUserId);
  return *user;
}

uint32_t DefaultUserHash() {
  static const uint32_t hash = StringHash(DefaultUser());
  return hash;
}

// The sub-messages of a scheme in the order a load applies them, with the
// setting type each is stored under.
struct SchemeField {
  SettingType type;
  bool (*has)(const proto::SettingScheme&);
  std::string (*serialize)(const proto::SettingScheme&);
};

// Expands one table row. For example, (28, decoder) yields type 28, a call of has_decoder() and
// one of decoder().SerializeAsString(). The lambdas capture nothing, which is what lets them
// convert to plain function pointers.
#define KE_SCHEME_FIELD(type, field)                                          \
  SchemeField {                                                               \
    type, [](const proto::SettingScheme& s) { return s.has_##field(); },      \
        [](const proto::SettingScheme& s) { return s.field().SerializeAsString(); } \
  }

// The rows cover each type from 20 to 39 once, though not in numeric order: 34 follows 22, and 36
// comes after 38. A type left out here would be neither stored nor erased by a load.
const SchemeField kSchemeFields[] = {
    KE_SCHEME_FIELD(20, token_dictionary),
    KE_SCHEME_FIELD(21, token_expander),
    KE_SCHEME_FIELD(22, dictionary),
    KE_SCHEME_FIELD(34, emoji_dictionary),
    KE_SCHEME_FIELD(23, prediction_dictionary),
    KE_SCHEME_FIELD(24, language_model),
    KE_SCHEME_FIELD(35, prediction_lstm_model),
    KE_SCHEME_FIELD(25, context_model),
    KE_SCHEME_FIELD(26, twiddler),
    KE_SCHEME_FIELD(27, data_id_list_9),
    KE_SCHEME_FIELD(28, decoder),
    KE_SCHEME_FIELD(29, prediction_language_model),
    KE_SCHEME_FIELD(30, generation_model),
    KE_SCHEME_FIELD(31, mutable_dictionary_accessor),
    KE_SCHEME_FIELD(32, target_token_dictionary),
    KE_SCHEME_FIELD(33, gesture_config),
    KE_SCHEME_FIELD(37, keyboard_layout),
    KE_SCHEME_FIELD(38, touch_spatial_decoder),
    KE_SCHEME_FIELD(36, gesture_lstm_model),
    KE_SCHEME_FIELD(39, string_input_lstm_model),
};

#undef KE_SCHEME_FIELD

}  // namespace

bool SettingEntry::Unref() {
  // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
  // After a false result the caller must not touch the entry, since another thread may free it.
  if (ref_count_.fetch_sub(1) != 1) return false;
  delete this;
  return true;
}

SettingManager::SettingManager() {
  map_.max_load_factor(1.0f);
  map_.rehash(kInitialBuckets);
}

SettingManager::~SettingManager() {
  // Entries are not flagged here, so a client that outlives the manager still sees its entry in
  // the state it had.
  for (auto& item : map_) item.second->Unref();
}

const SettingManager::Key& SettingManager::Probe(const std::string& scheme_id,
                                                 uint32_t scheme_hash,
                                                 const std::string& user_id, uint32_t user_hash,
                                                 SettingType type) {
  // Overwrites the key of the previous call, so a result must be used before the next Probe.
  // Assigning lets the strings reuse their capacity.
  probe_.scheme_id.assign(scheme_id);
  probe_.user_id.assign(user_id);
  probe_.type = type;
  // A negative type converts modulo 2^32, so -3 enters the mix as 0xFFFFFFFD. Colliding hashes
  // cost only time, because key equality compares all three parts.
  probe_.hash = Mix(Mix(scheme_hash, kGoldenRatio, user_hash), kGoldenRatio,
                    static_cast<uint32_t>(type));
  return probe_;
}

void SettingManager::Store(const std::string& scheme_id, const std::string& user_id,
                           SettingType type, const std::string& value) {
  const uint32_t scheme_hash = StringHash(scheme_id);
  // One lookup serves both insertion and replacement. The map copies the key only when it inserts,
  // and a null slot marks a new key.
  auto inserted =
      map_.try_emplace(Probe(scheme_id, scheme_hash, user_id, StringHash(user_id), type), nullptr);
  SettingEntry*& slot = inserted.first->second;
  if (slot != nullptr) {
    // The flag has to come first, because Unref may free the entry.
    slot->MarkChanged();
    slot->Unref();
  }
  slot = new SettingEntry(value);
  // A client of this user that found nothing of its own caches the
  // "default_user" entry, which this store does not touch. Replacing that
  // entry by an equal one flags it changed, so such clients fetch again and
  // find the new value; other users' clients fetch the same bytes and see no
  // change.
  if (inserted.second && user_id != DefaultUser()) {
    // This reuses probe_, which is fine because the map already holds its own copy of the new key.
    auto fallback =
        map_.find(Probe(scheme_id, scheme_hash, DefaultUser(), DefaultUserHash(), type));
    if (fallback != map_.end()) {
      SettingEntry* old = fallback->second;
      fallback->second = new SettingEntry(old->value());
      old->MarkChanged();
      old->Unref();
    }
  }
}

void SettingManager::Erase(const std::string& scheme_id, const std::string& user_id,
                           SettingType type) {
  auto it =
      map_.find(Probe(scheme_id, StringHash(scheme_id), user_id, StringHash(user_id), type));
  if (it == map_.end()) return;
  // A client that sees the flag and fetches again gets the default user's entry, if there is one.
  it->second->MarkChanged();
  it->second->Unref();
  map_.erase(it);
}

SettingEntry* SettingManager::Lookup(const std::string& scheme_id, const std::string& user_id,
                                     SettingType type) {
  const uint32_t scheme_hash = StringHash(scheme_id);
  auto it = map_.find(Probe(scheme_id, scheme_hash, user_id, StringHash(user_id), type));
  if (it == map_.end() && user_id != DefaultUser()) {
    it = map_.find(Probe(scheme_id, scheme_hash, DefaultUser(), DefaultUserHash(), type));
  }
  if (it == map_.end()) return nullptr;
  // The reference is taken while the lock is held. Otherwise another thread could replace and free
  // the entry between the find and this line.
  it->second->Ref();
  return it->second;
}

bool SettingManager::Set(const std::string& scheme_id, const std::string& user_id,
                         SettingType type, const std::string& value) {
  if (type == 0) return false;
  MutexLock lock(&mu_);
  Store(scheme_id, user_id, type, value);
  return true;
}

bool SettingManager::LoadSettingScheme(const std::string& scheme_id, const std::string& user_id,
                                       const std::string& scheme_bytes) {
  proto::SettingScheme scheme;
  // Parsing comes before the lock and before the first store, so bad input leaves the map as it
  // was and a long parse does not block readers.
  if (!scheme.ParseFromString(scheme_bytes)) {
    LOG(ERROR) << "Parsing from setting scheme failed.";
    return false;
  }
  MutexLock lock(&mu_);
  for (const SchemeField& field : kSchemeFields) {
    if (field.has(scheme)) {
      // A sub-message that is present but empty is stored as an empty string, unlike an absent
      // one. The key uses the scheme_id argument, not an id inside the bytes.
      Store(scheme_id, user_id, field.type, field.serialize(scheme));
    } else {
      Erase(scheme_id, user_id, field.type);
    }
  }
  return true;
}

bool SettingManager::Has(const std::string& scheme_id, const std::string& user_id,
                         SettingType type) {
  if (type == 0) return false;
  // Even this pure query needs the lock exclusively, since Probe writes to probe_.
  MutexLock lock(&mu_);
  return map_.find(Probe(scheme_id, StringHash(scheme_id), user_id, StringHash(user_id), type)) !=
         map_.end();
}

bool SettingManager::Remove(const std::string& scheme_id, const std::string& user_id,
                            SettingType type) {
  if (type == 0) return false;
  MutexLock lock(&mu_);
  Erase(scheme_id, user_id, type);
  return true;
}

SettingEntry* SettingManager::Get(const std::string& scheme_id, const std::string& user_id,
                                  SettingType type) {
  MutexLock lock(&mu_);
  // Type 0 needs no check here: Set refuses it and the scheme table lacks it, so the lookup finds
  // nothing and gives null.
  return Lookup(scheme_id, user_id, type);
}

std::set<std::string> SettingManager::GetSchemeIds() {
  MutexLock lock(&mu_);
  std::set<std::string> ids;
  // Walks the whole map under the lock. An id appears once however many users and types it has,
  // and vanishes with its last key.
  for (const auto& item : map_) ids.insert(item.first.scheme_id);
  return ids;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
