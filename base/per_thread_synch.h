// The record a thread uses to wait on a Mutex: its place in the mutex's
// circular waiter queue and its semaphore. One per thread that ever waited,
// allocated on its first wait and reused by later threads after it exits.
#ifndef BASE_PER_THREAD_SYNCH_H_
#define BASE_PER_THREAD_SYNCH_H_

#include <atomic>
#include <cstdint>

#include "base/per_thread_sem.h"

namespace base_internal {

struct MuHow;

struct PerThreadSynch {
  // Records are aligned so that the low 8 bits of their address are free for
  // the mutex word's flag bits.
  static constexpr int kAlignment = 256;

  enum State : int { kAvailable = 0, kQueued = 1 };

  PerThreadSynch* next;  // the next waiter; the queue is circular
  // The last record of the run of equivalent waiters (same kind, same
  // priority) that starts here, or null; lets scans pass over a run at once.
  PerThreadSynch* skip;
  bool may_skip;  // false while this record must stop scans
  bool wake;      // chosen by an unlocker to be woken
  // The kind of lock of the current wait; null when the thread is not in a
  // Mutex wait (so a second entry is recursion).
  const MuHow* how;
  // The reader count (in units of the word's count) while this is the last
  // waiter, which the word points to.
  intptr_t readers;
  int priority;                       // scheduling priority, cached
  int64_t next_priority_read_cycles;  // when to read it again (ClockNowNanos)
  std::atomic<int> state;             // kQueued while waiting in a queue
  PerThreadSem sem;
  PerThreadSynch* next_free;  // the pool of records of exited threads
};

// The calling thread's record, created (or taken from the pool) on first use.
// All signals are blocked while a new record is installed.
PerThreadSynch* CurrentThreadSynch();

}  // namespace base_internal

#endif  // BASE_PER_THREAD_SYNCH_H_
