// Tunes the decoder's autocorrection to the user: after each edit the
// changed spans are evaluated (InputContextEvaluator) and each evaluation
// moves the literal penalty (AutocorrectionAdaptation); the current
// parameters go to the registered listeners, and the state of the loaded
// locale is kept in a StateStore.
//
// Every interface operation holds the learner's mutex: Learn may be called
// from concurrent editing operations of one decoder. OnSpanEvaluated is the
// evaluator's callback and runs under Learn's hold.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_ADAPTATION_ADAPTATION_LEARNER_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_ADAPTATION_ADAPTATION_LEARNER_H_

#include <memory>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "inputmethod/keyboard/decoder/proto/decoder-adaptation.pb.h"
#include "inputmethod/keyboard/decoder/runtime/adaptation/autocorrect_adapt.h"
#include "inputmethod/keyboard/decoder/runtime/adaptation/input_context_evaluator.h"
#include "inputmethod/keyboard/decoder/runtime/adaptation/state_store.h"

namespace keyboard {
namespace decoder {

class GetDebugStateResponse;
class InputContext;

namespace runtime {
namespace adaptation {

// Receives the decoder parameters whenever they change.
class DecoderAdaptationParamsListener {
 public:
  virtual ~DecoderAdaptationParamsListener() = default;
  virtual void OnDecoderAdaptationParams(const DecoderAdaptationParams& params) = 0;
};

class AdaptationLearnerInterface {
 public:
  virtual ~AdaptationLearnerInterface() = default;

  virtual void UpdateSettings(const AdaptationSettings& settings) = 0;
  // Loads the locale's state and registers `listener` (borrowed).
  virtual bool LoadLocale(const std::string& locale, const DecoderAdaptationParams& base,
                          DecoderAdaptationParamsListener* listener) = 0;
  // Forgets the locale, its state and the adaptation.
  virtual void Reset() = 0;
  virtual std::string GetLocale() = 0;
  // Writes the state when it changed since it was last written.
  virtual bool Flush() = 0;
  // Learns from an edit; writes adaptation_info into spans of `current`.
  virtual AdaptationStats Learn(const InputContext& previous, InputContext* current) = 0;
  virtual void AddDebugState(GetDebugStateResponse* response) = 0;
};

class AdaptationLearner : public AdaptationLearnerInterface,
                          public SpanEvaluationCallbackInterface {
 public:
  AdaptationLearner(std::unique_ptr<StateStoreInterface> state_store,
                    std::unique_ptr<InputContextEvaluatorInterface> evaluator);
  ~AdaptationLearner() override;

  AdaptationLearner(const AdaptationLearner&) = delete;
  AdaptationLearner& operator=(const AdaptationLearner&) = delete;

  // Takes the settings when they differ in the autocorrection fields that
  // matter (enabled, learning step, bounds), and rebuilds the adaptation.
  void UpdateSettings(const AdaptationSettings& settings) override;
  bool LoadLocale(const std::string& locale, const DecoderAdaptationParams& base,
                  DecoderAdaptationParamsListener* listener) override;
  void Reset() override;
  std::string GetLocale() override;
  bool Flush() override;
  // Empty statistics without an adaptation.
  AdaptationStats Learn(const InputContext& previous, InputContext* current) override;
  void AddDebugState(GetDebugStateResponse* response) override;

  // Called by the evaluator during Learn only.
  void OnSpanEvaluated(const SpanEvaluation& evaluation, AdaptationInfo* info,
                       StatsCounter* counter) override;

  // The adaptation for valid, enabled settings, starting from `state` (or
  // from `base_penalty` when the state is empty); none otherwise (invalid
  // settings are logged). Invalid: a negative or non-finite learning step,
  // non-finite bounds, or min_penalty above max_penalty.
  virtual std::unique_ptr<AutocorrectionAdaptationInterface> CreateAutocorrectionAdaptation(
      float base_penalty, const AutocorrectionAdaptationSettings& settings,
      const AutocorrectionAdaptationState& state);

 private:
  // Each requires mu_.
  bool UpdateDecoderParamsLocked();
  void ResetAutocorrectionLocked();
  void ResetLocked();

  Mutex mu_;
  const std::unique_ptr<StateStoreInterface> state_store_;
  const std::unique_ptr<InputContextEvaluatorInterface> evaluator_;
  std::vector<DecoderAdaptationParamsListener*> listeners_;
  std::unique_ptr<AutocorrectionAdaptationInterface> autocorrection_;
  std::string locale_;
  AdaptationSettings settings_;
  AdaptationState state_;
  // Set when the state changed and has not been written since.
  bool state_dirty_ = false;
  DecoderAdaptationParams params_;
  DecoderAdaptationParams base_params_;
};

}  // namespace adaptation
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_ADAPTATION_ADAPTATION_LEARNER_H_
