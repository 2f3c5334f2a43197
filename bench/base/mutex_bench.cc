// Lock/unlock cost of Mutex against std::mutex and std::shared_mutex, alone
// and with several threads on one lock (each doing a little work inside).
#include <mutex>
#include <shared_mutex>

#include "base/mutex.h"
#include "benchmark/benchmark.h"

namespace {

// A few dependent operations, so that a critical section is not empty.
inline void Work(int* data) {
  for (int i = 0; i < 8; ++i) *data = *data * 31 + i;
  // Makes the compiler treat the result as used, so the loop is not removed.
  benchmark::DoNotOptimize(*data);
}

// One lock and one counter for each Lock type, used by all threads of a benchmark and by every
// benchmark on that type.
template <typename Lock>
struct Shared {
  static Lock lock;
  static int data;
};
template <typename Lock>
Lock Shared<Lock>::lock;
template <typename Lock>
int Shared<Lock>::data = 0;

// Exclusive.
void LockMutex(Mutex& mu) { mu.Lock(); }
void UnlockMutex(Mutex& mu) { mu.Unlock(); }
// The overloads give the lock types one spelling, so that a single template can measure them all.
void LockMutex(std::mutex& mu) { mu.lock(); }
void UnlockMutex(std::mutex& mu) { mu.unlock(); }
void LockMutex(std::shared_mutex& mu) { mu.lock(); }
void UnlockMutex(std::shared_mutex& mu) { mu.unlock(); }

// Shared.
void ReaderLockMutex(Mutex& mu) { mu.ReaderLock(); }
void ReaderUnlockMutex(Mutex& mu) { mu.ReaderUnlock(); }
// There is no overload for std::mutex, which has no shared mode, so the reader templates do not
// compile with it.
void ReaderLockMutex(std::shared_mutex& mu) { mu.lock_shared(); }
void ReaderUnlockMutex(std::shared_mutex& mu) { mu.unlock_shared(); }

template <typename Lock>
void BM_WriterLock(benchmark::State& state) {
  int local = 0;
  for (auto _ : state) {
    LockMutex(Shared<Lock>::lock);
    // A lone thread works on its own variable. With more threads the data is shared and guarded by
    // the lock, so its cache line moves between them as well.
    Work(state.threads() == 1 ? &local : &Shared<Lock>::data);
    UnlockMutex(Shared<Lock>::lock);
  }
}

template <typename Lock>
void BM_ReaderLock(benchmark::State& state) {
  int local = 0;
  for (auto _ : state) {
    ReaderLockMutex(Shared<Lock>::lock);
    // Readers hold the lock at the same time, so writing to the shared data here would be a race.
    Work(&local);
    ReaderUnlockMutex(Shared<Lock>::lock);
  }
}

// One writer among readers: thread 0 writes, the others read.
template <typename Lock>
void BM_MixedOneWriter(benchmark::State& state) {
  int local = 0;
  for (auto _ : state) {
    if (state.thread_index() == 0) {
      LockMutex(Shared<Lock>::lock);
      Work(&Shared<Lock>::data);
      UnlockMutex(Shared<Lock>::lock);
    } else {
      ReaderLockMutex(Shared<Lock>::lock);
      Work(&local);
      ReaderUnlockMutex(Shared<Lock>::lock);
    }
  }
}

// Runs with 1, 2, 4 and 8 threads, by wall time, because a blocked thread uses no processor time.
BENCHMARK_TEMPLATE(BM_WriterLock, Mutex)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_WriterLock, std::mutex)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_WriterLock, std::shared_mutex)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_ReaderLock, Mutex)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_ReaderLock, std::shared_mutex)->ThreadRange(1, 8)->UseRealTime();
// Starts at two threads, since thread 0 alone would leave no readers.
BENCHMARK_TEMPLATE(BM_MixedOneWriter, Mutex)->ThreadRange(2, 8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_MixedOneWriter, std::shared_mutex)->ThreadRange(2, 8)->UseRealTime();

}  // namespace
