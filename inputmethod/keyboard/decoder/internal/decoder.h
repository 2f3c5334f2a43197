// An immutable decoder: parameters, lexicons and language models, from which
// sessions are made, one per keyboard layout and thread. A decoder may be
// shared by sessions on different threads; it never changes after creation.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_DECODER_H_
#define INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_DECODER_H_

#include <memory>
#include <vector>

#include "inputmethod/keyboard/decoder/internal/language_model_interface.h"
#include "inputmethod/keyboard/decoder/internal/lexicon_interface.h"
#include "inputmethod/keyboard/decoder/proto/decoder-params.pb.h"

namespace keyboard {
namespace decoder {

class DecoderSessionInterface;
class KeyboardLayout;

class DecoderInterface {
 public:
  virtual ~DecoderInterface() = default;

  // A new session for `layout`, or null when the layout has no decodable key.
  virtual std::unique_ptr<DecoderSessionInterface> CreateSession(
      const KeyboardLayout& layout) const = 0;
};

class Decoder : public DecoderInterface {
 public:
  static constexpr int kMaxLexicons = 127;

  // Neither lexicons nor models are owned. At most kMaxLexicons lexicons.
  Decoder(const DecoderParams& params, std::vector<const LexiconInterface*> lexicons,
          std::vector<const LanguageModelInterface*> language_models);
  ~Decoder() override;

  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  std::unique_ptr<DecoderSessionInterface> CreateSession(
      const KeyboardLayout& layout) const override;

  const DecoderParams& params() const { return params_; }
  const std::vector<const LexiconInterface*>& lexicons() const { return lexicons_; }
  const std::vector<const LanguageModelInterface*>& language_models() const {
    return language_models_;
  }

  // The position of `lexicon` in lexicons(); a lexicon of another decoder is
  // a fatal error.
  int LexiconIndex(const LexiconInterface* lexicon) const;

 private:
  const DecoderParams params_;
  const std::vector<const LexiconInterface*> lexicons_;
  const std::vector<const LanguageModelInterface*> language_models_;
};

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_DECODER_H_
