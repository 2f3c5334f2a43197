// Internals of Mutex shared with its tests.
#ifndef BASE_SYNCHRONIZATION_INTERNAL_H_
#define BASE_SYNCHRONIZATION_INTERNAL_H_

#include <cstdint>

class Mutex;

namespace base_internal {

// The bits of the mutex word (see synchronization.cc).
enum : intptr_t {
  kMutexWordWait = 0x04,
  kMutexWordWriter = 0x08,
  kMutexWordDesignatedWaker = 0x10,
  kMutexWordWriterWaiting = 0x20,
  kMutexWordReader = 0x80,
};

// The spin attempts of Mutex::Lock before queueing, for `num_cpus` online
// processors: 1500 with two or more, else none.
int MutexSpinCountFor(int num_cpus);

// Back-off in the slow paths: below the limit retry at once, at it yield,
// above it sleep 100 microseconds and start again from 0.
enum class DelayMode { kGentle, kAggressive };
int MutexDelayLimitFor(int num_cpus, DelayMode mode);
int MutexDelay(int c, DelayMode mode);

// The mutex word, and the number of queued waiters (read under kMuSpin).
intptr_t MutexWord(const Mutex* mu);
int MutexWaiterCount(Mutex* mu);

}  // namespace base_internal

#endif  // BASE_SYNCHRONIZATION_INTERNAL_H_
