// One learning step of the adaptation learner: an edit that changed two
// spans of a 40-span context (should stay under 20 us).
#include <memory>
#include <string>

#include "benchmark/benchmark.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/runtime/adaptation/adaptation_learner.h"
#include "inputmethod/keyboard/decoder/runtime/ascii_language_utils_for_test.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace adaptation {
namespace {

// Times one Learn call of an AdaptationLearner on two contexts that differ in two span ids.
// Context builds both inputs, and the benchmark switches autocorrection learning on through
// UpdateSettings before the loop starts. Each pass hands Learn a fresh copy of the current
// context, while the learner itself lives through all passes. The store keeps nothing: Load clears
// the state and returns false, and Save just returns false, so it adds no file access to the
// timing.
class NoStateStore : public StateStoreInterface {
 public:
  bool Load(const std::string&, AdaptationState* state) override {
    state->Clear();
    return false;
  }
  bool Save(const std::string&, const AdaptationState&) override { return false; }
};

InputContext Context(int first_changed_id) {
  InputContext context;
  for (int i = 0; i < 40; ++i) {
    TextSpan* span = context.add_spans();
    const bool changed = i == 30 || i == 31;
    // Context(100) gives spans 30 and 31 the ids 130 and 131, and Context(200) gives them 230 and
    // 231. The other spans get i + 1 (1 to 40) in both, so just these two differ.
    span->set_span_id(changed ? first_changed_id + i : i + 1);
    span->set_text(i % 2 == 0 ? "word" + std::to_string(i) : " ");
    span->set_is_separator(i % 2 != 0);
    // The test on i sits in the loop condition, so separators (odd i) get no candidates. In a
    // word, candidate 0 is the literal, 1 is the autocorrection and 2 is neither.
    for (int c = 0; c < 3 && i % 2 == 0; ++c) {
      DecodedCandidate* candidate = span->add_candidates();
      candidate->set_text("cand" + std::to_string(c));
      candidate->set_candidate_type(c == 0 ? DecodedCandidate::CANDIDATE_TYPE_LITERAL
                                           : DecodedCandidate::CANDIDATE_TYPE_UNSET);
      candidate->set_may_autocorrect(true);
      candidate->set_is_autocorrection(c == 1);
    }
  }
  return context;
}

void BM_AdaptationLearnerLearn(benchmark::State& state) {
  // Must outlive the learner, whose evaluator factory is given its address.
  const AsciiLanguageUtilsForTest language_utils;
  AdaptationLearner learner(std::make_unique<NoStateStore>(),
                            std::make_unique<InputContextEvaluator>(
                                std::make_unique<SpanEvaluatorFactory>(&language_utils)));
  AdaptationSettings settings;
  settings.mutable_autocorrection_settings()->set_enabled(true);
  settings.mutable_autocorrection_settings()->set_learning_step(0.01f);
  settings.mutable_autocorrection_settings()->set_min_penalty(-1);
  settings.mutable_autocorrection_settings()->set_max_penalty(1);
  learner.UpdateSettings(settings);
  const InputContext previous = Context(100);
  const InputContext current = Context(200);
  for (auto _ : state) {
    state.PauseTiming();
    // Learn takes a mutable pointer, so a context reused from the last pass could already carry
    // changes. The copy is made with the clock stopped, but its destruction at the end of the pass
    // is timed.
    InputContext edited = current;
    state.ResumeTiming();
    benchmark::DoNotOptimize(learner.Learn(previous, &edited));
  }
}
BENCHMARK(BM_AdaptationLearnerLearn)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace adaptation
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
