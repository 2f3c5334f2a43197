// The store of HMM settings: the serialized sub-messages of setting schemes,
// kept under (scheme id, user id, setting type). Readers hold a SettingClient,
// which fetches entries with Get and re-fetches those flagged as changed.
//
//   SettingManager manager;
//   manager.LoadSettingScheme("ko-t-i0-und", "default_user", scheme_bytes);
//   SettingEntry* entry = manager.Get("ko-t-i0-und", "u1", 28);  // falls back
//   if (entry != nullptr) { Use(entry->value()); entry->Unref(); }
//
// Every operation takes the manager's one lock; entries are reference
// counted, so an entry handed out may be read and released on any thread,
// also after the manager replaced it or was destroyed.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_SETTING_MANAGER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_SETTING_MANAGER_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/mutex.h"

namespace quorra {
namespace engine {
namespace hmm {

// Names one kind of setting; 0 is invalid. A scheme fills types 20 to 39
// (its sub-message field numbers plus 18).
using SettingType = int32_t;

// The user id whose settings serve every user without a value of their own.
inline constexpr char kDefaultUserId[] = "default_user";

// One stored value. Created with one reference (the manager's) in state
// current; the manager flags it changed, once and for good, when it replaces
// or removes it.
class SettingEntry {
 public:
  enum State : int32_t { kCurrent = 0, kChanged = 1 };

  explicit SettingEntry(std::string value) : value_(std::move(value)) {}
  SettingEntry(const SettingEntry&) = delete;
  SettingEntry& operator=(const SettingEntry&) = delete;

  const std::string& value() const { return value_; }
  int32_t state() const { return state_.load(); }
  bool changed() const { return state() == kChanged; }

  void Ref() { ref_count_.fetch_add(1); }
  // Drops one reference; frees the entry with the last one and then returns
  // true.
  bool Unref();

 private:
  friend class SettingManager;
  ~SettingEntry() = default;

  void MarkChanged() { state_.store(kChanged); }

  const std::string value_;
  std::atomic<int32_t> ref_count_{1};
  std::atomic<int32_t> state_{kCurrent};
};

class SettingManagerInterface {
 public:
  virtual ~SettingManagerInterface() = default;

  // Stores one value; false for type 0.
  virtual bool Set(const std::string& scheme_id, const std::string& user_id, SettingType type,
                   const std::string& value) = 0;
  // Parses a serialized SettingScheme and, under one holding of the lock,
  // stores each present sub-message and erases each absent one of types 20
  // to 39. False, with nothing changed, when the bytes do not parse.
  virtual bool LoadSettingScheme(const std::string& scheme_id, const std::string& user_id,
                                 const std::string& scheme) = 0;
  // Whether the exact key is stored (no fallback); false for type 0.
  virtual bool Has(const std::string& scheme_id, const std::string& user_id,
                   SettingType type) = 0;
  // Erases the key if present; true unless the type is 0.
  virtual bool Remove(const std::string& scheme_id, const std::string& user_id,
                      SettingType type) = 0;
  // The entry of the key, else that of (scheme id, "default_user", type),
  // else null. The caller owns one reference and drops it with Unref.
  virtual SettingEntry* Get(const std::string& scheme_id, const std::string& user_id,
                            SettingType type) = 0;
  // The scheme ids of all stored keys, in byte order.
  virtual std::set<std::string> GetSchemeIds() = 0;
};

class SettingManager : public SettingManagerInterface {
 public:
  SettingManager();
  SettingManager(const SettingManager&) = delete;
  SettingManager& operator=(const SettingManager&) = delete;
  // Drops the manager's references; entries that clients hold survive.
  ~SettingManager() override;

  bool Set(const std::string& scheme_id, const std::string& user_id, SettingType type,
           const std::string& value) override;
  bool LoadSettingScheme(const std::string& scheme_id, const std::string& user_id,
                         const std::string& scheme) override;
  bool Has(const std::string& scheme_id, const std::string& user_id, SettingType type) override;
  bool Remove(const std::string& scheme_id, const std::string& user_id,
              SettingType type) override;
  SettingEntry* Get(const std::string& scheme_id, const std::string& user_id,
                    SettingType type) override;
  std::set<std::string> GetSchemeIds() override;

 private:
  struct Key {
    std::string scheme_id;
    std::string user_id;
    SettingType type = 0;
    // Of all three parts, computed once per key.
    uint32_t hash = 0;
    bool operator==(const Key& other) const {
      return type == other.type && scheme_id == other.scheme_id && user_id == other.user_id;
    }
  };
  struct KeyHash {
    size_t operator()(const Key& key) const { return key.hash; }
  };
  using Map = std::unordered_map<Key, SettingEntry*, KeyHash>;

  // The caller holds mu_.
  void Store(const std::string& scheme_id, const std::string& user_id, SettingType type,
             const std::string& value);
  void Erase(const std::string& scheme_id, const std::string& user_id, SettingType type);
  SettingEntry* Lookup(const std::string& scheme_id, const std::string& user_id,
                       SettingType type);
  // Makes probe_ the given key and returns it. Lookups reuse its strings, so
  // that they allocate nothing; the callers pass the ids' hashes, so that a
  // fallback to "default_user" hashes no id again.
  const Key& Probe(const std::string& scheme_id, uint32_t scheme_hash,
                   const std::string& user_id, uint32_t user_hash, SettingType type);

  Mutex mu_;
  Map map_;
  Key probe_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_SETTING_MANAGER_H_
