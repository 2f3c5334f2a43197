// Counting the n-gram changes of an edit: one word changed in a context of
// 40 spans (should stay under 10 us).
#include <memory>
#include <string>

#include "benchmark/benchmark.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/runtime/blacklist.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils_test_util.h"
#include "inputmethod/keyboard/decoder/runtime/user_history_learner.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

// Builds two 40-span contexts that differ in one word and times how the learner takes in the step
// from one to the other. Even spans hold words and odd ones a single space, so a context has 20
// words, and only span 20, the eleventh word, comes from the argument. The learner is set up once
// and gets the same pair in every iteration.
InputContext Context(const std::string& changed) {
  InputContext context;
  for (int i = 0; i < 40; ++i) {
    TextSpan* span = context.add_spans();
    if (i % 2 == 1) {
      span->set_text(" ");
      span->set_is_separator(true);
    } else {
      span->set_text(i == 20 ? changed : "word" + std::to_string(i));
      span->set_is_sentence_start(i == 0);
    }
  }
  return context;
}

void BM_LearnFromContexts(benchmark::State& state) {
  const DecodingContext decoding_context;
  const auto language_utils = language_test_util::NewDelegator(
      language_test_util::EnglishParams(), &decoding_context);
  Blacklist blacklist;
  // Keeps to raw pointers for the three objects above, which are declared first and so are
  // destroyed after the learner.
  UserHistoryLearner learner(3, 2, language_utils.get(), &decoding_context, &blacklist);
  learner.SetUserHistoryFilePath("/bench/user.dlm", 0);
  const InputContext before = Context("tea");
  const InputContext after = Context("cake");
  for (auto _ : state) {
    learner.LearnFromContexts(before, after);
    // What the call left pending is dropped off the clock, so that later iterations don't work on
    // top of earlier ones.
    state.PauseTiming();
    learner.ClearPending();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LearnFromContexts)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
