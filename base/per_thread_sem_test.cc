#include "base/per_thread_sem.h"

#include <time.h>

#include <atomic>
#include <thread>

#include "gtest/gtest.h"

namespace {

using base_internal::PerThreadSem;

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
