/*
 * Runs a function once per once-word, whose state is all that callers share. The winner of
 * CallOnceBegin runs the function and must then call CallOnceEnd; the others wait there.
 */
#include "base/call_once.h"

#include "base/spinlock_wait.h"

namespace base_internal {

bool CallOnceBegin(OnceType* once) {
  static const SpinLockWaitTransition kTransitions[] = {
      {kOnceInit, kOnceRunning, true},     // the runner gave up: take over
      {kOnceRunning, kOnceWaiter, false},  // note that a thread waits
      {kOnceDone, kOnceDone, true},        // finished
  };
  uint32_t old = kOnceInit;
  if (once->compare_exchange_strong(old, kOnceRunning, std::memory_order_relaxed,
                                    std::memory_order_relaxed)) {
    return true;
  }
  return SpinLockWait(once, 3, kTransitions) == kOnceInit;
}

void CallOnceEnd(OnceType* once) {
  // One exchange both publishes done and reveals whether a waiter marked the word. Release pairs
  // with the acquire load in CallOnce.
  const uint32_t old = once->exchange(kOnceDone, std::memory_order_release);
  if (old == kOnceWaiter) SpinLockWake(once, true);
}

}  // namespace base_internal

void CallOnce(OnceType* once, void (*fn)()) {
  if (once->load(std::memory_order_acquire) == base_internal::kOnceDone) return;
  if (base_internal::CallOnceBegin(once)) {
    fn();
    base_internal::CallOnceEnd(once);
  }
}
