// Waiting on a 32-bit word by polling with growing delays; the building block
// of SpinLock and CallOnce. On this platform no thread is woken explicitly:
// waiters find the word's new value when they next read it.
#ifndef BASE_SPINLOCK_WAIT_H_
#define BASE_SPINLOCK_WAIT_H_

#include <atomic>
#include <cstdint>

namespace base_internal {

// One allowed change of the word: when it holds `from`, set it to `to`; the
// wait ends when `done`.
struct SpinLockWaitTransition {
  uint32_t from;
  uint32_t to;
  bool done;
};

// Waits until one of the `n` transitions that is marked done can be made,
// makes it, and returns the value the word held before. Transitions not
// marked done are made on the way and the wait goes on.
uint32_t SpinLockWait(std::atomic<uint32_t>* w, int n, const SpinLockWaitTransition trans[]);

// Wakes threads waiting on `w`; does nothing here (waiters poll).
void SpinLockWake(std::atomic<uint32_t>* w, bool all);

// The delay number `loop` (counted from 0) of a waiter that last saw
// `value`: none for 0, a yield for 1, then a pseudo-random sleep.
void SpinLockDelay(std::atomic<uint32_t>* w, uint32_t value, int loop);

// The sleep of delay `loop` in nanoseconds: below 2^(20 + min(loop, 32) / 8),
// from a process-wide pseudo-random sequence.
int SpinLockSuggestedDelayNS(int loop);

}  // namespace base_internal

#endif  // BASE_SPINLOCK_WAIT_H_
