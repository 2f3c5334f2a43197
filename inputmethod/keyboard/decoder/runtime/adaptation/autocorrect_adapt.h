// The literal-penalty adaptation: one number, the penalty, that each
// qualifying span moves by at most one learning step, up when the top
// alternative was what the user kept but was not applied automatically, down
// when an automatic correction was not kept. A span's current contribution
// is kept in its AutocorrectionAdaptationInfo, so evaluating it again moves
// the penalty only by the change of that contribution, and a span that stops
// qualifying withdraws it. The penalty stays within [min_penalty,
// max_penalty] and is always finite.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_ADAPTATION_AUTOCORRECT_ADAPT_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_ADAPTATION_AUTOCORRECT_ADAPT_H_

#include "inputmethod/keyboard/decoder/proto/decoder-adaptation.pb.h"
#include "inputmethod/keyboard/decoder/runtime/adaptation/stats_counter.h"

namespace keyboard {
namespace decoder {

class GetDebugStateResponse;
class SpanEvaluation;

namespace runtime {
namespace adaptation {

class AutocorrectionAdaptationInterface {
 public:
  virtual ~AutocorrectionAdaptationInterface() = default;

  virtual float GetPenalty() const = 0;
  virtual AutocorrectionAdaptationState GetState() const = 0;
  // Applies one evaluated span; `info` is the span's record of its
  // contribution. Counts qualifying spans (5) and adjustments (6).
  virtual void Update(const SpanEvaluation& evaluation, AutocorrectionAdaptationInfo* info,
                      StatsCounter* counter) = 0;
  // Appends the penalty entry.
  virtual void AddDebugState(GetDebugStateResponse* response) const = 0;
};

class AutocorrectionAdaptation : public AutocorrectionAdaptationInterface {
 public:
  // `settings` must be valid (see AdaptationLearner); the state's penalty is
  // clamped into the bounds.
  AutocorrectionAdaptation(const AutocorrectionAdaptationSettings& settings,
                           const AutocorrectionAdaptationState& state);

  float GetPenalty() const override;
  AutocorrectionAdaptationState GetState() const override;
  void Update(const SpanEvaluation& evaluation, AutocorrectionAdaptationInfo* info,
              StatsCounter* counter) override;
  void AddDebugState(GetDebugStateResponse* response) const override;

 private:
  // Clamps into the bounds; NaN becomes min_penalty.
  void SetPenalty(float penalty);

  AutocorrectionAdaptationSettings settings_;
  AutocorrectionAdaptationState state_;
};

}  // namespace adaptation
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_ADAPTATION_AUTOCORRECT_ADAPT_H_
