#include "inputmethod/keyboard/decoder/proto/protobuf_log_handler.h"

#include <unistd.h>

#include <google/protobuf/stubs/logging.h>

#include "gtest/gtest.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace decoder {
namespace {

TEST(ProtobufLogHandlerTest, RuntimeLinesReachOurLogAtTheirSeverity) {
  InstallProtobufLogHandler();
  testing_util::ScopedLogCapture capture;
  GOOGLE_LOG(INFO) << "runtime info";
  GOOGLE_LOG(WARNING) << "runtime warning";
  GOOGLE_LOG(ERROR) << "runtime error";
  EXPECT_EQ(capture.Count(4, "runtime info"), 1);
  EXPECT_EQ(capture.Count(5, "runtime warning"), 1);
  EXPECT_EQ(capture.Count(6, "runtime error"), 1);
  // The line names the runtime's source position, not the handler's.
  EXPECT_EQ(capture.Count(6, "protobuf_log_handler_test.cc:"), 1);
}

// A fatal line of the runtime aborts through our logger before the runtime
// could throw its exception.
TEST(ProtobufLogHandlerDeathTest, FatalAbortsInsteadOfThrowing) {
  InstallProtobufLogHandler();
  EXPECT_DEATH(
      {
        try {
          GOOGLE_LOG(FATAL) << "runtime fatal";
        } catch (...) {
          // Reaching this would mean the exception escaped the handler.
          _exit(0);
        }
      },
      "runtime fatal");
}

}  // namespace
}  // namespace decoder
}  // namespace keyboard
