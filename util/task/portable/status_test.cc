#include "util/task/portable/status.h"

#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "testing/log_capture.h"
#include "util/task/portable/statusor.h"

namespace util {
namespace {

TEST(StatusTest, WordRepresentation) {
  EXPECT_EQ(Status().raw_word_for_testing(), 0u);
  EXPECT_TRUE(Status(0, "dropped").ok());
  EXPECT_EQ(Status(0, "dropped").raw_word_for_testing(), 0u);
  Status not_found(5, "");
  EXPECT_EQ(not_found.raw_word_for_testing(), 10u);
  EXPECT_EQ(not_found.Code(), 5);
  EXPECT_EQ(not_found.error_message(), "");
  Status with_message(5, "missing");
  EXPECT_EQ(with_message.raw_word_for_testing() & 1, 1u);
  EXPECT_EQ(with_message.Code(), 5);
  EXPECT_EQ(with_message.error_message(), "missing");
  EXPECT_EQ(with_message.error_space()->name, std::string("generic"));
}

TEST(StatusTest, CodesOutsideTheValidSetReadAsUnknown) {
  struct Case {
    int stored;
    int read;
  } cases[] = {{0, 0}, {16, 16}, {17, 2}, {19, 2}, {20, 20}, {21, 2}, {99, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(Status(c.stored, "").Code(), c.read) << c.stored;
    EXPECT_EQ(Status(c.stored, "m").Code(), c.read) << c.stored;
  }
}

TEST(StatusTest, NamesAndSpaceTexts) {
  EXPECT_EQ(StatusCodeName(0), "OK");
  EXPECT_EQ(StatusCodeName(9), "FAILED_PRECONDITION");
  EXPECT_EQ(StatusCodeName(16), "UNAUTHENTICATED");
  EXPECT_EQ(StatusCodeName(20), "UNKNOWN");
  EXPECT_EQ(StatusCodeName(17), "UNKNOWN");
  EXPECT_EQ(StatusCodeName(-1), "UNKNOWN");
  const ErrorSpace* space = GenericErrorSpace();
  EXPECT_EQ(space->code_to_string(0), "OK");
  EXPECT_EQ(space->code_to_string(3), "invalid_argument");
  EXPECT_EQ(space->code_to_string(99), "99");
  EXPECT_EQ(space->canonical_code(Status(13, "x")), 13);
  EXPECT_EQ(Status(3, "bad").ToString(), "generic::invalid_argument: bad");
}

TEST(StatusTest, HelpersAndPredicates) {
  EXPECT_EQ(InternalError("i").Code(), 13);
  EXPECT_EQ(InternalError("i").error_message(), "i");
  EXPECT_TRUE(IsUnimplemented(UnimplementedError("u")));
  EXPECT_FALSE(IsUnimplemented(InternalError("u")));
  EXPECT_TRUE(IsFailedPrecondition(Status(9, "")));
  EXPECT_TRUE(Status::OK().ok());
  EXPECT_EQ(Status::EmptyMessage(), "");
  EXPECT_EQ(Status(5, "a"), Status(5, "a"));
  EXPECT_NE(Status(5, "a"), Status(5, "b"));
}

TEST(StatusTest, SharedRecordSurvivesCopiesOnManyThreads) {
  Status original(13, "shared message");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&original] {
      for (int i = 0; i < 10000; ++i) {
        Status copy = original;
        Status moved = std::move(copy);
        ASSERT_EQ(moved.error_message(), "shared message");
      }
    });
  }
  for (auto& thread : threads) thread.join();
  Status assigned;
  assigned = original;
  original = Status();
  EXPECT_EQ(assigned.error_message(), "shared message");
  assigned = assigned;  // self-assignment keeps the record
  EXPECT_EQ(assigned.Code(), 13);
}

TEST(StatusOrTest, ValueOrStatus) {
  StatusOr<std::string> value(std::string("bytes"));
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(value.value(), "bytes");
  EXPECT_TRUE(value.status().ok());
  StatusOr<size_t> failed(InternalError("no"));
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.status().Code(), 13);
}

TEST(StatusOrTest, OkStatusIsRejectedWithOneErrorLine) {
  testing_util::ScopedLogCapture capture;
  StatusOr<int> bad(Status::OK());
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(bad.status().Code(), 13);
  EXPECT_EQ(bad.status().error_message(),
            "An OK status is not a valid constructor argument to StatusOr<T>");
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0].priority, 6);
  EXPECT_NE(capture.lines()[0].text.find("statusor.cc:"), std::string::npos);
}

TEST(StatusOrTest, MovingLeavesSourceInternal) {
  StatusOr<std::vector<int>> source(std::vector<int>{1, 2, 3});
  StatusOr<std::vector<int>> target(std::move(source));
  ASSERT_TRUE(target.ok());
  EXPECT_EQ(target.value().size(), 3u);
  EXPECT_EQ(source.status().Code(), 13);
  StatusOr<std::vector<int>> assigned(InternalError("x"));
  assigned = std::move(target);
  EXPECT_EQ(assigned.value().size(), 3u);
  EXPECT_EQ(target.status().Code(), 13);
  StatusOr<std::vector<int>> copy = assigned;
  EXPECT_EQ(copy.value(), assigned.value());
}

TEST(StatusOrDeathTest, ValueOfErrorIsFatal) {
  StatusOr<int> failed(InternalError("nothing here"));
  EXPECT_DEATH(failed.value(), "Check failed: ok\\(\\) generic::internal: nothing here");
}

}  // namespace
}  // namespace util
