/*
 * Deletes text before the cursor by first turning the deletion into a selection. The start of the
 * selection walks left from the cursor until the requested code points are covered; an existing
 * selection skips the walk. Both ends are then tidied at span borders and
 * span_utils::DeleteSelection removes what lies between them. Literal text of a tapped
 * transliteration is the exception, being shortened during the walk itself. The last step records
 * in the context whether composing is possible at the new cursor.
 */
#include "inputmethod/keyboard/decoder/runtime/delete_transformer.h"

#include <cstdint>
#include <string>

#include "base/logging.h"
#include "i18n/utf8/utf8.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/selection.h"
#include "inputmethod/keyboard/decoder/runtime/span_utils.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

// Drops the last character (not only its last byte, which would leave a
// broken sequence behind a non-ASCII letter).
void DropLastCodepoint(std::string* text) {
  // For "aé", three bytes long, the last character starts at offset 1, so the text is cut to the
  // single byte of "a". The text must not be empty; Delete checks that before calling.
  const char* begin = text->data();
  text->resize(static_cast<size_t>(utf8::PrevCharStart(begin, begin + text->size()) - begin));
}

}  // namespace

DeleteTransformer::DeleteTransformer(const DecodingContext* decoding_context)
    : decoding_context_(CHECK_NOTNULL(decoding_context)) {}

DeleteTransformer::~DeleteTransformer() = default;

bool DeleteTransformer::Delete(InputContext* input_context, int num_codepoints_to_delete) {
  CHECK_NOTNULL(input_context);
  CHECK(num_codepoints_to_delete >= 0) << "Must be greater than or equal to 0";
  // Counts the whole context, including text after the cursor. A count can therefore pass although
  // less text lies before the cursor; the walk below then stops at the very beginning.
  CHECK(span_utils::TotalLengthInCodepoints(*input_context, 0, input_context->spans_size()) >=
        num_codepoints_to_delete)
      << "Not enough codepoints to delete";

  // Kept for the case in which the selection made by the walk turns out to hold no text.
  const int32_t original_span = input_context->start_of_selection_span_index();
  const int32_t original_character = input_context->start_of_selection_character_index();
  // With a selection the count is ignored, since zero remaining code points skip the walk.
  int remaining = span_utils::HasSelection(*input_context) ? 0 : num_codepoints_to_delete;
  int span_index = input_context->start_of_selection_span_index();
  int character_index = input_context->start_of_selection_character_index();
  // For "abcd" and "ef" with the cursor after "f" and a count of 3, the walk uses up 2 in the
  // second span, steps to the end of the first, and stops there at character 3.
  while (remaining > 0 && !(span_index == 0 && character_index == 0)) {
    TextSpan* span = input_context->mutable_spans(span_index);
    // The cursor index is not moved per deleted code point, because the shown text does not shrink
    // with the literal text. The condition thus still holds in the next round, until the literal
    // text is empty.
    if (!span->literal_text().empty() &&
        character_index == span_utils::LengthInCodepoints(*span)) {
      DropLastCodepoint(span->mutable_literal_text());
      span_utils::UpdateLiteralCandidate(span);
      if (span->span_id() == 0) span->set_bool_16(true);
      if (span->touch_data().touch_points_size() == 0) {
        LOG(ERROR) << "Missing touch data for tapped transliteration";
      } else {
        span->mutable_touch_data()->mutable_touch_points()->RemoveLast();
      }
      // With the last literal code point gone, the start jumps to the front of the span, so the
      // selection covers all of the shown text and it is deleted below.
      if (span->literal_text().empty()) character_index = 0;
      --remaining;
    } else if (span_index == 0 || character_index > 0) {
      if (character_index >= remaining) {
        character_index -= remaining;
        remaining = 0;
      } else {
        remaining -= character_index;
        character_index = 0;
      }
    } else {
      // Crossing a border costs no code point. An empty span is entered at index 0 and left again
      // in the next round.
      --span_index;
      character_index = span_utils::LengthInCodepoints(input_context->spans(span_index));
    }
  }
  input_context->set_start_of_selection_span_index(span_index);
  input_context->set_start_of_selection_character_index(character_index);

  if (span_utils::HasSelection(*input_context)) {
    const int end_span = input_context->end_of_selection_span_index();
    // An end at character 0 takes nothing from its span, so it moves back to the end of the span
    // before. An empty end span is left alone, so that it can go with the deletion.
    if (input_context->end_of_selection_character_index() == 0 && end_span > 0 &&
        span_utils::LengthInCodepoints(input_context->spans(end_span)) > 0) {
      input_context->set_end_of_selection_span_index(end_span - 1);
      input_context->set_end_of_selection_character_index(
          span_utils::LengthInCodepoints(input_context->spans(end_span - 1)));
    }
    // Only while the start stays before the end.
    const int start_span = input_context->start_of_selection_span_index();
    const int start_length = span_utils::LengthInCodepoints(input_context->spans(start_span));
    // The mirror case: a start behind the last character of a span takes nothing from it and moves
    // to the front of the next span.
    if (start_length > 0 && input_context->start_of_selection_character_index() == start_length &&
        start_span < input_context->end_of_selection_span_index()) {
      input_context->set_start_of_selection_span_index(start_span + 1);
      input_context->set_start_of_selection_character_index(0);
    }
    if (span_utils::HasSelection(*input_context)) {
      // Must be computed before DeleteSelection changes the spans it counts. A deletion that
      // covers no whole span, such as two letters off the end of a word, is not kept.
      const bool keep_deleted =
          Selection::FromInputContext(*input_context).CountWholeSpans(*input_context) > 0;
      span_utils::DeleteSelection(input_context, keep_deleted);
    } else {
      // Only empty spans lay before the cursor: it stays where it was, in
      // the composing range, instead of in an empty span before it.
      input_context->set_start_of_selection_span_index(original_span);
      input_context->set_start_of_selection_character_index(original_character);
      input_context->set_end_of_selection_span_index(original_span);
      input_context->set_end_of_selection_character_index(original_character);
    }
  }

  // Evaluated after the deletion, because the cursor may now be in another span with other
  // neighbours.
  bool composing_disabled = decoding_context_->DisableComposing();
  const int end_span = input_context->end_of_selection_span_index();
  if (!composing_disabled && end_span >= 0 && end_span < input_context->spans_size()) {
    const TextSpan& span = input_context->spans(end_span);
    // A cursor in a non-empty word that directly touches another word span also rules out
    // composing.
    composing_disabled = !span.is_separator() && !span.text().empty() &&
                         span_utils::IsAdjacentToWordSpan(*input_context, end_span);
  }
  input_context->set_composing_disabled(composing_disabled);
  // Reports only the runtime switch. The result that includes the neighbouring words is found in
  // the context's composing_disabled field, so the two can differ.
  return decoding_context_->DisableComposing();
}

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
