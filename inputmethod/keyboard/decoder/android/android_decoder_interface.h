// What the keyboard runtime asks of its decoder: configuration (models,
// layout, parameters, badwords), decoding of touch input and of text, scores
// of given candidates, and the operations on personal (dynamic) models.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_ANDROID_ANDROID_DECODER_INTERFACE_H_
#define INPUTMETHOD_KEYBOARD_DECODER_ANDROID_ANDROID_DECODER_INTERFACE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "inputmethod/keyboard/decoder/internal/language_model_interface.h"
#include "inputmethod/keyboard/decoder/internal/lexicon_interface.h"
#include "inputmethod/keyboard/decoder/internal/scored_candidate.h"

namespace keyboard {
namespace lm {
class LoudsLmParams;
}  // namespace lm
namespace decoder {

class KeyboardLayout;
class LanguageModelDescriptor;
class TouchData;

namespace android {

// One request of ComputeLmScores: a model name and the candidates (words
// joined by single spaces) to score with it.
using LmScoreRequest = std::pair<std::string, std::vector<std::string>>;

class AndroidDecoderInterface {
 public:
  virtual ~AndroidDecoderInterface() = default;

  // Registers a static model under `name`: `lexicon` (not owned; it belongs
  // to `model`, or to whoever outlives this decoder) is searched by the
  // decoder, `model` (owned) scores. Either may be null. A model replaces the
  // one of the same name. `tag` is not used.
  virtual void AddLanguageModel(const std::string& name, const std::string& tag,
                                const LexiconInterface* lexicon,
                                std::unique_ptr<LanguageModelInterface> model) = 0;

  // Adds words and phrases (compared in lower case) to keep out of results.
  virtual void AddBadwords(const std::vector<std::string>& badwords) = 0;

  // Decodes `touch_data` (taps or one gesture, or nothing for next-word
  // predictions) after `context` (the words before it, separated by spaces)
  // into `*results` (callers pass an empty vector), best first. Returns the
  // confidence in the first result, from 0 to 1.
  virtual float Decode(const TouchData& touch_data, const std::string& context,
                       std::vector<ScoredCandidate>* results) = 0;

  // Decodes `text` as if each of its characters were tapped at the centre of
  // its key (or, without a key, by its code alone). An empty text gives
  // next-word predictions.
  virtual float DecodeText(const std::string& text, const std::string& context,
                           std::vector<ScoredCandidate>* results) = 0;

  // Opens the personal model of the descriptor's file_path (creating an
  // empty one when the file cannot be read and `create_if_missing`) and
  // uses it in decoding. False when it is open already or cannot be had.
  virtual bool OpenDynamicLm(const LanguageModelDescriptor& descriptor,
                             bool create_if_missing) = 0;

  // Stops using and closes the personal model; unsaved changes are lost.
  virtual void CloseDynamicLm(const std::string& file_name) = 0;

  virtual void SetKeyboardLayout(const KeyboardLayout& layout) = 0;

  // The parameters of the main static model, which override parts of the
  // decoder's own.
  virtual void SetLoudsLmParams(const keyboard::lm::LoudsLmParams& params) = 0;

  // The names of the static models, then of the personal models in use,
  // each in name order, that know `term`.
  virtual std::vector<std::string> GetLanguageModelsContainingTerm(std::string_view term) = 0;

  // For every request, the log-probability of each candidate phrase after
  // `context` under the named model (-infinity when the model is unknown or
  // cannot score it).
  virtual std::vector<std::vector<float>> ComputeLmScores(
      const std::string& context, const std::vector<LmScoreRequest>& requests) = 0;

  // Changes the count of `term` after `context` in the named personal model.
  virtual void IncrementNgram(const std::string& file_name, std::string_view term,
                              std::string_view context, int delta, uint32_t timestamp) = 0;

  // Saves the named personal model when it has changed.
  virtual bool FlushDynamicLm(const std::string& file_name) = 0;

  // Removes `term` and every n-gram holding it from the named personal model.
  virtual bool RemoveTerm(const std::string& file_name, std::string_view term) = 0;

  // The count of `term` after `context` in the named personal model in use.
  virtual int GetNgramCount(const std::string& file_name, std::string_view term,
                            std::string_view context) = 0;

  // The id under which the runtime keys a model's learning: 0 for every name.
  virtual int GetLanguageModelId(const std::string& name) {
    (void)name;
    return 0;
  }

  // True: a badword that the user typed literally is not put back among the
  // results.
  virtual void SetFilterTypedBadwords(bool filter) = 0;

  // Not supported by this decoder: logs an error.
  virtual void ApplyCandidateToSpans(const ScoredCandidate& candidate) = 0;

  // Whether pending learning may be applied when composing is aborted.
  virtual bool CanApplyPendingLearning() { return true; }
};

}  // namespace android
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_ANDROID_ANDROID_DECODER_INTERFACE_H_
