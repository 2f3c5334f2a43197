/*
 * Copies the lexicon list, cuts it to the decoder's limit and builds a decoder from it.
 */
#include "inputmethod/keyboard/decoder/internal/decoder_factory.h"

#include "base/logging.h"

namespace keyboard {
namespace decoder {

std::unique_ptr<DecoderInterface> DecoderFactory::CreateDecoder(
    const DecoderParams& params, const std::vector<const LexiconInterface*>& lexicons,
    const std::vector<const LanguageModelInterface*>& language_models) const {
  std::vector<const LexiconInterface*> kept = lexicons;
  // The Decoder constructor aborts above the limit, so the cut comes first: of 130 lexicons the
  // last 3 are dropped.
  if (kept.size() > static_cast<size_t>(Decoder::kMaxLexicons)) {
    LOG(WARNING) << "Too many lexicons. Reducing to " << Decoder::kMaxLexicons << ".";
    kept.resize(Decoder::kMaxLexicons);
  }
  return std::make_unique<Decoder>(params, std::move(kept), language_models);
}

}  // namespace decoder
}  // namespace keyboard
