#include "base/low_level_alloc.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "base/malloc_extension.h"
#include "base/malloc_hook.h"
#include "gtest/gtest.h"

namespace {

// The live blocks a test has, with the byte each was filled with.
struct LiveBlock {
  size_t size;
  unsigned char fill;
};

// The header in front of each block: four words, that is 16 bytes on the
// 32-bit target and 32 on 64-bit ones. Block sizes are multiples of it.
constexpr size_t kHeader = sizeof(void*) == 4 ? 16 : 32;
static_assert(kHeader == 4 * sizeof(void*), "a 32-bit or a 64-bit target");

void CheckAgainstModel(const std::map<uintptr_t, LiveBlock>& live, LowLevelAlloc::Arena* arena) {
  ASSERT_EQ(LowLevelAlloc::AllocationCount(arena), static_cast<int>(live.size()));
  uintptr_t end_of_previous = 0;
  for (const auto& [address, block] : live) {
    // Blocks, headers included, never overlap.
    const size_t with_header = LowLevelAlloc::BlockSize(reinterpret_cast<void*>(address));
    ASSERT_GE(with_header, block.size + kHeader);
    ASSERT_GE(address - kHeader, end_of_previous);
    end_of_previous = address - kHeader + with_header;
    // Contents are intact.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(address);
    for (size_t i = 0; i < block.size; ++i) ASSERT_EQ(p[i], block.fill) << "block " << address;
  }
}

TEST(LowLevelAllocTest, RandomAllocationsAndFreesMatchAModel) {
  LowLevelAlloc::Arena* arena = LowLevelAlloc::NewArena(0);
  std::mt19937 rng(12345);
  std::map<uintptr_t, LiveBlock> live;
  unsigned char next_fill = 1;
  for (int step = 0; step < 20000; ++step) {
    const bool allocate = live.empty() || rng() % 100 < 55;
    if (allocate) {
      // Mostly small, sometimes larger than the 16-page map unit.
      const size_t size = rng() % 50 == 0 ? 1 + rng() % 200000 : 1 + rng() % 600;
      void* p = LowLevelAlloc::AllocWithArena(size, arena);
      ASSERT_NE(p, nullptr);
      const uintptr_t address = reinterpret_cast<uintptr_t>(p);
      ASSERT_EQ(address % 16, 0u);
      ASSERT_GE(LowLevelAlloc::BlockSize(p), size + 16);
      ASSERT_EQ(live.count(address), 0u);
      std::memset(p, next_fill, size);
      live[address] = {size, next_fill};
      next_fill = next_fill == 255 ? 1 : next_fill + 1;
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      LowLevelAlloc::Free(reinterpret_cast<void*>(it->first));
      live.erase(it);
    }
    if (step % 1000 == 0) {
      ASSERT_NO_FATAL_FAILURE(CheckAgainstModel(live, arena));
    }
  }
  ASSERT_NO_FATAL_FAILURE(CheckAgainstModel(live, arena));
  for (const auto& entry : live) LowLevelAlloc::Free(reinterpret_cast<void*>(entry.first));
  EXPECT_EQ(LowLevelAlloc::AllocationCount(arena), 0);
}

TEST(LowLevelAllocTest, FreedNeighboursCoalesce) {
  LowLevelAlloc::Arena* arena = LowLevelAlloc::NewArena(0);
  // Consecutive blocks are split off the front of one fresh region.
  char* a = static_cast<char*>(LowLevelAlloc::AllocWithArena(100, arena));
  char* b = static_cast<char*>(LowLevelAlloc::AllocWithArena(100, arena));
  char* c = static_cast<char*>(LowLevelAlloc::AllocWithArena(100, arena));
  const size_t block = LowLevelAlloc::BlockSize(a);
  ASSERT_EQ(b, a + block);
  ASSERT_EQ(c, b + block);

  // a and b free, c live: the two merge into one block that fits a request
  // neither could hold alone, placed where a was.
  LowLevelAlloc::Free(b);
  LowLevelAlloc::Free(a);
  char* ab = static_cast<char*>(LowLevelAlloc::AllocWithArena(2 * block - kHeader, arena));
  EXPECT_EQ(ab, a);

  // Everything free again: the whole region is one block once more.
  LowLevelAlloc::Free(ab);
  LowLevelAlloc::Free(c);
  const size_t region = 16 * static_cast<size_t>(sysconf(_SC_PAGESIZE));
  char* whole = static_cast<char*>(LowLevelAlloc::AllocWithArena(region - kHeader, arena));
  EXPECT_EQ(whole, a);
  EXPECT_EQ(LowLevelAlloc::BlockSize(whole), region);
  LowLevelAlloc::Free(whole);
  EXPECT_EQ(LowLevelAlloc::AllocationCount(arena), 0);
}

// A block holds the request and the header, rounded up to a multiple of the
// header: the header has the size the Part states for the target.
TEST(LowLevelAllocTest, HeaderIsFourWords) {
  LowLevelAlloc::Arena* arena = LowLevelAlloc::NewArena(0);
  void* exact = LowLevelAlloc::AllocWithArena(kHeader, arena);
  void* one_more = LowLevelAlloc::AllocWithArena(kHeader + 1, arena);
  void* tiny = LowLevelAlloc::AllocWithArena(1, arena);
  EXPECT_EQ(LowLevelAlloc::BlockSize(exact), 2 * kHeader);
  EXPECT_EQ(LowLevelAlloc::BlockSize(one_more), 3 * kHeader);
  EXPECT_EQ(LowLevelAlloc::BlockSize(tiny), 2 * kHeader);
  // Consecutive blocks of one fresh region: the next starts right after.
  EXPECT_EQ(static_cast<char*>(one_more), static_cast<char*>(exact) + 2 * kHeader);
  LowLevelAlloc::Free(tiny);
  LowLevelAlloc::Free(one_more);
  LowLevelAlloc::Free(exact);
  EXPECT_EQ(LowLevelAlloc::AllocationCount(arena), 0);
}

TEST(LowLevelAllocTest, DefaultArenaAndEdgeCases) {
  EXPECT_EQ(LowLevelAlloc::Alloc(0), nullptr);
  LowLevelAlloc::Free(nullptr);  // does nothing
  void* p = LowLevelAlloc::Alloc(1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(LowLevelAlloc::DefaultArena(), LowLevelAlloc::DefaultArena());
  LowLevelAlloc::Free(p);
}

TEST(LowLevelAllocTest, ArenasAreSafeAcrossThreads) {
  LowLevelAlloc::Arena* arena = LowLevelAlloc::NewArena(LowLevelAlloc::kAsyncSignalSafe);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([arena, t] {
      std::vector<unsigned char*> mine;
      for (int i = 0; i < 2000; ++i) {
        unsigned char* p =
            static_cast<unsigned char*>(LowLevelAlloc::AllocWithArena(24 + i % 300, arena));
        p[0] = static_cast<unsigned char>(t);
        mine.push_back(p);
        if (i % 3 == 0) {
          EXPECT_EQ(mine.front()[0], t);
          LowLevelAlloc::Free(mine.front());
          mine.erase(mine.begin());
        }
      }
      for (unsigned char* p : mine) {
        EXPECT_EQ(p[0], t);
        LowLevelAlloc::Free(p);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(LowLevelAlloc::AllocationCount(arena), 0);
}

std::vector<std::pair<const void*, size_t>>* g_new_events;
std::vector<const void*>* g_delete_events;
void RecordNew(const void* p, size_t size) { g_new_events->emplace_back(p, size); }
void RecordDelete(const void* p) { g_delete_events->push_back(p); }

TEST(LowLevelAllocTest, HookedArenaRunsNewAndDeleteHooks) {
  std::vector<std::pair<const void*, size_t>> news;
  std::vector<const void*> deletes;
  g_new_events = &news;
  g_delete_events = &deletes;
  ASSERT_TRUE(MallocHook::AddNewHook(&RecordNew));
  ASSERT_TRUE(MallocHook::AddDeleteHook(&RecordDelete));
  void* p = LowLevelAlloc::Alloc(40);
  LowLevelAlloc::Free(p);
  // An arena without the hook flag runs none.
  LowLevelAlloc::Arena* quiet = LowLevelAlloc::NewArena(0);
  LowLevelAlloc::Free(LowLevelAlloc::AllocWithArena(40, quiet));
  ASSERT_TRUE(MallocHook::RemoveNewHook(&RecordNew));
  ASSERT_TRUE(MallocHook::RemoveDeleteHook(&RecordDelete));
  ASSERT_EQ(news.size(), 1u);
  EXPECT_EQ(news[0].first, p);
  EXPECT_EQ(news[0].second, 40u);
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0], p);
}

TEST(LowLevelAllocDeathTest, BadFreesAndArenas) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        void* p = LowLevelAlloc::Alloc(32);
        LowLevelAlloc::Free(p);
        LowLevelAlloc::Free(p);
      },
      "RAW: Check .* failed: bad magic number in Free\\(\\)");
  EXPECT_DEATH(
      {
        char* p = static_cast<char*>(LowLevelAlloc::Alloc(64));
        LowLevelAlloc::Free(p + 16);  // not the start of a block
      },
      "bad magic number in Free\\(\\)");
  EXPECT_DEATH(LowLevelAlloc::AllocWithArena(8, nullptr), "must pass a valid arena");
  EXPECT_DEATH(LowLevelAlloc::Alloc(SIZE_MAX - 4), "LowLevelAlloc arithmetic overflow");
}

TEST(MallocExtensionTest, DefaultInstanceDoesNothing) {
  MallocExtension* ext = MallocExtension::instance();
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(MallocExtension::instance(), ext);
  size_t value = 7;
  EXPECT_FALSE(ext->GetNumericProperty("generic.current_allocated_bytes", &value));
  EXPECT_EQ(value, 7u);
  EXPECT_FALSE(ext->SetNumericProperty("x", 1));
  EXPECT_FALSE(ext->VerifyAllMemory());
  char stats[8] = "garbage";
  ext->GetStats(stats, sizeof(stats));
  EXPECT_STREQ(stats, "");
  EXPECT_EQ(ext->GetAllocatedSize(&value), 0u);
  EXPECT_EQ(ext->GetEstimatedAllocatedSize(100), 0u);
  EXPECT_EQ(ext->GetMemoryReleaseRate(), 0.0);
  ext->MarkThreadIdle();
  ext->MarkThreadBusy();
  ext->ReleaseFreeMemory();
}

}  // namespace
