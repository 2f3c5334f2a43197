/*
 * Hands out typing sessions over one fixed set of parameters, lexicons and models. A session gets
 * its own keyboard and token pool but points back to this decoder, which it asks for the position
 * of a lexicon.
 */
#include "inputmethod/keyboard/decoder/internal/decoder.h"

#include "base/logging.h"
#include "inputmethod/keyboard/decoder/internal/decoder_session.h"
#include "inputmethod/keyboard/decoder/internal/keyboard.h"
#include "inputmethod/keyboard/decoder/internal/token.h"

namespace keyboard {
namespace decoder {

Decoder::Decoder(const DecoderParams& params, std::vector<const LexiconInterface*> lexicons,
                 std::vector<const LanguageModelInterface*> language_models)
    : params_(params),
      lexicons_(std::move(lexicons)),
      language_models_(std::move(language_models)) {
  // The parameter has been moved from, so the member is counted. Positions 0 to 126 fit the int8_t
  // the session casts them to.
  CHECK_LE(lexicons_.size(), static_cast<size_t>(kMaxLexicons));
}

Decoder::~Decoder() = default;

std::unique_ptr<DecoderSessionInterface> Decoder::CreateSession(
    const KeyboardLayout& layout) const {
  auto token_pool = std::make_unique<TokenPool>(params_.token_pool_size());
  std::unique_ptr<Keyboard> keyboard = Keyboard::Create(layout);
  // The DecoderSession constructor treats a null keyboard as fatal.
  if (keyboard == nullptr) return nullptr;
  return std::make_unique<DecoderSession>(this, std::move(keyboard), std::move(token_pool));
}

// A lexicon listed twice gets its first position.
int Decoder::LexiconIndex(const LexiconInterface* lexicon) const {
  for (size_t i = 0; i < lexicons_.size(); ++i) {
    if (lexicons_[i] == lexicon) return static_cast<int>(i);
  }
  CHECK(false) << "Lexicon not found.";
  return -1;
}

}  // namespace decoder
}  // namespace keyboard
