// A small arena allocator that takes its memory straight from anonymous
// memory maps, never from the C library's heap and never under a Mutex, so
// that the lock layer can allocate its per-thread records from it. Blocks are
// kept in an address-ordered skiplist and coalesced when freed; memory is
// never returned to the system.
#ifndef BASE_LOW_LEVEL_ALLOC_H_
#define BASE_LOW_LEVEL_ALLOC_H_

#include <cstddef>
#include <cstdint>

class LowLevelAlloc {
 public:
  struct Arena;

  // Arena flags.
  enum {
    // Run the new and delete hooks of MallocHook on each block.
    kCallMallocHook = 0x0001,
    // Map pages with the raw system call, and block all signals while the
    // arena's lock is held, so the arena may be used from signal handlers.
    kAsyncSignalSafe = 0x0002,
  };

  // A block of at least `size` bytes from the default arena; null for 0.
  static void* Alloc(size_t size);
  // The same from `arena`, which must not be null.
  static void* AllocWithArena(size_t size, Arena* arena);
  // Returns a block to its arena; null does nothing. A pointer that is not a
  // live block (freed twice, never allocated) ends the process.
  static void Free(void* block);

  // A new, empty arena. Arenas are never destroyed.
  static Arena* NewArena(int32_t flags);
  // The arena of Alloc (flags kCallMallocHook), set up on first use.
  static Arena* DefaultArena();

  // The number of live blocks in `arena` (for the tests).
  static int AllocationCount(Arena* arena);
  // The bytes of `block` including its header (for the tests).
  static size_t BlockSize(const void* block);
};

#endif  // BASE_LOW_LEVEL_ALLOC_H_
