#include "base/per_thread_sem.h"

#include <errno.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "base/clock.h"
#include "base/malloc_extension.h"
#include "base/raw_logging.h"

namespace base_internal {

namespace {

// The timeout of SYS_futex is the kernel's timespec of two longs on every
// Linux ABI: 64-bit fields on 64-bit targets, 32-bit ones on 32-bit targets,
// whatever width the C library's time_t has (glibc makes it 64 bits on 32-bit
// targets under -D_TIME_BITS=64, and newer distributions build so by
// default). 32-bit targets also have SYS_futex_time64 (Linux 5.1 and later),
// whose timespec has two 64-bit fields. The C library's deadline is copied
// field by field into the layout of the call made, never passed as it is.
struct FutexTimespec {
  long tv_sec;
  long tv_nsec;
};
#if defined(SYS_futex_time64)
struct FutexTimespec64 {
  int64_t tv_sec;
  int64_t tv_nsec;
};
#endif

// The bitset wait until an absolute deadline on the real-time clock.
// Returns the system call's result (errno set on failure).
long FutexWaitUntil(int32_t* word, const struct timespec& abs_deadline) {
  constexpr int kOp = FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG | FUTEX_CLOCK_REALTIME;
#if defined(SYS_futex_time64)
  if (sizeof(long) < sizeof(int64_t)) {
    const FutexTimespec64 deadline = {static_cast<int64_t>(abs_deadline.tv_sec),
                                      static_cast<int64_t>(abs_deadline.tv_nsec)};
    const long result =
        syscall(SYS_futex_time64, word, kOp, 0, &deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
    if (result == 0 || errno != ENOSYS) return result;
    // A kernel older than 5.1: the 32-bit call below.
  }
#endif
  FutexTimespec deadline;
  // A deadline past what a long holds (after 2038 on 32-bit targets) waits
  // as long as the call can.
  deadline.tv_sec = static_cast<long>(std::min<int64_t>(abs_deadline.tv_sec, LONG_MAX));
  deadline.tv_nsec = static_cast<long>(abs_deadline.tv_nsec);
  return syscall(SYS_futex, word, kOp, 0, &deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
}

// Sleeps while *word is 0. Returns 0, or -errno.
int FutexWait(std::atomic<int32_t>* word, const struct timespec* abs_deadline) {
  long result;
  if (abs_deadline == nullptr) {
    result = syscall(SYS_futex, reinterpret_cast<int32_t*>(word), FUTEX_WAIT_PRIVATE, 0, nullptr,
                     nullptr, 0);
  } else {
    // An absolute deadline needs the bitset form, against the real-time clock.
    result = FutexWaitUntil(reinterpret_cast<int32_t*>(word), *abs_deadline);
  }
  return result != 0 ? -errno : 0;
}

int FutexWake(std::atomic<int32_t>* word, int count) {
  const long result =
      syscall(SYS_futex, reinterpret_cast<int32_t*>(word), FUTEX_WAKE_PRIVATE, count);
  return result < 0 ? -errno : 0;
}

}  // namespace

void PerThreadSem::Post() {
  if (count_.fetch_add(1, std::memory_order_release) == 0) {
    const int err = FutexWake(&count_, 1);
    if (err < 0) RAW_LOG(FATAL, "FUTEX_WAKE failed with errno %d\n", -err);
  }
}

bool PerThreadSem::Wait(const struct timespec* abs_deadline) {
  wait_start_.store(ClockNowNanos(), std::memory_order_relaxed);
  bool idle = false;
  bool result = true;
  for (;;) {
    int32_t x = count_.load(std::memory_order_relaxed);
    while (x != 0) {
      if (count_.compare_exchange_weak(x, x - 1, std::memory_order_acquire,
                                       std::memory_order_relaxed)) {
        goto done;
      }
    }
    if (!idle) {
      MallocExtension::instance()->MarkThreadIdle();
      idle = true;
    }
    const int err = FutexWait(&count_, abs_deadline);
    if (err != 0) {
      if (err == -EINTR || err == -EWOULDBLOCK) continue;
      if (err == -ETIMEDOUT) {
        result = false;
        goto done;
      }
      RAW_LOG(FATAL, "Futex operation failed with errno %d\n", -err);
    }
  }
done:
  if (idle) MallocExtension::instance()->MarkThreadBusy();
  wait_start_.store(0, std::memory_order_relaxed);
  return result;
}

}  // namespace base_internal
