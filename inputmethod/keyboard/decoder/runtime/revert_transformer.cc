/*
 * Puts back the original spans kept inside changed spans. Revert first rejects contexts it cannot
 * handle, before touching anything. It then drops the empty span at the cursor and a separator
 * before it, swaps originals in from the last remaining span back to the revertible one, and
 * finally sets up a composing range and cursor that fit the new spans.
 */
#include "inputmethod/keyboard/decoder/runtime/revert_transformer.h"

#include "base/logging.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/span_utils.h"

namespace keyboard {
namespace decoder {
namespace runtime {

RevertTransformer::RevertTransformer(const DecodingContext* decoding_context)
    : decoding_context_(CHECK_NOTNULL(decoding_context)) {}

RevertTransformer::~RevertTransformer() = default;

bool RevertTransformer::Revert(InputContext* input_context) {
  CHECK_NOTNULL(input_context);
  const int revertible = input_context->revertible_span_index();
  int a = input_context->start_of_selection_span_index();
  // Indices outside the spans revert nothing, whatever validated them.
  if (revertible < 0 || revertible >= input_context->spans_size() || a < revertible ||
      a >= input_context->spans_size() || span_utils::HasSelection(*input_context)) {
    return false;
  }
  if (!input_context->spans(revertible).has_original_span()) {
    LOG(ERROR) << "No original span for revertible span";
    return false;
  }

  // The empty composing span and the separator typed after the change go.
  // Never the revertible span itself: that would leave nothing to restore.
  if (a > 0 && a > revertible && input_context->spans(a).text().empty()) {
    span_utils::RemoveSpan(input_context, a, false);
    --a;
    if (a != revertible && input_context->spans(a).is_separator()) {
      span_utils::RemoveSpan(input_context, a, false);
      --a;
    }
  }

  for (int i = a; i >= revertible; --i) {
    TextSpan* span = input_context->mutable_spans(i);
    // Spans in the range that hold no original stay as they are.
    if (!span->has_original_span()) continue;
    TextSpan restored(span->original_span());
    restored.set_span_type(TextSpan::SPAN_TYPE_REVERTED);
    restored.clear_touch_data();
    restored.clear_candidates();
    TextSpan* undone = restored.mutable_original_span();
    // The whole current span is copied, including its own original, before the swap below
    // overwrites it. The copy gets a fresh ID, while the restored span keeps the ID stored in the
    // original.
    undone->CopyFrom(*span);
    undone->set_span_id(span_utils::NextSpanId(input_context));
    if (decoding_context_->ExperimentBool4() &&
        span->span_type() == TextSpan::SPAN_TYPE_AUTOCORRECTED) {
      // In this experiment the corrected text stays and only the span's other data is reverted.
      restored.set_text(span->text());
    }
    span->Swap(&restored);
  }
  // The change is used up: a further call returns false until a new revertible index is set.
  input_context->set_revertible_span_index(-1);

  // A separator is not composed, so an empty composing span goes after it. Otherwise the restored
  // spans become the composing range, whose end index is exclusive, with the cursor after the last
  // code point: for "helo" alone, range 0 to 1 and character 4.
  if (input_context->spans(a).is_separator()) {
    span_utils::InsertEmptyComposingSpan(input_context, a + 1);
  } else {
    input_context->set_start_of_composing_span_index(revertible);
    input_context->set_end_of_composing_span_index(a + 1);
    const int length = span_utils::LengthInCodepoints(input_context->spans(a));
    input_context->set_start_of_selection_span_index(a);
    input_context->set_start_of_selection_character_index(length);
    input_context->set_end_of_selection_span_index(a);
    input_context->set_end_of_selection_character_index(length);
  }
  return true;
}

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
