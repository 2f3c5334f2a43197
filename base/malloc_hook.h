// Memory-map calls with hooks. Every memory map of the system is made and
// removed through HookedMmap / HookedMunmap / HookedMremap, which let hooks
// registered in MallocHook watch or replace each call. No hook is installed
// in this system beyond three start-up placeholders, which remove themselves
// on the first event, so the calls behave as the plain system calls.
#ifndef BASE_MALLOC_HOOK_H_
#define BASE_MALLOC_HOOK_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

class MallocHook {
 public:
  typedef void (*NewHook)(const void* ptr, size_t size);
  typedef void (*DeleteHook)(const void* ptr);
  typedef void (*PreMmapHook)(const void* start, size_t size, int protection, int flags, int fd,
                              off_t offset);
  // Returns true when it performed the map, with the address in *result.
  typedef bool (*MmapReplacement)(const void* start, size_t size, int protection, int flags, int fd,
                                  off_t offset, void** result);
  typedef void (*MmapHook)(const void* result, const void* start, size_t size, int protection,
                           int flags, int fd, off_t offset);
  // Returns true when it performed the unmap, with its result in *result.
  typedef bool (*MunmapReplacement)(const void* ptr, size_t size, int* result);
  typedef void (*MunmapHook)(const void* ptr, size_t size);
  typedef void (*MremapHook)(const void* result, const void* old_addr, size_t old_size,
                             size_t new_size, int flags, const void* new_addr);
  typedef void (*PreSbrkHook)(ptrdiff_t increment);
  typedef void (*SbrkHook)(const void* result, ptrdiff_t increment);

  // Add returns false when the hook is null or the list is full (7 hooks);
  // Remove returns false when the hook is not in the list.
  static bool AddNewHook(NewHook hook);
  static bool RemoveNewHook(NewHook hook);
  static bool AddDeleteHook(DeleteHook hook);
  static bool RemoveDeleteHook(DeleteHook hook);
  static bool AddPreMmapHook(PreMmapHook hook);
  static bool RemovePreMmapHook(PreMmapHook hook);
  static bool AddMmapReplacement(MmapReplacement hook);
  static bool RemoveMmapReplacement(MmapReplacement hook);
  static bool AddMmapHook(MmapHook hook);
  static bool RemoveMmapHook(MmapHook hook);
  static bool AddMunmapReplacement(MunmapReplacement hook);
  static bool RemoveMunmapReplacement(MunmapReplacement hook);
  static bool AddMunmapHook(MunmapHook hook);
  static bool RemoveMunmapHook(MunmapHook hook);
  static bool AddMremapHook(MremapHook hook);
  static bool RemoveMremapHook(MremapHook hook);
  static bool AddPreSbrkHook(PreSbrkHook hook);
  static bool RemovePreSbrkHook(PreSbrkHook hook);
  static bool AddSbrkHook(SbrkHook hook);
  static bool RemoveSbrkHook(SbrkHook hook);

  // Run the hooks of a list (at most 7 per event).
  static void InvokeNewHook(const void* ptr, size_t size);
  static void InvokeDeleteHook(const void* ptr);
  static void InvokePreMmapHook(const void* start, size_t size, int protection, int flags, int fd,
                                off_t offset);
  static bool InvokeMmapReplacement(const void* start, size_t size, int protection, int flags,
                                    int fd, off_t offset, void** result);
  static void InvokeMmapHook(const void* result, const void* start, size_t size, int protection,
                             int flags, int fd, off_t offset);
  static bool InvokeMunmapReplacement(const void* ptr, size_t size, int* result);
  static void InvokeMunmapHook(const void* ptr, size_t size);
  static void InvokeMremapHook(const void* result, const void* old_addr, size_t old_size,
                               size_t new_size, int flags, const void* new_addr);
  static void InvokePreSbrkHook(ptrdiff_t increment);
  static void InvokeSbrkHook(const void* result, ptrdiff_t increment);

  // True when no list holds a hook (after the placeholders have gone).
  static bool AllListsEmpty();
};

// mmap through the hooks. The offset must be non-negative and a multiple of
// the page size, else the result is MAP_FAILED with errno EINVAL and no
// system call is made. Returns the address or MAP_FAILED (errno set).
void* HookedMmap(void* start, size_t length, int protection, int flags, int fd, off_t offset);
// The same with a 64-bit offset whatever the width of off_t.
void* HookedMmap64(void* start, size_t length, int protection, int flags, int fd, int64_t offset);
// munmap through the hooks: 0, or -1 with errno.
int HookedMunmap(void* start, size_t length);
// mremap, then the mremap hooks. `new_address` is used with MREMAP_FIXED.
void* HookedMremap(void* old_address, size_t old_size, size_t new_size, int flags,
                   void* new_address = nullptr);

#endif  // BASE_MALLOC_HOOK_H_
