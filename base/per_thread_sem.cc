#include "base/per_thread_sem.h"

#include <errno.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

#include "base/clock.h"
#include "base/malloc_extension.h"
#include "base/raw_logging.h"

namespace base_internal {

namespace {

// Sleeps while *word is 0. Returns 0, or -errno.
int FutexWait(std::atomic<int32_t>* word, const struct timespec* abs_deadline) {
  long result;
  if (abs_deadline == nullptr) {
    result = syscall(SYS_futex, reinterpret_cast<int32_t*>(word), FUTEX_WAIT_PRIVATE, 0, nullptr,
                     nullptr, 0);
  } else {
    // An absolute deadline needs the bitset form, against the real-time clock.
    result = syscall(SYS_futex, reinterpret_cast<int32_t*>(word),
                     FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG | FUTEX_CLOCK_REALTIME, 0, abs_deadline,
                     nullptr, FUTEX_BITSET_MATCH_ANY);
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
