// Test helper: input contexts written as short strings.
//
//   "[hello]5#3! [ ]6s {[wor|]1}"
//
// Each [text] is a span, followed by its span type (digits), "#id" (also
// "#-1") and flags: "s" separator, "S" sentence start, "n" non-word, "!" the
// revertible span. "{" and "}" enclose the composing spans. In a span's text
// "|" is the cursor; "<" and ">" are the ends of a selection. Texts must not
// hold these characters. Parsing sets last_span_id to the largest id and
// revertible_span_index to -1 unless a span has "!".
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_CONTEXT_NOTATION_FOR_TEST_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_CONTEXT_NOTATION_FOR_TEST_H_

#include <string>
#include <string_view>

#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"

namespace keyboard {
namespace decoder {
namespace runtime {

InputContext ParseContext(std::string_view notation);
std::string ContextNotation(const InputContext& context);

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_CONTEXT_NOTATION_FOR_TEST_H_
