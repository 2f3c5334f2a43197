// gtl::LockFreeHashMap: a string-keyed hash map whose lookups take no lock.
//
// Readers never lock and never allocate; writers (insert, erase) serialise on
// the map's Mutex. Nothing a reader can reach is freed while the map lives:
// grown-out bucket arrays and erased entries are kept until the map itself is
// destroyed, so a pointer returned by find() stays valid until then.
//
//   gtl::LockFreeHashMap<int> map;
//   auto [entry, inserted] = map.insert("one", 1);   // entry->second == 1
//   if (auto* e = map.find("one"); e != map.end()) use(e->second);
//
// Values are immutable once inserted. The map starts with a power-of-two
// number of buckets (4 by default) and doubles them when an insertion finds
// the load at 0.7 or more.
#ifndef UTIL_GTL_LOCKFREE_HASHMAP_H_
#define UTIL_GTL_LOCKFREE_HASHMAP_H_

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "base/mutex.h"
#include "util/hash/hash.h"

namespace gtl {

template <typename Value, typename Hash = StringHash>
class LockFreeHashMap {
 public:
  using value_type = std::pair<const std::string, Value>;
  // An entry of the map; end() is null.
  using const_iterator = const value_type*;

  explicit LockFreeHashMap(size_t buckets = 4, const Hash& hash = Hash())
      : hash_(hash), array_(NewArray(buckets)) {}
  LockFreeHashMap(const LockFreeHashMap&) = delete;
  LockFreeHashMap& operator=(const LockFreeHashMap&) = delete;
  // No reader or writer may be inside the map any more.
  ~LockFreeHashMap();

  const_iterator end() const { return nullptr; }

  // The entry of `key`, or end(). Lock-free; safe during insertions and
  // growth on other threads.
  const_iterator find(std::string_view key) const {
    return Find(array_.load(std::memory_order_acquire), key, hash_(key));
  }

  // Inserts (key, value) unless the key is present. Returns the key's entry
  // and whether it was inserted; a value that was not inserted is destroyed.
  std::pair<const_iterator, bool> insert(std::string_view key, Value value);

  // Removes the key's entry; false when absent. The entry leaves the bucket
  // chain under the lock, but stays allocated (and readers that already
  // reached it keep a valid entry) until the map is destroyed.
  bool erase(std::string_view key);

  size_t size() const { return count_.load(std::memory_order_relaxed); }
  size_t bucket_count() const {
    return array_.load(std::memory_order_acquire)->bucket_count;
  }

 private:
  struct Node {
    value_type entry;
    size_t hash;
  };
  // One place of a node in one bucket array. Every array links its nodes
  // through links of its own, so growing never rewrites a chain that a
  // reader may be walking.
  struct Link {
    Node* node;
    std::atomic<Link*> next;
  };
  struct Array {
    size_t bucket_count;
    size_t mask;
    std::atomic<Link*>* heads;
  };

  static Array* NewArray(size_t max_size) {
    CHECK(max_size >= 1);
    CHECK_EQ((max_size - 1) & max_size, 0);
    auto* array = new Array{max_size, max_size - 1, new std::atomic<Link*>[max_size]};
    for (size_t i = 0; i < max_size; ++i) {
      array->heads[i].store(nullptr, std::memory_order_relaxed);
    }
    return array;
  }

  static const_iterator Find(const Array* array, std::string_view key, size_t hash) {
    for (const Link* link = array->heads[hash & array->mask].load(std::memory_order_acquire);
         link != nullptr; link = link->next.load(std::memory_order_acquire)) {
      const Node* node = link->node;
      if (node->hash == hash && node->entry.first == key) return &node->entry;
    }
    return nullptr;
  }

  // Doubles the buckets; the old array stays readable and is kept.
  Array* Grow(Array* old);

  const Hash hash_;
  Mutex mu_;  // serialises writers
  std::atomic<Array*> array_;
  std::atomic<size_t> count_{0};
  std::vector<Array*> replaced_;  // guarded by mu_
  std::vector<Link*> erased_;     // guarded by mu_; their nodes included
};

template <typename Value, typename Hash>
std::pair<typename LockFreeHashMap<Value, Hash>::const_iterator, bool>
LockFreeHashMap<Value, Hash>::insert(std::string_view key, Value value) {
  const size_t hash = hash_(key);
  if (const_iterator found = Find(array_.load(std::memory_order_acquire), key, hash)) {
    return {found, false};
  }
  MutexLock lock(&mu_);
  Array* array = array_.load(std::memory_order_relaxed);
  // Another writer may have inserted it since the unlocked look.
  if (const_iterator found = Find(array, key, hash)) return {found, false};
  if (static_cast<float>(count_.load(std::memory_order_relaxed)) >=
      0.7f * static_cast<float>(array->bucket_count)) {
    array = Grow(array);
  }
  Node* node = new Node{value_type(std::string(key), std::move(value)), hash};
  std::atomic<Link*>& head = array->heads[hash & array->mask];
  Link* link = new Link{node, {head.load(std::memory_order_relaxed)}};
  // The node is complete before the bucket points at it.
  head.store(link, std::memory_order_release);
  count_.fetch_add(1, std::memory_order_relaxed);
  return {&node->entry, true};
}

template <typename Value, typename Hash>
bool LockFreeHashMap<Value, Hash>::erase(std::string_view key) {
  const size_t hash = hash_(key);
  MutexLock lock(&mu_);
  Array* array = array_.load(std::memory_order_relaxed);
  std::atomic<Link*>* prev = &array->heads[hash & array->mask];
  for (Link* link = prev->load(std::memory_order_relaxed); link != nullptr;
       prev = &link->next, link = prev->load(std::memory_order_relaxed)) {
    const Node* node = link->node;
    if (node->hash != hash || node->entry.first != key) continue;
    // Readers on this link still find their way on through its next field,
    // which stays as it is.
    prev->store(link->next.load(std::memory_order_relaxed), std::memory_order_release);
    erased_.push_back(link);
    count_.fetch_sub(1, std::memory_order_relaxed);
    return true;
  }
  return false;
}

template <typename Value, typename Hash>
typename LockFreeHashMap<Value, Hash>::Array* LockFreeHashMap<Value, Hash>::Grow(Array* old) {
  mu_.AssertHeld();
  Array* array = NewArray(old->bucket_count * 2);
  for (size_t i = 0; i < old->bucket_count; ++i) {
    for (Link* link = old->heads[i].load(std::memory_order_relaxed); link != nullptr;
         link = link->next.load(std::memory_order_relaxed)) {
      std::atomic<Link*>& head = array->heads[link->node->hash & array->mask];
      head.store(new Link{link->node, {head.load(std::memory_order_relaxed)}},
                 std::memory_order_relaxed);
    }
  }
  replaced_.push_back(old);
  // The new array is complete before the map points at it.
  array_.store(array, std::memory_order_release);
  return array;
}

template <typename Value, typename Hash>
LockFreeHashMap<Value, Hash>::~LockFreeHashMap() {
  auto free_links = [](Array* array, bool with_nodes) {
    for (size_t i = 0; i < array->bucket_count; ++i) {
      Link* link = array->heads[i].load(std::memory_order_relaxed);
      while (link != nullptr) {
        Link* next = link->next.load(std::memory_order_relaxed);
        if (with_nodes) delete link->node;
        delete link;
        link = next;
      }
    }
    delete[] array->heads;
    delete array;
  };
  // Every node is in the current array or among the erased ones; older
  // arrays only link to them.
  free_links(array_.load(std::memory_order_relaxed), true);
  for (Array* array : replaced_) free_links(array, false);
  for (Link* link : erased_) {
    delete link->node;
    delete link;
  }
}

}  // namespace gtl

#endif  // UTIL_GTL_LOCKFREE_HASHMAP_H_
