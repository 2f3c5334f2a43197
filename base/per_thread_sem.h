// The semaphore each waiting thread sleeps on: a 32-bit count that is also a
// futex word, so a post wakes the sleeper through the kernel.
#ifndef BASE_PER_THREAD_SEM_H_
#define BASE_PER_THREAD_SEM_H_

#include <time.h>

#include <atomic>
#include <cstdint>

namespace base_internal {

class PerThreadSem {
 public:
  constexpr PerThreadSem() : count_(0), wait_start_(0) {}
  PerThreadSem(const PerThreadSem&) = delete;
  PerThreadSem& operator=(const PerThreadSem&) = delete;

  // Adds one to the count and wakes the waiter when it was zero.
  void Post();

  // Takes one from the count, sleeping while it is zero. With a deadline (an
  // absolute CLOCK_REALTIME time) it returns false once that has passed;
  // without one it always returns true.
  bool Wait(const struct timespec* abs_deadline = nullptr);

  // The time (ClockNowNanos) at which the current wait began; 0 when none.
  int64_t wait_start() const { return wait_start_.load(std::memory_order_relaxed); }

 private:
  std::atomic<int32_t> count_;
  std::atomic<int64_t> wait_start_;
};

}  // namespace base_internal

#endif  // BASE_PER_THREAD_SEM_H_
