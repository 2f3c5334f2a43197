/*
 * Keeps one bounded penalty and moves it as spans are evaluated. Update turns an evaluation into a
 * target contribution of plus one step, minus one step or zero, compares it with what the span's
 * info already records, and applies just the difference. The constructor and Update both write
 * through SetPenalty, so restored and learned values get the same clamp. Callers have to hand back
 * the same info for a span, or its contribution is counted twice.
 */
#include "inputmethod/keyboard/decoder/runtime/adaptation/autocorrect_adapt.h"

#include <cmath>

#include "inputmethod/keyboard/decoder/proto/decoder-evaluation.pb.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/runtime/adaptation/debug_state.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace adaptation {

AutocorrectionAdaptation::AutocorrectionAdaptation(
    const AutocorrectionAdaptationSettings& settings, const AutocorrectionAdaptationState& state)
    : settings_(settings), state_(state) {
  SetPenalty(state_.literal_penalty());
}

float AutocorrectionAdaptation::GetPenalty() const { return state_.literal_penalty(); }

AutocorrectionAdaptationState AutocorrectionAdaptation::GetState() const { return state_; }

void AutocorrectionAdaptation::SetPenalty(float penalty) {
  // NaN fails both comparisons below, so without its own branch it would be stored as is.
  if (std::isnan(penalty)) {
    penalty = settings_.min_penalty();
  } else if (penalty > settings_.max_penalty()) {
    penalty = settings_.max_penalty();
  } else if (penalty < settings_.min_penalty()) {
    penalty = settings_.min_penalty();
  }
  state_.set_literal_penalty(penalty);
}

void AutocorrectionAdaptation::Update(const SpanEvaluation& evaluation,
                                      AutocorrectionAdaptationInfo* info, StatsCounter* counter) {
  const float step = settings_.learning_step();
  // The size check has to come before the read of element 0, here and in the block below.
  const bool qualifies = !evaluation.span_info().has_original_span() &&
                         evaluation.has_candidate_evaluation() &&
                         evaluation.candidate_evaluation().lm_type_mask() == 0 &&
                         evaluation.candidate_evaluations_size() > 0 &&
                         evaluation.candidate_evaluations(0).flag_3() &&
                         evaluation.final_span_info().matches_reference();
  float target = 0;
  if (qualifies) {
    counter->Increment(AdaptationStatsCounter::COUNTER_LITERAL_PENALTY_QUALIFIED);
    const CandidateEvaluation& top = evaluation.candidate_evaluations(0);
    if (top.is_autocorrection() != top.matches_reference()) {
      // Kept but not applied: correct less eagerly; applied but not kept:
      // the other way.
      target = top.matches_reference() ? step : -step;
    }
  }
  const float half = step * 0.5f;
  // With a step of 0 neither info nor penalty changes, though a qualifying span has already been
  // counted.
  if (half == 0) return;
  // The info comes back from the client inside its input context.
  float current = info->penalty_delta();
  if (!std::isfinite(current)) current = 0;
  // A span that turns around moves by two steps: recorded 0.25, target -0.25, change -0.5.
  const float change = target - current;
  // Changes under half a step count as none, which absorbs rounding in the recorded value.
  if (-half < change && change < half) return;
  // The full target is recorded even when the clamp shortens the move: from -0.875 with step 0.25
  // the penalty stops at -1, yet -0.25 is stored.
  info->set_penalty_delta(target);
  SetPenalty(GetPenalty() + change);
  counter->Increment(AdaptationStatsCounter::COUNTER_LITERAL_PENALTY_ADJUSTMENTS);
}

void AutocorrectionAdaptation::AddDebugState(GetDebugStateResponse* response) const {
  AddLiteralPenaltyDebugStateEntry(response, GetPenalty());
}

}  // namespace adaptation
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
