// What the application must change in its text field after an operation,
// computed from the input context before and after it.
//
//   ClientDiff diff = ComputeClientDiff(old_context, new_context);
//
// The application sees no spans: it holds the text before the composing
// region, the composing region and the text after it. The diff says which
// text to replace on either side, the new composing text around the cursor,
// the suggestions of the new composing span, the text-view suggestions of
// changed spans, and the keyboard's shift state and dynamic keys.
//
// Both contexts must have valid indices; their texts need not be valid
// UTF-8 (such text is compared byte by byte, and a prefix that cannot be cut
// at a character boundary is logged and treated as no common prefix).
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_INPUT_CONTEXT_APPLICATOR_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_INPUT_CONTEXT_APPLICATOR_H_

#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/runtime/span_utils.h"

namespace keyboard {
namespace decoder {
namespace runtime {

// The selection is empty, composing is not disabled and no composing span is
// a non-word: the application shows a composing region.
bool IsPlainlyComposing(const InputContext& input_context);

// span_utils::ComposingTextAroundCursor when the context is plainly
// composing, else two empty strings.
span_utils::TextAroundCursor ComposingTextAroundCursorIfPlain(const InputContext& input_context);

// The diff from old_context to new_context. The decoder sequence number
// (field 1) is left for the caller.
ClientDiff ComputeClientDiff(const InputContext& old_context, const InputContext& new_context);

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_INPUT_CONTEXT_APPLICATOR_H_
