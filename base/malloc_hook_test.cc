// Runs in a binary of its own: the first test needs a process in which no
// memory-map event has happened yet.
#include "base/malloc_hook.h"

#include <errno.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "gtest/gtest.h"

namespace {

// Read at run time, so the tests follow the page size of the machine.
const size_t kPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));

// Tests may run each in a process of its own: a first map removes the
// placeholders, so that lists hold only what a test adds.
void DropPlaceholders() {
  // Mapping runs the pre-mmap list, where one placeholder sits, and that one removes all three.
  // The region itself is not needed and is unmapped at once.
  void* p = HookedMmap(nullptr, kPage, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  ASSERT_EQ(HookedMunmap(p, kPage), 0);
  ASSERT_TRUE(MallocHook::AllListsEmpty());
}

TEST(MallocHookTest, PlaceholdersGoAwayOnTheFirstMap) {
  // The start-up placeholders are installed...
  EXPECT_FALSE(MallocHook::AllListsEmpty());
  void* p = HookedMmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  // ...and the first event removed all three.
  EXPECT_TRUE(MallocHook::AllListsEmpty());
  // Writing the last byte shows that the whole requested length is mapped and writable.
  static_cast<char*>(p)[kPage - 1] = 1;
  EXPECT_EQ(HookedMunmap(p, kPage), 0);
}

TEST(MallocHookTest, OffsetMustBePageAligned) {
  // With 4096-byte pages these are 1, 4095, 4104 and -4096. The last is a multiple of the page
  // size, so only the sign check can reject it.
  const int64_t bad_offsets[] = {1, static_cast<int64_t>(kPage) - 1,
                                 static_cast<int64_t>(kPage) + 8, -static_cast<int64_t>(kPage)};
  for (int64_t offset : bad_offsets) {
    SCOPED_TRACE(offset);
    // Cleared on each round, so an EINVAL left by the previous offset cannot satisfy the check.
    errno = 0;
    // An invalid descriptor too: only the offset check can answer EINVAL
    // (mmap itself would say EBADF).
    EXPECT_EQ(HookedMmap64(nullptr, kPage, PROT_READ, MAP_PRIVATE, -1, offset), MAP_FAILED);
    EXPECT_EQ(errno, EINVAL);
  }
  errno = 0;
  // The contrast case: offset 0 passes the check, so the call reaches mmap, which rejects
  // descriptor -1 because MAP_ANONYMOUS is absent.
  EXPECT_EQ(HookedMmap(nullptr, kPage, PROT_READ, MAP_PRIVATE, -1, 0), MAP_FAILED);
  EXPECT_EQ(errno, EBADF);
}

struct MapEvent {
  const void* result;
  size_t size;
  off_t offset;
};
// These records are globals because hooks are plain function pointers and cannot carry state. They
// are not reset, so the exact counts below rely on a single test using them.
std::vector<MapEvent> g_events;
int g_premmap_calls = 0;
std::vector<std::pair<const void*, size_t>> g_unmaps;
std::vector<size_t> g_remaps;

void PreMmap(const void*, size_t, int, int, int, off_t) { ++g_premmap_calls; }
void OnMmap(const void* result, const void*, size_t size, int, int, int, off_t offset) {
  g_events.push_back({result, size, offset});
}
void OnMunmap(const void* p, size_t size) { g_unmaps.emplace_back(p, size); }
void OnMremap(const void*, const void*, size_t, size_t new_size, int, const void*) {
  g_remaps.push_back(new_size);
}

// Makes one map, one remap and one unmap, then expects one record of each kind: a remap counts as
// neither a map nor an unmap.
TEST(MallocHookTest, HooksSeeEveryCall) {
  DropPlaceholders();
  ASSERT_TRUE(MallocHook::AddPreMmapHook(&PreMmap));
  ASSERT_TRUE(MallocHook::AddMmapHook(&OnMmap));
  ASSERT_TRUE(MallocHook::AddMunmapHook(&OnMunmap));
  ASSERT_TRUE(MallocHook::AddMremapHook(&OnMremap));
  void* p = HookedMmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  // The region may move while growing, so from here on only q is valid and the unmap must use it.
  void* q = HookedMremap(p, kPage, 4 * kPage, MREMAP_MAYMOVE);
  ASSERT_NE(q, MAP_FAILED);
  EXPECT_EQ(HookedMunmap(q, 4 * kPage), 0);
  // The hooks come off before the checks that can end the test early, so a failed count does not
  // leave them installed for later tests.
  EXPECT_TRUE(MallocHook::RemovePreMmapHook(&PreMmap));
  EXPECT_TRUE(MallocHook::RemoveMmapHook(&OnMmap));
  EXPECT_TRUE(MallocHook::RemoveMunmapHook(&OnMunmap));
  EXPECT_TRUE(MallocHook::RemoveMremapHook(&OnMremap));
  EXPECT_FALSE(MallocHook::RemoveMmapHook(&OnMmap));  // no longer there

  EXPECT_EQ(g_premmap_calls, 1);
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0].result, p);
  EXPECT_EQ(g_events[0].size, kPage);
  ASSERT_EQ(g_unmaps.size(), 1u);
  EXPECT_EQ(g_unmaps[0].first, q);
  EXPECT_EQ(g_remaps, std::vector<size_t>{4 * kPage});
  EXPECT_TRUE(MallocHook::AllListsEmpty());
}

// Only the address matters. The tests ask for a whole page but never touch the memory, so 64 bytes
// are enough.
char g_fake_region[64];
bool ReplaceMmap(const void*, size_t, int, int, int, off_t, void** result) {
  *result = g_fake_region;
  return true;
}
bool ReplaceMunmap(const void* p, size_t, int* result) {
  if (p != g_fake_region) return false;  // not ours: the system call runs
  *result = 0;
  return true;
}

// Shows both outcomes of a replacement: accepting, where its result is returned to the caller, and
// declining, where the system call runs.
TEST(MallocHookTest, ReplacementsTakeOverTheCall) {
  ASSERT_TRUE(MallocHook::AddMmapReplacement(&ReplaceMmap));
  ASSERT_TRUE(MallocHook::AddMunmapReplacement(&ReplaceMunmap));
  EXPECT_EQ(HookedMmap(nullptr, kPage, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0),
            static_cast<void*>(g_fake_region));
  // The replacement must accept this address, since the array did not come from mmap and should
  // not reach munmap.
  EXPECT_EQ(HookedMunmap(g_fake_region, kPage), 0);
  // The mmap replacement goes first, so that the next map is a real one while the munmap
  // replacement is still in place.
  EXPECT_TRUE(MallocHook::RemoveMmapReplacement(&ReplaceMmap));
  // The munmap replacement declines other addresses.
  void* p = HookedMmap(nullptr, kPage, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  EXPECT_NE(p, static_cast<void*>(g_fake_region));
  EXPECT_EQ(HookedMunmap(p, kPage), 0);
  EXPECT_TRUE(MallocHook::RemoveMunmapReplacement(&ReplaceMunmap));
}

void Hook0(const void*) {}
void Hook1(const void*) {}
void Hook2(const void*) {}
void Hook3(const void*) {}
void Hook4(const void*) {}
void Hook5(const void*) {}
void Hook6(const void*) {}
void Hook7(const void*) {}

// Uses the delete list because no mapping call runs it, so the hooks can stay empty.
TEST(MallocHookTest, AListHoldsSevenHooks) {
  DropPlaceholders();
  MallocHook::DeleteHook hooks[] = {Hook0, Hook1, Hook2, Hook3, Hook4, Hook5, Hook6};
  for (MallocHook::DeleteHook h : hooks) EXPECT_TRUE(MallocHook::AddDeleteHook(h));
  // The eighth hook is refused because all seven slots are taken; null is refused whatever the
  // room.
  EXPECT_FALSE(MallocHook::AddDeleteHook(&Hook7));
  EXPECT_FALSE(MallocHook::AddDeleteHook(nullptr));
  // A freed slot is reused.
  EXPECT_TRUE(MallocHook::RemoveDeleteHook(&Hook3));
  // Hook7 goes into slot 3, which Hook3 left, and the end stays at 7.
  EXPECT_TRUE(MallocHook::AddDeleteHook(&Hook7));
  EXPECT_TRUE(MallocHook::RemoveDeleteHook(&Hook7));
  // Hook3 is already gone, so it is skipped. Removing slots 0, 1, 2, 4 and 5 leaves the end at 7;
  // removing Hook6 from slot 6 then trims it over all the gaps to 0, which the final check needs.
  for (MallocHook::DeleteHook h : hooks) {
    if (h != Hook3) {
      EXPECT_TRUE(MallocHook::RemoveDeleteHook(h));
    }
  }
  EXPECT_TRUE(MallocHook::AllListsEmpty());
}

}  // namespace
