#include "base/mutex.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "base/call_once.h"
#include "base/synchronization_internal.h"
#include "gtest/gtest.h"

namespace {

using base_internal::MutexWaiterCount;
using base_internal::MutexWord;

// Spins (yielding) until `done` holds; fails the test after 10 s.
template <typename Pred>
bool WaitFor(Pred done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// ---- A static mutex used before any initialiser of the library has run.
//
// This object is constructed with the highest initialisation priority, before
// the default-priority initialisers (the lock's spin counts, the hook
// placeholders). It takes the zero-initialised mutex, makes a second thread
// block on it (queue, per-thread record, futex), and releases it.
Mutex g_load_time_mu;
int g_load_time_value = 0;
bool g_load_time_contended = false;

struct LoadTimeUser {
  LoadTimeUser() {
    g_load_time_mu.Lock();
    std::atomic<bool> started{false};
    std::thread t([&] {
      started = true;
      MutexLock l(&g_load_time_mu);
      ++g_load_time_value;
    });
    while (!started) std::this_thread::yield();
    // Give the thread time to queue behind the held lock.
    for (int i = 0; i < 1000 && (MutexWord(&g_load_time_mu) & base_internal::kMutexWordWait) == 0;
         ++i) {
      usleep(1000);
    }
    g_load_time_contended = (MutexWord(&g_load_time_mu) & base_internal::kMutexWordWait) != 0;
    ++g_load_time_value;
    g_load_time_mu.Unlock();
    t.join();
    ReaderMutexLock l(&g_load_time_mu);
  }
};
__attribute__((init_priority(101))) LoadTimeUser g_load_time_user;

TEST(MutexTest, StaticMutexWorksBeforeInitialisers) {
  EXPECT_EQ(g_load_time_value, 2);
  EXPECT_TRUE(g_load_time_contended);
  EXPECT_EQ(MutexWord(&g_load_time_mu), 0);
}

// ---- Contention.

// A Mutex is its one word: 32 bits on the 32-bit target (where a waiter's
// record address fits in bits 8..31), pointer-sized elsewhere.
TEST(MutexTest, IsOneWord) {
  EXPECT_EQ(sizeof(Mutex), sizeof(void*));
  EXPECT_EQ(alignof(Mutex), alignof(void*));
  if (sizeof(void*) == 4) {
    EXPECT_EQ(sizeof(Mutex), 4u);
  }
}

TEST(MutexTest, ReadersAndWritersUnderContentionKeepInvariants) {
  Mutex mu;
  // Writers change both halves; readers must never see them differ, and no
  // reader may overlap a writer.
  int64_t a = 0;
  int64_t b = 0;
  std::atomic<int> writers_inside{0};
  std::atomic<int> readers_inside{0};
  std::atomic<int> violations{0};
  std::atomic<int> max_readers_inside{0};
  constexpr int kWriters = 6;
  constexpr int kReaders = 6;
  constexpr int kIterations = 20000;

  std::vector<std::thread> threads;
  for (int t = 0; t < kWriters; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kIterations; ++i) {
        MutexLock l(&mu);
        mu.AssertHeld();
        if (writers_inside.fetch_add(1) != 0 || readers_inside.load() != 0) ++violations;
        ++a;
        if (i % 64 == 0) std::this_thread::yield();
        ++b;
        writers_inside.fetch_sub(1);
      }
    });
  }
  for (int t = 0; t < kReaders; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kIterations; ++i) {
        ReaderMutexLock l(&mu);
        const int inside = readers_inside.fetch_add(1) + 1;
        int seen = max_readers_inside.load();
        while (inside > seen && !max_readers_inside.compare_exchange_weak(seen, inside)) {
        }
        if (writers_inside.load() != 0 || a != b) ++violations;
        if (i % 64 == 0) std::this_thread::yield();
        readers_inside.fetch_sub(1);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(violations.load(), 0);
  EXPECT_EQ(a, int64_t{kWriters} * kIterations);
  EXPECT_EQ(b, a);
  EXPECT_EQ(MutexWord(&mu), 0);  // free, no waiters, nothing left behind
}

TEST(MutexTest, ManyThreadsWritersOnly) {
  Mutex mu;
  int64_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        MutexLock l(&mu);
        ++counter;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, 160000);
  EXPECT_EQ(MutexWord(&mu), 0);
}

// ---- Writer preference and the choice of whom to wake.

TEST(MutexTest, ReaderArrivingAfterQueuedWriterWaitsBehindIt) {
  Mutex mu;
  mu.ReaderLock();
  mu.ReaderLock();  // two readers hold it (taken here on behalf of two holders)
  std::atomic<int> order{0};
  std::atomic<int> writer_turn{-1};
  std::atomic<int> reader_turn{-1};

  std::thread writer([&] {
    MutexLock l(&mu);
    writer_turn = order++;
  });
  ASSERT_TRUE(WaitFor([&] { return MutexWaiterCount(&mu) == 1; }));
  EXPECT_NE(MutexWord(&mu) & base_internal::kMutexWordWriterWaiting, 0);

  std::thread reader([&] {
    ReaderMutexLock l(&mu);
    reader_turn = order++;
  });
  ASSERT_TRUE(WaitFor([&] { return MutexWaiterCount(&mu) == 2; }));
  EXPECT_EQ(reader_turn.load(), -1);  // queued, not joined

  mu.ReaderUnlock();
  EXPECT_EQ(writer_turn.load(), -1);  // one reader still holds it
  mu.ReaderUnlock();
  writer.join();
  reader.join();
  EXPECT_EQ(writer_turn.load(), 0);
  EXPECT_EQ(reader_turn.load(), 1);
  EXPECT_EQ(MutexWord(&mu), 0);
}

// Holds `mu` in the given mode until `release` is set; counts itself in
// `acquired` once it holds it.
void HoldUntil(Mutex* mu, bool writer, std::atomic<int>* acquired, std::atomic<bool>* release) {
  if (writer) {
    mu->Lock();
  } else {
    mu->ReaderLock();
  }
  ++*acquired;
  while (!release->load()) std::this_thread::yield();
  if (writer) {
    mu->Unlock();
  } else {
    mu->ReaderUnlock();
  }
}

TEST(MutexTest, UnlockWakesWriterAloneWhenItIsFirst) {
  Mutex mu;
  mu.Lock();
  std::atomic<int> writer_acquired{0};
  std::atomic<int> readers_acquired{0};
  std::atomic<bool> release_writer{false};
  std::atomic<bool> release_readers{false};
  std::thread w(HoldUntil, &mu, true, &writer_acquired, &release_writer);
  ASSERT_TRUE(WaitFor([&] { return MutexWaiterCount(&mu) == 1; }));
  std::thread r1(HoldUntil, &mu, false, &readers_acquired, &release_readers);
  std::thread r2(HoldUntil, &mu, false, &readers_acquired, &release_readers);
  ASSERT_TRUE(WaitFor([&] { return MutexWaiterCount(&mu) == 3; }));

  mu.Unlock();
  ASSERT_TRUE(WaitFor([&] { return writer_acquired.load() == 1; }));
  EXPECT_EQ(MutexWaiterCount(&mu), 2);  // both readers still queued
  EXPECT_EQ(readers_acquired.load(), 0);

  release_writer = true;
  w.join();
  ASSERT_TRUE(WaitFor([&] { return readers_acquired.load() == 2; }));  // together
  release_readers = true;
  r1.join();
  r2.join();
  EXPECT_EQ(MutexWord(&mu), 0);
}

TEST(MutexTest, UnlockWakesAllReadersWhenAReaderIsFirst) {
  Mutex mu;
  mu.Lock();
  std::atomic<int> writer_acquired{0};
  std::atomic<int> readers_acquired{0};
  std::atomic<bool> release_writer{false};
  std::atomic<bool> release_readers{false};
  std::thread r1(HoldUntil, &mu, false, &readers_acquired, &release_readers);
  ASSERT_TRUE(WaitFor([&] { return MutexWaiterCount(&mu) == 1; }));
  std::thread r2(HoldUntil, &mu, false, &readers_acquired, &release_readers);
  ASSERT_TRUE(WaitFor([&] { return MutexWaiterCount(&mu) == 2; }));
  std::thread w(HoldUntil, &mu, true, &writer_acquired, &release_writer);
  ASSERT_TRUE(WaitFor([&] { return MutexWaiterCount(&mu) == 3; }));

  mu.Unlock();
  ASSERT_TRUE(WaitFor([&] { return readers_acquired.load() == 2; }));
  EXPECT_EQ(MutexWaiterCount(&mu), 1);
  EXPECT_EQ(writer_acquired.load(), 0);
  const intptr_t word = MutexWord(&mu);
  EXPECT_NE(word & base_internal::kMutexWordWriterWaiting, 0);
  EXPECT_NE(word & base_internal::kMutexWordReader, 0);

  // A new reader must not join while the writer waits.
  std::atomic<int> late_reader_acquired{0};
  std::atomic<bool> release_late{false};
  std::thread late(HoldUntil, &mu, false, &late_reader_acquired, &release_late);
  ASSERT_TRUE(WaitFor([&] { return MutexWaiterCount(&mu) == 2; }));
  EXPECT_EQ(late_reader_acquired.load(), 0);

  release_readers = true;
  r1.join();
  r2.join();
  ASSERT_TRUE(WaitFor([&] { return writer_acquired.load() == 1; }));
  EXPECT_EQ(late_reader_acquired.load(), 0);
  release_writer = true;
  w.join();
  release_late = true;
  late.join();
  EXPECT_EQ(late_reader_acquired.load(), 1);
  EXPECT_EQ(MutexWord(&mu), 0);
}

TEST(MutexTest, ReadersShareTheLock) {
  Mutex mu;
  std::atomic<int> acquired{0};
  std::atomic<bool> release{false};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) readers.emplace_back(HoldUntil, &mu, false, &acquired, &release);
  ASSERT_TRUE(WaitFor([&] { return acquired.load() == 4; }));
  EXPECT_EQ(MutexWord(&mu), base_internal::kMutexWordReader + 4 * 0x100);
  release = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(MutexWord(&mu), 0);
}

// ---- Tuning values.

TEST(MutexTest, SpinAndBackOffDependOnProcessorCount) {
  using base_internal::DelayMode;
  using base_internal::MutexDelayLimitFor;
  using base_internal::MutexSpinCountFor;
  struct Case {
    int cpus;
    int spin;
    int gentle;
    int aggressive;
  };
  const Case cases[] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 1500, 250, 5000}, {8, 1500, 250, 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cpus);
    EXPECT_EQ(MutexSpinCountFor(c.cpus), c.spin);
    EXPECT_EQ(MutexDelayLimitFor(c.cpus, DelayMode::kGentle), c.gentle);
    EXPECT_EQ(MutexDelayLimitFor(c.cpus, DelayMode::kAggressive), c.aggressive);
  }
}

// ---- CondVar.

TEST(CondVarTest, SignalAllWithoutWaitersReturns) {
  CondVar cv;
  cv.SignalAll();
  intptr_t word;
  std::memcpy(&word, &cv, sizeof(word));
  EXPECT_EQ(word, 0);
}

// ---- Failures.

// A Mutex whose word holds `bits`, to show the corruption checks.
struct CorruptMutex {
  explicit CorruptMutex(intptr_t bits) { std::memcpy(storage, &bits, sizeof(bits)); }
  Mutex* get() { return reinterpret_cast<Mutex*>(storage); }
  alignas(Mutex) unsigned char storage[sizeof(Mutex)];
};

// The expected texts are not anchored at their end: the raw line carries no
// newline, and an emulator (qemu-user) may report the abort on the same line.
TEST(MutexDeathTest, FatalChecks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Mutex mu;
        mu.Unlock();
      },
      "RAW: thread should hold at least a read lock on Mutex 0x[0-9a-f]+ ");
  EXPECT_DEATH(
      {
        Mutex mu;
        mu.ReaderUnlock();
      },
      "thread should hold at least a read lock on Mutex");
  EXPECT_DEATH(
      {
        Mutex mu;
        mu.ReaderLock();
        mu.AssertHeld();
      },
      "RAW: thread should hold write lock on Mutex 0x[0-9a-f]+ ");
  EXPECT_DEATH(CorruptMutex(0x88).get()->Lock(),
               "Check \\(v & \\(kMuWriter \\| kMuReader\\)\\) != \\(kMuWriter \\| kMuReader\\) "
               "failed: Lock: Mutex corrupt: both reader and writer lock held: 0x88");
  EXPECT_DEATH(CorruptMutex(0x8c).get()->Unlock(),
               "failed: Unlock: Mutex corrupt: both reader and writer lock held");
  EXPECT_DEATH(CorruptMutex(0x28).get()->Lock(),
               "Check \\(v & \\(kMuWait \\| kMuWrWait\\)\\) != kMuWrWait failed: Lock: Mutex "
               "corrupt: waiting writer with no waiters: 0x28");
}

// A thread that waits on one mutex and, from a signal handler, enters the
// lock code again for another contended mutex.
Mutex g_waited_on;
Mutex g_taken_in_handler;
void LockInHandler(int) { g_taken_in_handler.Lock(); }

void RecurseFromSignalHandler() {
  g_waited_on.Lock();
  g_taken_in_handler.Lock();
  signal(SIGUSR1, &LockInHandler);
  std::thread waiter([] { g_waited_on.Lock(); });
  while (MutexWaiterCount(&g_waited_on) != 1) std::this_thread::yield();
  pthread_kill(waiter.native_handle(), SIGUSR1);
  waiter.join();  // never: the handler ends the process
}

TEST(MutexDeathTest, RecursionFromASignalHandlerIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(RecurseFromSignalHandler(),
               "RAW: Check .* failed: detected illegal recursion into Mutex code");
}

TEST(MutexTest, AssertHeldPassesForAWriter) {
  Mutex mu;
  MutexLock l(&mu);
  mu.AssertHeld();
  mu.AssertReaderHeld();
}

// ---- CallOnce.

std::atomic<int> g_once_runs{0};
void SlowInit() {
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ++g_once_runs;
}

TEST(CallOnceTest, RacingCallersRunItOnceAndWaitForIt) {
  static OnceType once;
  constexpr int kThreads = 16;
  std::atomic<bool> go{false};
  std::atomic<int> saw_unfinished{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      CallOnce(&once, &SlowInit);
      if (g_once_runs.load() != 1) ++saw_unfinished;
    });
  }
  go = true;
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(g_once_runs.load(), 1);
  EXPECT_EQ(saw_unfinished.load(), 0);
  EXPECT_EQ(once.load(), base_internal::kOnceDone);

  CallOnce(&once, &SlowInit);  // a later call runs nothing
  EXPECT_EQ(g_once_runs.load(), 1);
}

TEST(CallOnceTest, CallableOverloadAndIndependentWords) {
  OnceType first{0};
  OnceType second{0};
  int runs = 0;
  auto count = [&runs] { ++runs; };
  CallOnce(&first, count);
  CallOnce(&first, count);
  CallOnce(&second, count);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(second.load(), base_internal::kOnceDone);
}

TEST(CallOnceTest, WaiterIsNotedInTheWord) {
  OnceType once{0};
  std::atomic<bool> in_fn{false};
  std::atomic<bool> finish{false};
  std::thread runner([&] {
    CallOnce(&once, [&] {
      in_fn = true;
      while (!finish) std::this_thread::yield();
    });
  });
  ASSERT_TRUE(WaitFor([&] { return in_fn.load(); }));
  EXPECT_EQ(once.load(), base_internal::kOnceRunning);
  std::thread waiter([&] { CallOnce(&once, [] { ADD_FAILURE() << "ran twice"; }); });
  ASSERT_TRUE(WaitFor([&] { return once.load() == base_internal::kOnceWaiter; }));
  finish = true;
  runner.join();
  waiter.join();
  EXPECT_EQ(once.load(), base_internal::kOnceDone);
}

}  // namespace
