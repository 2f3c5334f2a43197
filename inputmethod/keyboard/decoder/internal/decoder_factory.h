// Creates decoders. The factory holds no state.
//
//   DecoderFactory factory;
//   std::unique_ptr<DecoderInterface> decoder =
//       factory.CreateDecoder(params, {&lexicon}, {&language_model});
//   std::unique_ptr<DecoderSessionInterface> session = decoder->CreateSession(layout);
//   session->Decode(touch_data, "<S> I am", "");
//   std::vector<ScoredCandidate> results;
//   session->GetResults(&results, nullptr);
//
// The caller keeps owning the lexicons and language models; they must
// outlive the decoder and its sessions.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_DECODER_FACTORY_H_
#define INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_DECODER_FACTORY_H_

#include <memory>
#include <vector>

#include "inputmethod/keyboard/decoder/internal/decoder.h"

namespace keyboard {
namespace decoder {

class DecoderFactoryInterface {
 public:
  virtual ~DecoderFactoryInterface() = default;

  virtual std::unique_ptr<DecoderInterface> CreateDecoder(
      const DecoderParams& params, const std::vector<const LexiconInterface*>& lexicons,
      const std::vector<const LanguageModelInterface*>& language_models) const = 0;
};

class DecoderFactory : public DecoderFactoryInterface {
 public:
  // A decoder over copies of the three lists. Only the first
  // Decoder::kMaxLexicons lexicons are kept (with a warning): a hypothesis
  // records its lexicon's position in a signed byte.
  std::unique_ptr<DecoderInterface> CreateDecoder(
      const DecoderParams& params, const std::vector<const LexiconInterface*>& lexicons,
      const std::vector<const LanguageModelInterface*>& language_models) const override;
};

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_DECODER_FACTORY_H_
