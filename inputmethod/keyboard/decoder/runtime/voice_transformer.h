// Dictated text into the input context: voice input starts with an empty
// composing span at the cursor (replacing the word that holds it), each
// recogniser update replaces the voice spans still changing by one span
// (type 14) per streaming span, commits those that became final with their
// alternatives, and the end commits every voice span but the one at the
// cursor.
//
//   VoiceTransformer voice(&language_utils, &decoding_context);
//   voice.BeginVoiceInput(&context);
//   voice.ApplyStreamingContext(&context, data.streaming_input_context());
//   voice.EndVoiceInput(&context);
//
// The streaming bytes come from the client: a parse that stops early keeps
// what it read, and an update without spans or with a final span after a
// changing one is ignored ("Invalid Streaming Context. Ignoring the voice
// update."). The context must have passed the input-context validation. No
// state between calls.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_VOICE_TRANSFORMER_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_VOICE_TRANSFORMER_H_

#include <string>

#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"

namespace keyboard {
namespace decoder {
namespace runtime {

class DecodingContext;
class LanguageUtilsInterface;

class VoiceTransformerInterface {
 public:
  virtual ~VoiceTransformerInterface() = default;
  virtual void ApplyStreamingContext(InputContext* input_context,
                                     const std::string& streaming_input_context) = 0;
  virtual void BeginVoiceInput(InputContext* input_context) = 0;
  virtual void EndVoiceInput(InputContext* input_context) = 0;
};

class VoiceTransformer : public VoiceTransformerInterface {
 public:
  // Both borrowed and required.
  VoiceTransformer(const LanguageUtilsInterface* language_utils,
                   const DecodingContext* decoding_context);
  VoiceTransformer(const VoiceTransformer&) = delete;
  VoiceTransformer& operator=(const VoiceTransformer&) = delete;
  ~VoiceTransformer() override;

  // `streaming_input_context` is a serialized
  // corvane.transcription.StreamingInputContext.
  void ApplyStreamingContext(InputContext* input_context,
                             const std::string& streaming_input_context) override;
  void BeginVoiceInput(InputContext* input_context) override;
  void EndVoiceInput(InputContext* input_context) override;

 private:
  void UpdateSpanFlags(InputContext* input_context, int index) const;
  // Composing spans outside the selection get ids and leave the range.
  void FinishComposing(InputContext* input_context) const;
  std::string Capitalize(const InputContext& input_context, const TextSpan& span,
                         const std::string& text) const;

  const LanguageUtilsInterface* const language_utils_;
  const DecodingContext* const decoding_context_;
};

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_VOICE_TRANSFORMER_H_
