// The selection of an input context and where its ends lie.
//
//   const Selection selection = Selection::FromInputContext(context);
//   if (!selection.empty() && selection.StartIsInsideSpan(context)) ...
//
// A Selection holds the four selection fields of an InputContext: start and
// end span index, start and end character (code-point) index.
// FromInputContext and the span queries stop the process when the selection
// is not valid for the context: callers validate client contexts first.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_SELECTION_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_SELECTION_H_

#include <cstdint>

#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"

namespace keyboard {
namespace decoder {
namespace runtime {

class Selection {
 public:
  Selection(int32_t start_span_index, int32_t start_character_index, int32_t end_span_index,
            int32_t end_character_index);

  // The context's selection; fatal when it is not valid for the context.
  static Selection FromInputContext(const InputContext& input_context);

  // 0 <= start span <= end span < number of spans, and the end character
  // index is at most the byte length of the end span's text.
  bool IsValidFor(const InputContext& input_context) const;
  // The start (end) lies strictly inside its span: at a character index of
  // at least 1 and below the span's length in code points. Fatal when the
  // selection is not valid for the context.
  bool StartIsInsideSpan(const InputContext& input_context) const;
  bool EndIsInsideSpan(const InputContext& input_context) const;
  // Number of spans wholly inside the selection.
  int CountWholeSpans(const InputContext& input_context) const;

  bool empty() const {
    return start_span_index_ == end_span_index_ &&
           start_character_index_ == end_character_index_;
  }
  int32_t start_span_index() const { return start_span_index_; }
  int32_t start_character_index() const { return start_character_index_; }
  int32_t end_span_index() const { return end_span_index_; }
  int32_t end_character_index() const { return end_character_index_; }

 private:
  int32_t start_span_index_;
  int32_t start_character_index_;
  int32_t end_span_index_;
  int32_t end_character_index_;
};

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_SELECTION_H_
