/*
 * Checks the computed diff against hand-worked cases and against a small model of the
 * application's text field. Context builds span lists with a collapsed cursor, and the cases then
 * set flags, types or a selection on them. ViewOf derives what the application should show from a
 * context, while Apply edits such a view using nothing but the diff. The random test joins the
 * two: the old view after Apply must equal the view of the new context.
 */
#include "inputmethod/keyboard/decoder/runtime/input_context_applicator.h"

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/proto/wire_test_util.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

using testing_util::ScopedLogCapture;

constexpr int kError = 6;  // platform-log priority

// Spans with the composing range [cs, ce) and a cursor at (span, character).
InputContext Context(const std::vector<std::string>& texts, int cs, int ce, int span,
                     int character) {
  // The selection start and end are set to the same place, so a test that needs a selection moves
  // one end afterwards. Span ids, types and flags keep their defaults.
  InputContext context;
  for (const std::string& text : texts) context.add_spans()->set_text(text);
  context.set_start_of_composing_span_index(cs);
  context.set_end_of_composing_span_index(ce);
  context.set_start_of_selection_span_index(span);
  context.set_start_of_selection_character_index(character);
  context.set_end_of_selection_span_index(span);
  context.set_end_of_selection_character_index(character);
  context.set_revertible_span_index(-1);
  return context;
}

// What the application shows: text before the composing region, the
// composing region, text after it.
struct ClientView {
  std::string before, composing, after;
};

std::string Range(const InputContext& c, int from, int to) {
  std::string text;
  // Unlike RangeText in the code under test this does not clamp, so the indices must lie within
  // the spans.
  for (int i = from; i < to; ++i) text += c.spans(i).text();
  return text;
}

// Follows the rule of the diff: a plainly composing context shows a region, another one has its
// composing text split at the cursor and joined to the outer texts. Selected text ends up in
// neither part.
ClientView ViewOf(const InputContext& c) {
  const int cs = c.start_of_composing_span_index();
  const int ce = c.end_of_composing_span_index();
  const span_utils::TextAroundCursor around = span_utils::ComposingTextAroundCursor(c);
  if (IsPlainlyComposing(c)) {
    return {Range(c, 0, cs), around.before + around.after, Range(c, ce, c.spans_size())};
  }
  return {Range(c, 0, cs) + around.before, "", around.after + Range(c, ce, c.spans_size())};
}

// Applies the diff as the application does; false when the texts it names
// are not where it says.
bool Apply(const ClientDiff& diff, ClientView* view) {
  // A missing text diff means that nothing changed on screen. The view keeps the composing region
  // as one string, so a cursor that moved inside it is not noticed here.
  if (!diff.has_text_field_diff()) return true;
  const TextFieldDiff& d = diff.text_field_diff();
  const std::string& del_before = d.text_to_delete_before();
  const std::string& del_after = d.text_to_delete_after();
  // The size is tested first because the subtraction would otherwise wrap around and compare()
  // would throw. The text to delete must be the very end of the text before the region.
  if (view->before.size() < del_before.size() ||
      view->before.compare(view->before.size() - del_before.size(), del_before.size(),
                           del_before) != 0) {
    return false;
  }
  // compare() stops at the end of a shorter string, so a view with too little text fails here and
  // does not throw.
  if (view->after.compare(0, del_after.size(), del_after) != 0) return false;
  view->before.resize(view->before.size() - del_before.size());
  view->before += d.text_to_insert_before();
  // Deleting and inserting both happen at the side next to the composing region, which is the end
  // of `before` and the start of `after`.
  view->after = d.text_to_insert_after() + view->after.substr(del_after.size());
  // The region is replaced as a whole and not edited, so empty strings remove it.
  view->composing = d.composing_text_before_cursor() + d.composing_text_after_cursor();
  return true;
}

TEST(InputContextApplicatorTest, PlainlyComposing) {
  InputContext context = Context({"ab", "cd"}, 1, 2, 1, 1);
  EXPECT_TRUE(IsPlainlyComposing(context));
  EXPECT_EQ("c", ComposingTextAroundCursorIfPlain(context).before);
  EXPECT_EQ("d", ComposingTextAroundCursorIfPlain(context).after);
  context.mutable_spans(0)->set_is_non_word(true);  // outside the composing range
  EXPECT_TRUE(IsPlainlyComposing(context));
  // The same flag inside the composing range turns the result around, and the text helper then
  // returns empty strings although the cursor has not moved.
  context.mutable_spans(1)->set_is_non_word(true);
  EXPECT_FALSE(IsPlainlyComposing(context));
  EXPECT_EQ("", ComposingTextAroundCursorIfPlain(context).before);
  context = Context({"ab", "cd"}, 1, 2, 1, 1);
  context.set_composing_disabled(true);
  EXPECT_FALSE(IsPlainlyComposing(context));
  context = Context({"ab", "cd"}, 1, 2, 1, 1);
  // The start stays at character 1, so "d" is now selected.
  context.set_end_of_selection_character_index(2);
  EXPECT_FALSE(IsPlainlyComposing(context));
}

// Pins the serialized form, so a change in which fields are written shows up even when their
// values are empty. Behind the text diff come the suggestion diff and the two previous composing
// strings, all present and empty.
TEST(InputContextApplicatorTest, OneTypedLetterIsPinned) {
  InputContext before = Context({""}, 0, 1, 0, 0);
  before.mutable_spans(0)->set_span_type(TextSpan::SPAN_TYPE_INSERTED);
  const InputContext after = Context({"a"}, 0, 1, 0, 1);
  const std::string bytes = ComputeClientDiff(before, after).SerializeAsString();
  EXPECT_EQ(wire_test::Hex(wire_test::Unhex(
                "12 0F 0A 00 12 00 1A 00 22 00 2A 00 32 01 61 3A 00 1A 00 2A 00 32 00")),
            wire_test::Hex(bytes));
  std::string text;
  ASSERT_TRUE(wire_test::DecodeRaw(bytes, &text));
  EXPECT_EQ(
      "2 {\n  1: \"\"\n  2: \"\"\n  3: \"\"\n  4: \"\"\n  5: \"\"\n  6: \"a\"\n  7: \"\"\n}\n"
      "3: \"\"\n5: \"\"\n6: \"\"\n",
      text);
}

// Passing one context as both old and new leaves no text, keyboard or text-view difference.
// Suggestions are not compared with the old ones, so the visible candidates are sent again, in
// order and without the hidden one in the middle.
TEST(InputContextApplicatorTest, IdenticalContextsOnlyCarrySuggestions) {
  InputContext context = Context({"hello", " ", "wo"}, 2, 3, 2, 2);
  TextSpan* composing = context.mutable_spans(2);
  composing->add_candidates()->set_text("world");
  composing->add_candidates()->set_text("hidden");
  composing->mutable_candidates(1)->set_is_hidden(true);
  composing->add_candidates()->set_text("would");
  const ClientDiff diff = ComputeClientDiff(context, context);
  EXPECT_FALSE(diff.has_text_field_diff());
  EXPECT_FALSE(diff.has_keyboard_diff());
  EXPECT_FALSE(diff.has_text_view_suggestion_diff());
  ASSERT_EQ(2, diff.suggestion_diff().candidates_size());
  EXPECT_EQ("world", diff.suggestion_diff().candidates(0).text());
  EXPECT_EQ("would", diff.suggestion_diff().candidates(1).text());
  // A candidate was copied: the suggestion mode goes along.
  EXPECT_TRUE(diff.suggestion_diff().has_suggestion_mode());
  // The previous composing text depends on the old context alone and is reported even without a
  // text change.
  EXPECT_EQ("wo", diff.previous_composing_before_cursor());
  EXPECT_EQ("", diff.previous_composing_after_cursor());
}

TEST(InputContextApplicatorTest, SuggestionModeAndKeyboard) {
  InputContext before = Context({"a"}, 0, 1, 0, 1);
  InputContext after = before;
  // No span has candidates here, so the mode is reported because it differs.
  after.set_suggestion_mode(SUGGESTION_MODE_PREDICTIONS);
  ClientDiff diff = ComputeClientDiff(before, after);
  EXPECT_EQ(SUGGESTION_MODE_PREDICTIONS, diff.suggestion_diff().suggestion_mode());
  EXPECT_FALSE(diff.has_keyboard_diff());

  after = before;
  // A shift change alone leaves the suggestion diff present but without a mode, as no candidate
  // was copied and the mode is the same.
  after.set_shift_state(SHIFT_STATE_SHIFTED);
  diff = ComputeClientDiff(before, after);
  EXPECT_TRUE(diff.has_suggestion_diff());
  EXPECT_FALSE(diff.suggestion_diff().has_suggestion_mode());
  EXPECT_EQ(SHIFT_STATE_SHIFTED, diff.keyboard_diff().shift_state());

  after = before;
  // The shift state is equal in both contexts and still has to come with the mappings.
  after.add_dynamic_key_mappings()->set_key_id(4);
  diff = ComputeClientDiff(before, after);
  ASSERT_EQ(1, diff.keyboard_diff().dynamic_key_mappings_size());
  EXPECT_EQ(4, diff.keyboard_diff().dynamic_key_mappings(0).key_id());
  EXPECT_TRUE(diff.keyboard_diff().has_shift_state());
}

// The first two spans are shared, so the change starts at span 2. The typed "hte" was in the
// composing region and not in the text before it, hence nothing to delete; the new text before the
// region is "the ", of which the corrected part ends with the marked span.
TEST(InputContextApplicatorTest, AutoCorrectedCommit) {
  const InputContext before = Context({"I", " ", "hte"}, 2, 3, 2, 3);
  InputContext after = Context({"I", " ", "the", " ", ""}, 4, 5, 4, 0);
  after.mutable_spans(2)->set_span_type(TextSpan::SPAN_TYPE_AUTOCORRECTED);
  const ClientDiff diff = ComputeClientDiff(before, after);
  ASSERT_TRUE(diff.has_text_field_diff());
  const TextFieldDiff& d = diff.text_field_diff();
  EXPECT_EQ("", d.text_to_delete_before());
  EXPECT_EQ("the ", d.text_to_insert_before());
  EXPECT_EQ("the", d.corrected_text());
  EXPECT_EQ("", d.composing_text_before_cursor());
  EXPECT_EQ("hte", diff.previous_composing_before_cursor());

  // With composing disabled the typed word was plain text before the cursor.
  InputContext disabled = before;
  // "hte" and "the " differ in their first byte, so there is no shared prefix and the whole old
  // word must be deleted. No previous composing text is set, because there was no region.
  disabled.set_composing_disabled(true);
  const ClientDiff plain = ComputeClientDiff(disabled, after);
  EXPECT_EQ("hte", plain.text_field_diff().text_to_delete_before());
  EXPECT_EQ("the ", plain.text_field_diff().text_to_insert_before());
  EXPECT_EQ("the", plain.text_field_diff().corrected_text());
  EXPECT_FALSE(plain.has_previous_composing_before_cursor());
  // The suggestion strip is cleared when the new context is not plain.
  InputContext selecting = after;
  // The selection now runs from character 1 of "the" to the empty last span, which is also the
  // last composing span. Its candidate would be copied if the context were plain.
  selecting.set_start_of_selection_span_index(2);
  selecting.set_start_of_composing_span_index(2);
  selecting.set_start_of_selection_character_index(1);
  selecting.mutable_spans(4)->add_candidates()->set_text("x");
  const ClientDiff cleared = ComputeClientDiff(before, selecting);
  EXPECT_TRUE(cleared.has_suggestion_diff());
  EXPECT_EQ(0, cleared.suggestion_diff().candidates_size());
}

TEST(InputContextApplicatorTest, SelectionReportsTheTextAroundItAsInserted) {
  const InputContext before = Context({"hello", " ", "wor"}, 2, 3, 2, 3);
  InputContext after = before;
  // The end stays at 3, which leaves "w" before the selection and nothing behind it.
  after.set_start_of_selection_character_index(1);  // selects "or"
  const ClientDiff diff = ComputeClientDiff(before, after);
  ASSERT_TRUE(diff.has_text_field_diff());
  const TextFieldDiff& d = diff.text_field_diff();
  EXPECT_EQ("w", d.text_to_insert_before());
  EXPECT_EQ("", d.text_to_insert_after());
  // The field has to be present though it is empty, since its presence is what clears the old
  // region "wor".
  EXPECT_TRUE(d.has_composing_text_before_cursor());
  EXPECT_EQ("", d.composing_text_before_cursor());
  EXPECT_EQ("", d.composing_text_after_cursor());
  EXPECT_EQ("wor", diff.previous_composing_before_cursor());
}

TEST(InputContextApplicatorTest, DisablingComposingKeepsTheTextAfterTheCursor) {
  // "hel|lo" composing; composing is then disabled: "lo" must reach the
  // text after the cursor.
  const InputContext before = Context({"hello"}, 0, 1, 0, 3);
  // The old context is plain, so its "hello" belongs to neither side; the new one is not, so "hel"
  // and "lo" each appear as an insertion.
  InputContext after = before;
  after.set_composing_disabled(true);
  const ClientDiff diff = ComputeClientDiff(before, after);
  const TextFieldDiff& d = diff.text_field_diff();
  EXPECT_EQ("hel", d.text_to_insert_before());
  EXPECT_EQ("lo", d.text_to_insert_after());
  EXPECT_EQ("", d.text_to_delete_after());
  ClientView view = ViewOf(before);
  // Running the diff through the model also shows that the two halves land on the right sides of
  // the cursor.
  ASSERT_TRUE(Apply(diff, &view));
  EXPECT_EQ("hel", view.before);
  EXPECT_EQ("lo", view.after);
}

TEST(InputContextApplicatorTest, TextViewCandidatePositions) {
  // Against the first old context the shared spans end at index 2, so positions count from the
  // start of "world", and the second space lies at 5.
  InputContext after = Context({"hello", " ", "world", " ", ""}, 4, 5, 4, 0);
  auto add = [&after](int span, int32_t start, const std::string& text) {
    TextViewCandidate* c = after.mutable_spans(span)->add_text_view_candidates();
    c->set_start(start);
    c->add_texts(text);
  };
  add(2, 0, "whirled");
  add(2, 3, "ld!");
  add(3, 0, "space");
  // Lands at 5 - 10 = -5 and is dropped.
  add(3, -10, "gone");
  // Adding the offset 5 goes past the 32-bit range; the sum must neither wrap to a negative number
  // nor be sent.
  add(3, std::numeric_limits<int32_t>::max(), "too far");
  // Lies in a span that both contexts share, so it is not collected at all.
  add(0, 0, "unchanged span");

  const InputContext before = Context({"hello", " ", "w"}, 2, 3, 2, 1);
  ClientDiff diff = ComputeClientDiff(before, after);
  ASSERT_EQ(3, diff.text_view_suggestion_diff().candidates_size());
  EXPECT_EQ(0, diff.text_view_suggestion_diff().candidates(0).start());
  EXPECT_EQ(3, diff.text_view_suggestion_diff().candidates(1).start());
  EXPECT_EQ(5, diff.text_view_suggestion_diff().candidates(2).start());
  EXPECT_EQ("space", diff.text_view_suggestion_diff().candidates(2).texts(0));

  // A shared prefix "wo" lowers the positions; one falls below 0.
  InputContext disabled = Context({"hello", " ", "wo"}, 2, 3, 2, 2);
  // With composing disabled "wo" becomes old text before the cursor. The two shared characters are
  // taken off the positions: 0 becomes -2 and is dropped, 3 becomes 1 and 5 becomes 3.
  disabled.set_composing_disabled(true);
  diff = ComputeClientDiff(disabled, after);
  EXPECT_EQ("rld ", diff.text_field_diff().text_to_insert_before());
  ASSERT_EQ(2, diff.text_view_suggestion_diff().candidates_size());
  EXPECT_EQ(1, diff.text_view_suggestion_diff().candidates(0).start());
  EXPECT_EQ(3, diff.text_view_suggestion_diff().candidates(1).start());
}

TEST(InputContextApplicatorTest, PrefixCutAtCharacterBoundaries) {
  // "é" and "è" share their first byte: the prefix stops before it.
  InputContext before = Context({"\xC3\xA9", ""}, 1, 2, 1, 0);
  // The composing span is empty in both contexts, so the difference lies purely in the text before
  // it.
  InputContext after = Context({"\xC3\xA8", ""}, 1, 2, 1, 0);
  ClientDiff diff = ComputeClientDiff(before, after);
  EXPECT_EQ("\xC3\xA9", diff.text_field_diff().text_to_delete_before());
  EXPECT_EQ("\xC3\xA8", diff.text_field_diff().text_to_insert_before());

  // Text after the cursor: "xé" to "yé" keeps the shared "é" whole.
  before = Context({"", "x\xC3\xA9"}, 0, 1, 0, 0);
  // The cursor sits in an empty first span and the changed text follows the composing range, which
  // sends it through the suffix comparison. Two shared bytes remain, and they begin with a lead
  // byte.
  after = Context({"", "y\xC3\xA9"}, 0, 1, 0, 0);
  diff = ComputeClientDiff(before, after);
  EXPECT_EQ("x", diff.text_field_diff().text_to_delete_after());
  EXPECT_EQ("y", diff.text_field_diff().text_to_insert_after());

  // No boundary at all: logged, and treated as no shared prefix.
  before = Context({"\x80\x81", ""}, 1, 2, 1, 0);
  after = Context({"\x80\x82", ""}, 1, 2, 1, 0);
  // The capture has to exist before the call so that it sees the message; a count of 1 also rules
  // out a second report.
  ScopedLogCapture capture;
  diff = ComputeClientDiff(before, after);
  EXPECT_EQ(1, capture.Count(kError, "Incoming strings are structurally invalid."));
  EXPECT_EQ("\x80\x81", diff.text_field_diff().text_to_delete_before());
  EXPECT_EQ("\x80\x82", diff.text_field_diff().text_to_insert_before());
}

// For random pairs of contexts, the diff applied to the old client view
// gives the new one.
TEST(InputContextApplicatorTest, RoundTrip) {
  // The fixed seed repeats the same sequence of random numbers on each run, so the round number in
  // a failure message can be reproduced.
  std::mt19937 rng(99);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Chosen to hit the boundary logic: characters of one to four bytes, two that share a lead byte,
  // texts that end alike, the empty text and a lone continuation byte.
  const std::vector<std::string> pieces = {"a", "ab", " ", "", "\xC3\xA9", "\xC3\xA8",
                                           "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "x\xC3\xA9", "\x80"};
  auto random_text = [&]() { return pieces[pick(0, static_cast<int>(pieces.size()) - 1)]; };
  // Places a valid composing range of at least one span, with a collapsed cursor inside it. Needs
  // a non-empty context. As no selection is made, a context is not plain here through the disabled
  // flag or a non-word composing span.
  auto finish = [&](InputContext* c) {
    const int n = c->spans_size();
    const int cs = pick(0, n - 1);
    const int ce = pick(cs + 1, n);
    const int span = pick(cs, ce - 1);
    // The upper bound is included, so the cursor can stand behind the last character.
    const int character = pick(0, span_utils::LengthInCodepoints(c->spans(span)));
    c->set_start_of_composing_span_index(cs);
    c->set_end_of_composing_span_index(ce);
    c->set_start_of_selection_span_index(span);
    c->set_start_of_selection_character_index(character);
    c->set_end_of_selection_span_index(span);
    c->set_end_of_selection_character_index(character);
    c->set_composing_disabled(pick(0, 4) == 0);
    for (TextSpan& s : *c->mutable_spans()) s.set_is_non_word(pick(0, 6) == 0);
  };
  for (int round = 0; round < 2000; ++round) {
    InputContext old_context;
    const int n = pick(1, 6);
    for (int i = 0; i < n; ++i) old_context.add_spans()->set_text(random_text());
    // Starting from a copy and making at most three edits keeps long stretches equal, which
    // exercises the skipping of shared spans at both ends.
    InputContext new_context = old_context;
    for (int edit = pick(0, 3); edit > 0; --edit) {
      const int size = new_context.spans_size();
      switch (pick(0, 2)) {
        case 0:
          new_context.mutable_spans(pick(0, size - 1))->set_text(random_text());
          break;
        case 1:
          // An index equal to size appends behind the last span.
          span_utils::InsertSpan(&new_context, pick(0, size))->set_text(random_text());
          break;
        case 2:
          // One span must remain, because finish() cannot choose a range in an empty context.
          if (size > 1) new_context.mutable_spans()->DeleteSubrange(pick(0, size - 1), 1);
          break;
      }
    }
    // Called after the edits, so the indices are chosen for the final number of spans, and each
    // context gets its own range, cursor and flags.
    finish(&old_context);
    finish(&new_context);
    const ClientDiff diff = ComputeClientDiff(old_context, new_context);
    ClientView view = ViewOf(old_context);
    // Apply also checks that the deleted texts really stand next to the region, so a wrong
    // deletion fails here before the results are compared.
    ASSERT_TRUE(Apply(diff, &view)) << "round " << round;
    const ClientView expected = ViewOf(new_context);
    ASSERT_EQ(expected.before, view.before) << "round " << round;
    ASSERT_EQ(expected.composing, view.composing) << "round " << round;
    ASSERT_EQ(expected.after, view.after) << "round " << round;
  }
}

}  // namespace
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
