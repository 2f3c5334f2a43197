/*
 * Pins the exact text, priority and abort behaviour of the logging macros, then the output of raw
 * logging, printf-style formatting and errno text. Platform-log lines are read back through
 * ScopedLogCapture and standard error through gtest's capture, which has to start before the
 * statement that logs. Death tests run their statement in a child process, so they can match only
 * what the child puts on standard error.
 */
#include "base/logging.h"

#include <cerrno>
#include <string>

#include "base/raw_logging.h"
#include "base/strerror.h"
#include "base/stringprintf.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/android/log.h"
#include "testing/log_capture.h"

namespace {

using ::testing::ElementsAre;
using testing_util::ScopedLogCapture;

TEST(LogMessageTest, WritesBaseNameLineAndTextAtItsPriority) {
  struct Case {
    const char* file;
    int severity;
    int priority;
    const char* expected;
  };
  // The cases cover paths with and without a slash and severities below INFO: -1 maps to 4 - 1 =
  // 3, while -7 stops at the floor of 2.
  const Case cases[] = {
      {"some/dir/file.cc", base_logging::INFO, 4, "file.cc:12 x\n"},
      {"file.cc", base_logging::WARNING, 5, "file.cc:12 x\n"},
      {"/abs/path/other.cc", base_logging::ERROR, 6, "other.cc:12 x\n"},
      {"a/b/c.cc", -1, 3, "c.cc:12 x\n"},
      {"a/b/c.cc", -7, 2, "c.cc:12 x\n"},
  };
  for (const Case& c : cases) {
    // A new capture for each case keeps the count of lines at one.
    ScopedLogCapture capture;
    testing::internal::CaptureStderr();
    // The temporary dies at the semicolon, so the line is already written when standard error is
    // read back.
    LogMessage(c.file, 12, c.severity).stream() << "x";
    std::string err = testing::internal::GetCapturedStderr();
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u) << c.file;
    EXPECT_EQ(lines[0].priority, c.priority);
    EXPECT_EQ(lines[0].tag, "native");
    EXPECT_EQ(lines[0].text, c.expected);
    EXPECT_EQ(err, std::string("native : ") + c.expected);
  }
}

TEST(LogMessageTest, StreamsNumbersAndCharacters) {
  ScopedLogCapture capture;
  testing::internal::CaptureStderr();
  LOG(INFO) << "n=" << 42 << " f=" << 0.5 << " c=" << 'z' << " neg=" << -3;
  // The text is dropped, but the call is still needed: gtest allows only one standard error
  // capture at a time.
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(capture.lines().size(), 1u);
  // Only the two ends are matched, because the line number between them moves with edits to this
  // source.
  EXPECT_THAT(capture.lines()[0].text, ::testing::EndsWith(" n=42 f=0.5 c=z neg=-3\n"));
  EXPECT_THAT(capture.lines()[0].text, ::testing::StartsWith("logging_test.cc:"));
}

TEST(LogMessageTest, DefaultSeverityIsInfo) {
  ScopedLogCapture capture;
  testing::internal::CaptureStderr();
  LogMessage("f.cc", 1).stream() << "y";
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0].priority, 4);
}

// A FATAL line writes the line and "terminating." at priority 7, then aborts.
// The child records the platform-log writes on standard error so the parent
// can see them.
void RecordToStderr(int priority, const char* tag, const char* text) {
  fprintf(stderr, "<platform %d %s %s>", priority, tag, text);
}

TEST(LogDeathTest, FatalWritesLineThenTerminating) {
  // The sink is installed inside the statement, so only the child process gets it. The adjacent
  // literals form one pattern, which also fixes the order: platform log, standard error, then
  // "terminating."
  EXPECT_DEATH(
      {
        platform::SetAndroidLogSink(&RecordToStderr);
        LOG(FATAL) << "boom";
      },
      "<platform 7 native logging_test.cc:[0-9]+ boom\n>"
      "native : logging_test.cc:[0-9]+ boom\n"
      "<platform 7 native terminating.\n>");
}

TEST(LogDeathTest, LogMessageWithFatalSeverityAborts) {
  // Here the abort comes from the LogMessage destructor's own severity test, as no LogMessageFatal
  // is involved.
  EXPECT_DEATH(LogMessage("x.cc", 3, base_logging::FATAL).stream() << "three",
               "native : x.cc:3 three");
}

TEST(LogDeathTest, FailedChecksGiveConditionText) {
  int nbits = 0;
  int max_encoded_ = 1, i = 2;
  // The space before the newline comes from the check macro, which leaves it there to separate any
  // streamed text such as "more" below.
  EXPECT_DEATH(CHECK(nbits > 0), "Check failed: nbits > 0 \n");
  EXPECT_DEATH(CHECK_GE(max_encoded_, i) << "more", "Check failed: max_encoded_ >= i more\n");
  const char* language_utils = nullptr;
  EXPECT_DEATH(CHECK_NOTNULL(language_utils), "'language_utils' Must be non NULL\n");
}

TEST(LogTest, PassingChecksDoNothing) {
  ScopedLogCapture capture;
  int calls = 0;
  auto count = [&calls]() { return ++calls; };
  CHECK(count() == 1);
  CHECK_EQ(count(), 2);
  int value = 5;
  int* p = CHECK_NOTNULL(&value);
  EXPECT_EQ(*p, 5);
  EXPECT_EQ(calls, 2);  // every operand is evaluated once
  EXPECT_TRUE(capture.lines().empty());
  // A false condition selects the (void)0 branch, so no LogMessage is even constructed.
  LOG_IF(ERROR, false) << "not written";
  EXPECT_TRUE(capture.lines().empty());
}

TEST(RawLogTest, WritesPrefixAndMessage) {
  testing::internal::CaptureStderr();
  base_raw_logging::RawLog(base_logging::ERROR, "dir/lowlevel.cc", 77, "value %d\n", 9);
  // The newline is the caller's own; unlike LOG, RawLog adds none.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[lowlevel.cc : 77] RAW: value 9\n");
}

TEST(RawLogTest, LongMessageIsCutAt1024BytesEndingInNul) {
  std::string long_text(3000, 'q');
  testing::internal::CaptureStderr();
  base_raw_logging::RawLog(base_logging::ERROR, "f.cc", 1, "%s", long_text.c_str());
  std::string out = testing::internal::GetCapturedStderr();
  // The prefix takes 16 bytes and the NUL one, leaving room for at most 1007 of the 3000 q's.
  ASSERT_EQ(out.size(), 1024u);
  EXPECT_EQ(out.back(), '\0');
  EXPECT_EQ(out.substr(0, 17), "[f.cc : 1] RAW: q");
}

TEST(RawLogDeathTest, FatalAndRawCheckAbort) {
  EXPECT_DEATH(RAW_LOG(FATAL, "gone %s", "now"), "\\[logging_test.cc : [0-9]+\\] RAW: gone now");
  EXPECT_DEATH(RAW_CHECK(1 + 1 == 3, "Failed to add."),
               "RAW: Check 1 \\+ 1 == 3 failed: Failed to add.");
}

TEST(StringPrintfTest, BufferBoundaries) {
  // With its NUL, a text of 1023 characters fills exactly 1024 bytes, and 1024 characters is the
  // first length to need more.
  for (size_t n : {0u, 1u, 1023u, 1024u, 1025u, 5000u}) {
    std::string expected(n, 'a');
    EXPECT_EQ(StringPrintf("%s", expected.c_str()), expected) << n;
  }
  EXPECT_EQ(StringPrintf("%d-%s-%.2f", 7, "x", 1.5), "7-x-1.50");
  std::string s = "head:";
  StringAppendF(&s, "%05d", 42);
  // The long append must also keep what the string already holds.
  StringAppendF(&s, "%s", std::string(2000, 'b').c_str());
  EXPECT_EQ(s, "head:00042" + std::string(2000, 'b'));
}

TEST(StrErrorTest, KnownAndUnknownNumbers) {
  EXPECT_EQ(StrError(ENOENT), "No such file or directory");
  // Numbers without a known message, negative or large, come back as decimal text.
  EXPECT_EQ(StrError(-5), "Error number -5");
  EXPECT_EQ(StrError(123456), "Error number 123456");
}

}  // namespace
