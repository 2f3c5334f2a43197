// A small lock for the support library's own internals (the low-level
// allocator, the memory-map hook lists, the pool of per-thread records),
// which sit below Mutex and so cannot use it. Waiters spin, then sleep for
// growing pseudo-random times; no thread is woken explicitly.
#ifndef BASE_SPINLOCK_H_
#define BASE_SPINLOCK_H_

#include <atomic>
#include <cstdint>

namespace base_internal {

class SpinLock {
 public:
  constexpr SpinLock() : lockword_(kSpinLockFree) {}
  SpinLock(const SpinLock&) = delete;
  SpinLock& operator=(const SpinLock&) = delete;

  void Lock() {
    uint32_t expected = kSpinLockFree;
    if (!lockword_.compare_exchange_strong(expected, kSpinLockHeld, std::memory_order_acquire,
                                           std::memory_order_relaxed)) {
      SlowLock();
    }
  }

  void Unlock() {
    const uint32_t old = lockword_.exchange(kSpinLockFree, std::memory_order_release);
    if ((old & kWaitTimeMask) != 0) SlowUnlock(old);
  }

  bool IsHeld() const { return (lockword_.load(std::memory_order_relaxed) & kSpinLockHeld) != 0; }

  // The lock word bits, for the tests.
  enum : uint32_t {
    kSpinLockFree = 0,
    kSpinLockHeld = 1,
    kSpinLockCooperative = 2,
    // Bit 3 and above: a waiter had to sleep; the value also carries how
    // long the current holder waited, scaled (see EncodeWaitCycles).
    kSpinLockSleeper = 8,
    kWaitTimeMask = ~(kSpinLockHeld | kSpinLockCooperative | 4u),
  };

  // The wait time kept in the lock word: (cycles waited / 128), capped, in
  // bit 3 and above; never the bare sleeper bit, which means "no wait".
  static uint32_t EncodeWaitCycles(int64_t wait_start_time, int64_t wait_end_time);

 private:
  void SlowLock();
  void SlowUnlock(uint32_t lock_value);
  uint32_t SpinLoop();
  uint32_t TryLockInternal(uint32_t lock_value, uint32_t wait_cycles);

  std::atomic<uint32_t> lockword_;
};

// Holds a SpinLock for the life of the object.
class SpinLockHolder {
 public:
  explicit SpinLockHolder(SpinLock* lock) : lock_(lock) { lock_->Lock(); }
  SpinLockHolder(const SpinLockHolder&) = delete;
  SpinLockHolder& operator=(const SpinLockHolder&) = delete;
  ~SpinLockHolder() { lock_->Unlock(); }

 private:
  SpinLock* const lock_;
};

// Spin count of a SpinLock's slow path for `num_cpus` online processors:
// 1000 with more than one, else 0.
int SpinLockSpinCountFor(int num_cpus);

}  // namespace base_internal

#endif  // BASE_SPINLOCK_H_
