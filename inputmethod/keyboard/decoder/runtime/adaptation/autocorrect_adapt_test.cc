/*
 * Checks the penalty adaptation by feeding it hand-built evaluations and comparing the penalty,
 * the span's recorded delta and two counters. Rejected supplies a baseline that qualifies and
 * pushes the penalty down; the table cases edit one aspect of it, so each row shows what a single
 * condition does. Further tests cover repeated updates, overflow, clamping of the starting state
 * and the debug entry.
 */
#include "inputmethod/keyboard/decoder/runtime/adaptation/autocorrect_adapt.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/proto/decoder-evaluation.pb.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace adaptation {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The default bounds of -1 and 1 are what the table's two bound cases run into.
AutocorrectionAdaptationSettings Settings(float step, float min = -1, float max = 1) {
  AutocorrectionAdaptationSettings settings;
  settings.set_enabled(true);
  settings.set_learning_step(step);
  settings.set_min_penalty(min);
  settings.set_max_penalty(max);
  return settings;
}

AutocorrectionAdaptationState State(float penalty) {
  AutocorrectionAdaptationState state;
  state.set_literal_penalty(penalty);
  state.set_initialized(true);
  return state;
}

// A qualifying evaluation whose top alternative was applied automatically
// and not kept (the penalty goes down).
SpanEvaluation Rejected() {
  // Every condition that Update tests for is met here, so an edit that breaks one of them is
  // enough to disqualify the span.
  SpanEvaluation evaluation;
  evaluation.mutable_candidate_evaluation()->set_lm_type_mask(0);
  CandidateEvaluation* top = evaluation.add_candidate_evaluations();
  top->set_flag_3(true);
  top->set_is_autocorrection(true);
  top->set_matches_reference(false);
  evaluation.mutable_final_span_info()->set_matches_reference(true);
  return evaluation;
}

// Rows give the step, the starting penalty and the delta already recorded for the span, then the
// expected results. A start of -0.25 for both penalty and delta stands for a span evaluated once
// before: the same verdict again changes nothing, while losing the qualification returns the
// penalty to 0.
TEST(AutocorrectionAdaptationTest, UpdateTable) {
  using Edit = std::function<void(SpanEvaluation*)>;
  const Edit none = [](SpanEvaluation*) {};
  // Flips both flags of the baseline, since changing just one would make them equal and give a
  // target of 0.
  const Edit kept = [](SpanEvaluation* e) {  // top alternative kept, not applied
    e->mutable_candidate_evaluations(0)->set_is_autocorrection(false);
    e->mutable_candidate_evaluations(0)->set_matches_reference(true);
  };
  const struct {
    const char* name;
    float step, penalty, delta;
    Edit edit;
    float want_penalty, want_delta;
    int qualified, adjusted;
  } cases[] = {
      {"applied, not kept", 0.25f, 0, 0, none, -0.25f, -0.25f, 1, 1},
      {"kept, not applied", 0.25f, 0, 0, kept, 0.25f, 0.25f, 1, 1},
      {"applied and kept", 0.25f, 0, 0,
       [](SpanEvaluation* e) { e->mutable_candidate_evaluations(0)->set_matches_reference(true); },
       0, 0, 1, 0},
      {"original span", 0.25f, 0, 0,
       [](SpanEvaluation* e) { e->mutable_span_info()->set_has_original_span(true); }, 0, 0, 0,
       0},
      {"literal in a model", 0.25f, 0, 0,
       [](SpanEvaluation* e) { e->mutable_candidate_evaluation()->set_lm_type_mask(2); }, 0, 0,
       0, 0},
      {"no chosen candidate", 0.25f, 0, 0,
       [](SpanEvaluation* e) { e->clear_candidate_evaluation(); }, 0, 0, 0, 0},
      {"no alternative", 0.25f, 0, 0,
       [](SpanEvaluation* e) { e->clear_candidate_evaluations(); }, 0, 0, 0, 0},
      {"top may not autocorrect", 0.25f, 0, 0,
       [](SpanEvaluation* e) { e->mutable_candidate_evaluations(0)->set_flag_3(false); }, 0, 0,
       0, 0},
      {"final text elsewhere", 0.25f, 0, 0,
       [](SpanEvaluation* e) { e->mutable_final_span_info()->set_matches_reference(false); }, 0,
       0, 0, 0},
      {"re-evaluated", 0.25f, -0.25f, -0.25f, none, -0.25f, -0.25f, 1, 0},
      {"withdrawn", 0.25f, -0.25f, -0.25f,
       [](SpanEvaluation* e) { e->mutable_candidate_evaluations(0)->set_flag_3(false); }, 0, 0,
       0, 1},
      {"turned around", 0.25f, 0.25f, 0.25f, none, -0.25f, -0.25f, 1, 1},
      {"step 0", 0, 0.5f, 0, none, 0.5f, 0, 1, 0},
      {"lower bound", 0.25f, -0.875f, 0, none, -1, -0.25f, 1, 1},
      {"upper bound", 0.25f, 0.875f, 0, kept, 1, 0.25f, 1, 1},
      {"NaN delta reads 0", 0.25f, 0, kNaN, none, -0.25f, -0.25f, 1, 1},
      {"infinite delta reads 0", 0.25f, 0, -kInf, none, -0.25f, -0.25f, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new adaptation, info and counter per row keep the cases independent of each other.
    AutocorrectionAdaptation adaptation(Settings(c.step), State(c.penalty));
    SpanEvaluation evaluation = Rejected();
    c.edit(&evaluation);
    AutocorrectionAdaptationInfo info;
    info.set_penalty_delta(c.delta);
    StatsCounter counter;
    adaptation.Update(evaluation, &info, &counter);
    // Exact comparison works because the steps and penalties in the table are binary fractions,
    // such as 0.25 and 0.875, that float holds without rounding.
    EXPECT_EQ(adaptation.GetPenalty(), c.want_penalty);
    // A non-finite delta that Update leaves alone would stay in the info, and NaN never compares
    // equal, so the delta is checked only if it started finite or an adjustment replaced it.
    if (std::isfinite(c.delta) || c.adjusted > 0) {
      EXPECT_EQ(info.penalty_delta(), c.want_delta);
    }
    // 5 counts qualifying spans and 6 counts adjustments. The row with step 0 expects 1 and 0, as
    // qualification is counted before the step is looked at.
    EXPECT_EQ(counter.Get(5), c.qualified);
    EXPECT_EQ(counter.Get(6), c.adjusted);
  }
}

TEST(AutocorrectionAdaptationTest, PenaltyStaysWithinTheBoundsAndFinite) {
  AutocorrectionAdaptation adaptation(Settings(0.25f, -0.5f, 0.75f), State(0));
  StatsCounter counter;
  // Two updates of -0.25 already reach the lower bound of -0.5; the other 18 must not push past
  // it.
  for (int i = 0; i < 20; ++i) {
    AutocorrectionAdaptationInfo info;  // a new span each time
    adaptation.Update(Rejected(), &info, &counter);
    EXPECT_GE(adaptation.GetPenalty(), -0.5f);
  }
  EXPECT_EQ(adaptation.GetPenalty(), -0.5f);
  // A huge step overflows to infinity, which the clamp bounds.
  AutocorrectionAdaptation big(Settings(3e38f, -1, 1), State(0));
  AutocorrectionAdaptationInfo info;
  // The recorded delta is the opposite of the new target, so the change is -3e38 - 3e38, which
  // exceeds the float range and becomes -infinity. One step alone would still be finite.
  info.set_penalty_delta(3e38f);
  big.Update(Rejected(), &info, &counter);
  EXPECT_EQ(big.GetPenalty(), -1);

  // The starting penalty is clamped too; NaN takes the lower bound.
  EXPECT_EQ(AutocorrectionAdaptation(Settings(0.25f), State(5)).GetPenalty(), 1);
  // Infinities need no special case: they compare as beyond a bound and land on it.
  EXPECT_EQ(AutocorrectionAdaptation(Settings(0.25f), State(-kInf)).GetPenalty(), -1);
  EXPECT_EQ(AutocorrectionAdaptation(Settings(0.25f), State(kNaN)).GetPenalty(), -1);
  const AutocorrectionAdaptationState state =
      AutocorrectionAdaptation(Settings(0.25f), State(0.5f)).GetState();
  // A penalty within the bounds comes back unchanged, and the clamp leaves the other state fields
  // alone.
  EXPECT_EQ(state.literal_penalty(), 0.5f);
  EXPECT_TRUE(state.initialized());
}

// The value is expected as the short text "0.5", without padding zeros.
TEST(AutocorrectionAdaptationTest, DebugStateIsThePenalty) {
  AutocorrectionAdaptation adaptation(Settings(0.25f), State(0.5f));
  GetDebugStateResponse response;
  adaptation.AddDebugState(&response);
  ASSERT_EQ(response.entries_size(), 1);
  EXPECT_EQ(response.entries(0).key(), "adapt/autocorrect/literal_penalty");
  EXPECT_EQ(response.entries(0).value(), "0.5");
}

}  // namespace
}  // namespace adaptation
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
