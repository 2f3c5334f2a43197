/*
 * Checks the span functions on small contexts built in memory, comparing span texts and the seven
 * index fields after an edit with values worked out by hand. MakeContext turns a list of texts and
 * an Indices tuple into a context; IndicesOf reads the tuple back and Describe turns it into a
 * string, so a mismatch prints in readable form. IndexRuleViolation holds the rules that tie the
 * index fields to the spans, and the random test at the end applies it after each edit. The fixed
 * cases pin exact results at boundaries, while the random one covers sequences of edits, also on
 * invalid UTF-8.
 */
#include "inputmethod/keyboard/decoder/runtime/span_utils.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/utf8/utf8.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace span_utils {
namespace {

using testing_util::ScopedLogCapture;

// Platform-log priorities.
constexpr int kWarning = 5;
constexpr int kError = 6;

// The tests fill this by position, and since the fields are plain ints a swapped pair still
// compiles, so keep the order. {2, 4, 2, 2, 2, 2, -1} means composing spans 2 and 3, a cursor
// after two code points of span 2, and no revertible span.
struct Indices {
  int composing_start, composing_end;
  int start_span, start_char, end_span, end_char;
  int revertible;
};

// Sets text and the index fields but nothing else on the spans: separator flags, span types, ids
// and touch data stay unset until a test adds them. The indices are stored unchecked, which lets
// tests build contexts that break the rules on purpose.
InputContext MakeContext(const std::vector<std::string>& texts, const Indices& i) {
  InputContext context;
  for (const std::string& text : texts) context.add_spans()->set_text(text);
  context.set_start_of_composing_span_index(i.composing_start);
  context.set_end_of_composing_span_index(i.composing_end);
  context.set_start_of_selection_span_index(i.start_span);
  context.set_start_of_selection_character_index(i.start_char);
  context.set_end_of_selection_span_index(i.end_span);
  context.set_end_of_selection_character_index(i.end_char);
  context.set_revertible_span_index(i.revertible);
  return context;
}

// Must list the fields in the order in which MakeContext consumes them, or expected and actual
// tuples would no longer line up.
Indices IndicesOf(const InputContext& c) {
  return {c.start_of_composing_span_index(),     c.end_of_composing_span_index(),
          c.start_of_selection_span_index(),     c.start_of_selection_character_index(),
          c.end_of_selection_span_index(),       c.end_of_selection_character_index(),
          c.revertible_span_index()};
}

// Indices has no equality operator, so the tests compare these strings; a failure then shows both
// full sets of indices.
std::string Describe(const Indices& i) {
  return "composing [" + std::to_string(i.composing_start) + ", " +
         std::to_string(i.composing_end) + ") selection (" + std::to_string(i.start_span) + ", " +
         std::to_string(i.start_char) + ")-(" + std::to_string(i.end_span) + ", " +
         std::to_string(i.end_char) + ") revertible " + std::to_string(i.revertible);
}

std::vector<std::string> Texts(const InputContext& c) {
  std::vector<std::string> texts;
  for (const TextSpan& span : c.spans()) texts.push_back(span.text());
  return texts;
}

// The index rules every context handed between components obeys; empty
// when they hold. Test-only for now.
std::string IndexRuleViolation(const InputContext& c) {
  // The returned word names the first rule that fails. The order of the checks matters: the span
  // indices are proven to be in range before the character checks use them to read a span.
  const int n = c.spans_size();
  if (n == 0) return "no spans";
  if (c.revertible_span_index() < -1 || c.revertible_span_index() >= n) return "revertible";
  // A start equal to the number of spans gets past this line, but not past the function: no
  // selection start can then be both below n and at or after the composing start.
  if (c.start_of_composing_span_index() < 0 || c.start_of_composing_span_index() > n)
    return "composing start";
  // An empty composing range breaks the rules, while an end beyond the last span is accepted here.
  // That is why the selection checks below compare with n as well as with the composing end.
  if (c.end_of_composing_span_index() <= c.start_of_composing_span_index()) return "composing end";
  const int start_span = c.start_of_selection_span_index();
  const int end_span = c.end_of_selection_span_index();
  if (start_span >= n || start_span < c.start_of_composing_span_index() ||
      start_span >= c.end_of_composing_span_index())
    return "selection start span";
  if (end_span < start_span || end_span >= c.end_of_composing_span_index() || end_span >= n)
    return "selection end span";
  // An index equal to the length is valid and means the position after the last code point. The
  // two character indices are not compared with each other, so a selection reversed within one
  // span, such as (0, 3)-(0, 1), passes.
  if (c.start_of_selection_character_index() < 0 ||
      c.start_of_selection_character_index() > LengthInCodepoints(c.spans(start_span)))
    return "selection start character";
  if (c.end_of_selection_character_index() < 0 ||
      c.end_of_selection_character_index() > LengthInCodepoints(c.spans(end_span)))
    return "selection end character";
  return "";
}

// Gives one touch point per byte of the string and leaves is_gesture unset, so the result counts
// as taps. Taps("hello") has five points, which lets split tests match points to letters.
TouchData Taps(const std::string& letters) {
  TouchData touch;
  for (char letter : letters) {
    TouchPoint* point = touch.add_touch_points();
    point->set_tapped_code(letter);
  }
  return touch;
}

// A fresh context reads last_span_id as 0, so the first id is 1. The log capture starts after the
// normal calls, and the loop wraps twice, once from the largest int32 and once from a negative
// value, which gives the two expected warnings.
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

TEST(SpanQueriesTest, LengthsAndCodepoints) {
  TextSpan span;
  span.set_text("h\xC3\xA9" "\xF0\x9F\x98\x80");  // h, é, U+1F600
  // The text is seven bytes long (1 + 2 + 4) but counts as three.
  EXPECT_EQ(3, LengthInCodepoints(span));
  EXPECT_EQ((std::vector<int32_t>{'h', 0xE9, 0x1F600}), SpanCodepoints(span));
  // Invalid bytes: lead-byte steps never pass the end, and the decoder gives
  // one U+FFFD per bad byte, so the two counts differ.
  span.set_text("\xF0\x9F");
  // The lead byte F0 announces four bytes and only two are there, so the single step is cut off at
  // the end of the text.
  EXPECT_EQ(1, LengthInCodepoints(span));
  EXPECT_EQ(2u, SpanCodepoints(span).size());
  span.set_text("\xC2\xF0\x9F\x98\x80");
  // C2 steps over two bytes and so swallows F0; 9F, 98 and 80 then count one each, which makes
  // four. The decoder instead replaces C2 alone and reads the rest as U+1F600, which makes two.
  // Positions in a context use the first count, so the two must not be mixed.
  EXPECT_EQ(4, LengthInCodepoints(span));
  EXPECT_EQ(2u, SpanCodepoints(span).size());

  EXPECT_EQ(0x1F600, CodepointFromEnd("a\xF0\x9F\x98\x80", 0));
  EXPECT_EQ('a', CodepointFromEnd("a\xF0\x9F\x98\x80", 1));
  EXPECT_EQ(0, CodepointFromEnd("a\xF0\x9F\x98\x80", 2));
  EXPECT_EQ(0, CodepointFromEnd("", 0));

  TextSpan space;
  // The last two bytes are U+00A0, the no-break space, which counts as white space too. Empty
  // text, tested below, does not.
  space.set_text(" \t\xC2\xA0");
  EXPECT_TRUE(IsWhitespaceSpan(space));
  space.set_text(" a");
  EXPECT_FALSE(IsWhitespaceSpan(space));
  space.set_text("");
  EXPECT_FALSE(IsWhitespaceSpan(space));

  TextSpan tap;
  *tap.mutable_touch_data() = Taps(" ");
  EXPECT_TRUE(IsSpaceTap(tap));
  EXPECT_FALSE(IsEmptySpan(tap));
  // The same single point on the space key stops being a space tap once the data is a gesture.
  // With no text yet it is a gesture in progress, until its last point carries ACTION_UP.
  tap.mutable_touch_data()->set_is_gesture(true);
  EXPECT_FALSE(IsSpaceTap(tap));
  EXPECT_TRUE(IsGestureInProgress(tap));
  tap.mutable_touch_data()->mutable_touch_points(0)->set_action(TouchPoint::ACTION_UP);
  EXPECT_FALSE(IsGestureInProgress(tap));
}

TEST(SpanQueriesTest, CursorAndComposingText) {
  // Composing "wor" + "ld" with the cursor after "wo".
  InputContext context = MakeContext({"hello", " ", "wor", "ld", "!"}, {2, 4, 2, 2, 2, 2, -1});
  // "hello" gives 5, the space 1 and the cursor stands 2 into "wor", so 8.
  EXPECT_EQ(8, CursorOffsetInCodepoints(context));
  EXPECT_FALSE(HasSelection(context));
  EXPECT_TRUE(CursorIsInsideSpan(context, 2));
  EXPECT_FALSE(CursorIsAtEndOfSpan(context, 2));
  EXPECT_FALSE(CursorIsInsideSpan(context, 5));  // the number of spans: never read
  EXPECT_FALSE(CursorIsAtEndOfSpan(context, 5));
  const TextAroundCursor around = ComposingTextAroundCursor(context);
  EXPECT_EQ("wo", around.before);
  EXPECT_EQ("rld", around.after);
  EXPECT_EQ("world", GetComposingText(context));
  // The bytes between "wor" and "ld" are U+200B, placed between the two composing spans.
  EXPECT_EQ("wor\xE2\x80\x8Bld", GetComposingTextJoined(context, true));
  EXPECT_EQ("world", GetComposingTextJoined(context, false));
  // An empty gesture span at the end of the composing range empties the joined result, even though
  // span 2 still holds "wor".
  context.mutable_spans(3)->set_text("");
  context.mutable_spans(3)->set_span_type(TextSpan::SPAN_TYPE_GESTURE);
  EXPECT_EQ("", GetComposingTextJoined(context, true));

  context.set_start_of_selection_character_index(3);
  context.set_end_of_selection_character_index(3);
  EXPECT_TRUE(CursorIsAtEndOfSpan(context, 2));
  EXPECT_TRUE(IsAdjacentToWordSpan(context, 2));  // "ld" after it
  EXPECT_FALSE(ComposingRangeHasEditedSpan(context));
  context.mutable_spans(3)->set_span_type(TextSpan::SPAN_TYPE_EDITED);
  EXPECT_TRUE(ComposingRangeHasEditedSpan(context));

  // Indices far outside the spans are never followed.
  InputContext wild = MakeContext({"ab"}, {-4, 9, 7, 100, -3, 5, -1});
  // The selection start is at span 7, past the one span there is, so the whole text lies before
  // it. The selection end is at span -3, in front of that span, so the whole text also lies after
  // it.
  EXPECT_EQ("ab", ComposingTextAroundCursor(wild).before);
  EXPECT_EQ("ab", ComposingTextAroundCursor(wild).after);
  EXPECT_EQ(1, LastGraphemeLength(wild));
}

// The is_separator flag decides, not the text: "a" stops counting as a word once it is flagged.
// Index 3 is the number of spans, where only the span before it can be consulted.
TEST(SpanQueriesTest, AdjacencyToWords) {
  InputContext context = MakeContext({"a", " ", "b"}, {0, 3, 0, 0, 0, 0, -1});
  context.mutable_spans(1)->set_is_separator(true);
  EXPECT_TRUE(IsAdjacentToWordSpan(context, 1));
  context.mutable_spans(0)->set_is_separator(true);
  context.mutable_spans(2)->set_is_separator(true);
  EXPECT_FALSE(IsAdjacentToWordSpan(context, 1));
  EXPECT_FALSE(IsAdjacentToWordSpan(context, 3));
}

TEST(SpanQueriesTest, TreeSizeAndDepth) {
  TextSpan span;
  span.set_text("abc");
  span.mutable_deleted_span()->set_text("de");
  span.mutable_deleted_span()->mutable_original_span()->set_text("f");
  span.mutable_original_span()->set_text("ghij");
  // The sizes add up over the whole tree: 3 + 2 + 1 + 4. The depth takes the longest branch, from
  // the span through its deleted span to that one's original span, which is 3; the branch through
  // "ghij" is only 2 deep.
  EXPECT_EQ(10, SpanTreeCodepoints(span));
  EXPECT_EQ(3, SpanTreeDepth(span));
  InputContext context;
  *context.add_spans() = span;
  // Both limits are inclusive: 10 code points reach a limit of 10 and depth 3 reaches a limit of
  // 3, while limits of 11 and 4 are not reached.
  EXPECT_TRUE(NeedsPruning(context, 10, 100));
  EXPECT_FALSE(NeedsPruning(context, 11, 100));
  EXPECT_TRUE(NeedsPruning(context, 100, 3));
  EXPECT_FALSE(NeedsPruning(context, 100, 4));
}

// (context, operation, indices after), for insertions and removals.
TEST(SpanMutationTest, IndexFixUps) {
  const std::vector<std::string> texts = {"aa", "bb", "cc", "dd"};
  // For an insertion, first is the index and last is not used; for a removal, the two bound a
  // half-open range.
  struct Case {
    const char* name;
    Indices before;
    bool insert;  // else remove [first, last)
    int first, last;
    Indices after;
  };
  // An insertion shifts indices at or after its position, but a composing end equal to the
  // position stays. Inserting at 1 into composing [1, 3) gives [2, 4), inserting at 2 gives [1,
  // 4), and inserting at 3 leaves [1, 3), so a span put right behind the range does not join it.
  // Removing the cursor's span 2 from [1, 3) sends the cursor to the end of "bb", position (1, 2),
  // since that is the last composing span left.
  const Case cases[] = {
      {"insert before everything", {1, 3, 2, 1, 2, 1, 2}, true, 0, 0, {2, 4, 3, 1, 3, 1, 3}},
      {"insert at composing start", {1, 3, 1, 0, 2, 1, 0}, true, 1, 0, {2, 4, 2, 0, 3, 1, 0}},
      {"insert inside composing", {1, 3, 2, 1, 2, 1, -1}, true, 2, 0, {1, 4, 3, 1, 3, 1, -1}},
      {"insert at composing end", {1, 3, 2, 1, 2, 1, 3}, true, 3, 0, {1, 3, 2, 1, 2, 1, 4}},
      {"insert with composing end 0", {0, 0, 2, 1, 2, 1, -1}, true, 0, 0, {0, 0, 3, 1, 3, 1, -1}},
      {"remove before", {2, 4, 3, 1, 3, 1, 2}, false, 0, 2, {0, 2, 1, 1, 1, 1, 0}},
      {"remove the revertible span", {3, 4, 3, 1, 3, 1, 1}, false, 1, 2, {2, 3, 2, 1, 2, 1, -1}},
      {"remove the cursor span", {1, 3, 2, 1, 2, 1, -1}, false, 2, 3, {1, 2, 1, 2, 1, 2, -1}},
      // The composing end lands on its start, so it becomes start + 1.
      {"remove the composing range", {2, 3, 2, 1, 2, 1, 0}, false, 2, 3, {1, 2, 1, 2, 1, 2, 0}},
      // Composing fields are left alone while the end is 0.
      {"remove with composing end 0", {3, 0, 3, 1, 3, 1, 3}, false, 0, 1, {3, 4, 2, 1, 2, 1, 2}},
  };
  for (const Case& c : cases) {
    InputContext context = MakeContext(texts, c.before);
    if (c.insert) {
      InsertSpan(&context, c.first);
      EXPECT_EQ(5, context.spans_size());
      EXPECT_EQ("", context.spans(c.first).text());
    } else {
      RemoveSpans(&context, c.first, c.last, false);
    }
    EXPECT_EQ(Describe(c.after), Describe(IndicesOf(context))) << c.name;
  }
}

TEST(SpanMutationTest, RemovalKeepsTheCursorInTheComposingRange) {
  // The cursor's span, the last composing one, goes; the span after it is
  // empty and outside the range, so the cursor goes to the end of "aa".
  InputContext context = MakeContext({"aa", "bb", "", ""}, {0, 2, 1, 0, 1, 0, 3});
  RemoveSpan(&context, 1, true);
  EXPECT_EQ(Describe({0, 1, 0, 2, 0, 2, 2}), Describe(IndicesOf(context)));
  // An empty span that the range takes back keeps the cursor.
  context = MakeContext({"aa", "bb", ""}, {1, 2, 1, 0, 1, 0, -1});
  // Without span 1 the range [1, 2) would be empty, so it is widened to [1, 2) again and now
  // covers the empty span that moved to index 1. The cursor can therefore stay at (1, 0) instead
  // of going back to "bb".
  RemoveSpan(&context, 1, false);
  EXPECT_EQ(Describe({1, 2, 1, 0, 1, 0, -1}), Describe(IndicesOf(context)));
}

TEST(SpanMutationTest, InsertedSpanKeepsAnUnsetRevertibleIndexUnset) {
  InputContext context = MakeContext({"a"}, {0, 1, 0, 0, 0, 0, 0});
  context.clear_revertible_span_index();
  InsertSpan(&context, 0);
  // Presence matters here as well as the value: shifting the field without asking whether it is
  // set would write it and turn "unset" into an index.
  EXPECT_FALSE(context.has_revertible_span_index());
}

TEST(SpanMutationTest, RemovingEverythingLeavesAnEmptyComposingSpan) {
  for (bool keep_deleted : {false, true}) {
    InputContext context = MakeContext({"one", " ", "two"}, {2, 3, 2, 1, 2, 3, 2});
    RemoveSpans(&context, 0, 3, keep_deleted);
    ASSERT_EQ(1, context.spans_size());
    EXPECT_EQ(TextSpan::SPAN_TYPE_INSERTED, context.spans(0).span_type());
    EXPECT_EQ("", context.spans(0).text());
    EXPECT_EQ(Describe({0, 1, 0, 0, 0, 0, -1}), Describe(IndicesOf(context)));
    // With keep_deleted the removed text hangs from the new span.
    EXPECT_EQ(keep_deleted, context.spans(0).has_deleted_span());
    if (keep_deleted) {
      // The chain runs in text order: the first removed span is the outermost, and later ones hang
      // below it through deleted_span.
      EXPECT_EQ("one", context.spans(0).deleted_span().text());
      EXPECT_EQ(" ", context.spans(0).deleted_span().deleted_span().text());
      EXPECT_EQ("two", context.spans(0).deleted_span().deleted_span().deleted_span().text());
    }
  }
}

TEST(SpanMutationTest, KeptDeletedSpansFormAChainWithNewIds) {
  InputContext context = MakeContext({"keep", "x", "", "y", "after"}, {4, 5, 4, 0, 4, 0, -1});
  context.set_last_span_id(10);
  context.mutable_spans(3)->mutable_original_span()->set_text("why");
  // Three ids are used for three removed spans, taking last_span_id from 10 to 13, although only
  // two copies are kept. "x" gets the highest id, so the chain is built from the last removed span
  // back to the first, and the copy of "y" ends at 12 because the empty span's turn renumbers it.
  RemoveSpans(&context, 1, 4, true);
  EXPECT_EQ((std::vector<std::string>{"keep", "after"}), Texts(context));
  // "y" is kept in its original form; the empty span takes the copy of the
  // span after it.
  const TextSpan& chain = context.spans(0).deleted_span();
  EXPECT_EQ("x", chain.text());
  EXPECT_EQ(13, chain.span_id());
  ASSERT_TRUE(chain.has_deleted_span());
  EXPECT_EQ("why", chain.deleted_span().text());
  EXPECT_EQ(12, chain.deleted_span().span_id());
  EXPECT_FALSE(chain.deleted_span().has_deleted_span());
  EXPECT_EQ(13, context.last_span_id());
  // The cursor at the start of "after" is the end of "keep".
  EXPECT_EQ(Describe({0, 1, 0, 4, 0, 4, -1}), Describe(IndicesOf(context)));
}

TEST(SpanMutationTest, KeptDeletedSpansAreCutAtDepth15) {
  InputContext context = MakeContext({"a", "b"}, {1, 2, 1, 0, 1, 0, -1});
  TextSpan* node = context.mutable_spans(1);
  // Hangs a chain of 20 deleted spans, d0 to d19, under "b".
  for (int depth = 0; depth < 20; ++depth) {
    node = node->mutable_deleted_span();
    node->set_text("d" + std::to_string(depth));
  }
  // SpanTreeDepth counts the span itself, hence 20 + 1. The removal keeps 15 levels below the copy
  // of "b", so d0 to d14 survive and d15 to d19 are dropped.
  EXPECT_EQ(21, SpanTreeDepth(context.spans(1)));
  RemoveSpan(&context, 1, true);
  ASSERT_EQ(1, context.spans_size());
  // "a" holds the copy of "b", which holds 15 levels of its own.
  EXPECT_EQ(17, SpanTreeDepth(context.spans(0)));
  EXPECT_EQ(16, SpanTreeDepth(context.spans(0).deleted_span()));
}

TEST(SpanMutationTest, CutNesting) {
  TextSpan span;
  span.set_text("0");
  span.mutable_deleted_span()->set_text("1");
  span.mutable_deleted_span()->mutable_original_span()->set_text("2");
  span.mutable_original_span()->set_text("1");
  TextSpan cut = span;
  // With a limit of 1 the span keeps its own deleted and original spans, but these lose theirs,
  // which leaves a tree depth of 2. With a limit of 0 the span keeps neither. The context version
  // applies the same limit to its spans.
  CutSpanNesting(&cut, 1);
  EXPECT_EQ(2, SpanTreeDepth(cut));
  EXPECT_FALSE(cut.deleted_span().has_original_span());
  cut = span;
  CutSpanNesting(&cut, 0);
  EXPECT_EQ(1, SpanTreeDepth(cut));
  InputContext context;
  *context.add_spans() = span;
  *context.add_spans() = span;
  CutContextNesting(&context, 1);
  EXPECT_EQ(2, SpanTreeDepth(context.spans(1)));
}

TEST(SpanMutationTest, MergeWithNextSpans) {
  InputContext context = MakeContext({"he", "ll", "o", "!"}, {0, 3, 2, 1, 2, 1, -1});
  *context.mutable_spans(0)->mutable_touch_data() = Taps("he");
  *context.mutable_spans(1)->mutable_touch_data() = Taps("ll");
  context.mutable_spans(1)->set_span_id(7);
  context.mutable_spans(2)->mutable_deleted_span()->set_text("gone");
  // The cursor one code point into "o" becomes position 5 of the merged text: 2 for "he", 2 for
  // "ll", plus 1. The composing range [0, 3) shrinks to [0, 1) along with the spans it covered.
  // "o" had no touch points, so four remain, and its deleted span must move over or the text kept
  // for a revert would be lost.
  MergeWithNextSpans(&context, 0, 2);
  EXPECT_EQ((std::vector<std::string>{"hello", "!"}), Texts(context));
  EXPECT_EQ(4, context.spans(0).touch_data().touch_points_size());
  EXPECT_EQ(7, context.spans(0).span_id());
  EXPECT_EQ("gone", context.spans(0).deleted_span().text());
  EXPECT_EQ(Describe({0, 1, 0, 5, 0, 5, -1}), Describe(IndicesOf(context)));
}

TEST(SpanMutationTest, ReplaceSelectedSpanText) {
  InputContext context = MakeContext({"ab", "cd"}, {1, 2, 1, 0, 1, 2, -1});
  // The selection covers all of "cd". The new text has five bytes but three code points, and both
  // the returned length and the new selection end count code points.
  EXPECT_EQ(3, ReplaceSelectedSpanText(&context, "\xC3\xA9\xC3\xA9x"));
  EXPECT_EQ("\xC3\xA9\xC3\xA9x", context.spans(1).text());
  EXPECT_EQ(3, context.end_of_selection_character_index());
}

TEST(SplitTextSpanTest, TouchPointsFollowTheirLetters) {
  InputContext context = MakeContext({"hello"}, {0, 1, 0, 4, 0, 4, -1});
  TextSpan* span = context.mutable_spans(0);
  span->set_span_type(TextSpan::SPAN_TYPE_TYPED);
  *span->mutable_touch_data() = Taps("hello");
  span->add_candidates()->set_text("help");
  span->set_is_non_word(true);
  // Typed spans with one tap per letter can share their points out: three go left, two go right.
  // The cursor moves from 4 to 4 - 3 = 1 in the right part. The candidate belonged to the whole
  // word, so the left part must not keep it.
  SplitTextSpan(&context, 0, 3);
  EXPECT_EQ((std::vector<std::string>{"hel", "lo"}), Texts(context));
  EXPECT_EQ(3, context.spans(0).touch_data().touch_points_size());
  ASSERT_EQ(2, context.spans(1).touch_data().touch_points_size());
  EXPECT_EQ('l', context.spans(1).touch_data().touch_points(0).tapped_code());
  // Taps leaves is_gesture unset, so the split itself has to write the field on the right part.
  EXPECT_TRUE(context.spans(1).touch_data().has_is_gesture());
  EXPECT_EQ(TextSpan::SPAN_TYPE_TYPED, context.spans(1).span_type());
  EXPECT_EQ(0, context.spans(0).candidates_size());
  EXPECT_TRUE(context.spans(1).is_non_word());
  // The cursor after "hell" moves into "lo"; the composing range grows.
  EXPECT_EQ(Describe({0, 2, 1, 1, 1, 1, -1}), Describe(IndicesOf(context)));
}

TEST(SplitTextSpanTest, OtherSpansLoseTheirTouchData) {
  InputContext context = MakeContext({"hello"}, {0, 1, 0, 0, 0, 0, -1});
  TextSpan* span = context.mutable_spans(0);
  span->set_span_type(TextSpan::SPAN_TYPE_GESTURE);
  *span->mutable_touch_data() = Taps("hlo");
  span->set_literal_text("hello");
  // Here three gesture points stand for five letters, so no point can be assigned to a side. Both
  // parts lose the touch data and the literal text but keep the span type. A split at the full
  // length is valid and differs from one beyond it, which is rejected.
  SplitTextSpan(&context, 0, 5);  // at the end: an empty right span
  EXPECT_EQ((std::vector<std::string>{"hello", ""}), Texts(context));
  for (const TextSpan& part : context.spans()) {
    EXPECT_FALSE(part.has_touch_data());
    EXPECT_FALSE(part.has_literal_text());
    EXPECT_EQ(TextSpan::SPAN_TYPE_GESTURE, part.span_type());
  }
}

TEST(SplitTextSpanTest, SelectionAtTheSplitPoint) {
  // A selection "l|lo|" inside "hello" (composing range ends after it),
  // split at 3: the start at the split moves right, the end stays left.
  InputContext context = MakeContext({"hello", "x"}, {0, 1, 0, 3, 0, 3, -1});
  SplitTextSpan(&context, 0, 3);  // a cursor at the split stays left
  EXPECT_EQ(Describe({0, 2, 0, 3, 0, 3, -1}), Describe(IndicesOf(context)));

  // The start at 3 moves to (1, 0) and the end at 5 becomes 5 - 3 = 2 in the right part, so the
  // selection still covers "lo" without an empty stretch at the end of the left span.
  context = MakeContext({"hello", "x"}, {0, 1, 0, 3, 0, 5, -1});
  SplitTextSpan(&context, 0, 3);
  EXPECT_EQ(Describe({0, 2, 1, 0, 1, 2, -1}), Describe(IndicesOf(context)));

  // An end at the split point stays left as (0, 3). Applying both rules to a cursor would put its
  // start at (1, 0), behind its end at (0, 3), which is why a cursor needs the separate treatment
  // tested first.
  context = MakeContext({"hello", "x"}, {0, 1, 0, 1, 0, 3, -1});
  SplitTextSpan(&context, 0, 3);
  EXPECT_EQ(Describe({0, 2, 0, 1, 0, 3, -1}), Describe(IndicesOf(context)));

  // A composing range that starts right after the split span keeps its start.
  context = MakeContext({"hello", "x"}, {1, 2, 1, 0, 1, 0, -1});
  // The composing end grows from 2 to 3 while the start stays at 1, so the right part "llo", now
  // at index 1, joins the range. The cursor still follows "x", from span 1 to span 2.
  SplitTextSpan(&context, 0, 2);
  EXPECT_EQ(Describe({1, 3, 2, 0, 2, 0, -1}), Describe(IndicesOf(context)));
}

TEST(SplitTextSpanTest, InvalidIndexIsLoggedAndChangesNothing) {
  // This text has six bytes but five code points, so index 6 would pass a check against the byte
  // length.
  const InputContext original = MakeContext({"h\xC3\xA9llo"}, {0, 1, 0, 1, 0, 1, -1});
  ScopedLogCapture capture;
  for (int index : {6, -1}) {
    InputContext context = original;
    SplitTextSpan(&context, 0, index);
    // Comparing the serialized contexts covers the whole message, not just the texts and indices.
    EXPECT_EQ(original.SerializeAsString(), context.SerializeAsString()) << index;
  }
  EXPECT_EQ(1, capture.Count(kError, "SplitTextSpan: invalid codepoint_index=6 length=5"));
  EXPECT_EQ(1, capture.Count(kError, "SplitTextSpan: invalid codepoint_index=-1 length=5"));
}

TEST(SplitTextSpanTest, InvalidUtf8SplitsByLeadBytes) {
  // Four lead-byte steps; the decoder would see two code points.
  InputContext context = MakeContext({"\xC2\xF0\x9F\x98\x80"}, {0, 1, 0, 4, 0, 4, -1});
  // The first step takes C2 and F0 together, the next two take 9F and 98, so three steps cover
  // four bytes and leave 80 on the right. The cursor goes from 4 to 1, the end of that lone byte.
  // Splitting by decoded code points would not fit these positions.
  SplitTextSpan(&context, 0, 3);
  EXPECT_EQ((std::vector<std::string>{"\xC2\xF0\x9F\x98", "\x80"}), Texts(context));
  EXPECT_EQ(3, LengthInCodepoints(context.spans(0)));
  EXPECT_EQ(1, LengthInCodepoints(context.spans(1)));
  EXPECT_EQ("", IndexRuleViolation(context));
}

TEST(DeleteSelectionTest, InsideOneSpan) {
  // "hel[lo w]orld" with "hello world" one committed span (id 5).
  InputContext context = MakeContext({"hello world"}, {0, 1, 0, 3, 0, 7, -1});
  context.mutable_spans(0)->set_span_id(5);
  context.mutable_spans(0)->set_span_type(TextSpan::SPAN_TYPE_PICKED);
  context.mutable_spans(0)->set_is_sentence_start(true);
  // Code points 3 to 7, "lo w", go. The composing range stays [0, 1), so "orld" is left outside
  // it. The id 5 is cleared because the remaining "hel" is no longer the text that id stood for;
  // the old form survives as original_span and the removed text as deleted_span.
  DeleteSelection(&context, true);
  EXPECT_EQ((std::vector<std::string>{"hel", "orld"}), Texts(context));
  // The cut span keeps its earlier form and becomes an edited span.
  const TextSpan& left = context.spans(0);
  EXPECT_EQ(TextSpan::SPAN_TYPE_EDITED, left.span_type());
  EXPECT_EQ("hello world", left.original_span().text());
  EXPECT_FALSE(left.has_span_id());
  EXPECT_TRUE(left.is_sentence_start());
  EXPECT_EQ("lo w", left.deleted_span().text());
  EXPECT_EQ(Describe({0, 1, 0, 3, 0, 3, -1}), Describe(IndicesOf(context)));
}

TEST(DeleteSelectionTest, CutInsideAnUnnumberedSpanMarksIt) {
  InputContext context = MakeContext({"hello"}, {0, 1, 0, 1, 0, 4, -1});
  // The span has no id here, unlike the one with id 5 in the previous test, and the left part is
  // marked through bool_16. With keep_deleted false nothing is hung below it.
  DeleteSelection(&context, false);
  EXPECT_EQ((std::vector<std::string>{"h", "o"}), Texts(context));
  EXPECT_TRUE(context.spans(0).bool_16());
  EXPECT_FALSE(context.spans(0).has_deleted_span());
}

TEST(DeleteSelectionTest, AcrossSpansKeepsTheSpaceBeforeIt) {
  // "one [two thr]ee": the left part "one " loses its space to a separator,
  // after which a new composing span takes the cursor.
  InputContext context = MakeContext({"one two", " ", "three"}, {0, 3, 0, 4, 2, 3, 0});
  context.mutable_spans(1)->set_is_separator(true);
  // Span 1 lies wholly inside the selection and disappears; the separator that ends up at index 1
  // is a new one, made from the trailing space of "one ". The composing range shrinks from [0, 3)
  // to the new empty span alone.
  DeleteSelection(&context, false);
  EXPECT_EQ((std::vector<std::string>{"one", " ", "", "ee"}), Texts(context));
  EXPECT_TRUE(context.spans(1).is_separator());
  EXPECT_EQ(Describe({2, 3, 2, 0, 2, 0, 0}), Describe(IndicesOf(context)));

  context = MakeContext({"one ", "two", "x"}, {0, 3, 0, 4, 1, 3, -1});
  // The selection starts at (0, 4), the end of "one ", so no cut falls inside that span and its
  // trailing space stays where it is, in contrast to the case before.
  DeleteSelection(&context, false);
  // Selection "one |two|": the text before the selection stays.
  EXPECT_EQ("one ", context.spans(0).text());
  EXPECT_EQ("", IndexRuleViolation(context)) << Describe(IndicesOf(context));
}

TEST(DeleteSelectionTest, SpaceBeforeTheCutBecomesASeparator) {
  InputContext context = MakeContext({"ab cd"}, {0, 1, 0, 3, 0, 4, -1});
  // Deleting "c" leaves "ab " on the left. Its space moves into a separator of its own and an
  // empty composing span takes the cursor, so the range holds neither "ab" nor the space. When the
  // left part ends in a letter, as with "hel" above, it stays the composing span itself.
  DeleteSelection(&context, false);
  EXPECT_EQ((std::vector<std::string>{"ab", " ", "", "d"}), Texts(context));
  EXPECT_TRUE(context.spans(1).is_separator());
  EXPECT_EQ(Describe({2, 3, 2, 0, 2, 0, -1}), Describe(IndicesOf(context)));
}

TEST(DeleteSelectionTest, EndAtTheStartOfASpan) {
  // The selection "a[bc" + "](0, 0) of "de": its end is the end of "abc".
  InputContext context = MakeContext({"abc", "de"}, {0, 2, 0, 1, 1, 0, -1});
  DeleteSelection(&context, false);
  EXPECT_EQ((std::vector<std::string>{"a", "de"}), Texts(context));
  EXPECT_EQ(Describe({0, 1, 0, 1, 0, 1, -1}), Describe(IndicesOf(context)));

  // An end at (k, 0) right after the start: nothing is selected.
  context = MakeContext({"abc", "de"}, {0, 2, 0, 3, 1, 0, -1});
  const std::string before = context.SerializeAsString();
  // There are no code points between the end of "abc" and the start of "de", so the two positions
  // bound an empty range although their span indices differ.
  DeleteSelection(&context, false);
  EXPECT_EQ((std::vector<std::string>{"abc", "de"}), Texts(context));
}

TEST(DeleteSelectionTest, WholeContextAndReversedEnds) {
  InputContext context = MakeContext({"abc"}, {0, 1, 0, 0, 0, 3, -1});
  DeleteSelection(&context, true);
  ASSERT_EQ(1, context.spans_size());
  EXPECT_EQ("", context.spans(0).text());
  EXPECT_EQ("abc", context.spans(0).deleted_span().text());
  EXPECT_EQ(Describe({0, 1, 0, 0, 0, 0, -1}), Describe(IndicesOf(context)));

  // A start after the end in one span deletes the text between them.
  context = MakeContext({"abcd"}, {0, 1, 0, 3, 0, 1, -1});
  DeleteSelection(&context, false);
  EXPECT_EQ((std::vector<std::string>{"a", "d"}), Texts(context));
  EXPECT_EQ("", IndexRuleViolation(context));
}

TEST(SpanMutationTest, ReversedSelectionIsReadWithItsEndsSwapped) {
  // (0, 3)-(0, 1) selects "bc" of "abcd"; a split at 2 keeps that range.
  InputContext context = MakeContext({"abcd"}, {0, 1, 0, 3, 0, 1, -1});
  // Read in order, the range is 1 to 3. The start stays at (0, 1) and the end becomes 3 - 2 = 1 in
  // the right part, so "b" and "c" remain selected across the two spans and the stored ends are
  // now in order.
  SplitTextSpan(&context, 0, 2);
  EXPECT_EQ(Describe({0, 2, 0, 1, 1, 1, -1}), Describe(IndicesOf(context)));
}

TEST(InsertTouchDataAtCursorTest, IntoEmptyAtEndAndInside) {
  InputContext context = MakeContext({"hi", ""}, {1, 2, 1, 0, 1, 0, -1});
  // The span at the cursor is empty, so it takes the touch data itself and the number of spans
  // stays at 2.
  InsertTouchDataAtCursor(&context, Taps("x"));
  EXPECT_EQ(2, context.spans_size());
  EXPECT_EQ(1, context.spans(1).touch_data().touch_points_size());

  context = MakeContext({"hi"}, {0, 1, 0, 2, 0, 2, -1});
  // At the end of a word the word keeps its text, a new span follows it, and the composing range
  // grows to [0, 2) to hold both.
  InsertTouchDataAtCursor(&context, Taps("x"));
  EXPECT_EQ((std::vector<std::string>{"hi", ""}), Texts(context));
  EXPECT_EQ(Describe({0, 2, 1, 0, 1, 0, -1}), Describe(IndicesOf(context)));

  // Inside a word: split at the cursor, the touch data goes after the left
  // part.
  context = MakeContext({"help"}, {0, 1, 0, 2, 0, 2, -1});
  InsertTouchDataAtCursor(&context, Taps("x"));
  EXPECT_EQ((std::vector<std::string>{"he", "", "lp"}), Texts(context));
  EXPECT_EQ(1, context.spans(1).touch_data().touch_points_size());
  EXPECT_EQ(Describe({0, 2, 1, 0, 1, 0, -1}), Describe(IndicesOf(context)));

  // At the start of a word: a new span before it.
  context = MakeContext({"a", "help"}, {1, 2, 1, 0, 1, 0, -1});
  // The new span takes over index 1 and becomes the whole composing range; "help" moves to index 2
  // and leaves it.
  InsertTouchDataAtCursor(&context, Taps("x"));
  EXPECT_EQ((std::vector<std::string>{"a", "", "help"}), Texts(context));
  EXPECT_EQ(Describe({1, 2, 1, 0, 1, 0, -1}), Describe(IndicesOf(context)));
}

TEST(InsertTouchDataAtCursorTest, ComposingEndPastTheSpansMeansTheLastSpan) {
  InputContext context = MakeContext({"hi"}, {0, 3, 0, 2, 0, 2, -1});
  // The end 3 is first read as 1, the number of spans, and then grows to 2 for the new span.
  // Shifting the stored 3 instead would give 4.
  InsertTouchDataAtCursor(&context, Taps("x"));
  EXPECT_EQ((std::vector<std::string>{"hi", ""}), Texts(context));
  EXPECT_EQ(1, context.spans(1).touch_data().touch_points_size());
  EXPECT_EQ(Describe({0, 2, 1, 0, 1, 0, -1}), Describe(IndicesOf(context)));
}

TEST(LastGraphemeLengthTest, CountsWhatOneBackspaceRemoves) {
  auto text = [](const std::vector<int32_t>& c) {
    return utf8::CodepointsToString(c.data(), static_cast<int>(c.size()));
  };
  // The cursor is given as a span and a code-point index in it; expected counts code points, not
  // bytes.
  struct Case {
    std::vector<std::string> spans;
    int cursor_span, cursor_char;
    int expected;
  };
  const std::string family = text({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467});
  // The run of nine marks after "a" has ten code points and stops at the limit of 8, leaving "a"
  // and one mark for the next backspace. The walk crosses span borders: from (1, 0) it goes on
  // into the span before. A joiner ties its neighbours together even between plain letters, so x,
  // joiner, y counts as 3.
  const Case cases[] = {
      {{text({'e', 0x301, 0x302})}, 0, 3, 3},           // a letter with two marks
      {{"a" + family}, 0, 6, 5},                        // three emoji joined
      {{text({'x', 0x1F1FA, 0x1F1F8})}, 0, 3, 2},       // a flag
      {{"ab"}, 0, 2, 1},
      {{"ab"}, 0, 0, 0},                                // at the start
      {{"a"}, 0, 1, 1},
      {{text({'e', 0x301}), ""}, 1, 0, 2},              // across spans
      {{text({'e', 0x301}), text({0x302})}, 1, 1, 3},
      {{text({'a', 0x301, 0x301, 0x301, 0x301, 0x301, 0x301, 0x301, 0x301, 0x301})}, 0, 10, 8},
      {{text({'x', 0x1F468, 0x1F3FD})}, 0, 3, 2},       // a skin tone
      {{text({'x', 0x200D, 'y'})}, 0, 3, 3},
  };
  for (const Case& c : cases) {
    const int last = static_cast<int>(c.spans.size()) - 1;
    // Both selection ends get the same position, which makes it a cursor, and the composing range
    // covers the whole list of spans.
    const InputContext context =
        MakeContext(c.spans, {0, last + 1, c.cursor_span, c.cursor_char, c.cursor_span, c.cursor_char, -1});
    EXPECT_EQ(c.expected, LastGraphemeLength(context)) << c.spans[0];
  }
}

TEST(FindLanguageIndexBeforeTest, LooksBack15SpansAndStopsAtSentences) {
  std::vector<std::string> texts(20, "w");
  InputContext context = MakeContext(texts, {19, 20, 19, 0, 19, 0, -1});
  context.mutable_spans(3)->set_language_index(2);
  EXPECT_EQ(2, FindLanguageIndexBefore(context, 18));  // span 3 is 15 back
  EXPECT_EQ(0, FindLanguageIndexBefore(context, 19));  // 16 back
  // The search starts with the span before the index, so span 3 does not see its own language.
  EXPECT_EQ(0, FindLanguageIndexBefore(context, 3));
  // Span 3 is still within reach of 18, but the walk ends at the sentence start in span 10, which
  // has no language yet. Once span 10 gets one, it is found: the sentence-start span itself is
  // read before the walk stops.
  context.mutable_spans(10)->set_is_sentence_start(true);
  EXPECT_EQ(0, FindLanguageIndexBefore(context, 18));
  context.mutable_spans(10)->set_language_index(1);
  EXPECT_EQ(1, FindLanguageIndexBefore(context, 18));
  EXPECT_EQ(1, FindLanguageIndexBefore(context, 25));  // beyond the spans
}

TEST(PruningTest, KeepsTheLastCodepointsBeforeTheCursor) {
  InputContext context = MakeContext({"aaaa", " ", "bbbb", " ", "cc"}, {4, 5, 4, 1, 4, 1, 4});
  context.mutable_spans(2)->mutable_deleted_span()->set_text("x");
  context.mutable_spans(2)->mutable_deleted_span()->mutable_deleted_span()->set_text("y");
  // Counting back from the cursor span gives 2 + 1 + 4 = 7 for "cc", the space and "bbbb"; one
  // more span would exceed the limit. "cc" counts in full although the cursor is only one code
  // point into it. Two spans go, so the indices drop by 2, and the nesting limit of 1 keeps "x"
  // but cuts "y" below it.
  PruneInputContext(&context, 7, 1);
  EXPECT_EQ((std::vector<std::string>{"bbbb", " ", "cc"}), Texts(context));
  EXPECT_TRUE(context.spans(0).is_truncated());
  EXPECT_FALSE(context.spans(0).deleted_span().has_deleted_span());
  EXPECT_EQ(Describe({2, 3, 2, 1, 2, 1, 2}), Describe(IndicesOf(context)));

  // Enough room: nothing is removed or marked.
  context = MakeContext({"aa", "bb"}, {1, 2, 1, 0, 1, 0, -1});
  PruneBeforeCursor(&context, 10);
  EXPECT_EQ(2, context.spans_size());
  EXPECT_FALSE(context.spans(0).is_truncated());

  // An unvalidated cursor past the spans counts from the last one.
  context = MakeContext({"aa", "bb", "cc"}, {0, 9, 12, 0, 12, 0, -1});
  PruneBeforeCursor(&context, 2);
  EXPECT_EQ((std::vector<std::string>{"cc"}), Texts(context));
}

TEST(LiteralCandidateTest, UpdateKeepsTheLiteralInFront) {
  TextSpan span;
  span.set_language_index(2);
  span.add_candidates()->set_text("hello");
  span.set_literal_text("helo");
  // The literal is inserted before "hello" and takes the language index of the span.
  UpdateLiteralCandidate(&span);
  ASSERT_EQ(2, span.candidates_size());
  EXPECT_EQ(DecodedCandidate::CANDIDATE_TYPE_LITERAL, span.candidates(0).candidate_type());
  EXPECT_EQ("helo", span.candidates(0).text());
  EXPECT_EQ(2, span.candidates(0).language_index());
  span.set_literal_text("hel");
  // A literal already at the front is replaced: a second one stacked on top would make three
  // candidates here.
  UpdateLiteralCandidate(&span);
  ASSERT_EQ(2, span.candidates_size());
  EXPECT_EQ("hel", span.candidates(0).text());
  span.clear_literal_text();
  UpdateLiteralCandidate(&span);
  ASSERT_EQ(1, span.candidates_size());
  EXPECT_EQ("hello", span.candidates(0).text());
}

TEST(LiteralCandidateTest, OnlyInDecodeMode3) {
  InputContext context = MakeContext({"a", "b", "c"}, {1, 3, 1, 0, 1, 0, -1});
  for (TextSpan& span : *context.mutable_spans()) span.set_literal_text(span.text());
  DecodingContext decoding_context;
  // A default DecodingContext is not in mode 3, so the call returns false and leaves the
  // candidates alone. After the switch, only composing spans 1 and 2 are updated; span 0 also has
  // a literal text but lies outside [1, 3).
  EXPECT_FALSE(MaybeUpdateComposingLiteralCandidates(decoding_context, &context));
  EXPECT_EQ(0, context.spans(1).candidates_size());
  KeyboardRuntimeParams params;
  params.set_decode_mode(KeyboardRuntimeParams::DECODE_MODE_3);
  decoding_context.SetRuntimeParams(params);
  EXPECT_TRUE(MaybeUpdateComposingLiteralCandidates(decoding_context, &context));
  EXPECT_EQ(0, context.spans(0).candidates_size());
  EXPECT_EQ(1, context.spans(1).candidates_size());
  EXPECT_EQ(1, context.spans(2).candidates_size());
}

TEST(LiteralCandidateTest, Deduplicate) {
  TextSpan span;
  span.set_text("helo");
  span.add_candidates()->set_text("hello");
  DecodedCandidate* literal = span.add_candidates();
  literal->set_text("helo");
  literal->set_candidate_type(DecodedCandidate::CANDIDATE_TYPE_LITERAL);
  literal->set_score(-3.0f);
  span.add_candidates()->set_text("help");

  TextSpan differs = span;
  differs.mutable_literal_candidate()->set_text("other");
  // "other" is not the text of the first literal entry, "helo", so the separate literal is dropped
  // and the list keeps its three entries.
  DeduplicateLiteralCandidate(&differs);
  EXPECT_FALSE(differs.has_literal_candidate());
  EXPECT_EQ(3, differs.candidates_size());

  // The span's text "helo" equals the literal entry in the list, so that entry is merged, which is
  // how its score of -3 arrives, and removed. "hello" then leads the list and is flagged as a
  // correction of what was typed; "help" behind it is not.
  SetLiteralCandidateFromText(&span);
  EXPECT_EQ("helo", span.literal_candidate().text());
  EXPECT_EQ(-3.0f, span.literal_candidate().score());
  ASSERT_EQ(2, span.candidates_size());
  EXPECT_EQ("hello", span.candidates(0).text());
  EXPECT_TRUE(span.candidates(0).is_autocorrection());
  EXPECT_FALSE(span.candidates(1).is_autocorrection());

  TextSpan none;  // no literal candidate: untouched
  none.add_candidates()->set_candidate_type(DecodedCandidate::CANDIDATE_TYPE_LITERAL);
  DeduplicateLiteralCandidate(&none);
  EXPECT_EQ(1, none.candidates_size());
}

TEST(SpanUtilsDeathTest, PreconditionsAreFatal) {
  const InputContext base = MakeContext({"ab", "cd"}, {0, 2, 0, 0, 0, 0, -1});
  InputContext c = base;
  // EXPECT_DEATH runs its statement in a child process, so c stays intact here and can be reused.
  // The expected text is a regular expression, which is why parentheses and the plus sign are
  // escaped.
  EXPECT_DEATH(InsertSpan(&c, -1), "Check failed: index >= 0 ");
  EXPECT_DEATH(InsertSpan(&c, 3), "Check failed: index <= spans->size\\(\\) ");
  EXPECT_DEATH(RemoveSpans(&c, -1, 1, false), "Check failed: start_index >= 0 ");
  EXPECT_DEATH(RemoveSpans(&c, 1, 0, false), "Check failed: start_index <= end_index ");
  EXPECT_DEATH(RemoveSpans(&c, 0, 3, false), "Check failed: end_index <= spans->size\\(\\) ");
  EXPECT_DEATH(MergeWithNextSpans(&c, -1, 1), "Check failed: index >= 0 ");
  // 1 + 1 = 2 equals the number of spans, so there is no span 2 to append; the comparison is
  // strict. InsertSpan accepts an index of 2, while SplitTextSpan needs an existing span and
  // rejects it.
  EXPECT_DEATH(MergeWithNextSpans(&c, 1, 1), "Check failed: index \\+ count < spans->size\\(\\) ");
  EXPECT_DEATH(SplitTextSpan(&c, -1, 0), "Check failed: span_index >= 0 ");
  EXPECT_DEATH(SplitTextSpan(&c, 2, 0), "Check failed: span_index < spans->size\\(\\) ");
  EXPECT_DEATH(CursorIsAtEndOfSpan(c, -1), "Check failed: span_index >= 0 ");
  // Index 2, the number of spans, would be accepted and answered with false; 3 is the first value
  // that is fatal.
  EXPECT_DEATH(CursorIsInsideSpan(c, 3),
               "Check failed: span_index <= input_context.spans_size\\(\\) ");
  EXPECT_DEATH(IsAdjacentToWordSpan(c, 3),
               "Check failed: span_index <= input_context.spans_size\\(\\) ");
  EXPECT_DEATH(UpdateLiteralCandidate(nullptr), "Check failed: span != nullptr ");
  EXPECT_DEATH(UpdateComposingLiteralCandidates(nullptr), "Check failed: input_context != nullptr ");
  // Two ways to break the precondition: first a selection that ends in another span, then one that
  // starts at character 1.
  c = MakeContext({"ab", "cd"}, {0, 2, 0, 0, 1, 1, -1});
  EXPECT_DEATH(ReplaceSelectedSpanText(&c, "x"),
               "Check failed: input_context->start_of_selection_span_index\\(\\) == "
               "input_context->end_of_selection_span_index\\(\\) ");
  c = MakeContext({"ab", "cd"}, {0, 2, 0, 1, 0, 2, -1});
  EXPECT_DEATH(ReplaceSelectedSpanText(&c, "x"),
               "Check failed: input_context->start_of_selection_character_index\\(\\) == 0 ");
}

// Random contexts that obey the index rules (some texts invalid UTF-8) take
// random edits; the rules must hold after each.
TEST(SpanUtilsPropertyTest, EditsKeepTheIndexRules) {
  // The fixed seed gives the same rounds on each run of a build, so a reported round and step can
  // be reproduced. Adding or reordering calls to pick changes everything that follows.
  std::mt19937 rng(1234);
  // Both bounds are inclusive, and lo must not exceed hi; the callers below take care of that.
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const std::vector<std::string> pieces = {"a", "hello", " ", "", "\xC3\xA9t\xC3\xA9", "\xF0\x9F\x98\x80",
                                           "\xE2\x82", "\xC2\xF0\x9F\x98\x80", "\x80x", ". "};
  for (int round = 0; round < 400; ++round) {
    InputContext context;
    const int n = pick(1, 6);
    for (int i = 0; i < n; ++i) {
      TextSpan* span = context.add_spans();
      span->set_text(pieces[pick(0, static_cast<int>(pieces.size()) - 1)]);
      span->set_span_type(static_cast<TextSpan::SpanType>(pick(0, 8)));
      span->set_span_id(pick(-1, 3));
      span->set_is_separator(pick(0, 3) == 0);
      if (pick(0, 2) == 0) {
        *span->mutable_touch_data() = Taps(std::string(LengthInCodepoints(*span), 'k'));
      }
      if (pick(0, 3) == 0) span->mutable_original_span()->set_text("orig");
    }
    // The rules let the composing end pass the spans.
    const int cs = pick(0, n - 1);
    const int ce = pick(cs + 1, n + 1);
    // The composing end may be n + 1, so it is capped at n before the selection spans are drawn;
    // otherwise they could point past the list.
    const int ss = pick(cs, std::min(ce, n) - 1);
    const int es = pick(ss, std::min(ce, n) - 1);
    const int sc = pick(0, LengthInCodepoints(context.spans(ss)));
    int ec = pick(0, LengthInCodepoints(context.spans(es)));
    // Three out of four reversed pairs are turned into a cursor, and the rest stay reversed.
    // IndexRuleViolation accepts them, so the edits have to cope.
    if (es == ss && ec < sc && pick(0, 3) > 0) ec = sc;  // sometimes reversed, as clients may send
    context.set_start_of_composing_span_index(cs);
    context.set_end_of_composing_span_index(ce);
    context.set_start_of_selection_span_index(ss);
    context.set_start_of_selection_character_index(sc);
    context.set_end_of_selection_span_index(es);
    context.set_end_of_selection_character_index(ec);
    context.set_revertible_span_index(pick(-1, n - 1));
    // Half of the rounds start one below the largest id: the first new id is then the maximum and
    // the second wraps to 1, so the check on last_span_id below is exercised during real edits.
    context.set_last_span_id(pick(0, 1) ? std::numeric_limits<int32_t>::max() - 1 : 3);
    // Confirms that the generator itself obeys the rules, so that a later failure points to an
    // edit.
    ASSERT_EQ("", IndexRuleViolation(context));

    for (int step = 0; step < 8; ++step) {
      // Read afresh in each step, since the previous edit may have changed the number of spans.
      const int size = context.spans_size();
      const int op = pick(0, 9);
      const std::string before = Describe(IndicesOf(context));
      switch (op) {
        case 0: {
          const int a = pick(0, size - 1);
          RemoveSpans(&context, a, pick(a, size), pick(0, 1) == 1);
          break;
        }
        case 1:
          InsertEmptyComposingSpan(&context, pick(0, size));
          break;
        case 2: {
          const int i = pick(0, size - 1);
          // Splits at 0 and at the full length are drawn too; both are valid and leave an empty
          // part.
          SplitTextSpan(&context, i, pick(0, LengthInCodepoints(context.spans(i))));
          break;
        }
        case 3:
          DeleteSelection(&context, pick(0, 1) == 1);
          break;
        case 4:
          InsertTouchDataAtCursor(&context, Taps("t"));
          break;
        case 5:
          // Merging needs a following span. With count at most size - 1 - i, the sum i + count
          // stays below size, as the fatal check demands.
          if (size >= 2) {
            const int i = pick(0, size - 2);
            MergeWithNextSpans(&context, i, pick(1, size - 1 - i));
          }
          break;
        case 6:
          // Runs without asking NeedsPruning and with limits down to 0, so the edit must also hold
          // the rules when there is next to nothing to keep.
          PruneInputContext(&context, pick(0, 12), pick(0, 3));
          break;
        case 7:
          if (!HasSelection(context)) MoveCursorToEndOfSpan(&context, context.start_of_selection_span_index());
          break;
        case 8:
          // ReplaceSelectedSpanText is fatal on other selections, so the step is skipped for them.
          // With the start at 0, the end cannot lie before it.
          if (context.start_of_selection_span_index() == context.end_of_selection_span_index() &&
              context.start_of_selection_character_index() == 0) {
            ReplaceSelectedSpanText(&context, pieces[pick(0, static_cast<int>(pieces.size()) - 1)]);
          }
          break;
        case 9: {
          // A new selection inside the composing range.
          const int a = pick(context.start_of_composing_span_index(),
                             std::min(context.end_of_composing_span_index(), size) - 1);
          // Drawing from this range relies on the rules checked after the previous step: the
          // composing start lies below both the composing end and the number of spans. When a and
          // b are equal, bc may come out below ac, which gives a reversed selection again.
          const int b = pick(a, std::min(context.end_of_composing_span_index(), size) - 1);
          const int ac = pick(0, LengthInCodepoints(context.spans(a)));
          const int bc = pick(0, LengthInCodepoints(context.spans(b)));
          context.set_start_of_selection_span_index(a);
          context.set_start_of_selection_character_index(ac);
          context.set_end_of_selection_span_index(b);
          context.set_end_of_selection_character_index(bc);
          break;
        }
      }
      // A failed ASSERT leaves the test at once, so the message describes the first edit that
      // broke a rule; op is the case number in the switch.
      ASSERT_EQ("", IndexRuleViolation(context))
          << "round " << round << " step " << step << " op " << op << " before " << before
          << " after " << Describe(IndicesOf(context)) << " spans " << context.spans_size();
      ASSERT_GT(context.last_span_id(), 0);
    }
  }
}

}  // namespace
}  // namespace span_utils
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
