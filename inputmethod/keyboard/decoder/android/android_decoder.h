// The decoder that the keyboard runtime drives: one decoding core per
// configuration over every registered model, and one decoding session per
// calling thread.
//
//   AndroidDecoder decoder(params);
//   decoder.SetKeyboardLayout(layout);
//   decoder.AddLanguageModel("en.lm", "", adapter->lexicon(), std::move(adapter));
//   decoder.OpenDynamicLm(personal_descriptor, /*create_if_missing=*/true);
//   std::vector<ScoredCandidate> results;
//   float confidence = decoder.Decode(touch_data, "<S> good", &results);
//
// The static models are mixed with the personal models in use by linear
// interpolation; the core searches their lexicons together. Every change of
// configuration (models, layout, parameters) rebuilds the core and every
// thread's session.
//
// Locking: the main mutex guards the configuration, the core, the sessions,
// the layout, the badwords and the model maps. Decodes, scoring and lookups
// hold it as readers, so threads decode at once, each in its own session;
// configuration changes hold it as writer. Operations on personal models
// first take the model mutex, which serialises them, and then the main
// mutex.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_ANDROID_ANDROID_DECODER_H_
#define INPUTMETHOD_KEYBOARD_DECODER_ANDROID_ANDROID_DECODER_H_

#include <pthread.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/mutex.h"
#include "inputmethod/keyboard/decoder/android/android_decoder_interface.h"
#include "inputmethod/keyboard/decoder/android/badword_filter.h"
#include "inputmethod/keyboard/decoder/internal/decoder.h"
#include "inputmethod/keyboard/decoder/internal/decoder_factory.h"
#include "inputmethod/keyboard/decoder/internal/decoder_session.h"
#include "inputmethod/keyboard/decoder/lm/dynamic/dynamic_lm.h"
#include "inputmethod/keyboard/decoder/lm/dynamic/dynamic_lm_factory.h"
#include "inputmethod/keyboard/decoder/lm/interpolated/interpolated_lm.h"
#include "inputmethod/keyboard/decoder/proto/android-decoder-params.pb.h"
#include "inputmethod/keyboard/decoder/proto/keyboard.pb.h"
#include "inputmethod/keyboard/lm/louds/proto/louds-lm.pb.h"

namespace keyboard {
namespace decoder {
namespace android {

class AndroidDecoder : public AndroidDecoderInterface {
 public:
  explicit AndroidDecoder(const AndroidDecoderParams& params);
  ~AndroidDecoder() override;

  AndroidDecoder(const AndroidDecoder&) = delete;
  AndroidDecoder& operator=(const AndroidDecoder&) = delete;

  void AddLanguageModel(const std::string& name, const std::string& tag,
                        const LexiconInterface* lexicon,
                        std::unique_ptr<LanguageModelInterface> model) override;
  void AddBadwords(const std::vector<std::string>& badwords) override;
  float Decode(const TouchData& touch_data, const std::string& context,
               std::vector<ScoredCandidate>* results) override;
  float DecodeText(const std::string& text, const std::string& context,
                   std::vector<ScoredCandidate>* results) override;
  bool OpenDynamicLm(const LanguageModelDescriptor& descriptor,
                     bool create_if_missing) override;
  void CloseDynamicLm(const std::string& file_name) override;
  void SetKeyboardLayout(const KeyboardLayout& layout) override;
  void SetLoudsLmParams(const keyboard::lm::LoudsLmParams& params) override;
  std::vector<std::string> GetLanguageModelsContainingTerm(std::string_view term) override;
  std::vector<std::vector<float>> ComputeLmScores(
      const std::string& context, const std::vector<LmScoreRequest>& requests) override;
  void IncrementNgram(const std::string& file_name, std::string_view term,
                      std::string_view context, int delta, uint32_t timestamp) override;
  bool FlushDynamicLm(const std::string& file_name) override;
  bool RemoveTerm(const std::string& file_name, std::string_view term) override;
  int GetNgramCount(const std::string& file_name, std::string_view term,
                    std::string_view context) override;
  void SetFilterTypedBadwords(bool filter) override;
  void ApplyCandidateToSpans(const ScoredCandidate& candidate) override;

  // The context as the decoder scores it: every term kept, except that a
  // capitalised term that the models do not know, or that starts a sentence
  // after "<S>", becomes lower case when that scores better. Each term is
  // followed by one space. Empty without models.
  std::string NormalizeContext(const std::string& context);

 private:
  // Requires mu_ (reader or writer).
  std::string NormalizeContextLocked(const std::string& context) const;
  // Rebuilds the interpolated model, the core and the sessions. Requires mu_
  // as writer.
  void RebuildLocked();
  // Replaces every thread's session by a new one of the current core.
  // Requires mu_ as writer.
  void RecreateSessionsLocked();
  // The calling thread's session, created when it has none; null when the
  // layout has no valid key or there is no core. Requires mu_ as reader
  // only; may release and take it again.
  DecoderSessionInterface* SessionForThisThread();
  // Requires model_mu_ and not mu_.
  void Activate(const std::string& file_name);
  void Deactivate(const std::string& file_name);
  // The dynamic-model parameters in force (defaults when absent). Requires
  // mu_.
  const DynamicLmParams& dynamic_lm_params() const;

  Mutex mu_;
  Mutex model_mu_;
  DecoderFactory decoder_factory_;
  lm::DynamicLmFactory dynamic_lm_factory_;
  AndroidDecoderParams params_;
  std::unique_ptr<lm::InterpolatedLm> main_model_;
  std::map<std::string, std::unique_ptr<LanguageModelInterface>> static_models_;
  std::map<std::string, const LexiconInterface*> lexicons_;
  std::map<std::string, std::unique_ptr<lm::DynamicLm>> dynamic_models_;
  std::map<std::string, lm::DynamicLm*> active_dynamic_models_;
  std::unique_ptr<DecoderInterface> decoder_;
  BadwordFilter badwords_;
  std::map<pthread_t, std::unique_ptr<DecoderSessionInterface>> sessions_;
  KeyboardLayout layout_;
  keyboard::lm::LoudsLmParams main_static_params_;
};

}  // namespace android
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_ANDROID_ANDROID_DECODER_H_
