#include "inputmethod/keyboard/decoder/runtime/span_utils.h"

#include <cstdint>
#include <limits>

#include "gtest/gtest.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace span_utils {
namespace {

using testing_util::ScopedLogCapture;

// Platform-log priorities.
constexpr int kWarning = 5;

TEST(NextSpanIdTest, CountsUpAndWrapsToOne) {
  InputContext context;
  EXPECT_EQ(1, NextSpanId(&context));
  EXPECT_EQ(2, NextSpanId(&context));
  EXPECT_EQ(2, context.last_span_id());

  ScopedLogCapture capture;
  for (int32_t last : {std::numeric_limits<int32_t>::max(), -7}) {
    context.set_last_span_id(last);
    EXPECT_EQ(1, NextSpanId(&context)) << last;
    EXPECT_EQ(1, context.last_span_id());
  }
  EXPECT_EQ(2, capture.Count(kWarning, "Span ids start again at 1 after last_span_id"));
}

}  // namespace
}  // namespace span_utils
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
