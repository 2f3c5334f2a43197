// One gesture sub-decoder: the keyboard decoding core over the lexicons and
// language models it is given, for the layout of its language. The core's
// candidates (words joined by spaces) become scored token sequences tagged
// with the sub-decoder's language: a token per word, or per syllable of a
// word spelled in compatibility jamo.
#ifndef QUORRA_ENGINE_GESTURE_INTERNAL_GESTURE_DECODER_IMPL_H_
#define QUORRA_ENGINE_GESTURE_INTERNAL_GESTURE_DECODER_IMPL_H_

#include <memory>
#include <string>
#include <vector>

#include "inputmethod/keyboard/decoder/internal/decoder.h"
#include "inputmethod/keyboard/decoder/internal/decoder_session.h"
#include "quorra/engine/gesture/internal/gesture_decoder_interface.h"
#include "quorra/engine/gesture/proto/config.pb.h"

namespace quorra {
namespace engine {
namespace gesture {

class GestureDecoderImpl : public GestureDecoderInterface {
 public:
  explicit GestureDecoderImpl(const proto::Config_SubDecoderConfig& config);
  ~GestureDecoderImpl() override;

  GestureDecoderImpl(const GestureDecoderImpl&) = delete;
  GestureDecoderImpl& operator=(const GestureDecoderImpl&) = delete;

  // Logged only: the manager reloads its sub-decoders.
  void ReloadOnDataOrSettingChanged() override;
  void ResetUserId(const std::string& user_id) override;
  void SetKeyboardLayout(int language, const keyboard::decoder::KeyboardLayout& layout) override;
  using GestureDecoderInterface::Decode;
  using GestureDecoderInterface::DecodeCandidates;
  int Decode(const keyboard::decoder::TouchData& touch_data, std::vector<ScoredTokenSequence>* out,
             const std::string& context, const std::string& second_context) override;
  int DecodeCandidates(const keyboard::decoder::TouchData& touch_data,
                       std::vector<keyboard::decoder::ScoredCandidate>* out,
                       const std::string& context, const std::string& second_context) override;
  void Reset() override;
  int GetFilteredResults(const std::vector<std::string>& words,
                         std::vector<ScoredTokenSequence>* out) override;

  void AddLanguageModel(std::unique_ptr<keyboard::decoder::LanguageModelInterface> model);
  void AddLexicon(std::unique_ptr<keyboard::decoder::LexiconInterface> lexicon);

  const proto::Config_SubDecoderConfig& config() const { return config_; }
  size_t lexicon_count() const { return lexicons_.size(); }
  size_t language_model_count() const { return language_models_.size(); }
  const keyboard::decoder::KeyboardLayout& layout() const { return layout_; }

  // The conversion of Decode, exposed for tests: `candidates` whose text
  // starts with `prefix` and a space (all when `prefix` is empty).
  void Convert(const std::vector<keyboard::decoder::ScoredCandidate>& candidates,
               const std::string& prefix, std::vector<ScoredTokenSequence>* out) const;

 private:
  void DropDecoder();

  const proto::Config_SubDecoderConfig config_;
  keyboard::decoder::KeyboardLayout layout_;
  // Declared before the decoder and its session, which point into them and
  // so are destroyed first.
  std::vector<std::unique_ptr<keyboard::decoder::LanguageModelInterface>> language_models_;
  std::vector<std::unique_ptr<keyboard::decoder::LexiconInterface>> lexicons_;
  std::unique_ptr<keyboard::decoder::DecoderInterface> decoder_;
  std::unique_ptr<keyboard::decoder::DecoderSessionInterface> session_;
  std::vector<keyboard::decoder::ScoredCandidate> results_;
};

}  // namespace gesture
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_GESTURE_INTERNAL_GESTURE_DECODER_IMPL_H_
