/*
 * Tests the registry with decoder wrappers that note their flushes and their deletion in a Record.
 * A Gate can hold a flush, which freezes a retirement halfway so that a test can look at the
 * registry in that state. The cases cover retirement on the calling thread and on its own thread,
 * deletion and destruction that have to wait, and concurrent requests and adds.
 */
#include "inputmethod/keyboard/decoder/base/decoders.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/internal/decoder_test_util.h"
#include "inputmethod/keyboard/decoder/runtime/android_decoder_wrapper.h"
#include "inputmethod/keyboard/decoder/runtime/decoder_assembly.h"
#include "inputmethod/keyboard/decoder/runtime/wrapper_test_util.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

// A gate that flushes wait behind until it opens.
class Gate {
 public:
  // The gate does not close again, so a flush that arrives after Open passes at once.
  void Open() {
    std::lock_guard<std::mutex> lock(mu_);
    open_ = true;
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

// What happened to one decoder double.
struct Record {
  // Atomic, because a retirement thread may write these while the test thread reads them.
  std::atomic<int> flushes{0};
  std::atomic<bool> deleted{false};
  Gate* gate = nullptr;  // flushes wait for it when set
};

class WrapperDouble : public AndroidDecoderWrapper {
 public:
  WrapperDouble(DecoderComponents components, Record* record)
      : AndroidDecoderWrapper(std::move(components)), record_(record) {}
  // Set when destruction begins, so the base class part may still be running when a test sees
  // true.
  ~WrapperDouble() override { record_->deleted = true; }
  bool FlushPersonalizedData() override {
    // Waits before counting, so flushes stays 0 while the retirement is held at the gate.
    if (record_->gate != nullptr) record_->gate->Wait();
    ++record_->flushes;
    return true;
  }

 private:
  Record* const record_;
};

class DecodersTest : public ::testing::Test {
 protected:
  // Each double is built from the same parameters. The names that the tests pass to Add are labels
  // for the registry and do not change the decoder.
  std::unique_ptr<AndroidDecoderWrapper> NewWrapper(Record* record) {
    auto components =
        BuildDecoderComponents(wrapper_test_util::EnglishDecoderParams(temp_.path()));
    return std::make_unique<WrapperDouble>(std::move(*components), record);
  }

  static void WaitFor(const std::atomic<bool>& flag) {
    while (!flag) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  testing_util::ScopedTempDir temp_;
};

TEST_F(DecodersTest, WithoutDecoderEveryOperationAnswersTheDefault) {
  Decoders decoders;
  EXPECT_EQ(decoders.Current(), nullptr);
  EXPECT_EQ(decoders.AcquireCurrent(), nullptr);
  EXPECT_FALSE(decoders.FlushPersonalizedData());
  EXPECT_FALSE(decoders.LoadShortcutMap(ShortcutMap()));
  EXPECT_FALSE(decoders.LoadLanguageModel(LanguageModelDescriptor()));
  // A protobuf message with no field set serialises to zero bytes, which shows that the response
  // was left untouched.
  EXPECT_EQ(decoders.Decode(KeyboardDecoderRequest()).ByteSizeLong(), 0u);
  EXPECT_TRUE(decoders.GetLanguageModelsContainingTerm("the").empty());
}

TEST_F(DecodersTest, OverlappingNamesRetireBeforeAddReturns) {
  Decoders decoders;
  Record first, second;
  decoders.Add({"en-US"}, NewWrapper(&first));
  EXPECT_EQ(first.flushes, 0);
  // Kept for comparing addresses only, since the next Add deletes the object. The new entry is
  // allocated while this one still exists, so the two addresses must differ.
  DecoderInfo* current = decoders.Current();
  decoders.Add({"de-DE", "en-US"}, NewWrapper(&second));
  EXPECT_NE(decoders.Current(), current);
  EXPECT_EQ(first.flushes, 1);
  EXPECT_TRUE(first.deleted);
  EXPECT_FALSE(decoders.HasDecoderNamed({"fr-FR"}));
}

TEST_F(DecodersTest, OtherNamesRetireOnTheirOwnThread) {
  // Declared outside the block so that they outlive the registry, whose destructor still writes to
  // second.
  Record first, second;
  Gate gate;
  first.gate = &gate;
  {
    Decoders decoders;
    decoders.Add({"en-US"}, NewWrapper(&first));
    decoders.Add({"de-DE"}, NewWrapper(&second));
    // Add returned while the flush still waits.
    EXPECT_EQ(first.flushes, 0);
    EXPECT_FALSE(first.deleted);
    // The retiring decoder still counts for overlaps.
    EXPECT_TRUE(decoders.HasDecoderNamed({"en-US"}));
    gate.Open();
    WaitFor(first.deleted);
    EXPECT_EQ(first.flushes, 1);
    // Remove erases the entry before it deletes the decoder, so the name is gone once deleted is
    // true.
    EXPECT_FALSE(decoders.HasDecoderNamed({"en-US"}));
  }
  EXPECT_TRUE(second.deleted);
  EXPECT_EQ(second.flushes, 0);  // deleting the registry flushes nothing
}

TEST_F(DecodersTest, RunningOperationEndsBeforeItsDecoderIsDeleted) {
  Decoders decoders;
  Record first, second;
  decoders.Add({"en-US"}, NewWrapper(&first));
  // Stands for a long operation: the reader lock stays held until the ReaderUnlock below.
  DecoderInfo* running = decoders.AcquireCurrent();
  ASSERT_NE(running, nullptr);
  std::atomic<bool> added{false};
  std::thread create([&] {
    decoders.Add({"en-US"}, NewWrapper(&second));
    added = true;
  });
  // Gives the other thread time to reach the deletion. It waits there with the registry lock held
  // as writer, so a call on decoders from this thread before the ReaderUnlock could deadlock.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The flush ran beside the operation; the deletion waits for it.
  EXPECT_FALSE(first.deleted);
  EXPECT_FALSE(added);
  running->lock()->ReaderUnlock();
  create.join();
  EXPECT_TRUE(first.deleted);
  EXPECT_EQ(first.flushes, 1);
}

TEST_F(DecodersTest, DestructionWaitsForARunningRetirement) {
  Record first, second;
  Gate gate;
  first.gate = &gate;
  auto decoders = std::make_unique<Decoders>();
  decoders->Add({"en-US"}, NewWrapper(&first));
  decoders->Add({"de-DE"}, NewWrapper(&second));
  std::atomic<bool> destroyed{false};
  std::thread release([&] {
    decoders.reset();
    destroyed = true;
  });
  // The checks below hold however slowly the thread starts. The pause gives a destructor that does
  // not wait the time to be noticed.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(destroyed);
  EXPECT_FALSE(first.deleted);
  gate.Open();
  release.join();
  EXPECT_TRUE(first.deleted);
  EXPECT_TRUE(second.deleted);
  EXPECT_EQ(first.flushes, 1);
}

class NoThreadDecoders : public Decoders {
 protected:
  // Reports a failed start without raising the count of running threads, so the destructor has
  // nothing to wait for.
  bool StartRetirementThread(DecoderInfo* previous) override {
    (void)previous;
    return false;
  }
};

TEST_F(DecodersTest, WithoutThreadTheCallerRetires) {
  NoThreadDecoders decoders;
  Record first, second;
  decoders.Add({"en-US"}, NewWrapper(&first));
  // The names do not overlap, so it is the failed start alone that makes Add retire the first
  // decoder before it returns.
  decoders.Add({"de-DE"}, NewWrapper(&second));
  EXPECT_TRUE(first.deleted);
  EXPECT_EQ(first.flushes, 1);
}

TEST_F(DecodersTest, RequestsAfterPushRunOnTheNewDecoder) {
  Decoders decoders;
  Record first, second;
  decoders.Add({"en-US"}, NewWrapper(&first));
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      while (!stop) {
        decoders.WithCurrent([](AndroidDecoderWrapper* wrapper) {
          KeyboardDecoderResponse response;
          wrapper->Decode(KeyboardDecoderRequest(), &response);
        });
      }
    });
  }
  // Different names, so the first decoder is retired on its own thread while the eight threads
  // keep sending requests.
  decoders.Add({"de-DE"}, NewWrapper(&second));
  DecoderInfo* current = decoders.Current();
  // From here on every acquisition yields the new decoder.
  for (int i = 0; i < 100; ++i) {
    DecoderInfo* info = decoders.AcquireCurrent();
    EXPECT_EQ(info, current);
    // Each acquisition needs its release, or the deletion of this decoder at the end of the test
    // would wait forever.
    info->lock()->ReaderUnlock();
  }
  stop = true;
  for (std::thread& t : threads) t.join();
  WaitFor(first.deleted);
}

TEST_F(DecodersTest, ConcurrentAddsRetireEachPreviousDecoderOnce) {
  // Overlapping names, so each create retires on its own thread before it
  // returns; only the last decoder stays.
  constexpr int kThreads = 6;
  // Sized once and not grown afterwards, because the doubles keep pointers to the elements.
  std::vector<Record> records(kThreads + 1);
  std::vector<std::unique_ptr<AndroidDecoderWrapper>> wrappers;
  // Built beforehand on this thread, so that the threads compete in Add alone.
  for (Record& record : records) wrappers.push_back(NewWrapper(&record));
  {
    Decoders decoders;
    decoders.Add({"en-US"}, std::move(wrappers[0]));
    std::vector<std::thread> threads;
    for (int t = 1; t <= kThreads; ++t) {
      threads.emplace_back([&, t] { decoders.Add({"en-US"}, std::move(wrappers[t])); });
    }
    for (std::thread& thread : threads) thread.join();
    int alive = 0;
    for (const Record& record : records) {
      if (record.deleted) {
        EXPECT_EQ(record.flushes, 1);
      } else {
        EXPECT_EQ(record.flushes, 0);
        ++alive;
      }
    }
    // Seven decoders were added and each Add after the first retired one predecessor, so six are
    // gone. One flush for each of those shows that no two Adds took the same predecessor.
    EXPECT_EQ(alive, 1);
  }
  for (const Record& record : records) EXPECT_TRUE(record.deleted);
}

}  // namespace
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
