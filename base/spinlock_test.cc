/*
 * Checks the lock under real contention, its wait encoding and spin count as plain functions, and
 * the polling wait beneath it. Delays come from a shared pseudo-random sequence, so that test
 * samples each loop number repeatedly and checks bounds, not exact values.
 */
#include "base/spinlock.h"

#include <atomic>
#include <thread>
#include <vector>

#include "base/spinlock_wait.h"
#include "gtest/gtest.h"

namespace {

using base_internal::SpinLock;
using base_internal::SpinLockHolder;

TEST(SpinLockTest, MutualExclusionUnderContention) {
  static SpinLock lock;  // constant-initialised
  // A plain integer, so only the lock keeps increments from being lost; the expected total of
  // 160000 depends on it.
  int64_t counter = 0;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        SpinLockHolder h(&lock);
        if (inside.fetch_add(1) != 0) ++overlaps;
        ++counter;
        if (i % 128 == 0) std::this_thread::yield();  // make waiters sleep
        inside.fetch_sub(1);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, 8 * 20000);
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_FALSE(lock.IsHeld());
}

TEST(SpinLockTest, WaitTimeEncoding) {
  // (cycles / 128) in bit 3 and up, capped; never the bare sleeper bit.
  struct Case {
    int64_t waited;
    uint32_t encoded;
  };
  // Waiting 640 cycles gives 640 >> 7 = 5, stored as 5 << 3 = 40. The last row is four times the
  // cap and comes out as the cap, filling bits 3 to 31.
  const Case cases[] = {
      {0, SpinLock::kSpinLockSleeper},
      {127, SpinLock::kSpinLockSleeper},
      {128, 16},  // would be 8, the bare sleeper bit
      {256, 16},
      {128 * 5, 5 << 3},
      {int64_t{0x1FFFFFFF} * 128 * 4, 0x1FFFFFFFu << 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.waited);
    EXPECT_EQ(SpinLock::EncodeWaitCycles(1000, 1000 + c.waited), c.encoded);
  }
}

TEST(SpinLockTest, SpinCountDependsOnProcessorCount) {
  EXPECT_EQ(base_internal::SpinLockSpinCountFor(1), 0);
  EXPECT_EQ(base_internal::SpinLockSpinCountFor(2), 1000);
}

TEST(SpinLockWaitTest, SuggestedDelayGrowsWithTheLoopAndIsBounded) {
  for (int loop = 0; loop <= 40; ++loop) {
    // Loop 7 still gives 2^20 and loop 8 gives 2^21; from 32 on the bound stays at 2^24.
    const int64_t bound = int64_t{1} << (20 + std::min(loop, 32) / 8);
    for (int i = 0; i < 50; ++i) {
      const int delay = base_internal::SpinLockSuggestedDelayNS(loop);
      ASSERT_GE(delay, 0);
      ASSERT_LT(delay, bound) << "loop " << loop;
    }
  }
}

TEST(SpinLockWaitTest, WaitMakesTheFirstApplicableTransition) {
  using base_internal::SpinLockWaitTransition;
  std::atomic<uint32_t> word{1};
  // The word goes 1, 2, 3, 4: the setter stores 3 only after seeing 2, so the test would hang if
  // the wait left out its non-final step.
  const SpinLockWaitTransition trans[] = {{1, 2, false}, {3, 4, true}};
  std::thread setter([&] {
    while (word.load() != 2) std::this_thread::yield();  // the non-final step was made
    word.store(3);
  });
  EXPECT_EQ(base_internal::SpinLockWait(&word, 2, trans), 3u);
  EXPECT_EQ(word.load(), 4u);
  setter.join();
}

}  // namespace
