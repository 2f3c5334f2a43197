/*
 * Runs Commit on contexts written in short notation and compares the notation of the result, so
 * one expected string fixes texts, types, ids, flags, cursor and composing range together. What
 * the notation leaves out, such as candidates, touch data and original spans, is set by hand and
 * read back field by field. The fixture's language utils and transformer share one decoding
 * context, and SetParams changes the runtime parameters there between commits. One test hands its
 * result on to RevertTransformer; the death tests pass null pointers and composing ranges outside
 * the spans.
 */
#include "inputmethod/keyboard/decoder/runtime/commit_transformer.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/runtime/context_notation_for_test.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils_test_util.h"
#include "inputmethod/keyboard/decoder/runtime/revert_transformer.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

DecodedCandidate Candidate(const std::string& text, bool autocorrection, int language = 0) {
  DecodedCandidate candidate;
  candidate.set_text(text);
  candidate.set_is_autocorrection(autocorrection);
  candidate.set_language_index(language);
  return candidate;
}

// Keeps the order of the span's candidates, so ElementsAre checks their ranking as well as their
// presence.
std::vector<std::string> CandidateTexts(const TextSpan& span) {
  std::vector<std::string> texts;
  for (const DecodedCandidate& candidate : span.candidates()) texts.push_back(candidate.text());
  return texts;
}

class CommitTransformerTest : public ::testing::Test {
 protected:
  CommitTransformerTest() { SetParams(); }

  // Starts from fresh parameters on each call, so an argument left out goes back to its default: a
  // plain SetParams() also ends an earlier capitalization mode. Auto-correction stays on whatever
  // the arguments; a test that needs it off must set its own parameters.
  void SetParams(bool move_typed_candidate_out = false, int capitalization_mode = 0,
                 bool disable_composing = false) {
    KeyboardRuntimeParams params;
    params.set_enable_autocorrection(true);
    params.set_move_typed_candidate_out(move_typed_candidate_out);
    params.set_use_capitalization_mode(capitalization_mode != 0);
    params.set_capitalization_mode(static_cast<KeyboardRuntimeParams::CapitalizationMode>(capitalization_mode));
    params.set_disable_composing(disable_composing);
    decoding_context_.SetRuntimeParams(params);
  }

  // "helo" then a space, as the key press leaves them, the first candidate
  // an auto-correction.
  InputContext TypedWordAndSpace() {
    InputContext context = ParseContext("{[helo]1 [ |]1s}");
    TextSpan* word = context.mutable_spans(0);
    // The single touch point is a marker: after a correction it shows whether the touch data went
    // to the original span.
    word->mutable_touch_data()->add_touch_points()->set_tapped_code('h');
    *word->add_candidates() = Candidate("hello", true, 1);
    *word->add_candidates() = Candidate("helo", false);
    *word->add_candidates() = Candidate("help", true);
    // Correcting this word takes "hello" with its language index 1. Of the other two, "helo" may
    // stay as a candidate, while "help" is an auto-correction and must go.
    return context;
  }

  // Declared first because language_ and commit_ keep pointers to it: members are built in this
  // order and destroyed in reverse, so the context outlives both.
  DecodingContext decoding_context_;
  std::unique_ptr<LanguageUtilsDelegator> language_ =
      language_test_util::NewDelegator(language_test_util::EnglishParams(), &decoding_context_);
  CommitTransformer commit_{language_.get(), &decoding_context_, nullptr};
};

TEST_F(CommitTransformerTest, SeparatorAutoCorrectsAndStartsTheNextWord) {
  InputContext context = TypedWordAndSpace();
  commit_.Commit(&context);
  // The word turns from type 1 to type 5, gets id 1 and becomes revertible. The separator gets no
  // id and leaves the composing range, which now holds one new empty span of type 4 with the
  // cursor.
  EXPECT_EQ(ContextNotation(context), "[hello]5#1! [ ]1s {[|]4}");
  const TextSpan& corrected = context.spans(0);
  EXPECT_EQ(corrected.original_span().text(), "helo");
  EXPECT_EQ(corrected.original_span().span_type(), TextSpan::SPAN_TYPE_TYPED);
  EXPECT_EQ(corrected.language_index(), 1);
  EXPECT_FALSE(corrected.has_touch_data());
  // Only the candidates that are no auto-correction stay.
  EXPECT_THAT(CandidateTexts(corrected), ::testing::ElementsAre("helo"));
  EXPECT_EQ(context.spans(0).original_span().touch_data().touch_points_size(), 1);
}

TEST_F(CommitTransformerTest, TypedCandidateGoesFirstWhenMovedOut) {
  SetParams(/*move_typed_candidate_out=*/true);
  InputContext context = TypedWordAndSpace();
  commit_.Commit(&context);
  // No typed_candidate was set, so the typed text itself is put in front as a literal candidate.
  // The second "helo" is the ordinary candidate that survived the correction.
  EXPECT_THAT(CandidateTexts(context.spans(0)), ::testing::ElementsAre("helo", "helo"));
  EXPECT_EQ(context.spans(0).candidates(0).candidate_type(),
            DecodedCandidate::CANDIDATE_TYPE_LITERAL);

  // The capital tells the supplied typed candidate apart from the typed text "helo": it must be
  // used as given, and the field is empty once the candidate has moved into the list.
  context = TypedWordAndSpace();
  *context.mutable_spans(0)->mutable_typed_candidate() = Candidate("Helo", false);
  commit_.Commit(&context);
  EXPECT_THAT(CandidateTexts(context.spans(0)), ::testing::ElementsAre("Helo", "helo"));
  EXPECT_FALSE(context.spans(0).has_typed_candidate());
}

TEST_F(CommitTransformerTest, NoCorrectionAfterAnEarlierCorrectionOrWhenDisabled) {
  // An original span of one of these types blocks the correction although the first candidate asks
  // for it. The word is still closed: it keeps text and type, gets id 1, and the next word starts.
  for (const int original_type : {1, 5, 7}) {
    InputContext context = TypedWordAndSpace();
    context.mutable_spans(0)->mutable_original_span()->set_span_type(
        static_cast<TextSpan::SpanType>(original_type));
    commit_.Commit(&context);
    EXPECT_EQ(ContextNotation(context), "[helo]1#1 [ ]1s {[|]4}") << original_type;
  }
  // SetParams would switch auto-correction on, so default parameters replace the fixture's.
  KeyboardRuntimeParams params;  // auto-correction off
  decoding_context_.SetRuntimeParams(params);
  InputContext context = TypedWordAndSpace();
  commit_.Commit(&context);
  EXPECT_EQ(ContextNotation(context), "[helo]1#1 [ ]1s {[|]4}");
}

TEST_F(CommitTransformerTest, FinishedGestureTakesItsBestCandidate) {
  InputContext context = ParseContext("[hi]2#1 {[|]}");
  TextSpan* gesture = context.mutable_spans(1);
  TouchData* touch = gesture->mutable_touch_data();
  // The gesture flag and a last point with ACTION_UP are what make this empty span a finished
  // gesture.
  touch->set_is_gesture(true);
  touch->add_touch_points()->set_action(TouchPoint::ACTION_DOWN);
  touch->add_touch_points()->set_action(TouchPoint::ACTION_UP);
  *gesture->add_candidates() = Candidate("there", false);
  context.set_shift_state(SHIFT_STATE_SHIFTED);

  commit_.Commit(&context);
  // An automatic space goes before it; a revert brings back the empty span.
  EXPECT_EQ(ContextNotation(context), "[hi]2#1 [ ]6s {[there|]2!}");
  // The span was at index 1; the automatic space put in before it moved it to 2, and the composing
  // range moved along.
  EXPECT_TRUE(context.spans(2).has_original_span());
  EXPECT_EQ(context.spans(2).original_span().text(), "");
  EXPECT_TRUE(context.revertible_shift_mode().enabled());
  // The shift state from before the commit is kept with the revertible span.
  EXPECT_EQ(context.revertible_shift_mode().shift_state(), SHIFT_STATE_SHIFTED);
  EXPECT_FALSE(context.composing_disabled());
}

TEST_F(CommitTransformerTest, GestureUnderDisabledComposingIsNotRevertible) {
  SetParams(false, 0, /*disable_composing=*/true);
  InputContext context = ParseContext("{[|]}");
  TouchData* touch = context.mutable_spans(0)->mutable_touch_data();
  touch->set_is_gesture(true);
  touch->add_touch_points()->set_action(TouchPoint::ACTION_UP);
  *context.mutable_spans(0)->add_candidates() = Candidate("go", false);
  commit_.Commit(&context);
  // The candidate is still taken and the span becomes type 2, but without "!" and without a saved
  // shift state. The context itself records that composing is off.
  EXPECT_EQ(ContextNotation(context), "{[go|]2}");
  EXPECT_TRUE(context.composing_disabled());
  EXPECT_FALSE(context.has_revertible_shift_mode());
}

// The inserted space pushes the letter from index 2 to 3; the space stays outside the composing
// range and the cursor stays behind the letter.
TEST_F(CommitTransformerTest, LetterAfterSentenceEndGetsSpaceAndCapital) {
  SetParams(false, /*capitalization_mode=*/1);
  InputContext context = ParseContext("[hello]2#1 [.]1s {[h|]1}");
  context.mutable_spans(2)->mutable_touch_data()->add_touch_points()->set_tapped_code('h');
  commit_.Commit(&context);
  EXPECT_EQ(ContextNotation(context), "[hello]2#1 [.]1s [ ]6s {[H|]1S}");

  // Without capitalisation mode 1 only the space goes in; after a word that
  // was not just committed, not even that.
  SetParams();
  context = ParseContext("[hello]2#1 [.]1s {[h|]1}");
  commit_.Commit(&context);
  // The sentence-start flag is set along with the space even though the letter stays small.
  EXPECT_EQ(ContextNotation(context), "[hello]2#1 [.]1s [ ]6s {[h|]1S}");
  context = ParseContext("[hello]2#1 [x]#2 [.]1s {[h|]1}");
  commit_.Commit(&context);
  // Here the word before the full stop is "x" with type 0, so neither space nor flag is added.
  EXPECT_EQ(ContextNotation(context), "[hello]2#1 [x]#2 [.]1s {[h|]1}");
}

TEST_F(CommitTransformerTest, EarlierCommittedSpansLeaveTheComposingRange) {
  // A picked word and a voice span before the last composing span get ids.
  InputContext context = ParseContext("{[hello]4 [ ]6s [wor|]1}");
  commit_.Commit(&context);
  // Only the picked word leaves: the range start moves from 0 to 1, and the automatic space stays
  // in the range with the word being typed.
  EXPECT_EQ(ContextNotation(context), "[hello]4#1 {[ ]6s [wor|]1}");
  context = ParseContext("{[hello]14 [ ]6s [wor|]14}");
  commit_.Commit(&context);
  // The last span has type 14 too, yet gets no id, because it is still the one being composed.
  EXPECT_EQ(ContextNotation(context), "[hello]14#1 {[ ]6s [wor|]14}");
  // Never past the cursor.
  context = ParseContext("{[hel|lo]4 [ ]6s [wor]1}");
  commit_.Commit(&context);
  // The word gets its id, but the range start stays at 0: moving it on would leave the cursor in
  // front of the composing range.
  EXPECT_EQ(ContextNotation(context), "{[hel|lo]4#1 [ ]6s [wor]1}");
}

TEST_F(CommitTransformerTest, NonWordsAreFlagged) {
  InputContext context = ParseContext("[a_b]#1n [x1]#2 {[ok|]}");
  // Both flags are turned the wrong way round, so Commit has to set one and clear the other.
  context.mutable_spans(0)->clear_is_non_word();
  context.mutable_spans(1)->set_is_non_word(true);
  commit_.Commit(&context);
  EXPECT_EQ(ContextNotation(context), "[a_b]#1n [x1]#2 {[ok|]}");
}

// Empty spans before the composing range go; the revertible index follows
// its span, so a revert afterwards restores the corrected word.
TEST_F(CommitTransformerTest, DroppedEmptySpanKeepsTheRevertibleSpan) {
  // Dropping span 0 shifts everything by one: the revertible index goes from 1 to 0 and the
  // composing start from 3 to 2. The empty span in the composing range stays, since it holds the
  // cursor.
  InputContext context = ParseContext("[]6 [hello]5#1! [ ]1s {[|]4}");
  TextSpan* corrected = context.mutable_spans(1)->mutable_original_span();
  corrected->set_text("helo");
  corrected->set_span_type(TextSpan::SPAN_TYPE_TYPED);
  commit_.Commit(&context);
  EXPECT_EQ(ContextNotation(context), "[hello]5#1! [ ]1s {[|]4}");

  RevertTransformer revert(&decoding_context_);
  ASSERT_TRUE(revert.Revert(&context));
  // The revert removes the correction, the separator and the empty next word, and leaves the typed
  // text as one composing span of type 8.
  EXPECT_EQ(ContextNotation(context), "{[helo|]8}");

  context = ParseContext("[]6! [hello]#1 {[|]4}");
  context.mutable_spans(0)->mutable_original_span()->set_text("x");
  commit_.Commit(&context);
  // When the dropped span is itself the revertible one, the index becomes -1 instead of pointing
  // at the next span, even though an original span was there.
  EXPECT_EQ(context.revertible_span_index(), -1);
}

TEST_F(CommitTransformerTest, SpanIdsWrapAfterTheLargestId) {
  InputContext context = TypedWordAndSpace();
  // This is the largest int32_t, so adding one would overflow. The next id is 1, not 0, which the
  // notation would print as no id.
  context.set_last_span_id(2147483647);
  commit_.Commit(&context);
  EXPECT_EQ(ContextNotation(context), "[hello]5#1! [ ]1s {[|]4}");
}

TEST_F(CommitTransformerTest, WordOrSeparator) {
  TextSpan span;
  EXPECT_TRUE(commit_.IsWordOrSeparator(span));
  span.set_text("a_b");
  EXPECT_FALSE(commit_.IsWordOrSeparator(span));
  // The separator flag decides before the text is looked at, so even "a_b" passes now.
  span.set_is_separator(true);
  EXPECT_TRUE(commit_.IsWordOrSeparator(span));
  EXPECT_TRUE(commit_.IsStandaloneCodepoint(','));
  EXPECT_TRUE(commit_.IsSentenceEndCodepoint('?'));
}

TEST(CommitTransformerDeathTest, FatalChecks) {
  DecodingContext decoding_context;
  auto language =
      language_test_util::NewDelegator(language_test_util::EnglishParams(), &decoding_context);
  EXPECT_DEATH(CommitTransformer(nullptr, &decoding_context, nullptr),
               "'language_utils' Must be non NULL");
  EXPECT_DEATH(CommitTransformer(language.get(), nullptr, nullptr),
               "'decoding_context' Must be non NULL");
  CommitTransformer commit(language.get(), &decoding_context, nullptr);
  EXPECT_DEATH(commit.Commit(nullptr), "'input_context' Must be non NULL");
  InputContext context = ParseContext("{[a|]}");
  context.set_end_of_composing_span_index(2);
  // The end index is exclusive: with end 2 the last composing span is 1, but the context has a
  // single span. EXPECT_DEATH runs the call in a child process, so the context can be used again
  // below.
  EXPECT_DEATH(commit.Commit(&context),
               "Check failed: last_composing_span_index < input_context->spans_size\\(\\) ");
  context.set_end_of_composing_span_index(0);
  // With end 0 the last composing span is -1, which passes the size check but lies before start 0.
  EXPECT_DEATH(commit.Commit(&context), "Check failed: last_composing_span_index >= start ");
}

}  // namespace
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
