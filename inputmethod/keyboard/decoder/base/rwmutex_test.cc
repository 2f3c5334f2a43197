#include "inputmethod/keyboard/decoder/base/rwmutex.h"

#include <atomic>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace keyboard {
namespace decoder {
namespace {

TEST(RWMutexTest, ReadersShareWritersExclude) {
  RWMutex mu;
  // Two readers at once.
  mu.ReaderLock();
  std::atomic<bool> second_reader{false};
  std::thread reader([&] {
    RWMutexReaderLock lock(&mu);
    second_reader = true;
  });
  reader.join();
  EXPECT_TRUE(second_reader);
  mu.ReaderUnlock();

  // A writer excludes readers and writers: the counter is never torn.
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        if (t % 2 == 0) {
          RWMutexWriterLock lock(&mu);
          ++counter;
        } else {
          RWMutexReaderLock lock(&mu);
          EXPECT_GE(counter, 0);
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, 4 * 2000);
}

}  // namespace
}  // namespace decoder
}  // namespace keyboard
