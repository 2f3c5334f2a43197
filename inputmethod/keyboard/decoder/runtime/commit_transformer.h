// Closing the word being composed: pending auto-corrections are applied
// (the typed form kept for a revert), span ids are handed out, automatic
// spaces go in, the letter after a sentence end is capitalised and the
// composing range moves on to the next word.
//
//   CommitTransformer commit(&language_utils, &decoding_context, decoder);
//   commit.Commit(&context);  // after every key press
//
// The context must have passed the input-context validation; a composing
// range outside the spans is a fatal check. Stateless between calls: one
// instance serves every thread.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_COMMIT_TRANSFORMER_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_COMMIT_TRANSFORMER_H_

#include <cstdint>

#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"

namespace keyboard {
namespace decoder {
namespace android {
class AndroidDecoderInterface;
}  // namespace android
namespace runtime {

class DecodingContext;
class LanguageUtilsInterface;

class CommitTransformerInterface {
 public:
  virtual ~CommitTransformerInterface() = default;
  virtual void Commit(InputContext* input_context) = 0;
  virtual void ApplyAutoCorrections(InputContext* input_context) = 0;
  virtual bool IsStandaloneCodepoint(int32_t codepoint) const = 0;
  virtual bool IsSentenceEndCodepoint(int32_t codepoint) const = 0;
  // A separator, an empty text, or a word of the language.
  virtual bool IsWordOrSeparator(const TextSpan& span) const = 0;
  virtual void SetDecoder(android::AndroidDecoderInterface* decoder) = 0;
};

class CommitTransformer : public CommitTransformerInterface {
 public:
  // The language utils and the decoding context are borrowed and required;
  // the decoder is borrowed and may be null (it is not used here).
  CommitTransformer(const LanguageUtilsInterface* language_utils,
                    const DecodingContext* decoding_context,
                    android::AndroidDecoderInterface* decoder);
  CommitTransformer(const CommitTransformer&) = delete;
  CommitTransformer& operator=(const CommitTransformer&) = delete;
  ~CommitTransformer() override;

  void Commit(InputContext* input_context) override;
  // Auto-corrects each composing span of type 1 whose first candidate is an
  // auto-correction; the typed span becomes its original span and the
  // revertible one.
  void ApplyAutoCorrections(InputContext* input_context) override;
  bool IsStandaloneCodepoint(int32_t codepoint) const override;
  bool IsSentenceEndCodepoint(int32_t codepoint) const override;
  bool IsWordOrSeparator(const TextSpan& span) const override;
  void SetDecoder(android::AndroidDecoderInterface* decoder) override { decoder_ = decoder; }

 private:
  void CommitGesture(InputContext* input_context);
  void AutoSpaceBeforeLastSpan(InputContext* input_context);
  void StartNextWord(InputContext* input_context);

  const LanguageUtilsInterface* const language_utils_;
  const DecodingContext* const decoding_context_;
  android::AndroidDecoderInterface* decoder_;
};

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_COMMIT_TRANSFORMER_H_
