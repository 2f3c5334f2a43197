#include "base/per_thread_sem.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "gtest/gtest.h"

// The copy of these tests built with -D_TIME_BITS=64 (a 64-bit time_t on
// 32-bit targets too) checks that it got one.
#if defined(KE_TIME_BITS_64_TEST)
static_assert(sizeof(time_t) == 8, "built with _TIME_BITS=64");
#endif

namespace {

using base_internal::PerThreadSem;

int64_t Nanos(const struct timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

TEST(PerThreadSemTest, PostsAreCounted) {
  PerThreadSem sem;
  sem.Post();
  sem.Post();
  EXPECT_TRUE(sem.Wait());
  EXPECT_TRUE(sem.Wait());  // both returned at once
  EXPECT_EQ(sem.wait_start(), 0);
}

TEST(PerThreadSemTest, PostWakesASleepingWaiter) {
  PerThreadSem sem;
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    EXPECT_TRUE(sem.Wait());
    woke = true;
  });
  // The waiter notes when its wait began.
  while (sem.wait_start() == 0) std::this_thread::yield();
  EXPECT_FALSE(woke.load());
  sem.Post();
  waiter.join();
  EXPECT_TRUE(woke.load());
}

// A timed wait sleeps until its deadline, not a moment less. The wait starts
// in the first 0.6 s of a second, so the deadline 300 ms later is in the same
// second: a wait whose deadline lost its nanoseconds on the way to the kernel
// (the C library's 64-bit time_t timespec read as the 32-bit kernel one) would
// find it past and return at once.
TEST(PerThreadSemTest, WaitsUntilAFutureDeadline) {
  PerThreadSem sem;
  struct timespec start;
  for (;;) {
    clock_gettime(CLOCK_REALTIME, &start);
    if (start.tv_nsec < 600000000) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  struct timespec deadline = start;
  deadline.tv_nsec += 300000000;
  const auto steady_start = std::chrono::steady_clock::now();
  EXPECT_FALSE(sem.Wait(&deadline));
  const auto waited = std::chrono::steady_clock::now() - steady_start;
  struct timespec end;
  clock_gettime(CLOCK_REALTIME, &end);
  EXPECT_GE(Nanos(end), Nanos(deadline));
  EXPECT_GE(waited, std::chrono::milliseconds(290));
  EXPECT_EQ(sem.wait_start(), 0);
}

// A post before the deadline ends a timed wait with success.
TEST(PerThreadSemTest, PostEndsATimedWait) {
  PerThreadSem sem;
  struct timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += 60;
  std::thread poster([&] {
    while (sem.wait_start() == 0) std::this_thread::yield();
    sem.Post();
  });
  EXPECT_TRUE(sem.Wait(&deadline));
  poster.join();
}

TEST(PerThreadSemTest, DeadlineInThePastTimesOut) {
  PerThreadSem sem;
  struct timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec -= 1;
  EXPECT_FALSE(sem.Wait(&deadline));
  sem.Post();
  EXPECT_TRUE(sem.Wait(&deadline));  // a post is taken before the deadline counts
}

}  // namespace
