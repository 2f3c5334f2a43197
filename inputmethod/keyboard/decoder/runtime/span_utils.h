// Reading and editing the input context's spans while keeping its index
// fields consistent.
//
// An InputContext describes the text around the cursor as a list of
// TextSpans plus index fields: the composing range [start, end) of span
// indices, the selection as two positions (span index, code-point index in
// the span's text) and the revertible span (-1 for none). Every component
// that inserts, removes, splits or merges spans does it through these
// functions, which shift the index fields and keep the text that was removed
// as a chain of deleted spans for a later revert.
//
// Lengths and positions count code points by the lead byte of each
// character (LengthInCodepoints), never stepping past the end of the text;
// texts are not required to be valid UTF-8. Violated preconditions are fatal
// checks; the one recoverable error is a split index outside the span
// (logged at ERROR, context unchanged). Queries never read outside the
// context, also for contexts whose indices were not validated. The edits
// read a selection whose start lies after its end as the same range with
// its ends swapped, and a composing end past the spans as the last span.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_SPAN_UTILS_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_SPAN_UTILS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/proto/touch-points.pb.h"

namespace keyboard {
namespace decoder {
namespace runtime {

class DecodingContext;

namespace span_utils {

// Nesting depth at which removed spans lose their own nested spans.
constexpr int kMaxDeletedSpanDepth = 15;
// How many spans back FindLanguageIndexBefore looks.
constexpr int kLanguageLookBack = 15;
// How many code points LastGraphemeLength looks at.
constexpr int kMaxGraphemeCodepoints = 8;

// ---- Span ids ----

// Hands out the next span id: last_span_id + 1, stored back into the
// context. A last_span_id of INT32_MAX (or below 0, which no valid context
// holds) wraps to 1 with a WARNING, so an id is always above 0.
int32_t NextSpanId(InputContext* input_context);

// ---- Queries ----

// Code points of the span's text, counted by lead-byte steps.
int LengthInCodepoints(const TextSpan& span);
int LengthInCodepoints(const std::string& text);
// Sum of LengthInCodepoints over spans [start, end), clamped to the spans.
int TotalLengthInCodepoints(const InputContext& input_context, int start, int end);
// The text decoded to code points (bad bytes give U+FFFD).
std::vector<int32_t> SpanCodepoints(const TextSpan& span);
// Code points of the spans before the selection-start span plus the
// selection-start character index.
int CursorOffsetInCodepoints(const InputContext& input_context);
bool HasSelection(const InputContext& input_context);
// Empty text and no touch points.
bool IsEmptySpan(const TextSpan& span);
// A single tap (not a gesture) on the space key.
bool IsSpaceTap(const TextSpan& span);
// A gesture with points but no text yet whose last point does not end it.
bool IsGestureInProgress(const TextSpan& span);
bool IsCombiningCodepoint(int32_t codepoint);
// Non-empty text of white space only.
bool IsWhitespaceSpan(const TextSpan& span);
// The n-th code point from the end (0: the last); 0 when there is none.
int32_t CodepointFromEnd(const std::string& text, int n);
// Cursor (empty selection) at the end of span_index / strictly inside it.
// span_index must lie in [0, number of spans]; the number itself is false.
bool CursorIsAtEndOfSpan(const InputContext& input_context, int span_index);
bool CursorIsInsideSpan(const InputContext& input_context, int span_index);
// The span before span_index, or failing that the one after it, is not a
// separator. span_index must lie in [0, number of spans].
bool IsAdjacentToWordSpan(const InputContext& input_context, int span_index);
// Some composing span has span type 7 (edited).
bool ComposingRangeHasEditedSpan(const InputContext& input_context);
// The language index of the nearest span before `index` that has one,
// looking at most kLanguageLookBack spans back and not past a sentence
// start; 0 when none.
int FindLanguageIndexBefore(const InputContext& input_context, int index);
// Code points before the cursor that one backspace removes together
// (combining marks, zero-width-joiner sequences, flags); at most
// kMaxGraphemeCodepoints.
int LastGraphemeLength(const InputContext& input_context);
// The composing spans' texts concatenated.
std::string GetComposingText(const InputContext& input_context);
// Empty when the last composing span is an empty gesture span (type 2);
// else the composing texts, joined by U+200B when insert_separator.
std::string GetComposingTextJoined(const InputContext& input_context, bool insert_separator);

// The composing text on either side of the cursor: the composing spans
// before the selection start plus that span's text up to it, and the
// selection-end span's text from the selection end plus the composing spans
// after it.
struct TextAroundCursor {
  std::string before;
  std::string after;
};
TextAroundCursor ComposingTextAroundCursor(const InputContext& input_context);

// Code points of the span with all its nested deleted and original spans.
int SpanTreeCodepoints(const TextSpan& span);
// 1 + the deeper of its deleted span and original span (absent: 0).
int SpanTreeDepth(const TextSpan& span);
// Whether the context is large enough, or nested deep enough, to prune.
bool NeedsPruning(const InputContext& input_context, int max_codepoints, int max_depth);

// ---- Mutations ----

// Inserts an empty span at index (0 <= index <= number of spans) and shifts
// the composing range, the selection and the revertible span. Returns it.
TextSpan* InsertSpan(InputContext* input_context, int index);
// Inserts an empty span of type 6 at index, makes it the composing range
// and puts the cursor into it.
void InsertEmptyComposingSpan(InputContext* input_context, int index);
// Removes spans [start_index, end_index). With keep_deleted the removed
// texts are kept as a chain of deleted spans (each with a new span id) under
// the span before the range. The context always keeps at least one span: an
// empty composing span when nothing else is left.
void RemoveSpans(InputContext* input_context, int start_index, int end_index,
                 bool keep_deleted);
void RemoveSpan(InputContext* input_context, int index, bool keep_deleted);
// Appends the next `count` spans to span index (text, touch points, the
// larger span id). Requires index >= 0 and index + count < number of spans.
void MergeWithNextSpans(InputContext* input_context, int index, int count);
// Moves the selection end (and a cursor) to the end of span index; returns
// the new end character index.
int MoveCursorToEndOfSpan(InputContext* input_context, int index);
// Replaces the text of the span that the selection starts at (the selection
// must start at its beginning and end in it) and selects the new text.
// Returns the new length.
int ReplaceSelectedSpanText(InputContext* input_context, const std::string& text);
// Splits span span_index before code point codepoint_index; the right part
// becomes span span_index + 1. An index outside [0, length] is logged at
// ERROR and changes nothing.
void SplitTextSpan(InputContext* input_context, int span_index, int codepoint_index);
// Removes the selected text and leaves a composing span at its place.
void DeleteSelection(InputContext* input_context, bool keep_deleted);
// Deletes the selection and puts touch_data into the composing span at the
// cursor (a new one unless the span there is empty).
void InsertTouchDataAtCursor(InputContext* input_context, const TouchData& touch_data);
// Drops the deleted and original spans nested at depth max_depth (the
// span's own are at depth 1) and below.
void CutSpanNesting(TextSpan* span, int max_depth);
// The same from every span of the context, which sit at depth 0.
void CutContextNesting(InputContext* input_context, int max_depth);

// ---- Pruning ----

// Removes the spans before the ones that hold the last max_codepoints code
// points up to the cursor span; the new first span is marked truncated.
void PruneBeforeCursor(InputContext* input_context, int max_codepoints);
// PruneBeforeCursor, then CutContextNesting. Callers test NeedsPruning first.
void PruneInputContext(InputContext* input_context, int max_codepoints, int max_depth);

// ---- Literal candidates ----

// Keeps a candidate of type 1 holding literal_text in front of the span's
// candidates (removes it when literal_text is empty).
void UpdateLiteralCandidate(TextSpan* span);
// UpdateLiteralCandidate on every composing span.
void UpdateComposingLiteralCandidates(InputContext* input_context);
// The same, only in decode mode 3; returns whether it ran.
bool MaybeUpdateComposingLiteralCandidates(const DecodingContext& decoding_context,
                                           InputContext* input_context);
// Drops the literal candidate when it differs from the first type-1
// candidate; when equal, merges that candidate into it and removes it from
// the list, flagging the new first candidate as an auto-correction.
void DeduplicateLiteralCandidate(TextSpan* span);
// The literal candidate becomes the span's text (type 1), then deduplicated.
void SetLiteralCandidateFromText(TextSpan* span);

}  // namespace span_utils
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_SPAN_UTILS_H_
