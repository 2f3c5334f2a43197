#include "base/spinlock.h"

#include <algorithm>

#include "base/clock.h"
#include "base/spinlock_wait.h"
#include "base/sysinfo.h"

namespace base_internal {

namespace {

// Set by a load-time initialiser; 0 (no spinning) until then.
std::atomic<int> g_spin_count{0};

[[maybe_unused]] const bool g_spin_count_initialized = [] {
  g_spin_count.store(SpinLockSpinCountFor(NumCPUs()), std::memory_order_relaxed);
  return true;
}();

// Wait times are kept in units of 2^7 cycles, in the bits above the flags.
constexpr int kProfileTimestampShift = 7;
constexpr int kLockwordReservedShift = 3;
constexpr int64_t kMaxWaitTime = 0x1FFFFFFF;

}  // namespace

int SpinLockSpinCountFor(int num_cpus) { return num_cpus > 1 ? 1000 : 0; }

uint32_t SpinLock::SpinLoop() {
  int c = g_spin_count.load(std::memory_order_relaxed);
  uint32_t lock_value;
  do {
    lock_value = lockword_.load(std::memory_order_relaxed);
  } while ((lock_value & kSpinLockHeld) != 0 && --c > 0);
  return lock_value;
}

uint32_t SpinLock::TryLockInternal(uint32_t lock_value, uint32_t wait_cycles) {
  if ((lock_value & kSpinLockHeld) != 0) return lock_value;
  // Waiter bits are kept, so that the unlock still sees that threads sleep.
  lockword_.compare_exchange_strong(lock_value, kSpinLockHeld | lock_value | wait_cycles,
                                    std::memory_order_acquire, std::memory_order_relaxed);
  return lock_value;
}

void SpinLock::SlowLock() {
  uint32_t lock_value = SpinLoop();
  lock_value = TryLockInternal(lock_value, 0);
  if ((lock_value & kSpinLockHeld) == 0) return;

  int lock_wait_call_count = 0;
  const int64_t wait_start_time = ClockNowNanos();
  uint32_t wait_cycles = 0;
  while ((lock_value & kSpinLockHeld) != 0) {
    if ((lock_value & kWaitTimeMask) == 0) {
      // Held, no sleeper marked yet: mark one before going to sleep.
      if (lockword_.compare_exchange_strong(lock_value, lock_value | kSpinLockSleeper,
                                            std::memory_order_acquire, std::memory_order_relaxed)) {
        lock_value |= kSpinLockSleeper;
      } else if ((lock_value & kSpinLockHeld) == 0) {
        // Freed meanwhile: try to take it before sleeping.
        lock_value = TryLockInternal(lock_value, wait_cycles);
        continue;
      } else if ((lock_value & kWaitTimeMask) == 0) {
        continue;  // another bit changed; mark again
      }
    }
    SpinLockDelay(&lockword_, lock_value, ++lock_wait_call_count);
    lock_value = SpinLoop();
    wait_cycles = EncodeWaitCycles(wait_start_time, ClockNowNanos());
    lock_value = TryLockInternal(lock_value, wait_cycles);
  }
}

void SpinLock::SlowUnlock(uint32_t) {
  // Waiters poll, so there is no one to wake; the wait time in the word would
  // go to a contention profiler, and none is installed.
  SpinLockWake(&lockword_, false);
}

uint32_t SpinLock::EncodeWaitCycles(int64_t wait_start_time, int64_t wait_end_time) {
  const int64_t scaled = (wait_end_time - wait_start_time) >> kProfileTimestampShift;
  const uint32_t clamped =
      static_cast<uint32_t>(std::min(std::max<int64_t>(scaled, 0), kMaxWaitTime))
      << kLockwordReservedShift;
  if (clamped == 0) return kSpinLockSleeper;  // a sleeper, no measurable wait
  // Never the bare sleeper value, which stands for "no wait recorded".
  const uint32_t kMinWaitTime = kSpinLockSleeper + (1u << kLockwordReservedShift);
  if (clamped == kSpinLockSleeper) return kMinWaitTime;
  return clamped;
}

}  // namespace base_internal
