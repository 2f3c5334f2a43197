#include "base/per_thread_synch.h"

#include <pthread.h>
#include <signal.h>

#include <new>

#include "base/call_once.h"
#include "base/low_level_alloc.h"
#include "base/raw_logging.h"
#include "base/spinlock.h"

namespace base_internal {

namespace {

OnceType g_key_once;
pthread_key_t g_key;

// Records of threads that have exited, for reuse.
SpinLock g_free_lock;
PerThreadSynch* g_free_list = nullptr;

// The key's destructor: the exiting thread's record goes to the pool. A
// thread cannot exit while it waits, so the record is in no queue.
void ReclaimRecord(void* v) {
  PerThreadSynch* s = static_cast<PerThreadSynch*>(v);
  SpinLockHolder l(&g_free_lock);
  s->next_free = g_free_list;
  g_free_list = s;
}

void CreateKey() {
  const int err = pthread_key_create(&g_key, &ReclaimRecord);
  RAW_CHECK(err == 0, "pthread_key_create failed");
}

PerThreadSynch* NewRecord() {
  {
    SpinLockHolder l(&g_free_lock);
    if (g_free_list != nullptr) {
      PerThreadSynch* s = g_free_list;
      g_free_list = s->next_free;
      return s;
    }
  }
  // Room to round the block up to the alignment. Records are never freed:
  // an unlocker may still post to the semaphore of a woken thread that has
  // since exited, and the memory must stay valid for that.
  void* block = LowLevelAlloc::Alloc(sizeof(PerThreadSynch) + PerThreadSynch::kAlignment - 1);
  const uintptr_t aligned = (reinterpret_cast<uintptr_t>(block) + PerThreadSynch::kAlignment - 1) &
                            ~static_cast<uintptr_t>(PerThreadSynch::kAlignment - 1);
  return new (reinterpret_cast<void*>(aligned)) PerThreadSynch();
}

PerThreadSynch* InstallRecord() {
  CallOnce(&g_key_once, &CreateKey);
  // A signal handler that locked a mutex now would find no record, or a
  // half-made one.
  sigset_t all;
  sigset_t saved;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  PerThreadSynch* s = NewRecord();
  s->next = nullptr;
  s->skip = nullptr;
  s->may_skip = true;
  s->wake = false;
  s->how = nullptr;
  s->readers = 0;
  s->priority = 0;
  s->next_priority_read_cycles = 0;  // read at the first wait
  s->state.store(PerThreadSynch::kAvailable, std::memory_order_relaxed);
  s->next_free = nullptr;
  pthread_setspecific(g_key, s);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return s;
}

}  // namespace

PerThreadSynch* CurrentThreadSynch() {
  if (g_key_once.load(std::memory_order_acquire) == kOnceDone) {
    void* s = pthread_getspecific(g_key);
    if (s != nullptr) return static_cast<PerThreadSynch*>(s);
  }
  return InstallRecord();
}

}  // namespace base_internal
