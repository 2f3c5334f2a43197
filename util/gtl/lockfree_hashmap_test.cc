/*
 * Checks LockFreeHashMap from one thread first, then with readers running against a writer that
 * inserts or erases. Counted values make lifetimes visible: Counted::live drops only when a value
 * is really destroyed, which for an erased entry happens in the map's destructor. The lifetime
 * tests compare live with absolute numbers, so they rely on earlier tests leaving it at 0.
 */
#include "util/gtl/lockfree_hashmap.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace {

// Counts live instances, so that tests see when values are freed.
struct Counted {
  static std::atomic<int> live;
  explicit Counted(int v) : value(v) { ++live; }
  Counted(const Counted& o) : value(o.value) { ++live; }
  ~Counted() { --live; }
  int value;
};
std::atomic<int> Counted::live{0};

using CountedMap = gtl::LockFreeHashMap<std::unique_ptr<Counted>>;

TEST(LockFreeHashMapTest, InsertFindErase) {
  gtl::LockFreeHashMap<int> map;
  EXPECT_EQ(map.find("a"), map.end());
  auto p = map.insert("a", 1);
  EXPECT_TRUE(p.second);
  EXPECT_EQ(p.first->first, "a");
  EXPECT_EQ(p.first->second, 1);
  auto q = map.insert("a", 2);
  EXPECT_FALSE(q.second);
  EXPECT_EQ(q.first, p.first);
  EXPECT_EQ(q.first->second, 1);
  map.insert("b", 3);
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map.find("b")->second, 3);
  // The view covers only the "a" of "ab", so the lookup has to respect the key's length and not
  // read on to a terminator.
  EXPECT_EQ(map.find(std::string_view("ab", 1))->second, 1);

  EXPECT_TRUE(map.erase("a"));
  EXPECT_FALSE(map.erase("a"));
  EXPECT_EQ(map.find("a"), map.end());
  EXPECT_EQ(map.size(), 1u);
  // The erased entry is still readable through the pointer a reader holds.
  EXPECT_EQ(p.first->second, 1);
  EXPECT_TRUE(map.insert("a", 4).second);
  EXPECT_EQ(map.find("a")->second, 4);
}

TEST(LockFreeHashMapTest, RefusedValueIsFreedAndErasedValuesLiveUntilTheMapDies) {
  {
    CountedMap map;
    map.insert("k", std::make_unique<Counted>(1));
    EXPECT_EQ(Counted::live, 1);
    EXPECT_FALSE(map.insert("k", std::make_unique<Counted>(2)).second);
    EXPECT_EQ(Counted::live, 1);
    const Counted* held = map.find("k")->second.get();
    EXPECT_TRUE(map.erase("k"));
    EXPECT_EQ(Counted::live, 1);  // a reader may still hold it
    EXPECT_EQ(held->value, 1);
    map.insert("k", std::make_unique<Counted>(3));
    for (int i = 0; i < 20; ++i) {
      map.insert("x" + std::to_string(i), std::make_unique<Counted>(i));
    }
    // 22 = the erased 1, its successor 3 and the 20 "x" entries. Growing adds none, since the new
    // arrays link to the same nodes.
    EXPECT_EQ(Counted::live, 22);
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(LockFreeHashMapTest, GrowsAtLoadFactorSevenTenths) {
  gtl::LockFreeHashMap<int> map;
  EXPECT_EQ(map.bucket_count(), 4u);
  map.insert("1", 1);
  map.insert("2", 2);
  map.insert("3", 3);
  EXPECT_EQ(map.bucket_count(), 4u);
  // The load is tested with the count before the insertion, so the fourth key sees 3 against 2.8.
  map.insert("4", 4);  // 3 >= 0.7 * 4: doubles first
  EXPECT_EQ(map.bucket_count(), 8u);
  map.insert("5", 5);
  map.insert("6", 6);  // 5 < 5.6
  EXPECT_EQ(map.bucket_count(), 8u);
  map.insert("7", 7);  // 6 >= 5.6
  EXPECT_EQ(map.bucket_count(), 16u);
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(map.find(std::to_string(i))->second, i);
}

// Every name a writer has published stays findable while the writer goes on
// inserting and the bucket array doubles many times.
TEST(LockFreeHashMapTest, ReadersFindEverythingDuringGrowth) {
  constexpr int kKeys = 20000;
  gtl::LockFreeHashMap<int> map;
  std::atomic<int> published{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&, r] {
      int i = r;
      while (published.load(std::memory_order_acquire) < kKeys) {
        int n = published.load(std::memory_order_acquire);
        if (n == 0) continue;
        // The remainder keeps i below n, so the key was inserted before published reached n and a
        // miss is a real failure. Skipping n == 0 above avoids a division by zero.
        i = (i * 7 + 13) % n;
        auto e = map.find("key" + std::to_string(i));
        if (e == map.end() || e->second != i) failed = true;
      }
    });
  }
  for (int i = 0; i < kKeys; ++i) {
    map.insert("key" + std::to_string(i), i);
    published.store(i + 1, std::memory_order_release);
  }
  for (auto& t : readers) t.join();
  EXPECT_FALSE(failed);
  // 16384 buckets grow once the count reaches 11469, and 32768 would last until 22938, so 20000
  // keys end at 32768.
  EXPECT_GE(map.bucket_count(), 32768u);
  EXPECT_EQ(map.size(), static_cast<size_t>(kKeys));
}

// Readers that hold entries keep valid values while another thread erases
// them (AddressSanitizer checks the reads).
TEST(LockFreeHashMapTest, EraseDoesNotFreeWhatReadersHold) {
  constexpr int kKeys = 2000;
  CountedMap map;
  for (int i = 0; i < kKeys; ++i) map.insert(std::to_string(i), std::make_unique<Counted>(i));
  std::atomic<bool> done{false};
  std::atomic<long> sum{0};
  std::thread reader([&] {
    while (!done.load()) {
      for (int i = 0; i < kKeys; i += 3) {
        auto e = map.find(std::to_string(i));
        // The entry may be erased between find() and this read; its node then waits in erased_, so
        // the value is still there. A null result just means the erase came first.
        if (e != map.end()) sum += e->second->value;
      }
    }
  });
  for (int i = 0; i < kKeys; ++i) EXPECT_TRUE(map.erase(std::to_string(i)));
  done = true;
  // The reader must be finished before the map is destroyed, because the destructor frees the
  // nodes it reads.
  reader.join();
  EXPECT_EQ(map.size(), 0u);
  EXPECT_EQ(Counted::live, kKeys);
}

TEST(LockFreeHashMapDeathTest, BucketCountMustBeAPowerOfTwo) {
  // Zero needs a check of its own: (0 - 1) & 0 is 0 and would pass as a power of two. For 6, 5 & 6
  // gives 4 and fails the second check.
  EXPECT_DEATH(gtl::LockFreeHashMap<int>(0), "Check failed: max_size >= 1 ");
  EXPECT_DEATH(gtl::LockFreeHashMap<int>(6), "Check failed: \\(max_size - 1\\) & max_size == 0 ");
}

}  // namespace
