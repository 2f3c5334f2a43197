/*
 * Answers questions about the list of text spans in an InputContext and edits that list. The
 * selection, the composing range and the revertible index are stored as span numbers, so an edit
 * that adds or removes a span has to shift them as well. InsertSpan and RemoveSpans do this
 * shifting, and splitting, merging, deleting the selection and pruning are built on them. Several
 * queries clamp the stored indices instead of relying on them. A span reference taken before an
 * edit should not be used after it, because elements change places or go away.
 */
#include "inputmethod/keyboard/decoder/runtime/span_utils.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "base/logging.h"
#include "i18n/utf8/utf8.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/selection.h"
#include "util/utf8/internal/unilib.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace span_utils {
namespace {

constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kSpace = 0x20;
constexpr int32_t kZeroWidthJoiner = 0x200D;
constexpr char kZeroWidthSpace[] = "\xE2\x80\x8B";

// Index arithmetic on fields that may come from the client: never overflow.
int32_t Inc(int32_t v) { return v == kInt32Max ? v : v + 1; }
// Saturates instead of wrapping: sums are made in 64 bits and brought back here, so a huge total
// becomes the largest int32 and not a negative number.
int32_t ToInt32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), kInt32Max));
}
int ClampIndex(int64_t v, int lo, int hi) {
  return static_cast<int>(std::clamp<int64_t>(v, lo, hi));
}

bool IsRegionalIndicator(int32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// Byte offset of code point n (lead-byte steps), at most the text's size.
size_t ByteOffsetOfCodepoint(const std::string& text, int64_t n) {
  // For "h\xC3\xA9llo" and n = 2 the steps are 1 and 2 bytes, so the result is 3. A negative n
  // gives 0, and an n past the end gives the size.
  size_t pos = 0;
  for (int64_t i = 0; i < n && pos < text.size(); ++i) {
    pos += utf8::LeadByteLength(text[pos]);
  }
  // A lead byte at the end of a cut-off text can announce more bytes than are left, which would
  // put pos past the end.
  return std::min(pos, text.size());
}

// The composing range clamped to the spans.
void ComposingRange(const InputContext& input_context, int* start, int* end) {
  // The end is clamped to be no lower than the start, so callers can loop from start to end
  // without further tests. With 3 spans, a stored range of [2, 9) becomes [2, 3), and [2, 1)
  // becomes the empty [2, 2).
  const int size = input_context.spans_size();
  *start = ClampIndex(input_context.start_of_composing_span_index(), 0, size);
  *end = ClampIndex(input_context.end_of_composing_span_index(), *start, size);
}

// Puts both ends at one position, so what remains is a plain cursor and any earlier selection is
// dropped.
void SetSelection(InputContext* input_context, int32_t span_index, int32_t character_index) {
  input_context->set_start_of_selection_span_index(span_index);
  input_context->set_start_of_selection_character_index(character_index);
  input_context->set_end_of_selection_span_index(span_index);
  input_context->set_end_of_selection_character_index(character_index);
}

// Code points collected backwards from the cursor; room for `capacity`.
struct BackwardCodepoints {
  // The buffer belongs to the caller and must have room for `capacity` entries. `count` carries
  // over between calls, so texts of several spans can be added one after the other.
  int32_t* codepoints;
  int capacity;
  int count = 0;
};

// Adds code points of [begin, end) to *out, the last first, until it is full.
void AppendCodepointsBackwards(const char* begin, const char* end, BackwardCodepoints* out) {
  const char* p = end;
  while (p > begin && out->count < out->capacity) {
    const char* q = utf8::PrevCharStart(begin, p);
    int32_t c;
    utf8::DecodeRuneN(&c, q, static_cast<int>(p - q));
    out->codepoints[out->count++] = c;
    p = q;
  }
}

// A selection whose start lies after its end (a client may send one; the
// index rules do not order the two character indices) is taken as the same
// range with its ends swapped, so that no edit turns it into one whose end
// span comes before its start span.
void OrderSelection(InputContext* input_context) {
  const int32_t start_span = input_context->start_of_selection_span_index();
  const int32_t start_character = input_context->start_of_selection_character_index();
  const int32_t end_span = input_context->end_of_selection_span_index();
  const int32_t end_character = input_context->end_of_selection_character_index();
  // A start at (2, 1) with an end at (0, 3) becomes start (0, 3) and end (2, 1). Equal positions
  // are left alone, so a cursor stays a cursor.
  if (start_span > end_span || (start_span == end_span && start_character > end_character)) {
    input_context->set_start_of_selection_span_index(end_span);
    input_context->set_start_of_selection_character_index(end_character);
    input_context->set_end_of_selection_span_index(start_span);
    input_context->set_end_of_selection_character_index(start_character);
  }
}

// Moves an index field down past n removed spans [start, end): indices at or
// after the end shift by n, those inside go to start. Returns whether it was
// inside.
bool ShiftForRemoval(int32_t* value, int start, int end) {
  // Removing [2, 4) turns 5 into 3 and 4 into 2, both with false, since the span they name still
  // exists. 3 also becomes 2, but with true: its span is gone, and the caller has to reset
  // whatever belonged to it, such as a character index. 1 is unchanged.
  if (*value >= end) {
    *value -= end - start;
    return false;
  }
  if (*value >= start) {
    *value = start;
    return true;
  }
  return false;
}

}  // namespace

int32_t NextSpanId(InputContext* input_context) {
  const int32_t last = input_context->last_span_id();
  int32_t next;
  // Ids handed out here are positive, which keeps them apart from 0, the id that DeleteSelection
  // treats as unnumbered. A negative last id or the largest int32 restarts the count at 1, so an
  // id can then occur twice.
  if (last >= 0 && last < kInt32Max) {
    next = last + 1;
  } else {
    LOG(WARNING) << "Span ids start again at 1 after last_span_id " << last;
    next = 1;
  }
  input_context->set_last_span_id(next);
  return next;
}

// ---- Queries ----

int LengthInCodepoints(const std::string& text) {
  // Counts lead-byte steps without decoding, in the same way as ByteOffsetOfCodepoint. The two
  // have to agree, because lengths from here are used as character indices there. A cut-off last
  // character counts as one.
  int count = 0;
  for (size_t pos = 0; pos < text.size(); pos += utf8::LeadByteLength(text[pos])) ++count;
  return count;
}

int LengthInCodepoints(const TextSpan& span) { return LengthInCodepoints(span.text()); }

int TotalLengthInCodepoints(const InputContext& input_context, int start, int end) {
  const int size = input_context.spans_size();
  const int from = ClampIndex(start, 0, size);
  // Using `from` as the lower limit makes a reversed range count as empty, so the total is 0.
  const int to = ClampIndex(end, from, size);
  int64_t total = 0;
  for (int i = from; i < to; ++i) total += LengthInCodepoints(input_context.spans(i));
  return ToInt32(total);
}

std::vector<int32_t> SpanCodepoints(const TextSpan& span) {
  std::vector<int32_t> codepoints;
  utf8::DecodeToCodepoints(span.text(), &codepoints);
  return codepoints;
}

int CursorOffsetInCodepoints(const InputContext& input_context) {
  return ToInt32(
      int64_t{TotalLengthInCodepoints(input_context, 0,
                                      input_context.start_of_selection_span_index())} +
      input_context.start_of_selection_character_index());
}

// Compares the stored indices, not the places in the text. With spans "ab" and "cd", (0, 2) and
// (1, 0) are the same place but count as a selection here; DeleteSelection therefore adjusts the
// ends and asks again.
bool HasSelection(const InputContext& input_context) {
  return input_context.start_of_selection_span_index() !=
             input_context.end_of_selection_span_index() ||
         input_context.start_of_selection_character_index() !=
             input_context.end_of_selection_character_index();
}

// A span that has touch points but no text yet is not empty by this rule, so
// InsertTouchDataAtCursor does not overwrite its touches.
bool IsEmptySpan(const TextSpan& span) {
  return span.text().empty() && span.touch_data().touch_points_size() == 0;
}

bool IsSpaceTap(const TextSpan& span) {
  return span.has_touch_data() && span.touch_data().touch_points_size() == 1 &&
         !span.touch_data().is_gesture() &&
         span.touch_data().touch_points(0).tapped_code() == kSpace;
}

bool IsGestureInProgress(const TextSpan& span) {
  const TouchData& touch = span.touch_data();
  // The size test has to come before the last touch point is read, because without points the
  // index would be -1.
  return span.has_touch_data() && touch.is_gesture() && span.text().empty() &&
         touch.touch_points_size() > 0 &&
         touch.touch_points(touch.touch_points_size() - 1).action() != 1;
}

bool IsCombiningCodepoint(int32_t c) {
  // The ranges include both of their limits. LastGraphemeLength uses this to keep such a code
  // point together with the one before it.
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x180B && c <= 0x180D) ||
         (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) ||
         (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0x1F3FB && c <= 0x1F3FF) ||
         (c >= 0xE0100 && c <= 0xE01EF);
}

bool IsWhitespaceSpan(const TextSpan& span) {
  const std::string& text = span.text();
  // The span is whitespace when the leading whitespace reaches to the end of the text. Empty text
  // is excluded first, since 0 would equal its size.
  return !text.empty() &&
         static_cast<size_t>(UniLib::SpanWhitespace(text.data(), static_cast<int>(text.size()))) ==
             text.size();
}

// n counts back from the last character, which is 0: in "abc", n = 1 gives 'b'. The result is 0
// when n is negative or the text has no more than n characters, so a caller can't tell that apart
// from a real U+0000.
int32_t CodepointFromEnd(const std::string& text, int n) {
  if (n < 0) return 0;
  // Back over the last n characters, then decode the one before them.
  const char* begin = text.data();
  const char* p = begin + text.size();
  for (int i = 0; i < n && p > begin; ++i) p = utf8::PrevCharStart(begin, p);
  if (p == begin) return 0;
  int32_t c = 0;
  BackwardCodepoints last{&c, 1};
  AppendCodepointsBackwards(begin, p, &last);
  return c;
}

bool CursorIsAtEndOfSpan(const InputContext& input_context, int span_index) {
  KE_CHECK_WITH_TEXT(span_index >= 0, "span_index >= 0");
  KE_CHECK_WITH_TEXT(span_index <= input_context.spans_size(),
                     "span_index <= input_context.spans_size()");
  // One past the last span is accepted and simply has no cursor in it; larger indices fail the
  // check above. For an empty span, a cursor at character 0 is at its end, since the length is 0.
  if (span_index == input_context.spans_size()) return false;
  return !HasSelection(input_context) &&
         input_context.start_of_selection_span_index() == span_index &&
         input_context.start_of_selection_character_index() ==
             LengthInCodepoints(input_context.spans(span_index));
}

bool CursorIsInsideSpan(const InputContext& input_context, int span_index) {
  KE_CHECK_WITH_TEXT(span_index >= 0, "span_index >= 0");
  KE_CHECK_WITH_TEXT(span_index <= input_context.spans_size(),
                     "span_index <= input_context.spans_size()");
  if (span_index == input_context.spans_size()) return false;
  // Both limits are strict, so a cursor at either end of the span is not inside. In "abc" only the
  // positions 1 and 2 qualify.
  const int32_t character_index = input_context.start_of_selection_character_index();
  return !HasSelection(input_context) &&
         input_context.start_of_selection_span_index() == span_index && character_index > 0 &&
         character_index < LengthInCodepoints(input_context.spans(span_index));
}

bool IsAdjacentToWordSpan(const InputContext& input_context, int span_index) {
  KE_CHECK_WITH_TEXT(span_index >= 0, "span_index >= 0");
  KE_CHECK_WITH_TEXT(span_index <= input_context.spans_size(),
                     "span_index <= input_context.spans_size()");
  // Looks only at the neighbours, not at the span itself. An index equal to the number of spans is
  // useful too: it asks about the last span, and the second test below is then false.
  if (span_index > 0 && !input_context.spans(span_index - 1).is_separator()) return true;
  return span_index + 1 < input_context.spans_size() &&
         !input_context.spans(span_index + 1).is_separator();
}

bool ComposingRangeHasEditedSpan(const InputContext& input_context) {
  int start, end;
  ComposingRange(input_context, &start, &end);
  for (int i = start; i < end; ++i) {
    if (input_context.spans(i).span_type() == TextSpan::SPAN_TYPE_EDITED) return true;
  }
  return false;
}

int FindLanguageIndexBefore(const InputContext& input_context, int index) {
  // Goes back over at most kLanguageLookBack spans, in 64 bits so that an extreme index cannot
  // overflow. Positions past the end of the list are skipped but still use up part of that
  // distance.
  const int64_t lowest = std::max<int64_t>(int64_t{index} - kLanguageLookBack, 0);
  for (int64_t j = int64_t{index} - 1; j >= lowest; --j) {
    if (j >= input_context.spans_size()) continue;
    const TextSpan& span = input_context.spans(static_cast<int>(j));
    if (span.language_index() > 0) return span.language_index();
    // Tested after the language, so the span that starts the sentence can still supply one, but
    // spans of the sentence before it cannot. 0 means that none was found.
    if (span.is_sentence_start()) break;
  }
  return 0;
}

int LastGraphemeLength(const InputContext& input_context) {
  const int size = input_context.spans_size();
  // Counts how many code points before the cursor belong together, by collecting them backwards
  // and then growing a group from the nearest one. No text before the cursor gives 0.
  if (size == 0) return 0;
  // The cursor, clamped to the spans: contexts reach here unvalidated too.
  const int64_t span_field = input_context.start_of_selection_span_index();
  // A cursor past the last span counts as the end of the last span, so `cursor` is then the whole
  // text size instead of the stored character index.
  const int span_index = ClampIndex(span_field, 0, size - 1);
  const std::string& text = input_context.spans(span_index).text();
  const size_t cursor =
      span_field >= size ? text.size()
                         : ByteOffsetOfCodepoint(
                               text, std::max(0, input_context.start_of_selection_character_index()));
  int32_t cp[kMaxGraphemeCodepoints];  // cp[0] is the code point just before the cursor
  BackwardCodepoints collected{cp, kMaxGraphemeCodepoints};
  AppendCodepointsBackwards(text.data(), text.data() + cursor, &collected);
  // A group may begin in an earlier span, so the collection goes on through the spans before until
  // the buffer is full or the list ends.
  for (int i = span_index - 1; i >= 0 && collected.count < kMaxGraphemeCodepoints; --i) {
    const std::string& previous = input_context.spans(i).text();
    AppendCodepointsBackwards(previous.data(), previous.data() + previous.size(), &collected);
  }
  const int count = collected.count;
  if (count < 2) return count;
  // cp[l - 1] is the earliest code point taken so far. For "e" followed by U+0301, cp[0] is the
  // accent, so l grows to 2 and takes in the letter.
  int l = 1;
  while (l < count) {
    if (IsCombiningCodepoint(cp[l - 1])) {
      // A joiner is taken only together with the code point before it, hence count - 1. For A,
      // U+200D, B, cp is B, joiner, A, and l goes from 1 to 3.
      l += 1;
    } else if (l < count - 1 && cp[l] == kZeroWidthJoiner) {
      l += 2;
    } else {
      break;
    }
  }
  // Two regional indicators form one flag, so the second is added. This runs after the loop and
  // adds one at most, so a row of flags is not taken as a single group.
  if (l < count && IsRegionalIndicator(cp[l - 1]) && IsRegionalIndicator(cp[l])) l += 1;
  return l;
}

std::string GetComposingText(const InputContext& input_context) {
  int start, end;
  ComposingRange(input_context, &start, &end);
  std::string text;
  for (int i = start; i < end; ++i) text += input_context.spans(i).text();
  return text;
}

std::string GetComposingTextJoined(const InputContext& input_context, bool insert_separator) {
  int start, end;
  ComposingRange(input_context, &start, &end);
  if (end > start) {
    const TextSpan& last = input_context.spans(end - 1);
    // A gesture span without text at the end of the range makes the whole result empty, even when
    // earlier composing spans have text.
    if (last.span_type() == TextSpan::SPAN_TYPE_GESTURE && last.text().empty()) return "";
  }
  std::string text;
  for (int i = start; i < end; ++i) {
    // Placed only between spans: "ab" and "cd" give "ab", U+200B, "cd", and a single span gets no
    // separator. An empty span still has its separators around it.
    if (insert_separator && i > start) text += kZeroWidthSpace;
    text += input_context.spans(i).text();
  }
  return text;
}

TextAroundCursor ComposingTextAroundCursor(const InputContext& input_context) {
  TextAroundCursor result;
  const int size = input_context.spans_size();
  int start, end;
  ComposingRange(input_context, &start, &end);
  const int64_t start_span = input_context.start_of_selection_span_index();
  const int64_t end_span = input_context.end_of_selection_span_index();
  // Text inside the selection goes into neither part. With "ab", "cd", "ef" all composing and the
  // cursor at (1, 1), this loop adds "ab", the start span adds "c", the end span adds "d" and the
  // last loop adds "ef".
  for (int64_t i = start; i < std::min<int64_t>(start_span, end); ++i) {
    result.before += input_context.spans(static_cast<int>(i)).text();
  }
  // The span that holds the start is tested against the whole list and not the composing range, so
  // its text counts even when the cursor is outside that range. The same goes for the end span
  // below.
  if (start_span >= 0 && start_span < size) {
    const std::string& text = input_context.spans(static_cast<int>(start_span)).text();
    result.before.append(
        text, 0,
        ByteOffsetOfCodepoint(text, input_context.start_of_selection_character_index()));
  }
  if (end_span >= 0 && end_span < size) {
    const std::string& text = input_context.spans(static_cast<int>(end_span)).text();
    result.after.append(
        text, ByteOffsetOfCodepoint(text, input_context.end_of_selection_character_index()),
        std::string::npos);
  }
  // Starting no lower than `start` keeps spans between an earlier cursor and the composing range
  // out of the result.
  for (int64_t i = std::max<int64_t>(end_span + 1, start); i < end; ++i) {
    result.after += input_context.spans(static_cast<int>(i)).text();
  }
  return result;
}

int SpanTreeCodepoints(const TextSpan& span) {
  int64_t total = 0;
  // An explicit stack replaces recursion, so a deeply nested span does not use up the call stack.
  // The span's own text is counted along with that of its deleted and original spans at all
  // levels.
  std::vector<const TextSpan*> pending = {&span};
  while (!pending.empty()) {
    const TextSpan* node = pending.back();
    pending.pop_back();
    total += LengthInCodepoints(*node);
    if (node->has_deleted_span()) pending.push_back(&node->deleted_span());
    if (node->has_original_span()) pending.push_back(&node->original_span());
  }
  return ToInt32(total);
}

int SpanTreeDepth(const TextSpan& span) {
  int depth = 0;
  // Levels count from 1 here, so a span with nothing nested has depth 1. CutSpanNesting counts
  // from 0; keep that in mind when comparing limits.
  std::vector<std::pair<const TextSpan*, int>> pending = {{&span, 1}};
  while (!pending.empty()) {
    const auto [node, level] = pending.back();
    pending.pop_back();
    depth = std::max(depth, level);
    if (node->has_deleted_span()) pending.push_back({&node->deleted_span(), level + 1});
    if (node->has_original_span()) pending.push_back({&node->original_span(), level + 1});
  }
  return depth;
}

bool NeedsPruning(const InputContext& input_context, int max_codepoints, int max_depth) {
  int64_t codepoints = 0;
  int depth = 0;
  for (const TextSpan& span : input_context.spans()) {
    codepoints += SpanTreeCodepoints(span);
    depth = std::max(depth, SpanTreeDepth(span));
  }
  // Reaching either limit is enough, not only passing it. The code point total includes nested
  // spans, unlike the count in PruneBeforeCursor.
  return codepoints >= max_codepoints || depth >= max_depth;
}

// ---- Mutations ----

TextSpan* InsertSpan(InputContext* input_context, int index) {
  auto* spans = input_context->mutable_spans();
  KE_CHECK_WITH_TEXT(index >= 0, "index >= 0");
  KE_CHECK_WITH_TEXT(index <= spans->size(), "index <= spans->size()");
  // Done before any index moves: the two ends are shifted separately below, and that keeps their
  // order only if they start in order.
  OrderSelection(input_context);
  spans->Add();  // reuses a cleared element when the field holds one
  // Swaps the new element down from the end. With A, B, C and index 1 the list goes from A, B, C,
  // new through A, B, new, C to A, new, B, C, so the other spans keep their order.
  for (int i = spans->size() - 1; i > index; --i) spans->SwapElements(i, i - 1);

  const int32_t composing_end = input_context->end_of_composing_span_index();
  // An end of 0 means that there is no composing range, and both fields are then left alone.
  if (composing_end > 0) {
    // A range [1, 3) becomes [2, 4) for index 1, [1, 4) for index 2 and stays [1, 3) for index 3.
    // So a new span at either edge is outside the range, and callers that want it inside set the
    // range themselves.
    if (index < composing_end) input_context->set_end_of_composing_span_index(Inc(composing_end));
    if (input_context->start_of_composing_span_index() >= index) {
      input_context->set_start_of_composing_span_index(
          Inc(input_context->start_of_composing_span_index()));
    }
  }
  // An end on the span at `index` follows that span to its new number, so it still names the same
  // text and its character index stays right.
  if (input_context->start_of_selection_span_index() >= index) {
    input_context->set_start_of_selection_span_index(
        Inc(input_context->start_of_selection_span_index()));
  }
  if (input_context->end_of_selection_span_index() >= index) {
    input_context->set_end_of_selection_span_index(
        Inc(input_context->end_of_selection_span_index()));
  }
  // -1 means no revertible span and must not be shifted, and a field that was not set stays unset.
  if (input_context->has_revertible_span_index() &&
      input_context->revertible_span_index() != -1 &&
      input_context->revertible_span_index() >= index) {
    input_context->set_revertible_span_index(Inc(input_context->revertible_span_index()));
  }
  return spans->Mutable(index);
}

void InsertEmptyComposingSpan(InputContext* input_context, int index) {
  TextSpan* span = InsertSpan(input_context, index);
  span->set_span_type(TextSpan::SPAN_TYPE_INSERTED);
  span->set_text("");
  span->set_is_separator(false);
  // Set after InsertSpan, which would otherwise shift these values too. The earlier composing
  // range and selection are replaced: the new span is the whole range and holds the cursor.
  input_context->set_start_of_composing_span_index(index);
  input_context->set_end_of_composing_span_index(index + 1);
  SetSelection(input_context, index, 0);
}

int MoveCursorToEndOfSpan(InputContext* input_context, int index) {
  KE_CHECK_WITH_TEXT(index >= 0, "index >= 0");
  KE_CHECK_WITH_TEXT(index < input_context->spans_size(), "index < input_context->spans_size()");
  OrderSelection(input_context);
  // The old end and whether there was a selection are read before the fields change; the steps
  // below depend on both.
  const int64_t old_end_span = input_context->end_of_selection_span_index();
  const bool had_selection = HasSelection(*input_context);
  // A composing edge that was on the old end's span follows the cursor. With a range [2, 3), the
  // cursor in span 2 and index 1, the range becomes [1, 2).
  if (input_context->start_of_composing_span_index() == old_end_span) {
    input_context->set_start_of_composing_span_index(index);
  }
  if (input_context->end_of_composing_span_index() == old_end_span + 1) {
    input_context->set_end_of_composing_span_index(index + 1);
  }
  const int length = LengthInCodepoints(input_context->spans(index));
  input_context->set_end_of_selection_span_index(index);
  input_context->set_end_of_selection_character_index(length);
  // With a selection only its end moves. A plain cursor moves both ends, since moving one would
  // turn it into a selection.
  if (!had_selection) {
    input_context->set_start_of_selection_span_index(index);
    input_context->set_start_of_selection_character_index(length);
  }
  return length;
}

void RemoveSpans(InputContext* input_context, int start_index, int end_index,
                 bool keep_deleted) {
  // Works in a fixed order: keep copies of the removed spans if asked, delete the range, shift the
  // indices, move the cursor off a span it should not stay on, and last make sure that a span and
  // a composing range of at least one span exist.
  auto* spans = input_context->mutable_spans();
  KE_CHECK_WITH_TEXT(start_index >= 0, "start_index >= 0");
  KE_CHECK_WITH_TEXT(start_index <= end_index, "start_index <= end_index");
  KE_CHECK_WITH_TEXT(end_index <= spans->size(), "end_index <= spans->size()");
  OrderSelection(input_context);
  // An empty range removes nothing, but the selection has already been put in order by then.
  if (start_index == end_index) return;

  // The removed spans become a chain under the span before the range, each
  // holding the next one; when the range starts at 0 the chain is kept here.
  TextSpan removed_at_start;
  if (keep_deleted) {
    // Goes from last to first so that a span already holds its successors when it is copied.
    // Removing "b" and "c" from "a", "b", "c" first puts "c" under "b", then "b" with its "c"
    // under "a".
    for (int i = end_index - 1; i >= start_index; --i) {
      TextSpan copy(spans->Get(i));
      // An empty span has nothing to keep, so the copy of the next one stands in for it and the
      // chain goes on across the gap.
      if (copy.text().empty() && i + 1 < end_index) copy.CopyFrom(spans->Get(i + 1));
      if (copy.has_original_span() && !copy.original_span().text().empty()) {
        // The original is nested inside `copy`, and a message cannot be swapped with a part of
        // itself, so a separate copy is used. What is kept is then the span's earlier form.
        TextSpan original(copy.original_span());
        copy.Swap(&original);
      }
      // The chain may already hold chains from earlier deletions; without a limit the nesting
      // could grow with each one.
      CutSpanNesting(&copy, kMaxDeletedSpanDepth);
      if (i == 0) {
        removed_at_start.Swap(&copy);
      } else if (!copy.text().empty()) {
        copy.set_span_id(NextSpanId(input_context));
        // Whatever deleted span was there before goes into `copy` and is dropped with it.
        spans->Mutable(i - 1)->mutable_deleted_span()->Swap(&copy);
      }
    }
  }

  // Read here because the field is rewritten below, and the test for a removed first span needs
  // the old value.
  const int32_t old_start_span = input_context->start_of_selection_span_index();
  spans->DeleteSubrange(start_index, end_index - start_index);

  // If the revertible span itself was removed, the index becomes -1. The field is written only
  // when the value changes.
  if (input_context->revertible_span_index() != -1) {
    int32_t revertible = input_context->revertible_span_index();
    if (ShiftForRemoval(&revertible, start_index, end_index)) revertible = -1;
    if (revertible != input_context->revertible_span_index()) {
      input_context->set_revertible_span_index(revertible);
    }
  }
  // Removing [2, 5) turns the range [1, 4) into [1, 2). Removing [2, 4) turns [2, 3) into the
  // empty [2, 2), which the last step widens to [2, 3) again.
  if (input_context->end_of_composing_span_index() > 0) {
    int32_t end = input_context->end_of_composing_span_index();
    int32_t start = input_context->start_of_composing_span_index();
    ShiftForRemoval(&end, start_index, end_index);
    ShiftForRemoval(&start, start_index, end_index);
    input_context->set_end_of_composing_span_index(end);
    input_context->set_start_of_composing_span_index(start);
  }
  int32_t selection_start = old_start_span;
  // The span that held the start is gone, so its character index means nothing in the span now at
  // that place and goes to 0. An end behind the removed range keeps its own.
  if (ShiftForRemoval(&selection_start, start_index, end_index)) {
    input_context->set_start_of_selection_character_index(0);
  }
  input_context->set_start_of_selection_span_index(selection_start);
  int32_t selection_end = input_context->end_of_selection_span_index();
  if (ShiftForRemoval(&selection_end, start_index, end_index)) {
    input_context->set_end_of_selection_character_index(0);
  }
  input_context->set_end_of_selection_span_index(selection_end);

  // A selection end past the spans, or at the start of a non-empty span,
  // goes to the end of the span before it. Only while spans remain. So does
  // one at the start of an empty span that the composing range (as the last
  // step below leaves it) no longer holds.
  if (spans->size() > 0 && input_context->end_of_selection_span_index() > 0) {
    if (input_context->end_of_selection_span_index() >= spans->size()) {
      MoveCursorToEndOfSpan(input_context, spans->size() - 1);
    }
    // Read again, since the move above may have changed it. With "ab", "cd", "ef" and the cursor
    // at (1, 2), removing "cd" leaves the cursor at (1, 0) before "ef", and it then goes to (0,
    // 2), after "ab".
    const int32_t end_span = input_context->end_of_selection_span_index();
    const int64_t composing_end =
        std::max<int64_t>(input_context->end_of_composing_span_index(),
                          int64_t{input_context->start_of_composing_span_index()} + 1);
    if (input_context->end_of_selection_character_index() == 0 && end_span > 0 &&
        end_span < spans->size() &&
        (!spans->Get(end_span).text().empty() ||
         (input_context->end_of_composing_span_index() > 0 && end_span >= composing_end))) {
      MoveCursorToEndOfSpan(input_context, end_span - 1);
    }
  }

  const bool cursor_was_in_removed_first_span =
      old_start_span == 0 && start_index == 0 &&
      input_context->start_of_selection_character_index() == 0 && spans->size() > 0 &&
      !spans->Get(0).text().empty();
  // A cursor that was in the removed first span would now stand in front of text that it did not
  // belong to, so it gets an empty span of its own. The same span keeps the list from being empty.
  if (spans->size() == 0 || cursor_was_in_removed_first_span) {
    InsertEmptyComposingSpan(input_context, 0);
    // The chain that had no span before it goes under the new first span. When no span is inserted
    // here, the chain is dropped on return. The id is taken only now, so none is used up for a
    // dropped chain.
    if (keep_deleted && !removed_at_start.text().empty()) {
      removed_at_start.set_span_id(NextSpanId(input_context));
      spans->Mutable(0)->mutable_deleted_span()->Swap(&removed_at_start);
    }
  }
  // Leaves the composing range with at least one span, also in a context that had none: 0 and 0
  // become [0, 1).
  if (input_context->end_of_composing_span_index() <=
      input_context->start_of_composing_span_index()) {
    input_context->set_end_of_composing_span_index(
        Inc(input_context->start_of_composing_span_index()));
  }
}

void RemoveSpan(InputContext* input_context, int index, bool keep_deleted) {
  RemoveSpans(input_context, index, index + 1, keep_deleted);
}

void MergeWithNextSpans(InputContext* input_context, int index, int count) {
  KE_CHECK_WITH_TEXT(index >= 0, "index >= 0");
  KE_CHECK_WITH_TEXT(int64_t{index} + count < input_context->spans_size(),
                     "index + count < spans->size()");
  OrderSelection(input_context);
  // Each round takes in the one span that follows, so the next one is again at index + 1 in the
  // next round.
  for (int k = 0; k < count; ++k) {
    TextSpan* span = input_context->mutable_spans(index);
    const TextSpan& next = input_context->spans(index + 1);
    // Measured before the text is appended: it is the distance by which positions in the next span
    // move.
    const int length = LengthInCodepoints(*span);
    span->mutable_text()->append(next.text());
    // Tested first because mutable_touch_data would give the span an empty touch_data even when
    // there is nothing to add.
    if (next.touch_data().touch_points_size() > 0) {
      for (const TouchPoint& point : next.touch_data().touch_points()) {
        span->mutable_touch_data()->add_touch_points()->CopyFrom(point);
      }
    }
    // The next span's deleted span replaces the one held here; without one, this span keeps its
    // own. The higher of the two ids stays.
    if (next.has_deleted_span()) span->mutable_deleted_span()->CopyFrom(next.deleted_span());
    span->set_span_id(std::max(span->span_id(), next.span_id()));
    if (input_context->start_of_composing_span_index() == index + 1) {
      input_context->set_start_of_composing_span_index(index);
    }
    if (input_context->end_of_composing_span_index() == int64_t{index} + 2) {
      input_context->set_end_of_composing_span_index(index + 1);
    }
    // Both ends have to move before RemoveSpan, which would reset a character index in the removed
    // span to 0. With "ab" and "cd", a cursor at (1, 1) becomes (0, 3).
    if (input_context->start_of_selection_span_index() == index + 1) {
      input_context->set_start_of_selection_span_index(index);
      input_context->set_start_of_selection_character_index(
          ToInt32(int64_t{input_context->start_of_selection_character_index()} + length));
    }
    if (input_context->end_of_selection_span_index() == index + 1) {
      input_context->set_end_of_selection_span_index(index);
      input_context->set_end_of_selection_character_index(
          ToInt32(int64_t{input_context->end_of_selection_character_index()} + length));
    }
    // Nothing is kept as deleted, since the text lives on in the merged span. `next` refers to the
    // removed span and must not be used after this.
    RemoveSpan(input_context, index + 1, false);
    // Invalid UTF-8 can join across the seam into fewer lead-byte steps.
    const int merged_length = LengthInCodepoints(input_context->spans(index));
    if (input_context->start_of_selection_span_index() == index &&
        input_context->start_of_selection_character_index() > merged_length) {
      input_context->set_start_of_selection_character_index(merged_length);
    }
    if (input_context->end_of_selection_span_index() == index &&
        input_context->end_of_selection_character_index() > merged_length) {
      input_context->set_end_of_selection_character_index(merged_length);
    }
  }
}

int ReplaceSelectedSpanText(InputContext* input_context, const std::string& text) {
  KE_CHECK_WITH_TEXT(input_context->start_of_selection_span_index() ==
                         input_context->end_of_selection_span_index(),
                     "input_context->start_of_selection_span_index() == "
                     "input_context->end_of_selection_span_index()");
  KE_CHECK_WITH_TEXT(input_context->start_of_selection_character_index() == 0,
                     "input_context->start_of_selection_character_index() == 0");
  const int32_t span_index = input_context->start_of_selection_span_index();
  KE_CHECK_WITH_TEXT(span_index >= 0 && span_index < input_context->spans_size(),
                     "span_index >= 0 && span_index < input_context->spans_size()");
  // Replaces the text of the whole span, even when the selection ends before the span does.
  // Afterwards the selection runs from 0 to the new length, so an empty text leaves a plain
  // cursor. Touch data and candidates stay as they were.
  input_context->mutable_spans(span_index)->set_text(text);
  const int length = LengthInCodepoints(text);
  input_context->set_end_of_selection_character_index(length);
  return length;
}

void SplitTextSpan(InputContext* input_context, int span_index, int codepoint_index) {
  auto* spans = input_context->mutable_spans();
  KE_CHECK_WITH_TEXT(span_index >= 0, "span_index >= 0");
  KE_CHECK_WITH_TEXT(span_index < spans->size(), "span_index < spans->size()");
  const std::string text = spans->Get(span_index).text();
  const int length = LengthInCodepoints(text);
  // 0 and the full length are valid cuts and give one empty part. An invalid index returns before
  // anything in the context has changed.
  if (codepoint_index < 0 || codepoint_index > length) {
    LOG(ERROR) << "SplitTextSpan: invalid codepoint_index=" << codepoint_index
               << " length=" << length;
    return;
  }
  OrderSelection(input_context);
  // Taken before InsertSpan shifts the fields. The tests below compare these old values with
  // span_index, which is in the old numbering as well.
  const int32_t composing_start = input_context->start_of_composing_span_index();
  const int32_t composing_end = input_context->end_of_composing_span_index();
  const int32_t start_span = input_context->start_of_selection_span_index();
  const int32_t start_character = input_context->start_of_selection_character_index();
  const int32_t end_span = input_context->end_of_selection_span_index();
  const int32_t end_character = input_context->end_of_selection_character_index();
  const bool had_selection = HasSelection(*input_context);
  const TouchData touch(spans->Get(span_index).touch_data());
  // Cut by lead-byte steps, as lengths are counted: the two parts' lengths
  // add up to the span's, whatever the bytes.
  const size_t cut = ByteOffsetOfCodepoint(text, codepoint_index);

  // The new span goes after the old one, so the left part keeps its index, id and nested spans.
  TextSpan* right = InsertSpan(input_context, span_index + 1);
  TextSpan* left = spans->Mutable(span_index);

  // Touch points can be divided only when they match the text one to one. A typed "hello" with 5
  // points cut at 2 leaves 2 points on the left and moves 3 to the right. Otherwise both parts
  // lose their touch data and literal text.
  if (!touch.is_gesture() && left->span_type() == TextSpan::SPAN_TYPE_TYPED &&
      touch.touch_points_size() == length && left->literal_text().empty()) {
    TouchData* right_touch = right->mutable_touch_data();
    for (int i = codepoint_index; i < touch.touch_points_size(); ++i) {
      right_touch->add_touch_points()->CopyFrom(touch.touch_points(i));
    }
    right_touch->set_is_gesture(false);
    left->mutable_touch_data()->mutable_touch_points()->DeleteSubrange(
        codepoint_index, touch.touch_points_size() - codepoint_index);
    right->set_span_type(TextSpan::SPAN_TYPE_TYPED);
  } else {
    if (left->has_span_type()) right->set_span_type(left->span_type());
    left->clear_touch_data();
    right->clear_touch_data();
    left->clear_literal_text();
    right->clear_literal_text();
  }
  // The candidates were made for the undivided text and fit neither part.
  left->clear_candidates();
  right->clear_candidates();
  if (left->is_separator()) right->set_is_separator(true);
  if (left->is_non_word()) right->set_is_non_word(true);
  right->set_text(text.substr(cut));
  left->set_text(text.substr(0, cut));

  // InsertSpan moved a composing range that starts right after the span;
  // the right part joins a range that ends with the span.
  if (composing_end == int64_t{span_index} + 1) {
    input_context->set_end_of_composing_span_index(span_index + 2);
  }
  // Splitting span 0 turns a range [0, 1) into [0, 2). A range [1, 2) was moved to [2, 3) by
  // InsertSpan and becomes [1, 3), so it takes in the right part.
  if (composing_start == int64_t{span_index} + 1) {
    input_context->set_start_of_composing_span_index(span_index + 1);
  }
  // An end exactly at the cut stays on the left, while a start at the cut goes to the right, so
  // the selection does not reach into a part it covers nothing of. In "hello", selecting 2 to 4
  // and cutting at 2 gives (1, 0) to (1, 2).
  if (end_span == span_index && end_character > codepoint_index) {
    input_context->set_end_of_selection_span_index(span_index + 1);
    input_context->set_end_of_selection_character_index(end_character - codepoint_index);
  }
  if (had_selection) {
    if (start_span == span_index && start_character >= codepoint_index) {
      input_context->set_start_of_selection_span_index(span_index + 1);
      input_context->set_start_of_selection_character_index(start_character - codepoint_index);
    }
  } else {
    // A cursor moves as one and follows the rule for the end, so at the cut it stays at the end of
    // the left part. Applying both rules would turn it into a selection.
    input_context->set_start_of_selection_span_index(
        input_context->end_of_selection_span_index());
    input_context->set_start_of_selection_character_index(
        input_context->end_of_selection_character_index());
  }
}

void DeleteSelection(InputContext* input_context, bool keep_deleted) {
  // Without a selection nothing changes, not even the composing range that the last step would
  // set.
  if (!HasSelection(*input_context)) return;
  // Bring both ends into the form the steps below expect; each is the same
  // position in the text.
  {
    const int size = input_context->spans_size();
    OrderSelection(input_context);
    // An end at the start of a non-empty span is the end of the one before.
    const int32_t end_span = input_context->end_of_selection_span_index();
    // With "ab" and "cd", a selection from (0, 1) to (1, 0) now ends at (0, 2), so "cd" is not
    // removed with the "b". An end on an empty span stays there, and that span is removed.
    if (input_context->end_of_selection_character_index() == 0 && end_span > 0 &&
        end_span < size && LengthInCodepoints(input_context->spans(end_span)) != 0) {
      input_context->set_end_of_selection_span_index(end_span - 1);
      input_context->set_end_of_selection_character_index(
          LengthInCodepoints(input_context->spans(end_span - 1)));
    }
    // A start at the end of a span, before the end's span, is the start of
    // the next one; removing from its own span would lose the text before it.
    const int32_t start_span = input_context->start_of_selection_span_index();
    // With "ab" and "cd", a start at (0, 2) and an end at (1, 1) becomes a start at (1, 0).
    if (start_span >= 0 && start_span < input_context->end_of_selection_span_index() &&
        start_span < size - 1 && input_context->start_of_selection_character_index() > 0 &&
        input_context->start_of_selection_character_index() >=
            LengthInCodepoints(input_context->spans(start_span))) {
      input_context->set_start_of_selection_span_index(start_span + 1);
      input_context->set_start_of_selection_character_index(0);
    }
    // The ends can meet after these steps: (0, 2) to (1, 0) covers no text.
    if (!HasSelection(*input_context)) return;
  }
  // This stops the process when the indices are not valid for the context. The steps above were
  // written with range tests because they run before it.
  const Selection original_selection = Selection::FromInputContext(*input_context);
  if (original_selection.end_character_index() == 0) {
    KE_CHECK_WITH_TEXT(
        LengthInCodepoints(input_context->spans(original_selection.end_span_index())) == 0,
        "LengthInCodepoints( input_context->spans(original_selection.end_span_index())) == 0");
  }

  const int start_index = original_selection.start_span_index();
  const int start_character = original_selection.start_character_index();
  const TextSpan& start_span = input_context->spans(start_index);
  // The flags are read now, because the splits and the removal below change or drop the span that
  // start_span refers to.
  const bool was_truncated = start_span.is_truncated();
  const bool was_sentence_start = start_span.is_sentence_start();
  const bool was_non_word = start_span.is_non_word();
  const bool start_inside =
      start_character > 0 && start_character < LengthInCodepoints(start_span);
  const bool cut_inside_unnumbered = start_inside && start_span.span_id() == 0;
  // A committed or gesture span whose tail is cut keeps its earlier form.
  const bool keep_original =
      start_inside && (start_span.span_type() == TextSpan::SPAN_TYPE_GESTURE ||
                       (start_span.span_id() != 0 &&
                        start_span.span_type() != TextSpan::SPAN_TYPE_EDITED));
  TextSpan original;
  // Copied before the splits, while the span still has its full text.
  if (keep_original) original.CopyFrom(start_span);

  // The end is cut first, so the start's position stays valid. In "hello" with 1 to 3 selected,
  // this gives "hel" and "lo", the cut at the start gives "h", "el" and "lo", and the removal
  // takes out "el".
  if (original_selection.EndIsInsideSpan(*input_context)) {
    SplitTextSpan(input_context, original_selection.end_span_index(),
                  original_selection.end_character_index());
  }
  {
    const Selection selection = Selection::FromInputContext(*input_context);
    if (selection.StartIsInsideSpan(*input_context)) {
      const int index = selection.start_span_index();
      SplitTextSpan(input_context, index, selection.start_character_index());
      const TextSpan& left = input_context->spans(index);
      // A space at the end of the remaining text becomes a separator span of its own: cutting "a
      // bc" at 2 leaves "a " on the left, which is split into "a" and " ".
      if (!left.is_separator() && !left.text().empty() &&
          CodepointFromEnd(left.text(), 0) == kSpace) {
        SplitTextSpan(input_context, index, LengthInCodepoints(left) - 1);
        input_context->mutable_spans(index + 1)->set_is_separator(true);
      }
    }
  }
  {
    const Selection selection = Selection::FromInputContext(*input_context);
    // After the cuts the selection covers whole spans, so they can be removed by number. The end
    // span is included, hence + 1.
    RemoveSpans(input_context, selection.start_span_index(), selection.end_span_index() + 1,
                keep_deleted);
  }

  const Selection new_selection = Selection::FromInputContext(*input_context);
  KE_CHECK_WITH_TEXT(new_selection.empty(), "new_selection.empty()");
  if (input_context->spans_size() > 0) {
    const int span_index = new_selection.start_span_index();
    KE_CHECK_WITH_TEXT(span_index < input_context->spans().size(),
                       "span_index < input_context->spans().size()");
    const TextSpan& span = input_context->spans(span_index);
    if (!span.text().empty()) {
      // At the very start of the text, or right after a separator, the cursor gets a new empty
      // span instead of staying on a span that it should not extend.
      if (span_index == 0 && new_selection.start_character_index() == 0) {
        InsertEmptyComposingSpan(input_context, 0);
      } else if (new_selection.start_character_index() == LengthInCodepoints(span) &&
                 span.is_separator()) {
        InsertEmptyComposingSpan(input_context, span_index + 1);
      }
    }
  } else {
    InsertEmptyComposingSpan(input_context, 0);
  }

  // start_index still names the left part when the start was inside its span. Otherwise it names
  // whatever has moved there, which takes over the flags of the removed span.
  if (start_index < input_context->spans_size()) {
    TextSpan* span = input_context->mutable_spans(start_index);
    if (was_truncated) {
      span->set_is_truncated(true);
      if (was_non_word) span->set_is_non_word(true);
    }
    if (was_sentence_start) span->set_is_sentence_start(true);
    if (cut_inside_unnumbered) span->set_bool_16(true);
    // A span "hello" with an id, cut after "he", becomes an EDITED span "he" that holds "hello" as
    // its original and has no id.
    if (keep_original) {
      span->set_span_type(TextSpan::SPAN_TYPE_EDITED);
      span->mutable_original_span()->Swap(&original);
      span->clear_span_id();
      if (!keep_deleted) span->clear_deleted_span();
    }
  }
  const int32_t cursor_span = input_context->start_of_selection_span_index();
  // The composing range ends up as just the span with the cursor, whatever it was before.
  input_context->set_start_of_composing_span_index(cursor_span);
  input_context->set_end_of_composing_span_index(Inc(cursor_span));
}

void InsertTouchDataAtCursor(InputContext* input_context, const TouchData& touch_data) {
  // New touches replace selected text, and the removed text is not kept as deleted.
  DeleteSelection(input_context, false);
  if (input_context->spans_size() == 0) InsertEmptyComposingSpan(input_context, 0);
  // A composing end past the spans (which the index rules allow) means the
  // last span.
  const int end = ClampIndex(input_context->end_of_composing_span_index(), 1,
                             input_context->spans_size());
  const int last = end - 1;
  // Cutting at the cursor leaves it at the end of the left part, so the branch for the end of a
  // span applies below: "he", the new span, "llo". The split also extends the composing end over
  // the right part, which is undone here.
  if (CursorIsInsideSpan(*input_context, last)) {
    SplitTextSpan(input_context, last, input_context->end_of_selection_character_index());
    input_context->set_end_of_composing_span_index(end);
  }
  TextSpan* span = input_context->mutable_spans(last);
  if (IsEmptySpan(*span)) {
    // An empty span takes the touch data itself, so no second span is needed.
    span->mutable_touch_data()->CopyFrom(touch_data);
  } else if (CursorIsAtEndOfSpan(*input_context, last)) {
    // The new span goes behind the last composing span and joins the range. InsertSpan does not
    // extend a range for a span added at its end, so that is done here.
    InsertSpan(input_context, end)->mutable_touch_data()->CopyFrom(touch_data);
    input_context->set_end_of_composing_span_index(end + 1);
    SetSelection(input_context, end, 0);
  } else {
    // With the cursor anywhere else, the new span goes in front of the last composing span and
    // becomes the whole range.
    InsertSpan(input_context, last)->mutable_touch_data()->CopyFrom(touch_data);
    input_context->set_start_of_composing_span_index(last);
    input_context->set_end_of_composing_span_index(end);
    SetSelection(input_context, last, 0);
  }
}

void CutSpanNesting(TextSpan* span, int max_depth) {
  std::vector<std::pair<TextSpan*, int>> queue = {{span, 0}};
  // The queue grows inside the loop, so entries are reached by index and copied out first;
  // push_back may move them. With max_depth 0 the span loses both nested spans, with 1 its
  // children stay and theirs go. A negative limit matches no depth and cuts nothing.
  for (size_t i = 0; i < queue.size(); ++i) {
    TextSpan* node = queue[i].first;
    const int depth = queue[i].second;
    if (depth == max_depth) {
      node->clear_deleted_span();
      node->clear_original_span();
      continue;
    }
    if (node->has_deleted_span()) queue.push_back({node->mutable_deleted_span(), depth + 1});
    if (node->has_original_span()) queue.push_back({node->mutable_original_span(), depth + 1});
  }
}

void CutContextNesting(InputContext* input_context, int max_depth) {
  for (TextSpan& span : *input_context->mutable_spans()) CutSpanNesting(&span, max_depth);
}

// ---- Pruning ----

void PruneBeforeCursor(InputContext* input_context, int max_codepoints) {
  const int size = input_context->spans_size();
  if (size == 0) return;
  // Clamped: pruning also runs on contexts whose indices were not validated.
  int first_kept = ClampIndex(input_context->start_of_selection_span_index(), 0, size - 1);
  // The cursor's span is kept whatever its length. With spans of 4, 4 and 4 code points, the
  // cursor in the third and a limit of 6, the count goes from 4 to 8, so spans 1 and 2 stay and
  // span 0 goes. Text after the cursor is neither counted nor removed.
  int64_t codepoints = LengthInCodepoints(input_context->spans(first_kept));
  while (codepoints < max_codepoints && first_kept > 0) {
    --first_kept;
    codepoints += LengthInCodepoints(input_context->spans(first_kept));
  }
  if (first_kept == 0) return;
  RemoveSpans(input_context, 0, first_kept, false);
  // Marks that text before the first span was dropped.
  if (input_context->spans_size() > 0) input_context->mutable_spans(0)->set_is_truncated(true);
}

void PruneInputContext(InputContext* input_context, int max_codepoints, int max_depth) {
  // Removing spans first means that nesting is cut only in those that stay.
  PruneBeforeCursor(input_context, max_codepoints);
  CutContextNesting(input_context, max_depth);
}

// ---- Literal candidates ----

void UpdateLiteralCandidate(TextSpan* span) {
  KE_CHECK_WITH_TEXT(span != nullptr, "span != nullptr");
  auto* candidates = span->mutable_candidates();
  // Only the first candidate is looked at, because this function keeps the literal one there.
  const bool literal_in_front =
      !candidates->empty() &&
      candidates->Get(0).candidate_type() == DecodedCandidate::CANDIDATE_TYPE_LITERAL;
  if (span->literal_text().empty()) {
    // Without literal text, a literal candidate in front is out of date and goes.
    if (literal_in_front) candidates->DeleteSubrange(0, 1);
    return;
  }
  if (!literal_in_front) {
    candidates->Add();
    // Brings the new candidate to the front by swaps, so the others keep their order. When one is
    // already there it is reused, and fields not set below keep their values.
    for (int i = candidates->size() - 1; i > 0; --i) candidates->SwapElements(i, i - 1);
  }
  DecodedCandidate* candidate = candidates->Mutable(0);
  KE_CHECK_WITH_TEXT(candidate != nullptr, "candidate != nullptr");
  candidate->set_candidate_type(DecodedCandidate::CANDIDATE_TYPE_LITERAL);
  candidate->set_text(span->literal_text());
  candidate->set_language_index(span->language_index());
}

void UpdateComposingLiteralCandidates(InputContext* input_context) {
  KE_CHECK_WITH_TEXT(input_context != nullptr, "input_context != nullptr");
  int start, end;
  ComposingRange(*input_context, &start, &end);
  for (int i = start; i < end; ++i) UpdateLiteralCandidate(input_context->mutable_spans(i));
}

bool MaybeUpdateComposingLiteralCandidates(const DecodingContext& decoding_context,
                                           InputContext* input_context) {
  // The result tells whether the update ran; on false the context is unchanged.
  if (!decoding_context.IsDecodeMode3()) return false;
  UpdateComposingLiteralCandidates(input_context);
  return true;
}

void DeduplicateLiteralCandidate(TextSpan* span) {
  if (!span->has_literal_candidate()) return;
  auto* candidates = span->mutable_candidates();
  int literal = -1;
  for (int i = 0; i < candidates->size(); ++i) {
    if (candidates->Get(i).candidate_type() == DecodedCandidate::CANDIDATE_TYPE_LITERAL) {
      literal = i;
      break;
    }
  }
  if (literal < 0) return;
  // The span's own literal candidate and the one in the list have to agree on the text. If they
  // differ, the list is kept as it is and the span's own one is dropped.
  if (candidates->Get(literal).text() != span->literal_candidate().text()) {
    span->clear_literal_candidate();
    return;
  }
  // Merged before the list entry is deleted. Fields set in the entry win, and those set only in
  // the span's own candidate stay.
  span->mutable_literal_candidate()->MergeFrom(candidates->Get(literal));
  candidates->DeleteSubrange(literal, 1);
  // For the literal "teh" and the list "teh", "the", the list is left with "the", which is now
  // first and gets marked.
  if (!candidates->empty()) candidates->Mutable(0)->set_is_autocorrection(true);
}

void SetLiteralCandidateFromText(TextSpan* span) {
  DecodedCandidate* literal = span->mutable_literal_candidate();
  // The text has to be set before the call below, which compares it with the literal candidate in
  // the list. If that one has another text, the candidate set here is cleared again.
  literal->set_text(span->text());
  literal->set_candidate_type(DecodedCandidate::CANDIDATE_TYPE_LITERAL);
  DeduplicateLiteralCandidate(span);
}

}  // namespace span_utils
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
