#include "base/spinlock_wait.h"

#include <errno.h>
#include <sched.h>
#include <time.h>

namespace base_internal {

uint32_t SpinLockWait(std::atomic<uint32_t>* w, int n, const SpinLockWaitTransition trans[]) {
  int loop = 0;
  for (;;) {
    uint32_t v = w->load(std::memory_order_acquire);
    int i = 0;
    while (i != n && v != trans[i].from) ++i;
    if (i == n) {
      SpinLockDelay(w, v, ++loop);  // no transition applies yet
    } else if (trans[i].to == v ||
               w->compare_exchange_strong(v, trans[i].to, std::memory_order_acquire,
                                          std::memory_order_relaxed)) {
      if (trans[i].done) return v;
    }
  }
}

void SpinLockWake(std::atomic<uint32_t>*, bool) {}

void SpinLockDelay(std::atomic<uint32_t>*, uint32_t, int loop) {
  const int saved_errno = errno;
  if (loop == 0) {
  } else if (loop == 1) {
    sched_yield();
  } else {
    struct timespec tm;
    tm.tv_sec = 0;
    tm.tv_nsec = SpinLockSuggestedDelayNS(loop);
    nanosleep(&tm, nullptr);
  }
  errno = saved_errno;
}

int SpinLockSuggestedDelayNS(int loop) {
  // A weak generator (the constants of nrand48) spreads the sleeps of many
  // waiters; lost updates between threads only add to the spread.
  static std::atomic<uint64_t> state{0};
  uint64_t r = state.load(std::memory_order_relaxed);
  r = 0x5DEECE66DULL * r + 0xB;
  state.store(r, std::memory_order_relaxed);

  r <<= 16;  // the 48 random bits now at the top
  if (loop < 0 || loop > 32) loop = 32;
  // The top 20 to 24 of those bits: up to about 16 ms, growing with `loop`.
  return static_cast<int>(r >> (44 - (loop >> 3)));
}

}  // namespace base_internal
