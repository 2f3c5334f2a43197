/*
 * Keeps one fixed-size list of callbacks for each kind of memory event and runs them around the
 * mapping system calls. HookedMmap64 runs the pre-hooks, offers the call to the replacements,
 * falls back to DoMmap64 if none accepts, then reports the result to the mmap hooks. Writers of
 * the lists share one spinlock, while an event copies the hooks to its stack and calls them with
 * no lock held. Three placeholder hooks are installed during static initialisation and are taken
 * out together by the first event that reaches one.
 */
#include "base/malloc_hook.h"

#include <errno.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "base/call_once.h"
#include "base/raw_logging.h"
#include "base/spinlock.h"

namespace {

// Sizes both the slots and the stack arrays that events copy into, so a copy can hold a full list.
constexpr int kHookListMaxValues = 7;

// Guards changes of every list; readers take no lock.
base_internal::SpinLock g_hooklist_spinlock;

// A list of up to 7 hooks of one kind. Slots are read with barriers, so an
// event may run while a hook is added or removed: it sees the hook or not.
// Constant-initialised, so usable before any initialiser runs.
template <typename T>
class HookList {
 public:
  constexpr HookList() : end_(0), data_{} {}

  // Takes the first free slot, so a new hook may run before older ones: after the first of three
  // is removed, the next one added lands in slot 0. Duplicates are not detected; a hook added
  // twice uses two slots and runs twice per event.
  bool Add(T hook) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(hook);
    if (value == 0) return false;
    // Without the lock two threads could choose the same free slot. All writers hold it, which is
    // why the searches can use relaxed loads.
    base_internal::SpinLockHolder l(&g_hooklist_spinlock);
    int index = 0;
    while (index < kHookListMaxValues && data_[index].load(std::memory_order_relaxed) != 0) {
      ++index;
    }
    if (index == kHookListMaxValues) return false;
    const int old_end = end_.load(std::memory_order_relaxed);
    // The slot is filled before the end moves past it, so a reader that acquires the new end also
    // finds the hook there. When a gap is reused the end is already beyond it and stays as it is.
    data_[index].store(value, std::memory_order_release);
    if (old_end <= index) end_.store(index + 1, std::memory_order_release);
    return true;
  }

  // Clears the first matching slot only, so a hook added twice needs two removals. An event that
  // copied the list earlier may still call the hook after this returns, so its code and data must
  // stay valid.
  bool Remove(T hook) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(hook);
    if (value == 0) return false;
    base_internal::SpinLockHolder l(&g_hooklist_spinlock);
    int end = end_.load(std::memory_order_relaxed);
    int index = 0;
    while (index < end && data_[index].load(std::memory_order_relaxed) != value) ++index;
    if (index == end) return false;
    data_[index].store(0, std::memory_order_release);
    // Gaps in the middle are left alone. With hooks in slots 0, 1 and 2, removing slot 1 keeps the
    // end at 3; removing slot 2 then skips the gap as well and sets the end to 1.
    if (end == index + 1) {
      // Shrink the end over trailing empty slots.
      end = index;
      while (end > 0 && data_[end - 1].load(std::memory_order_relaxed) == 0) --end;
      end_.store(end, std::memory_order_release);
    }
    return true;
  }

  // Copies up to `n` hooks to `out`; returns how many.
  int Traverse(T* out, int n) const {
    const int end = end_.load(std::memory_order_acquire);
    int count = 0;
    for (int i = 0; i < end && n > 0; ++i) {
      // A slot below the end may be 0, either a gap or a hook removed a moment ago, and is
      // skipped.
      const uintptr_t value = data_[i].load(std::memory_order_acquire);
      if (value != 0) {
        *out++ = reinterpret_cast<T>(value);
        ++count;
        --n;
      }
    }
    return count;
  }

  // Relies on Remove trimming trailing gaps: the end returns to 0 once the last hook is gone.
  bool empty() const { return end_.load(std::memory_order_acquire) == 0; }

 private:
  // One past the highest slot in use, not the number of hooks.
  std::atomic<int> end_;
  std::atomic<uintptr_t> data_[kHookListMaxValues];
};

HookList<MallocHook::NewHook> g_new_hooks;
HookList<MallocHook::DeleteHook> g_delete_hooks;
HookList<MallocHook::PreMmapHook> g_premmap_hooks;
HookList<MallocHook::MmapReplacement> g_mmap_replacement;
HookList<MallocHook::MmapHook> g_mmap_hooks;
HookList<MallocHook::MunmapReplacement> g_munmap_replacement;
HookList<MallocHook::MunmapHook> g_munmap_hooks;
HookList<MallocHook::MremapHook> g_mremap_hooks;
HookList<MallocHook::PreSbrkHook> g_presbrk_hooks;
HookList<MallocHook::SbrkHook> g_sbrk_hooks;

// The start-up placeholders. The first event that reaches one removes all
// three, once, whichever thread gets there first.
OnceType g_remove_initial_hooks_once;

void InitialNewHook(const void* ptr, size_t size);
void InitialPreMMapHook(const void* start, size_t size, int protection, int flags, int fd,
                        off_t offset);
void InitialPreSbrkHook(ptrdiff_t increment);

// Each placeholder must still be registered here. That holds because the hooks run only after
// being added, and CallOnce lets this body run once; a second run would find nothing to remove.
void RemoveInitialHooks() {
  RAW_CHECK(MallocHook::RemoveNewHook(&InitialNewHook), "");
  RAW_CHECK(MallocHook::RemovePreMmapHook(&InitialPreMMapHook), "");
  RAW_CHECK(MallocHook::RemovePreSbrkHook(&InitialPreSbrkHook), "");
}

// Runs from the caller's stack copy of the list, with the spinlock free, so it can remove itself
// in the middle of an event without deadlock.
void InitialNewHook(const void*, size_t) {
  CallOnce(&g_remove_initial_hooks_once, &RemoveInitialHooks);
}

void InitialPreMMapHook(const void*, size_t, int, int, int, off_t) {
  CallOnce(&g_remove_initial_hooks_once, &RemoveInitialHooks);
}

void InitialPreSbrkHook(ptrdiff_t) { CallOnce(&g_remove_initial_hooks_once, &RemoveInitialHooks); }

// Runs as a dynamic initialiser. A map made before it finds no placeholders and removes nothing;
// they then wait for the next event.
[[maybe_unused]] const bool g_initial_hooks_installed = [] {
  MallocHook::AddNewHook(&InitialNewHook);
  MallocHook::AddPreMmapHook(&InitialPreMMapHook);
  MallocHook::AddPreSbrkHook(&InitialPreSbrkHook);
  return true;
}();

// Checks the offset before any system call. With 4096-byte pages, 8192 passes, while 4097 and
// -4096 give MAP_FAILED with EINVAL.
void* DoMmap64(void* start, size_t length, int protection, int flags, int fd, int64_t offset) {
  const int64_t page_size = getpagesize();
  if (offset < 0 || offset % page_size != 0) {
    errno = EINVAL;
    return MAP_FAILED;
  }
#if defined(__LP64__)
  // No mmap2 here: mmap takes the offset in bytes.
  return mmap(start, length, protection, flags, fd, static_cast<off_t>(offset));
#else
  // The offset is passed in pages, so 8192 becomes 2 with 4096-byte pages. This lets offsets wider
  // than a 32-bit register reach the kernel.
  return reinterpret_cast<void*>(syscall(SYS_mmap2, start, length, protection, flags, fd,
                                         static_cast<off_t>(offset / page_size)));
#endif
}

}  // namespace

// Name is pasted into the method names and is also the parameter type, so it must match a typedef
// in MallocHook exactly.
#define KE_HOOK_ADD_REMOVE(Name, list)                             \
  bool MallocHook::Add##Name(Name hook) { return list.Add(hook); } \
  bool MallocHook::Remove##Name(Name hook) { return list.Remove(hook); }

KE_HOOK_ADD_REMOVE(NewHook, g_new_hooks)
KE_HOOK_ADD_REMOVE(DeleteHook, g_delete_hooks)
KE_HOOK_ADD_REMOVE(PreMmapHook, g_premmap_hooks)
KE_HOOK_ADD_REMOVE(MmapReplacement, g_mmap_replacement)
KE_HOOK_ADD_REMOVE(MmapHook, g_mmap_hooks)
KE_HOOK_ADD_REMOVE(MunmapReplacement, g_munmap_replacement)
KE_HOOK_ADD_REMOVE(MunmapHook, g_munmap_hooks)
KE_HOOK_ADD_REMOVE(MremapHook, g_mremap_hooks)
KE_HOOK_ADD_REMOVE(PreSbrkHook, g_presbrk_hooks)
KE_HOOK_ADD_REMOVE(SbrkHook, g_sbrk_hooks)

#undef KE_HOOK_ADD_REMOVE

#define KE_HOOK_INVOKE(list, Type, ...)                   \
  Type hooks[kHookListMaxValues];                         \
  const int n = list.Traverse(hooks, kHookListMaxValues); \
  for (int i = 0; i < n; ++i) (*hooks[i])(__VA_ARGS__)

void MallocHook::InvokeNewHook(const void* ptr, size_t size) {
  // The macro declares `hooks` and `n` in the function's own scope, so it can be used once per
  // function.
  KE_HOOK_INVOKE(g_new_hooks, NewHook, ptr, size);
}

void MallocHook::InvokeDeleteHook(const void* ptr) {
  KE_HOOK_INVOKE(g_delete_hooks, DeleteHook, ptr);
}

void MallocHook::InvokePreMmapHook(const void* start, size_t size, int protection, int flags,
                                   int fd, off_t offset) {
  KE_HOOK_INVOKE(g_premmap_hooks, PreMmapHook, start, size, protection, flags, fd, offset);
}

void MallocHook::InvokeMmapHook(const void* result, const void* start, size_t size, int protection,
                                int flags, int fd, off_t offset) {
  KE_HOOK_INVOKE(g_mmap_hooks, MmapHook, result, start, size, protection, flags, fd, offset);
}

void MallocHook::InvokeMunmapHook(const void* ptr, size_t size) {
  KE_HOOK_INVOKE(g_munmap_hooks, MunmapHook, ptr, size);
}

void MallocHook::InvokeMremapHook(const void* result, const void* old_addr, size_t old_size,
                                  size_t new_size, int flags, const void* new_addr) {
  KE_HOOK_INVOKE(g_mremap_hooks, MremapHook, result, old_addr, old_size, new_size, flags, new_addr);
}

void MallocHook::InvokePreSbrkHook(ptrdiff_t increment) {
  KE_HOOK_INVOKE(g_presbrk_hooks, PreSbrkHook, increment);
}

void MallocHook::InvokeSbrkHook(const void* result, ptrdiff_t increment) {
  KE_HOOK_INVOKE(g_sbrk_hooks, SbrkHook, result, increment);
}

#undef KE_HOOK_INVOKE

// Asks the hooks in slot order and stops at the first that returns true; later ones are not
// consulted. On false, *result may be unset and the caller must not read it.
bool MallocHook::InvokeMmapReplacement(const void* start, size_t size, int protection, int flags,
                                       int fd, off_t offset, void** result) {
  MmapReplacement hooks[kHookListMaxValues];
  const int n = g_mmap_replacement.Traverse(hooks, kHookListMaxValues);
  for (int i = 0; i < n; ++i) {
    if ((*hooks[i])(start, size, protection, flags, fd, offset, result)) return true;
  }
  return false;
}

bool MallocHook::InvokeMunmapReplacement(const void* ptr, size_t size, int* result) {
  MunmapReplacement hooks[kHookListMaxValues];
  const int n = g_munmap_replacement.Traverse(hooks, kHookListMaxValues);
  for (int i = 0; i < n; ++i) {
    if ((*hooks[i])(ptr, size, result)) return true;
  }
  return false;
}

// Reads ten lists one after another, not as one snapshot, so the answer is firm only while no
// other thread adds or removes hooks.
bool MallocHook::AllListsEmpty() {
  return g_new_hooks.empty() && g_delete_hooks.empty() && g_premmap_hooks.empty() &&
         g_mmap_replacement.empty() && g_mmap_hooks.empty() && g_munmap_replacement.empty() &&
         g_munmap_hooks.empty() && g_mremap_hooks.empty() && g_presbrk_hooks.empty() &&
         g_sbrk_hooks.empty();
}

// The pre-hooks run even for an offset that DoMmap64 then rejects, and the mmap hooks run on
// failure too, so they must be ready for a result of MAP_FAILED. A replacement gets the offset
// unchecked.
void* HookedMmap64(void* start, size_t length, int protection, int flags, int fd, int64_t offset) {
  MallocHook::InvokePreMmapHook(start, length, protection, flags, fd, static_cast<off_t>(offset));
  void* result;
  if (!MallocHook::InvokeMmapReplacement(start, length, protection, flags, fd,
                                         static_cast<off_t>(offset), &result)) {
    result = DoMmap64(start, length, protection, flags, fd, offset);
  }
  MallocHook::InvokeMmapHook(result, start, length, protection, flags, fd,
                             static_cast<off_t>(offset));
  return result;
}

void* HookedMmap(void* start, size_t length, int protection, int flags, int fd, off_t offset) {
  return HookedMmap64(start, length, protection, flags, fd, static_cast<int64_t>(offset));
}

// The hooks run before the unmap, while the range is still mapped, and are not told whether it
// succeeds.
int HookedMunmap(void* start, size_t length) {
  MallocHook::InvokeMunmapHook(start, length);
  int result;
  if (!MallocHook::InvokeMunmapReplacement(start, length, &result)) {
    result = munmap(start, length);
  }
  return result;
}

// There is no replacement list for this call, and the hooks run afterwards, also when the result
// is MAP_FAILED.
void* HookedMremap(void* old_address, size_t old_size, size_t new_size, int flags,
                   void* new_address) {
  void* result = mremap(old_address, old_size, new_size, flags, new_address);
  MallocHook::InvokeMremapHook(result, old_address, old_size, new_size, flags, new_address);
  return result;
}
