// Deleting code points before the cursor, or the selection.
//
//   DeleteTransformer deleter(&decoding_context);
//   deleter.Delete(&context, span_utils::LastGraphemeLength(context));
//
// Whole spans that a deletion removes are kept as deleted spans for a later
// revert. In a tapped transliteration (a span with literal text, the cursor
// at its end) each deleted code point shortens the literal text and drops
// one touch point; the shown text stays until it is decoded again. The
// context must have passed the input-context validation.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_DELETE_TRANSFORMER_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_DELETE_TRANSFORMER_H_

#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"

namespace keyboard {
namespace decoder {
namespace runtime {

class DecodingContext;

class DeleteTransformerInterface {
 public:
  virtual ~DeleteTransformerInterface() = default;
  virtual bool Delete(InputContext* input_context, int num_codepoints_to_delete) = 0;
};

class DeleteTransformer : public DeleteTransformerInterface {
 public:
  // The decoding context is borrowed and required.
  explicit DeleteTransformer(const DecodingContext* decoding_context);
  DeleteTransformer(const DeleteTransformer&) = delete;
  DeleteTransformer& operator=(const DeleteTransformer&) = delete;
  ~DeleteTransformer() override;

  // Deletes the selection when there is one, else num_codepoints_to_delete
  // code points before the cursor (fatal when negative or more than the
  // context holds). Returns whether composing is disabled.
  bool Delete(InputContext* input_context, int num_codepoints_to_delete) override;

 private:
  const DecodingContext* const decoding_context_;
};

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_DELETE_TRANSFORMER_H_
