/*
 * Tests reverting on contexts written in a compact notation and compared in the same notation
 * afterwards. Since each case needs a stored original span, the tests attach one to the parsed
 * context by hand. They cover a restored word, a restored separator, an empty revertible span, the
 * experiment that keeps the corrected text, refusals that must leave the context untouched, and
 * the fatal null checks.
 */
#include "inputmethod/keyboard/decoder/runtime/revert_transformer.h"

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/runtime/context_notation_for_test.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/input_context_validation.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

constexpr int kError = 6;

// "hello" auto-corrected from "helo", then a space and the next word.
InputContext AfterAutoCorrection() {
  InputContext context = ParseContext("[hello]5#1! [ ]1s {[|]4}");
  // Calling the mutable accessor creates the original span, which is what Revert looks for.
  TextSpan* typed = context.mutable_spans(0)->mutable_original_span();
  typed->set_text("helo");
  typed->set_span_type(TextSpan::SPAN_TYPE_TYPED);
  return context;
}

class RevertTransformerTest : public ::testing::Test {
 protected:
  DecodingContext decoding_context_;
  // Declared after the context it borrows, so it is destroyed first.
  RevertTransformer revert_{&decoding_context_};
};

TEST_F(RevertTransformerTest, RestoresTheTypedWord) {
  InputContext context = AfterAutoCorrection();
  // The empty composing span and the space go first.
  ASSERT_TRUE(revert_.Revert(&context));
  EXPECT_EQ(ContextNotation(context), "{[helo|]8}");
  const TextSpan& restored = context.spans(0);
  EXPECT_EQ(restored.original_span().text(), "hello");
  EXPECT_EQ(restored.original_span().span_type(), TextSpan::SPAN_TYPE_AUTOCORRECTED);
  // The replaced span takes the next free ID, 2, which therefore also becomes the context's last
  // ID.
  EXPECT_EQ(restored.original_span().span_id(), 2);
  EXPECT_EQ(context.last_span_id(), 2);
  EXPECT_EQ(context.revertible_span_index(), -1);
  // The first revert set the index to -1, so a second one has nothing to work on.
  EXPECT_FALSE(revert_.Revert(&context));
}

TEST_F(RevertTransformerTest, ExperimentKeepsTheCorrectedText) {
  KeyboardRuntimeParams params;
  params.mutable_experiment_values()->set_bool_4(true);
  // The transformer holds a pointer to this context and asks for the flag during Revert, so
  // setting it after construction still takes effect.
  decoding_context_.SetRuntimeParams(params);
  InputContext context = AfterAutoCorrection();
  ASSERT_TRUE(revert_.Revert(&context));
  // The text is still the corrected one, but the span has the reverted type 8.
  EXPECT_EQ(ContextNotation(context), "{[hello|]8}");
}

TEST_F(RevertTransformerTest, RestoredSeparatorGetsAComposingSpanAfterIt) {
  InputContext context = ParseContext("[word]1#1 [. ]9#2s! {[|]4S}");
  TextSpan* space = context.mutable_spans(1)->mutable_original_span();
  space->set_text(" ");
  // The restored span is a copy of this original, so the flag set here decides that Revert takes
  // its separator branch.
  space->set_is_separator(true);
  ASSERT_TRUE(revert_.Revert(&context));
  // Only the empty span is removed at first: the separator before it is the revertible span itself
  // and must stay. A new empty composing span is then inserted after it.
  EXPECT_EQ(ContextNotation(context), "[word]1#1 [ ]8s {[|]6}");
  EXPECT_EQ(ValidateInputContext(context).code, kInputContextValid);
}

TEST_F(RevertTransformerTest, NothingToRevert) {
  const char* const contexts[] = {
      "[hello]5#1 [ ]1s {[|]4}",    // no revertible span
      "{[hel|lo]1} [x]5!",          // cursor before it
      "[hello]5#1! [ ]1s {[<x>]4}",  // a selection
  };
  for (const char* notation : contexts) {
    InputContext context = ParseContext(notation);
    // An original is attached in each case, so the refusal comes from the indices or the selection
    // and not from a missing original. An index of -1 is replaced by 0 to stay within the spans.
    context.mutable_spans(context.revertible_span_index() < 0 ? 0 : context.revertible_span_index())
        ->mutable_original_span()
        ->set_text("x");
    const std::string before = context.SerializeAsString();
    EXPECT_FALSE(revert_.Revert(&context)) << notation;
    // Comparing the serialized bytes catches a change in any field, not just those the notation
    // shows.
    EXPECT_EQ(context.SerializeAsString(), before) << notation;
  }
  testing_util::ScopedLogCapture capture;
  // The indices are valid here but no original is attached, so this refusal is the one that logs
  // an error.
  InputContext context = ParseContext("[hello]5#1! [ ]1s {[|]4}");
  EXPECT_FALSE(revert_.Revert(&context));
  EXPECT_EQ(capture.Count(kError, "No original span for revertible span"), 1);
}

// A revertible span with empty text (a correction to an empty candidate)
// stays: removing it would leave no composing range.
TEST_F(RevertTransformerTest, EmptyRevertibleSpanIsNotRemoved) {
  InputContext context = ParseContext("[a]#1 {[|]5!}");
  context.mutable_spans(1)->mutable_original_span()->set_text("b");
  // Cursor and revertible index are both 1, so the removal step is skipped and "b" is restored in
  // place.
  ASSERT_TRUE(revert_.Revert(&context));
  EXPECT_EQ(ContextNotation(context), "[a]#1 {[b|]8}");
  EXPECT_EQ(ValidateInputContext(context).code, kInputContextValid);
}

TEST(RevertTransformerDeathTest, FatalChecks) {
  EXPECT_DEATH(RevertTransformer(nullptr), "'decoding_context' Must be non NULL");
  DecodingContext decoding_context;
  RevertTransformer revert(&decoding_context);
  EXPECT_DEATH(revert.Revert(nullptr), "'input_context' Must be non NULL");
}

}  // namespace
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
