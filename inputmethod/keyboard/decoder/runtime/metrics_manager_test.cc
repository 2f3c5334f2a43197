/*
 * Tests the shared metrics manager: one instance across threads, nothing kept while disabled, a
 * common limit for both kinds of event, and no lost records under concurrency. The tests all work
 * on the same process-wide object, so the fixture empties it before each test and disables and
 * empties it afterwards. Tests that need collection enable it themselves.
 */
#include "inputmethod/keyboard/decoder/runtime/metrics_manager.h"

#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace keyboard {
namespace decoder {
namespace metrics {
namespace {

class MetricsManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_ = MetricsManager::GetInstance();
    manager_->Clear();
  }
  void TearDown() override {
    // The manager outlives the test, so leaving it enabled would break the test that expects a
    // disabled manager.
    manager_->SetEnabled(false);
    manager_->Clear();
  }
  MetricsManager* manager_ = nullptr;
};

TEST_F(MetricsManagerTest, OneInstanceForEveryThread) {
  std::vector<MetricsManager*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    // The index is captured by value because the loop goes on changing it. Each thread writes its
    // own element of a vector that is already full size, so the writes need no lock.
    threads.emplace_back([&seen, i] { seen[i] = MetricsManager::GetInstance(); });
  }
  for (std::thread& t : threads) t.join();
  for (MetricsManager* m : seen) EXPECT_EQ(manager_, m);
}

TEST_F(MetricsManagerTest, DisabledManagerCollectsNothing) {
  // 2000 rounds go well past the limit, yet the disabled manager must keep none of them.
  for (int i = 0; i < 2000; ++i) {
    manager_->RecordIntegerHistogram(DYNAMIC_LM_ERROR_CODE, i);
    manager_->RecordLongHistogram(DYNAMIC_LM_SAVE_TIME_MS, i);
  }
  const MetricsInfo info = manager_->GetMetricsInfo();
  EXPECT_EQ(0, info.integer_histogram_events_size());
  EXPECT_EQ(0, info.long_histogram_events_size());
}

TEST_F(MetricsManagerTest, EnabledManagerKeepsEventsInOrderUpToTheLimit) {
  manager_->SetEnabled(true);
  manager_->RecordIntegerHistogram(DYNAMIC_LM_ERROR_CODE, 3);
  // 2^40 does not fit in 32 bits, so this shows that the long path does not truncate.
  manager_->RecordLongHistogram(DYNAMIC_LM_COMPACTING_SAVE_TIME_MS, int64_t{1} << 40);
  manager_->RecordIntegerHistogram(DYNAMIC_LM_ERROR_CODE, 15);
  MetricsInfo info = manager_->GetMetricsInfo();
  ASSERT_EQ(2, info.integer_histogram_events_size());
  EXPECT_EQ(DYNAMIC_LM_ERROR_CODE, info.integer_histogram_events(0).metric_id());
  EXPECT_EQ(3, info.integer_histogram_events(0).value());
  EXPECT_EQ(15, info.integer_histogram_events(1).value());
  ASSERT_EQ(1, info.long_histogram_events_size());
  EXPECT_EQ(DYNAMIC_LM_COMPACTING_SAVE_TIME_MS, info.long_histogram_events(0).metric_id());
  EXPECT_EQ(int64_t{1} << 40, info.long_histogram_events(0).value());

  // Both kinds share the limit: with 1000 pending the 1001st is dropped.
  for (int i = 3; i < MetricsManager::kMaxPendingEvents; ++i) {
    manager_->RecordLongHistogram(DYNAMIC_LM_SAVE_TIME_MS, i);
  }
  manager_->RecordIntegerHistogram(DYNAMIC_LM_ERROR_CODE, 99);
  manager_->RecordLongHistogram(DYNAMIC_LM_SAVE_TIME_MS, 99);
  info = manager_->GetMetricsInfo();
  EXPECT_EQ(2, info.integer_histogram_events_size());
  // One long event from before the loop plus 997 from it makes 998, which is the limit less the
  // two integer events.
  EXPECT_EQ(MetricsManager::kMaxPendingEvents - 2, info.long_histogram_events_size());
}

TEST_F(MetricsManagerTest, ConcurrentRecordsAreAllCounted) {
  manager_->SetEnabled(true);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this] {
      for (int i = 0; i < 100; ++i) manager_->RecordIntegerHistogram(DYNAMIC_LM_ERROR_CODE, i);
    });
  }
  for (std::thread& t : threads) t.join();
  // Four threads with 100 events each stay below the limit, so a lower count would mean a lost
  // update.
  EXPECT_EQ(400, manager_->GetMetricsInfo().integer_histogram_events_size());
}

}  // namespace
}  // namespace metrics
}  // namespace decoder
}  // namespace keyboard
