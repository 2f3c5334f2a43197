// Judges spans against one span of the current input context, the
// reference: its text, and the lower-cased texts of it and its candidates.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_ADAPTATION_SPAN_EVALUATOR_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_ADAPTATION_SPAN_EVALUATOR_H_

#include <memory>
#include <string>
#include <unordered_set>

#include "inputmethod/keyboard/decoder/proto/decoder-evaluation.pb.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils_interface.h"

namespace keyboard {
namespace decoder {

class TextSpan;

namespace runtime {
namespace adaptation {

class SpanEvaluatorInterface {
 public:
  virtual ~SpanEvaluatorInterface() = default;
  virtual SpanEvaluation Evaluate(const TextSpan& span) const = 0;
};

class SpanEvaluator : public SpanEvaluatorInterface {
 public:
  // `language_utils` (borrowed) lower-cases the texts.
  SpanEvaluator(const TextSpan& reference, const LanguageUtilsInterface* language_utils);

  // The span's identity, its chosen candidate (the typed candidate, or else
  // its first literal one) and its other candidates as compared with the
  // reference text, and whether its text or a candidate's matches the
  // reference set.
  SpanEvaluation Evaluate(const TextSpan& span) const override;

 private:
  const LanguageUtilsInterface* const language_utils_;
  const std::string reference_text_;
  std::unordered_set<std::string> reference_set_;
};

class SpanEvaluatorFactoryInterface {
 public:
  virtual ~SpanEvaluatorFactoryInterface() = default;
  virtual std::unique_ptr<SpanEvaluatorInterface> Create(const TextSpan& span) const = 0;
};

class SpanEvaluatorFactory : public SpanEvaluatorFactoryInterface {
 public:
  // `language_utils` (borrowed; the decoder's delegator) must outlive the
  // factory and its evaluators.
  explicit SpanEvaluatorFactory(const LanguageUtilsInterface* language_utils);

  std::unique_ptr<SpanEvaluatorInterface> Create(const TextSpan& span) const override;

 private:
  const LanguageUtilsInterface* const language_utils_;
};

}  // namespace adaptation
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_ADAPTATION_SPAN_EVALUATOR_H_
