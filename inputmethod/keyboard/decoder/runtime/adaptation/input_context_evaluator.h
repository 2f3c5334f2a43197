// Finds the spans of the input context that an edit changed and hands an
// evaluation of each (and of the spans nested in them as original or
// deleted spans) to a callback.
//
// Each examined span of the current context gets a span evaluator. A span
// is judged by the evaluator of its own position; its original spans by the
// same one; its deleted spans, at most two levels deep, by the evaluator of
// the following position (the span that took their place). Not thread-safe:
// one caller at a time.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_ADAPTATION_INPUT_CONTEXT_EVALUATOR_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_ADAPTATION_INPUT_CONTEXT_EVALUATOR_H_

#include <memory>
#include <vector>

#include "inputmethod/keyboard/decoder/runtime/adaptation/span_evaluator.h"
#include "inputmethod/keyboard/decoder/runtime/adaptation/stats_counter.h"

namespace keyboard {
namespace decoder {

class AdaptationInfo;
class InputContext;
class SpanEvaluation;
class TextSpan;

namespace runtime {
namespace adaptation {

class SpanEvaluationCallbackInterface {
 public:
  virtual ~SpanEvaluationCallbackInterface() = default;
  // `info` is the evaluated span's adaptation_info, to be updated.
  virtual void OnSpanEvaluated(const SpanEvaluation& evaluation, AdaptationInfo* info,
                               StatsCounter* counter) = 0;
};

class InputContextEvaluatorInterface {
 public:
  virtual ~InputContextEvaluatorInterface() = default;

  // Evaluates every span of `context`.
  virtual StatsCounter EvaluateContext(InputContext* context,
                                       SpanEvaluationCallbackInterface* callback) = 0;
  // Evaluates the spans of `current` whose span ids differ from `previous`'s,
  // with their neighbours' nested spans.
  virtual StatsCounter EvaluateChange(const InputContext& previous, InputContext* current,
                                      SpanEvaluationCallbackInterface* callback) = 0;
};

class InputContextEvaluator : public InputContextEvaluatorInterface {
 public:
  explicit InputContextEvaluator(std::unique_ptr<SpanEvaluatorFactoryInterface> factory);
  ~InputContextEvaluator() override;

  StatsCounter EvaluateContext(InputContext* context,
                               SpanEvaluationCallbackInterface* callback) override;
  StatsCounter EvaluateChange(const InputContext& previous, InputContext* current,
                              SpanEvaluationCallbackInterface* callback) override;

 private:
  using Evaluators = std::vector<std::unique_ptr<SpanEvaluatorInterface>>;

  // Evaluators for the spans [begin, end) of `context` that have an id and
  // are whole; the list is as long as the context.
  Evaluators CreateEvaluators(const InputContext& context, int begin, int end) const;
  void Walk(const Evaluators& evaluators, TextSpan* span, int depth, int deleted_level,
            int original_level, SpanEvaluationCallbackInterface* callback,
            StatsCounter* counter) const;

  const std::unique_ptr<SpanEvaluatorFactoryInterface> factory_;
};

}  // namespace adaptation
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_ADAPTATION_INPUT_CONTEXT_EVALUATOR_H_
