#include "inputmethod/keyboard/decoder/runtime/adaptation/input_context_evaluator.h"

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/proto/decoder-adaptation.pb.h"
#include "inputmethod/keyboard/decoder/proto/decoder-evaluation.pb.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/runtime/ascii_language_utils_for_test.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace adaptation {
namespace {

// (span id, deleted level, original level) of each evaluation, in order.
using Seen = std::vector<std::tuple<int, int, int>>;

class RecordingCallback : public SpanEvaluationCallbackInterface {
 public:
  void OnSpanEvaluated(const SpanEvaluation& evaluation, AdaptationInfo* info,
                       StatsCounter*) override {
    seen.emplace_back(evaluation.span_info().span_id(),
                      evaluation.span_position().deleted_level(),
                      evaluation.span_position().original_level());
    info->mutable_autocorrection_info()->set_penalty_delta(1.0f);
  }
  Seen seen;
};

InputContext Context(const std::vector<int>& ids) {
  InputContext context;
  for (const int id : ids) {
    TextSpan* span = context.add_spans();
    span->set_span_id(id);
    span->set_text("w" + std::to_string(id));
  }
  return context;
}

class InputContextEvaluatorTest : public ::testing::Test {
 protected:
  StatsCounter Change(const InputContext& previous, InputContext* current) {
    callback_.seen.clear();
    return evaluator_.EvaluateChange(previous, current, &callback_);
  }

  AsciiLanguageUtilsForTest language_utils_;
  InputContextEvaluator evaluator_{std::make_unique<SpanEvaluatorFactory>(&language_utils_)};
  RecordingCallback callback_;
};

TEST_F(InputContextEvaluatorTest, SameSpanIdsEvaluateNothing) {
  const InputContext previous = Context({1, 2, 3});
  InputContext current = Context({1, 2, 3});
  current.mutable_spans(1)->set_text("changed text");
  const StatsCounter counter = Change(previous, &current);
  EXPECT_TRUE(callback_.seen.empty());
  EXPECT_EQ(counter.Get(1), 1);
  for (int i = 2; i < StatsCounter::kNumCounters; ++i) EXPECT_EQ(counter.Get(i), 0);
  EXPECT_FALSE(current.spans(1).has_adaptation_info());
}

TEST_F(InputContextEvaluatorTest, ChangedRangeByIds) {
  const struct {
    std::vector<int> previous, current;
    Seen seen;
  } cases[] = {
      {{1, 2, 3}, {1, 4, 3}, {{4, 0, 0}}},
      {{1, 2}, {1, 2, 3, 5}, {{3, 0, 0}, {5, 0, 0}}},  // appended
      {{1, 2, 3}, {1, 2}, {}},                          // removed at the end
      {{1, 2, 3, 4}, {1, 5, 6, 4}, {{5, 0, 0}, {6, 0, 0}}},
      {{}, {1}, {{1, 0, 0}}},
      {{1, 2}, {3}, {{3, 0, 0}}},
      // Spans without an id (or truncated) have no evaluator: none in the
      // range walks nothing.
      {{1}, {1, -1, -1}, {}},
  };
  for (const auto& c : cases) {
    const InputContext previous = Context(c.previous);
    InputContext current = Context(c.current);
    Change(previous, &current);
    EXPECT_EQ(callback_.seen, c.seen) << ::testing::PrintToString(c.current);
  }
}

TEST_F(InputContextEvaluatorTest, CountersAndTheEvaluatedFlag) {
  const InputContext previous = Context({1});
  InputContext current = Context({1, 2, 3});
  StatsCounter counter = Change(previous, &current);
  EXPECT_EQ(counter.Get(1), 1);
  EXPECT_EQ(counter.Get(2), 2);
  EXPECT_EQ(counter.Get(3), 2);
  EXPECT_TRUE(current.spans(1).adaptation_info().evaluated());
  EXPECT_EQ(current.spans(2).adaptation_info().autocorrection_info().penalty_delta(), 1.0f);
  EXPECT_FALSE(current.spans(0).has_adaptation_info());
  // A second evaluation of the same spans is no first one.
  counter = Change(previous, &current);
  EXPECT_EQ(counter.Get(2), 2);
  EXPECT_EQ(counter.Get(3), 0);
}

TEST_F(InputContextEvaluatorTest, NestedSpansAndWhoJudgesThem) {
  const InputContext previous = Context({1, 2, 3, 8, 9});
  InputContext current = Context({1, 4, 5, 6, 7});
  // Span 0 is outside the range and has no evaluator, but its deleted span
  // is judged by the evaluator of position 1, and that span's deleted span
  // by position 2; a third level is never reached.
  TextSpan* deleted = current.mutable_spans(0)->mutable_deleted_span();
  deleted->set_span_id(10);
  deleted = deleted->mutable_deleted_span();
  deleted->set_span_id(11);
  deleted->mutable_deleted_span()->set_span_id(12);
  // Original spans are judged at their span's position.
  current.mutable_spans(1)->mutable_original_span()->set_span_id(40);
  current.mutable_spans(1)->mutable_original_span()->mutable_original_span()->set_span_id(41);
  // A truncated span is not judged itself; its deleted span is, by the next
  // position's evaluator.
  current.mutable_spans(3)->set_is_truncated(true);
  current.mutable_spans(3)->mutable_deleted_span()->set_span_id(50);
  Change(previous, &current);
  EXPECT_EQ(callback_.seen, (Seen{{10, 1, 0}, {11, 2, 0}, {4, 0, 0}, {40, 0, 1}, {41, 0, 2},
                                  {5, 0, 0}, {50, 1, 0}, {7, 0, 0}}));

  // Likewise a span without an id.
  InputContext no_id = Context({1, 4, 6, 7});
  no_id.mutable_spans(1)->set_span_id(0);
  no_id.mutable_spans(1)->mutable_deleted_span()->set_span_id(60);
  Change(Context({1, 2, 3, 5}), &no_id);
  EXPECT_EQ(callback_.seen, (Seen{{60, 1, 0}, {6, 0, 0}, {7, 0, 0}}));
}

TEST_F(InputContextEvaluatorTest, EvaluateContextWalksEverySpan) {
  InputContext context = Context({1, 0, 3});
  context.mutable_spans(1)->mutable_deleted_span()->set_span_id(20);
  const StatsCounter counter = evaluator_.EvaluateContext(&context, &callback_);
  EXPECT_EQ(callback_.seen, (Seen{{1, 0, 0}, {20, 1, 0}, {3, 0, 0}}));
  EXPECT_EQ(counter.Get(1), 1);
  EXPECT_EQ(counter.Get(2), 3);
}

}  // namespace
}  // namespace adaptation
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
