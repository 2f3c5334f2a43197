/*
 * Exercises SimpleLRUCache with values that log their own deletion, so the tests can see which
 * value is freed and when. They fill a cache through New(), handing ownership to it, and compare
 * freed_ with the values that should be gone. A hit in Lookup() pins the entry until a matching
 * Release() with the same key and value; a pinned entry is not evicted. The death tests at the end
 * break that pairing and expect the process to abort.
 */
#include "util/cache/simple-lru-cache.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace {

// A value that records its destruction.
struct Tracked {
  Tracked(int v, std::vector<int>* freed_list) : value(v), freed(freed_list) {}
  ~Tracked() { freed->push_back(value); }
  int value;
  std::vector<int>* freed;
};

using Cache = SimpleLRUCache<std::string, Tracked>;

class SimpleLRUCacheTest : public ::testing::Test {
 protected:
  Tracked* New(int v) { return new Tracked(v, &freed_); }
  // Lives in the fixture, so it outlasts the caches local to a test body, whose destructors still
  // append to it.
  std::vector<int> freed_;
};

// A hit takes a pin, so it is given back at once; a leftover pin would keep the entry from being
// evicted and make Clear() fail.
bool Has(Cache* cache, const std::string& key) {
  Tracked* v = cache->Lookup(key, /*update=*/false);
  if (v != nullptr) cache->Release(key, v, /*update=*/false);
  return v != nullptr;
}

TEST_F(SimpleLRUCacheTest, KeepsTheMostRecentlyReleasedEntries) {
  Cache cache(2);
  cache.Insert("a", New(1), 1);
  cache.Insert("b", New(2), 1);
  cache.Insert("c", New(3), 1);
  EXPECT_EQ(freed_, std::vector<int>{1});
  EXPECT_FALSE(Has(&cache, "a"));
  EXPECT_TRUE(Has(&cache, "b"));
  EXPECT_TRUE(Has(&cache, "c"));
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.units(), 2);

  // A lookup makes "b" the most recent, so "c" goes next.
  Tracked* b = cache.Lookup("b");
  cache.Release("b", b);
  cache.Insert("d", New(4), 1);
  EXPECT_EQ(freed_, (std::vector<int>{1, 3}));
}

TEST_F(SimpleLRUCacheTest, CapacityCountsUnits) {
  Cache cache(5);
  cache.Insert("a", New(1), 2);
  cache.Insert("b", New(2), 2);
  EXPECT_TRUE(freed_.empty());
  // Evicting "a" alone is enough: 6 - 2 = 4 units fit into 5, so "b" stays.
  cache.Insert("c", New(3), 2);  // 6 > 5
  EXPECT_EQ(freed_, std::vector<int>{1});
  EXPECT_EQ(cache.units(), 4);
}

TEST_F(SimpleLRUCacheTest, PinnedEntrySurvivesUntilReleased) {
  Cache cache(2);
  cache.Insert("pinned", New(0), 1);
  Tracked* pinned = cache.Lookup("pinned");
  ASSERT_NE(pinned, nullptr);
  // With one of the two units pinned, the others share a single unit, so from k2 on each insertion
  // pushes out its predecessor.
  for (int i = 1; i <= 10; ++i) cache.Insert("k" + std::to_string(i), New(i), 1);
  EXPECT_EQ(pinned->value, 0);
  EXPECT_EQ(cache.pinned_units(), 1);
  EXPECT_TRUE(Has(&cache, "pinned"));
  cache.Release("pinned", pinned);
  EXPECT_EQ(cache.pinned_units(), 0);
  // Now an ordinary entry: two more insertions evict it.
  cache.Insert("x", New(11), 1);
  // The release left "pinned" more recent than k10, so "x" displaced k10 and "y" displaces
  // "pinned", whose value 0 is freed last.
  cache.Insert("y", New(12), 1);
  EXPECT_FALSE(Has(&cache, "pinned"));
  EXPECT_EQ(freed_.back(), 0);
}

TEST_F(SimpleLRUCacheTest, ReleasingIntoAFullCacheDropsTheEntry) {
  Cache cache(1);
  cache.Insert("a", New(1), 1);
  Tracked* a = cache.Lookup("a");
  cache.Insert("b", New(2), 1);  // nothing can be evicted: "a" is pinned
  EXPECT_EQ(freed_, std::vector<int>{2});
  cache.Release("a", a);
  EXPECT_TRUE(Has(&cache, "a"));
}

TEST_F(SimpleLRUCacheTest, RemovingAPinnedEntryDefersItsFree) {
  Cache cache(4);
  cache.Insert("a", New(1), 1);
  Tracked* a = cache.Lookup("a");
  Tracked* again = cache.Lookup("a");
  EXPECT_EQ(again, a);
  cache.Remove("a");
  EXPECT_FALSE(Has(&cache, "a"));
  cache.Insert("a", New(2), 1);  // a new value under the same key
  // The removed value and its replacement now share the key "a"; the pointer passed tells which of
  // them loses a pin.
  cache.Release("a", a);
  EXPECT_TRUE(freed_.empty());
  cache.Release("a", a);  // last pin of the removed value
  EXPECT_EQ(freed_, std::vector<int>{1});
  Tracked* current = cache.Lookup("a");
  EXPECT_EQ(current->value, 2);
  cache.Release("a", current);
}

TEST_F(SimpleLRUCacheTest, InsertReplacesAndDestructionFreesEverything) {
  {
    Cache cache(10);
    cache.Insert("a", New(1), 1);
    cache.Insert("a", New(2), 1);
    EXPECT_EQ(freed_, std::vector<int>{1});
    cache.Insert("b", New(3), 1);
    std::string debug;
    cache.DebugOutput(&debug);
    EXPECT_NE(debug.find(": pin: 0, is_deferred: 0\n"), std::string::npos) << debug;
  }
  // The order in which the destructor frees the remaining 2 and 3 is left open, hence the sort.
  std::sort(freed_.begin(), freed_.end());
  EXPECT_EQ(freed_, (std::vector<int>{1, 2, 3}));
}

TEST_F(SimpleLRUCacheTest, OldEntriesExpireWhenAMaximumAgeIsSet) {
  Cache cache(10);
  cache.SetMaxAge(1000000);  // 1 ms
  cache.Insert("a", New(1), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(cache.Lookup("a"), nullptr);
  EXPECT_EQ(freed_, std::vector<int>{1});
  cache.SetMaxAge(3600LL * 1000000000LL);
  cache.Insert("b", New(2), 1);
  EXPECT_TRUE(Has(&cache, "b"));
}

TEST(SimpleLRUHashTest, IsTheStringHashShifted) {
  EXPECT_EQ(util::cache::internal::SimpleLRUHash<std::string>()("abc"),
            static_cast<uint32_t>(0x2F635E9Cu + 0x58B0F503u));
}

TEST_F(SimpleLRUCacheTest, MisuseIsFatal) {
  EXPECT_DEATH(
      {
        Cache cache(2);
        Tracked t(0, &freed_);
        cache.Release("missing", &t);
      },
      "Check failed: iter != table_.end\\(\\) : Tried to release an element not in the cache: ");
  // Two matched pairs bring the pin count back to 0. The third lookup raises it to 1, so the
  // second of the last two releases finds 0 and fails.
  EXPECT_DEATH(
      {
        Cache cache(2);
        cache.Insert("a", New(1), 1);
        cache.Release("a", cache.Lookup("a"));
        cache.Release("a", cache.Lookup("a", false), false);
        Tracked* a = cache.Lookup("a");
        cache.Release("a", a);
        cache.Release("a", a);
      },
      "Check failed: e->pin > 0 ");
  EXPECT_DEATH(
      {
        Cache cache(2);
        cache.Insert("a", New(1), 1);
        cache.Lookup("a");
        cache.Clear();
      },
      "Check failed: e->pin == 0 ");
  // Remove() takes the pinned entry out of the table, so Clear() passes the e->pin check and fails
  // on the deferred entry instead.
  EXPECT_DEATH(
      {
        Cache cache(2);
        cache.Insert("a", New(1), 1);
        cache.Lookup("a");
        cache.Remove("a");
        cache.Clear();
      },
      "Check failed: defer_.empty\\(\\) Not all entries have been released.");
}

}  // namespace
