/*
 * Walks the spans of an input context, evaluates them with per-position evaluators and passes each
 * result to a callback together with the span's own adaptation info. CreateEvaluators fills a list
 * indexed by span position, and Walk follows nested spans through it, using a null entry as the
 * sign to skip evaluation but still descend. EvaluateContext covers all positions; EvaluateChange
 * first narrows the range by comparing span ids. Each run returns its own fresh counter.
 */
#include "inputmethod/keyboard/decoder/runtime/adaptation/input_context_evaluator.h"

#include <algorithm>
#include <utility>

#include "base/logging.h"
#include "inputmethod/keyboard/decoder/proto/decoder-adaptation.pb.h"
#include "inputmethod/keyboard/decoder/proto/decoder-evaluation.pb.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace adaptation {

InputContextEvaluator::InputContextEvaluator(
    std::unique_ptr<SpanEvaluatorFactoryInterface> factory)
    : factory_(std::move(CHECK_NOTNULL(factory))) {}

InputContextEvaluator::~InputContextEvaluator() = default;

InputContextEvaluator::Evaluators InputContextEvaluator::CreateEvaluators(
    const InputContext& context, int begin, int end) const {
  // Positions outside [begin, end), and spans without an id or truncated, keep a null evaluator.
  Evaluators evaluators(static_cast<size_t>(context.spans_size()));
  for (int i = begin; i < end; ++i) {
    const TextSpan& span = context.spans(i);
    if (span.span_id() > 0 && !span.is_truncated()) evaluators[i] = factory_->Create(span);
  }
  return evaluators;
}

void InputContextEvaluator::Walk(const Evaluators& evaluators, TextSpan* span, int depth,
                                 int deleted_level, int original_level,
                                 SpanEvaluationCallbackInterface* callback,
                                 StatsCounter* counter) const {
  // Deleted spans of the last position ask for the one after it, which does not exist.
  if (depth >= static_cast<int>(evaluators.size())) return;
  if (const SpanEvaluatorInterface* evaluator = evaluators[depth].get()) {
    SpanEvaluation evaluation = evaluator->Evaluate(*span);
    evaluation.mutable_span_position()->set_deleted_level(deleted_level);
    evaluation.mutable_span_position()->set_original_level(original_level);
    AdaptationInfo* info = span->mutable_adaptation_info();
    // The callback runs before the evaluated flag is set, so on a first evaluation it still sees
    // the flag as false.
    callback->OnSpanEvaluated(evaluation, info, counter);
    counter->Increment(AdaptationStatsCounter::COUNTER_SPAN_EVALUATIONS);
    if (!info->evaluated()) {
      info->set_evaluated(true);
      counter->Increment(AdaptationStatsCounter::COUNTER_FIRST_SPAN_EVALUATIONS);
    }
  }
  // Parsing bounds the nesting of a client's context (100 levels).
  if (span->has_original_span()) {
    Walk(evaluators, span->mutable_original_span(), depth, deleted_level, original_level + 1,
         callback, counter);
  }
  // Levels 0 and 1 may descend, so the deepest deleted span visited has level 2 and uses the
  // evaluator two positions on.
  if (span->has_deleted_span() && deleted_level <= 1) {
    Walk(evaluators, span->mutable_deleted_span(), depth + 1, deleted_level + 1, original_level,
         callback, counter);
  }
}

StatsCounter InputContextEvaluator::EvaluateContext(InputContext* context,
                                                    SpanEvaluationCallbackInterface* callback) {
  StatsCounter counter;
  const Evaluators evaluators = CreateEvaluators(*context, 0, context->spans_size());
  counter.Increment(AdaptationStatsCounter::COUNTER_EVALUATION_RUNS);
  for (int i = 0; i < context->spans_size(); ++i) {
    Walk(evaluators, context->mutable_spans(i), i, 0, 0, callback, &counter);
  }
  return counter;
}

// Only the ids of top-level spans are compared. With previous ids 1 2 3 4 and current 1 5 3 4, the
// common start gives begin = 1 and the common tail gives end = 2, so just span 5 counts as
// changed.
StatsCounter InputContextEvaluator::EvaluateChange(const InputContext& previous,
                                                   InputContext* current,
                                                   SpanEvaluationCallbackInterface* callback) {
  StatsCounter counter;
  counter.Increment(AdaptationStatsCounter::COUNTER_EVALUATION_RUNS);
  const int old_size = previous.spans_size();
  const int new_size = current->spans_size();
  // The changed range [begin, end) of the current spans, by span id.
  int begin = 0;
  while (begin < old_size && begin < new_size &&
         previous.spans(begin).span_id() == current->spans(begin).span_id()) {
    ++begin;
  }
  int end = new_size;
  if (begin < old_size && begin < new_size) {
    int old_last = old_size - 1;
    int new_last = new_size - 1;
    // Stopping at begin keeps at least one span in the range. After 1 2 3 becomes 1 3, the range
    // holds span 3, which now stands where span 2 was.
    while (old_last > begin && new_last > begin &&
           previous.spans(old_last).span_id() == current->spans(new_last).span_id()) {
      --old_last;
      --new_last;
    }
    end = new_last + 1;
  }
  // Nothing is left if the ids are the same or spans were only removed from the end; the run is
  // still counted.
  if (begin >= end) return counter;

  // The two extra evaluators serve deleted spans nested in the last changed spans, which look up
  // to two positions ahead.
  const Evaluators evaluators = CreateEvaluators(*current, begin, std::min(end + 2, new_size));
  int first = -1;
  int last = -1;
  for (int i = begin; i < end; ++i) {
    if (evaluators[i] == nullptr) continue;
    if (first < 0) first = i;
    last = i;
  }
  if (first < 0) return counter;
  // Deleted spans held up to two positions before the first usable evaluator may be judged by it,
  // so the walk starts there. Spans before begin have no evaluator and are not evaluated
  // themselves.
  for (int i = std::max(first - 2, 0); i <= last; ++i) {
    Walk(evaluators, current->mutable_spans(i), i, 0, 0, callback, &counter);
  }
  return counter;
}

}  // namespace adaptation
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
