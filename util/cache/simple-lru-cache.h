// SimpleLRUCache: a bounded map from keys to owned values with pinning.
//
//   SimpleLRUCache<std::string, std::vector<uint32_t>> cache(512);
//   cache.Insert(key, new std::vector<uint32_t>(ids), 1);
//   if (const std::vector<uint32_t>* ids = cache.Lookup(key)) {
//     use(*ids);
//     cache.Release(key, ids);
//   }
//
// A looked-up value is pinned: it cannot be evicted until released. Unpinned
// values sit on a least-recently-used list and are evicted from its old end
// while the cache holds more units than its capacity. A value removed while
// pinned is kept aside and freed at its last release. Destroying the cache
// frees every value; no value may still be pinned then.
//
// Not synchronised: the owner serialises access.
#ifndef UTIL_CACHE_SIMPLE_LRU_CACHE_H_
#define UTIL_CACHE_SIMPLE_LRU_CACHE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "base/clock.h"
#include "base/logging.h"
#include "base/stringprintf.h"
#include "util/hash/hash.h"

namespace util {
namespace cache {
namespace internal {

template <typename Key>
struct SimpleLRUHash {
  size_t operator()(const Key& key) const { return std::hash<Key>()(key); }
};

template <>
struct SimpleLRUHash<std::string> {
  size_t operator()(const std::string& key) const {
    return static_cast<uint32_t>(StringHash()(key) + 0x58B0F503u);
  }
};

template <typename Value>
struct ForwardingDeleter {
  void operator()(Value* value) const { delete value; }
};

// Links of the LRU list; the list's sentinel is a bare Links.
struct SimpleLRULinks {
  SimpleLRULinks* older = this;
  SimpleLRULinks* newer = this;

  bool linked() const { return older != this; }
  void Unlink() {
    older->newer = newer;
    newer->older = older;
    older = newer = this;
  }
  // Links this element just before `sentinel`, at the list's new end.
  void LinkBefore(SimpleLRULinks* sentinel) {
    older = sentinel->older;
    newer = sentinel;
    older->newer = this;
    sentinel->older = this;
  }
};

}  // namespace internal
}  // namespace cache
}  // namespace util

template <typename Key, typename Value>
struct SimpleLRUCacheElem : util::cache::internal::SimpleLRULinks {
  SimpleLRUCacheElem(const Key& k, Value* v, int u, int64_t now)
      : key(k), value(v), units(u), last_use(now) {}

  const Key key;
  Value* const value;
  int pin = 1;
  const int units;
  int64_t last_use;  // ClockNowNanos
};

template <typename Key, typename Value, typename H, typename EQ>
class SimpleLRUCacheBase {
 public:
  explicit SimpleLRUCacheBase(int64_t total_units) : max_units_(total_units) {
    table_.max_load_factor(1.0f);
    table_.rehash(193);
    defer_.max_load_factor(1.0f);
    defer_.rehash(193);
  }
  SimpleLRUCacheBase(const SimpleLRUCacheBase&) = delete;
  SimpleLRUCacheBase& operator=(const SimpleLRUCacheBase&) = delete;

  // The values are freed by the derived class, which must have cleared the
  // cache by now.
  virtual ~SimpleLRUCacheBase() {
    CHECK(table_.size() == 0) << "Need to call Clear() before destructing";
    CHECK(defer_.size() == 0) << "Need to call Clear() before destructing";
  }

  // Stores `value` (taking ownership) under `key`, replacing any entry of the
  // key, and returns it pinned once: release it with Release().
  Value* InsertPinned(const Key& key, Value* value, int units) {
    Remove(key);
    Elem* e = new Elem(key, value, units, ClockNowNanos());
    used_units_ += units;
    pinned_units_ += units;
    table_.emplace(key, e);
    GarbageCollect();
    return value;
  }

  // Stores `value` unpinned, as the most recently used entry.
  void Insert(const Key& key, Value* value, int units) {
    Release(key, InsertPinned(key, value, units));
  }

  // The value of `key`, pinned, or null. With `update` the entry becomes the
  // most recently used one when released.
  Value* Lookup(const Key& key, bool update = true) {
    ExpireOldEntries();
    auto iter = table_.find(key);
    if (iter == table_.end()) return nullptr;
    Elem* e = iter->second;
    if (e->pin == 0) {
      pinned_units_ += e->units;
      // A pinned entry leaves the list, so eviction never meets it.
      if (update) e->Unlink();
    }
    ++e->pin;
    return e->value;
  }

  // Unpins a value that Lookup() or InsertPinned() returned.
  void Release(const Key& key, Value* value, bool update = true) {
    for (auto range = defer_.equal_range(key); range.first != range.second; ++range.first) {
      Elem* e = range.first->second;
      if (e->value != value) continue;
      CHECK(e->pin > 0);
      if (--e->pin == 0) {
        defer_.erase(range.first);
        Free(e);
      }
      return;
    }
    auto iter = table_.find(key);
    CHECK(iter != table_.end()) << ": Tried to release an element not in the cache: "
                                << static_cast<const void*>(value);
    Elem* e = iter->second;
    CHECK(e->value == value);
    CHECK(e->pin > 0);
    if (update) e->last_use = ClockNowNanos();
    if (--e->pin > 0) return;
    // An unpinned entry is always on the list, so that it can be evicted.
    if (update || !e->linked()) {
      e->Unlink();
      e->LinkBefore(&lru_);
    }
    pinned_units_ -= e->units;
    if (IsOverCapacity()) Remove(key);
  }

  // Removes the entry of `key`: freed now when unpinned, else at its last
  // release.
  void Remove(const Key& key) {
    auto iter = table_.find(key);
    if (iter == table_.end()) return;
    Elem* e = iter->second;
    table_.erase(iter);
    e->Unlink();
    if (e->pin == 0) {
      Free(e);
    } else {
      pinned_units_ -= e->units;
      defer_.emplace(key, e);
    }
  }

  // Frees every entry; none may be pinned, and every deferred one must have
  // been released.
  void Clear() {
    for (auto& [key, e] : table_) {
      CHECK(e->pin == 0);
      e->Unlink();
      Free(e);
    }
    CHECK(defer_.empty()) << "Not all entries have been released.";
    table_.clear();
    used_units_ = 0;
    pinned_units_ = 0;
  }

  // Entries older than `max_age_nanos` since their last use are dropped at
  // the next lookup; -1 (the default) keeps entries regardless of age.
  void SetMaxAge(int64_t max_age_nanos) { max_age_ = max_age_nanos; }

  size_t size() const { return table_.size(); }
  int64_t units() const { return used_units_; }
  int64_t pinned_units() const { return pinned_units_; }
  int64_t max_units() const { return max_units_; }

  // One line per entry, deferred ones included.
  virtual void DebugOutput(std::string* output) const {
    for (const auto& [key, e] : table_) AppendDebugLine(e, false, output);
    for (const auto& [key, e] : defer_) AppendDebugLine(e, true, output);
  }

 protected:
  using Elem = SimpleLRUCacheElem<Key, Value>;
  using Links = util::cache::internal::SimpleLRULinks;

  // Frees a value that has left the cache.
  virtual void RemoveElement(const Key& key, Value* value) = 0;

  virtual bool IsOverCapacity() const { return used_units_ > max_units_; }

  // While over capacity, frees unpinned entries from the list's old end.
  void GarbageCollect() {
    for (Links* l = lru_.newer; IsOverCapacity() && l != &lru_;) {
      Elem* e = static_cast<Elem*>(l);
      l = l->newer;
      if (e->pin != 0) continue;
      auto iter = table_.find(e->key);
      CHECK(iter != table_.end());
      CHECK(iter->second == e);
      table_.erase(iter);
      e->Unlink();
      Free(e);
    }
  }

 private:
  void Free(Elem* e) {
    used_units_ -= e->units;
    RemoveElement(e->key, e->value);
    delete e;
  }

  // Drops unpinned entries unused for longer than the maximum age, oldest
  // first. A pinned entry that stayed on the list (a lookup without update)
  // is passed over rather than freed under its user.
  void ExpireOldEntries() {
    if (max_age_ < 0) return;
    const int64_t limit = ClockNowNanos() - max_age_;
    for (Links* l = lru_.newer; l != &lru_;) {
      Elem* e = static_cast<Elem*>(l);
      if (e->last_use >= limit) break;
      l = l->newer;
      if (e->pin == 0) Remove(e->key);
    }
  }

  static void AppendDebugLine(const Elem* e, bool deferred, std::string* output) {
    StringAppendF(output, "0x%p: pin: %d, is_deferred: %d\n", static_cast<const void*>(e->value),
                  e->pin, deferred ? 1 : 0);
  }

  std::unordered_map<Key, Elem*, H, EQ> table_;
  std::unordered_multimap<Key, Elem*, H, EQ> defer_;  // removed while pinned
  int64_t used_units_ = 0;
  const int64_t max_units_;
  int64_t pinned_units_ = 0;
  Links lru_;  // sentinel: lru_.newer is the oldest entry
  int64_t max_age_ = -1;
};

template <typename Key, typename Value, typename H, typename EQ, typename Deleter>
class SimpleLRUCacheWithDeleter : public SimpleLRUCacheBase<Key, Value, H, EQ> {
 public:
  explicit SimpleLRUCacheWithDeleter(int64_t total_units, const Deleter& deleter = Deleter())
      : SimpleLRUCacheBase<Key, Value, H, EQ>(total_units), deleter_(deleter) {}

  // Frees every value here, while RemoveElement still reaches the deleter.
  ~SimpleLRUCacheWithDeleter() override { this->Clear(); }

 protected:
  void RemoveElement(const Key&, Value* value) override { deleter_(value); }

 private:
  Deleter deleter_;
};

template <typename Key, typename Value,
          typename H = util::cache::internal::SimpleLRUHash<Key>,
          typename EQ = std::equal_to<Key>>
class SimpleLRUCache
    : public SimpleLRUCacheWithDeleter<Key, Value, H, EQ,
                                       util::cache::internal::ForwardingDeleter<Value>> {
 public:
  explicit SimpleLRUCache(int64_t total_units)
      : SimpleLRUCacheWithDeleter<Key, Value, H, EQ,
                                  util::cache::internal::ForwardingDeleter<Value>>(total_units) {}
};

#endif  // UTIL_CACHE_SIMPLE_LRU_CACHE_H_
