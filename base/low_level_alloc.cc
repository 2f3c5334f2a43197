#include "base/low_level_alloc.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <new>

#include "base/call_once.h"
#include "base/malloc_hook.h"
#include "base/raw_logging.h"
#include "base/spinlock.h"

namespace {

// Levels of the free-list skiplist.
constexpr int kMaxLevel = 30;

// A block: the header, then the caller's bytes; a free block keeps its
// skiplist links where the caller's bytes were.
struct AllocList {
  struct Header {
    uintptr_t size;   // bytes of the whole block, header included
    uintptr_t magic;  // the block's address XOR one of the magics below
    LowLevelAlloc::Arena* arena;
    void* reserved;  // pads the header to four words
  } header;
  int levels;  // links in use in `next`
  AllocList* next[kMaxLevel];
};
// The header is four words: 16 bytes on the 32-bit target, 32 on 64-bit ones.
static_assert(sizeof(AllocList::Header) == 4 * sizeof(void*), "the block header is four words");
static_assert(sizeof(void*) != 4 || sizeof(AllocList::Header) == 16,
              "the block header is 16 bytes on 32-bit targets");

constexpr uintptr_t kMagicAllocated = 0x4C833E95;
constexpr uintptr_t kMagicUnallocated = 0xB37CC16A;

uintptr_t Magic(uintptr_t magic, const AllocList::Header* header) {
  return magic ^ reinterpret_cast<uintptr_t>(header);
}

}  // namespace

struct LowLevelAlloc::Arena {
  explicit Arena(int32_t flags_value);

  base_internal::SpinLock mu;
  AllocList freelist;        // the skiplist head: size 0, levels in use
  int32_t allocation_count;  // live blocks
  int32_t flags;
  size_t pagesize;
  size_t round_up;  // block sizes are multiples of this
  size_t min_size;  // smallest block worth splitting off
  uint32_t random;  // state of the level generator
};

namespace {

// The header is 16 bytes with 32-bit pointers and 32 with 64-bit ones; sizes
// are rounded to the power of two that holds it, and a block must be at
// least twice that.
size_t RoundedUpBlockSize() {
  size_t round_up = 16;
  while (round_up < sizeof(AllocList::Header)) round_up += round_up;
  return round_up;
}

}  // namespace

LowLevelAlloc::Arena::Arena(int32_t flags_value)
    : allocation_count(0),
      flags(flags_value),
      pagesize(static_cast<size_t>(sysconf(_SC_PAGESIZE))),
      round_up(RoundedUpBlockSize()),
      min_size(2 * round_up),
      random(0) {
  freelist.header.size = 0;
  freelist.header.magic = Magic(kMagicUnallocated, &freelist.header);
  freelist.header.arena = this;
  freelist.header.reserved = nullptr;
  freelist.levels = 0;
  for (AllocList*& link : freelist.next) link = nullptr;
}

namespace {

size_t CheckedAdd(size_t a, size_t b) {
  const size_t sum = a + b;
  RAW_CHECK(sum >= a, "LowLevelAlloc arithmetic overflow");
  return sum;
}

size_t RoundUp(size_t addend, size_t align) { return CheckedAdd(addend, align - 1) & ~(align - 1); }

// The number of halvings that bring `size` to at most `base`.
int IntLog2(size_t size, size_t base) {
  int result = 0;
  for (size_t i = size; i > base; i >>= 1) ++result;
  return result;
}

// A geometric random level: 1, plus one for each step of the generator until
// bit 30 comes up set.
int Random(uint32_t* state) {
  uint32_t r = *state;
  int result = 1;
  while ((((r = r * 1103515245 + 12345) >> 30) & 1) == 0) ++result;
  *state = r;
  return result;
}

// Skiplist levels of a block of `size` bytes: its size level plus a random
// part (or plus one for a search), never more than its room for links, and
// at most kMaxLevel - 1.
int SkiplistLevels(size_t size, size_t base, uint32_t* random) {
  const size_t max_fit = (size - offsetof(AllocList, next)) / sizeof(AllocList*);
  int level = IntLog2(size, base) + (random != nullptr ? Random(random) : 1);
  if (static_cast<size_t>(level) > max_fit) level = static_cast<int>(max_fit);
  if (level > kMaxLevel - 1) level = kMaxLevel - 1;
  RAW_CHECK(level >= 1, "block not big enough for even one level");
  return level;
}

// The successor of `prev` at level i, checked against corruption.
AllocList* Next(int i, AllocList* prev, LowLevelAlloc::Arena* arena) {
  RAW_CHECK(i < prev->levels, "too few levels in Next()");
  AllocList* next = prev->next[i];
  if (next != nullptr) {
    RAW_CHECK(next->header.magic == Magic(kMagicUnallocated, &next->header),
              "bad magic number in Next()");
    RAW_CHECK(next->header.arena == arena, "bad arena pointer in Next()");
    if (prev != &arena->freelist) {
      RAW_CHECK(prev < next, "unordered freelist");
      RAW_CHECK(reinterpret_cast<char*>(prev) + prev->header.size < reinterpret_cast<char*>(next),
                "malformed freelist");
    }
  }
  return next;
}

// Fills prev[] with the last element before `e` at each level; returns the
// element after prev[0] (e itself when present).
AllocList* SkiplistSearch(AllocList* head, AllocList* e, AllocList** prev) {
  AllocList* p = head;
  for (int level = head->levels - 1; level >= 0; --level) {
    for (AllocList* n; (n = p->next[level]) != nullptr && n < e; p = n) {
    }
    prev[level] = p;
  }
  return head->levels == 0 ? nullptr : prev[0]->next[0];
}

void SkiplistInsert(AllocList* head, AllocList* e, AllocList** prev) {
  SkiplistSearch(head, e, prev);
  for (; head->levels < e->levels; ++head->levels) prev[head->levels] = head;
  for (int i = 0; i != e->levels; ++i) {
    e->next[i] = prev[i]->next[i];
    prev[i]->next[i] = e;
  }
}

void SkiplistDelete(AllocList* head, AllocList* e, AllocList** prev) {
  AllocList* found = SkiplistSearch(head, e, prev);
  RAW_CHECK(e == found, "element not in freelist");
  for (int i = 0; i != e->levels && prev[i]->next[i] == e; ++i) prev[i]->next[i] = e->next[i];
  while (head->levels > 0 && head->next[head->levels - 1] == nullptr) --head->levels;
}

// Merges free block `a` with its successor when they touch; the merged block
// goes back into the list with a new level.
void Coalesce(AllocList* a) {
  AllocList* n = a->next[0];
  if (n != nullptr && reinterpret_cast<char*>(a) + a->header.size == reinterpret_cast<char*>(n)) {
    LowLevelAlloc::Arena* arena = a->header.arena;
    a->header.size += n->header.size;
    n->header.magic = 0;
    n->header.arena = nullptr;
    AllocList* prev[kMaxLevel];
    SkiplistDelete(&arena->freelist, n, prev);
    SkiplistDelete(&arena->freelist, a, prev);
    a->levels = SkiplistLevels(a->header.size, arena->min_size, &arena->random);
    SkiplistInsert(&arena->freelist, a, prev);
  }
}

// Puts the block whose caller's bytes start at `v` into the free list and
// merges it with its neighbours.
void AddToFreelist(void* v, LowLevelAlloc::Arena* arena) {
  AllocList* f = reinterpret_cast<AllocList*>(reinterpret_cast<char*>(v) - sizeof(f->header));
  RAW_CHECK(f->header.magic == Magic(kMagicAllocated, &f->header),
            "bad magic number in AddToFreelist()");
  RAW_CHECK(f->header.arena == arena, "bad arena pointer in AddToFreelist()");
  f->levels = SkiplistLevels(f->header.size, arena->min_size, &arena->random);
  AllocList* prev[kMaxLevel];
  SkiplistInsert(&arena->freelist, f, prev);
  f->header.magic = Magic(kMagicUnallocated, &f->header);
  Coalesce(f);        // with the successor
  Coalesce(prev[0]);  // with the predecessor (the list head never merges: size 0)
}

// Holds an arena's lock; for signal-safe arenas all signals stay blocked
// while it is held.
class ArenaLock {
 public:
  explicit ArenaLock(LowLevelAlloc::Arena* arena) : arena_(arena) {
    if ((arena_->flags & LowLevelAlloc::kAsyncSignalSafe) != 0) {
      sigset_t all;
      sigfillset(&all);
      mask_valid_ = pthread_sigmask(SIG_BLOCK, &all, &mask_) == 0;
    }
    arena_->mu.Lock();
  }
  ArenaLock(const ArenaLock&) = delete;
  ArenaLock& operator=(const ArenaLock&) = delete;
  ~ArenaLock() { RAW_CHECK(left_, "haven't left Arena region"); }

  void Leave() {
    arena_->mu.Unlock();
    if (mask_valid_) pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
    left_ = true;
  }

 private:
  LowLevelAlloc::Arena* arena_;
  bool left_ = false;
  bool mask_valid_ = false;
  sigset_t mask_;
};

// Anonymous read-write pages straight from the kernel, past any hook. 32-bit
// targets (ARM among them) have mmap2, whose offset counts pages, and some of
// them no plain mmap; 64-bit ones have only mmap, whose offset counts bytes.
// The offset here is 0 either way.
void* RawMmapAnonymous(size_t size) {
#if defined(SYS_mmap2)
  constexpr long kSyscall = SYS_mmap2;
#else
  constexpr long kSyscall = SYS_mmap;
#endif
  return reinterpret_cast<void*>(syscall(kSyscall, nullptr, size, PROT_WRITE | PROT_READ,
                                         MAP_ANONYMOUS | MAP_PRIVATE, -1, 0L));
}

void* DoAllocWithArena(size_t request, LowLevelAlloc::Arena* arena) {
  if (request == 0) return nullptr;
  AllocList* s;  // the block that will serve the request
  ArenaLock section(arena);
  const size_t req_rnd = RoundUp(CheckedAdd(request, sizeof(s->header)), arena->round_up);
  for (;;) {
    // Blocks of this size have at least this many levels: search that level.
    const int i = SkiplistLevels(req_rnd, arena->min_size, nullptr) - 1;
    if (i < arena->freelist.levels) {
      AllocList* before = &arena->freelist;
      while ((s = Next(i, before, arena)) != nullptr && s->header.size < req_rnd) before = s;
      if (s != nullptr) break;
    }
    // Nothing fits: map 16 pages or more, unlocked (the map may call hooks and
    // is slow).
    arena->mu.Unlock();
    const size_t new_pages_size = RoundUp(req_rnd, arena->pagesize * 16);
    void* new_pages;
    if ((arena->flags & LowLevelAlloc::kAsyncSignalSafe) != 0) {
      new_pages = RawMmapAnonymous(new_pages_size);
    } else {
      new_pages = HookedMmap(nullptr, new_pages_size, PROT_WRITE | PROT_READ,
                             MAP_ANONYMOUS | MAP_PRIVATE, -1, 0);
    }
    if (new_pages == MAP_FAILED) RAW_LOG(FATAL, "mmap error: %d", errno);
    arena->mu.Lock();
    s = reinterpret_cast<AllocList*>(new_pages);
    s->header.size = new_pages_size;
    // Made to look allocated, so that AddToFreelist accepts it.
    s->header.magic = Magic(kMagicAllocated, &s->header);
    s->header.arena = arena;
    AddToFreelist(&s->levels, arena);
  }
  AllocList* prev[kMaxLevel];
  SkiplistDelete(&arena->freelist, s, prev);
  if (CheckedAdd(req_rnd, arena->min_size) <= s->header.size) {
    // Split the rest off as a free block of its own.
    AllocList* n = reinterpret_cast<AllocList*>(req_rnd + reinterpret_cast<char*>(s));
    n->header.size = s->header.size - req_rnd;
    n->header.magic = Magic(kMagicAllocated, &n->header);
    n->header.arena = arena;
    s->header.size = req_rnd;
    AddToFreelist(&n->levels, arena);
  }
  s->header.magic = Magic(kMagicAllocated, &s->header);
  arena->allocation_count++;
  section.Leave();
  return &s->levels;
}

OnceType g_default_arena_once;
alignas(LowLevelAlloc::Arena) unsigned char g_default_arena_storage[sizeof(LowLevelAlloc::Arena)];
LowLevelAlloc::Arena* g_default_arena = nullptr;

void CreateDefaultArena() {
  g_default_arena =
      new (g_default_arena_storage) LowLevelAlloc::Arena(LowLevelAlloc::kCallMallocHook);
}

// An arena made by NewArena lives in an anonymous map of its own.
LowLevelAlloc::Arena* MapArena(int32_t flags) {
  void* memory = mmap(nullptr, sizeof(LowLevelAlloc::Arena), PROT_READ | PROT_WRITE,
                      MAP_ANONYMOUS | MAP_PRIVATE, -1, 0);
  if (memory == MAP_FAILED) RAW_LOG(FATAL, "mmap error: %d", errno);
  return new (memory) LowLevelAlloc::Arena(flags);
}

}  // namespace

LowLevelAlloc::Arena* LowLevelAlloc::DefaultArena() {
  CallOnce(&g_default_arena_once, &CreateDefaultArena);
  return g_default_arena;
}

LowLevelAlloc::Arena* LowLevelAlloc::NewArena(int32_t flags) { return MapArena(flags); }

void* LowLevelAlloc::Alloc(size_t size) { return AllocWithArena(size, DefaultArena()); }

void* LowLevelAlloc::AllocWithArena(size_t size, Arena* arena) {
  RAW_CHECK(arena != nullptr, "must pass a valid arena");
  void* result = DoAllocWithArena(size, arena);
  if ((arena->flags & kCallMallocHook) != 0) MallocHook::InvokeNewHook(result, size);
  return result;
}

void LowLevelAlloc::Free(void* block) {
  if (block == nullptr) return;
  AllocList* f = reinterpret_cast<AllocList*>(reinterpret_cast<char*>(block) - sizeof(f->header));
  RAW_CHECK(f->header.magic == Magic(kMagicAllocated, &f->header), "bad magic number in Free()");
  Arena* arena = f->header.arena;
  if ((arena->flags & kCallMallocHook) != 0) MallocHook::InvokeDeleteHook(block);
  ArenaLock section(arena);
  AddToFreelist(block, arena);
  RAW_CHECK(arena->allocation_count > 0, "nothing in arena to free");
  arena->allocation_count--;
  section.Leave();
}

int LowLevelAlloc::AllocationCount(Arena* arena) {
  ArenaLock section(arena);
  const int count = arena->allocation_count;
  section.Leave();
  return count;
}

size_t LowLevelAlloc::BlockSize(const void* block) {
  const AllocList* f =
      reinterpret_cast<const AllocList*>(reinterpret_cast<const char*>(block) - sizeof(f->header));
  return f->header.size;
}
