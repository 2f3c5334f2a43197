// Undoing the last automatic change (an auto-correction, a combination
// rule, a double-space period...) of the revertible span and of the spans
// after it up to the cursor, as a backspace right after the change does.
//
//   RevertTransformer revert(&decoding_context);
//   if (!revert.Revert(&context)) deleter.Delete(&context, 1);
//
// Each restored span (type 8) keeps the span it replaces as its original
// span, so that the revert can itself be undone. The context must have
// passed the input-context validation.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_REVERT_TRANSFORMER_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_REVERT_TRANSFORMER_H_

#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"

namespace keyboard {
namespace decoder {
namespace runtime {

class DecodingContext;

class RevertTransformerInterface {
 public:
  virtual ~RevertTransformerInterface() = default;
  virtual bool Revert(InputContext* input_context) = 0;
};

class RevertTransformer : public RevertTransformerInterface {
 public:
  // The decoding context is borrowed and required.
  explicit RevertTransformer(const DecodingContext* decoding_context);
  RevertTransformer(const RevertTransformer&) = delete;
  RevertTransformer& operator=(const RevertTransformer&) = delete;
  ~RevertTransformer() override;

  // False, with the context unchanged, when nothing can be reverted: no
  // revertible span, a selection, or the cursor before the revertible span.
  bool Revert(InputContext* input_context) override;

 private:
  const DecodingContext* const decoding_context_;
};

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_REVERT_TRANSFORMER_H_
