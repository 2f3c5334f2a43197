/*
 * Runs the learner with the real evaluator and adaptation over a store in memory. Most tests
 * install settings, feed Learn the pair Previous() and Rejected(), and check the penalty through
 * the statistics, a recording listener or the debug entries. The usual step of 0.25 and its
 * multiples are exact in binary, which lets the tests compare floats for equality.
 */
#include "inputmethod/keyboard/decoder/runtime/adaptation/adaptation_learner.h"

#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/runtime/ascii_language_utils_for_test.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"
#include "util/hash/crc.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace adaptation {
namespace {

using testing_util::ScopedLogCapture;
using testing_util::ScopedTempDir;

constexpr int kWarning = 5;
constexpr int kError = 6;

// A store in memory whose saves can be made to fail.
class MemoryStateStore : public StateStoreInterface {
 public:
  // Clears first, so a miss hands back an empty state. There is a single slot: only the locale
  // saved last can be loaded.
  bool Load(const std::string& locale, AdaptationState* state) override {
    state->Clear();
    if (locale != stored_locale) return false;
    *state = stored;
    return true;
  }
  bool Save(const std::string& locale, const AdaptationState& state) override {
    // Counts attempts, failed ones included; the flush test relies on that to see the retry.
    ++saves;
    if (failing_saves > 0) {
      --failing_saves;
      return false;
    }
    stored_locale = locale;
    stored = state;
    return true;
  }
  std::string stored_locale;
  AdaptationState stored;
  int saves = 0;
  int failing_saves = 0;
};

// Keeps the penalties in the order of the calls. An empty vector shows that the listener was never
// notified.
class RecordingListener : public DecoderAdaptationParamsListener {
 public:
  void OnDecoderAdaptationParams(const DecoderAdaptationParams& params) override {
    penalties.push_back(params.literal_penalty());
  }
  std::vector<float> penalties;
};

// Counts the adaptations it builds.
class CountingLearner : public AdaptationLearner {
 public:
  using AdaptationLearner::AdaptationLearner;
  std::unique_ptr<AutocorrectionAdaptationInterface> CreateAutocorrectionAdaptation(
      float base, const AutocorrectionAdaptationSettings& settings,
      const AutocorrectionAdaptationState& state) override {
    // Counts calls, even those that end in null. Disabled settings do not get here, because the
    // learner tests them before calling the factory.
    ++created;
    return AdaptationLearner::CreateAutocorrectionAdaptation(base, settings, state);
  }
  int created = 0;
};

// The default bounds leave room for four steps of 0.25 in either direction from 0.
AdaptationSettings Settings(float step, float min = -1, float max = 1) {
  AdaptationSettings settings;
  AutocorrectionAdaptationSettings* a = settings.mutable_autocorrection_settings();
  a->set_enabled(true);
  a->set_learning_step(step);
  a->set_min_penalty(min);
  a->set_max_penalty(max);
  return settings;
}

InputContext Previous() {
  InputContext context;
  context.add_spans()->set_span_id(1);
  return context;
}

// The user typed "teh", "the" was applied automatically, and the user went
// back to "teh" (the span id 2 is new to the previous context).
InputContext Rejected() {
  // Span 1 is shared with the previous context, so the new span sits at index 1, where the tests
  // look for its adaptation info.
  InputContext context = Previous();
  TextSpan* span = context.add_spans();
  span->set_span_id(2);
  span->set_text("teh");
  DecodedCandidate* literal = span->add_candidates();
  literal->set_text("teh");
  literal->set_candidate_type(DecodedCandidate::CANDIDATE_TYPE_LITERAL);
  // Candidate index 1, whose may_autocorrect a test later turns off to withdraw the step.
  DecodedCandidate* correction = span->add_candidates();
  correction->set_text("the");
  correction->set_is_autocorrection(true);
  correction->set_may_autocorrect(true);
  correction->set_lm_type_mask(2);
  return context;
}

// A missing counter reads as 0, so the tests cannot tell it from one reported with a count of 0.
int32_t CounterOf(const AdaptationStats& stats, int counter) {
  for (const AdaptationStatsCounter& c : stats.counters()) {
    if (c.counter() == counter) return c.count();
  }
  return 0;
}

class AdaptationLearnerTest : public ::testing::Test {
 protected:
  AdaptationLearnerTest() {
    auto store = std::make_unique<MemoryStateStore>();
    // The raw pointer is taken before the store moves into the learner, and stays valid as long as
    // learner_ lives.
    store_ = store.get();
    learner_ = std::make_unique<CountingLearner>(
        std::move(store),
        std::make_unique<InputContextEvaluator>(
            std::make_unique<SpanEvaluatorFactory>(&language_utils_)));
  }

  // Declared before learner_ and so destroyed after it: the evaluator's factory was given this
  // object's address.
  AsciiLanguageUtilsForTest language_utils_;
  MemoryStateStore* store_;
  std::unique_ptr<CountingLearner> learner_;
};

TEST_F(AdaptationLearnerTest, InvalidSettingsGiveNoAdaptationAndEmptyStats) {
  AdaptationSettings disabled = Settings(0.25f);
  disabled.mutable_autocorrection_settings()->set_enabled(false);
  // As a lower bound NaN is not greater than 1, so only the finiteness check can turn that case
  // down.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    AdaptationSettings settings;
    const char* line;
  } cases[] = {
      {disabled, nullptr},
      {Settings(-0.1f), "The learning step is not supposed to be negative."},
      {Settings(0.25f, 2, 1),
       "Invalid autocorrection adaptation settings. The min penalty is greater than the max "
       "penalty. (2:1)"},
      {Settings(0.25f, 0.5f, 0.25f), "penalty. (0.5:0.25)"},
      {Settings(nan), "The learning step and the penalty bounds must be finite."},
      {Settings(inf), "The learning step and the penalty bounds must be finite."},
      {Settings(0.25f, -1, inf), "The learning step and the penalty bounds must be finite."},
      {Settings(0.25f, nan, 1), "The learning step and the penalty bounds must be finite."},
  };
  for (const auto& c : cases) {
    // Each case thus shows that bad settings remove a working adaptation, and that they differ
    // from the settings before them. The capture starts afterwards and sees only the second
    // update.
    learner_->UpdateSettings(Settings(0.25f));  // a valid adaptation first
    ScopedLogCapture capture;
    learner_->UpdateSettings(c.settings);
    if (c.line != nullptr) {
      EXPECT_EQ(capture.Count(kError, c.line), 1) << c.line;
    }
    InputContext current = Rejected();
    const AdaptationStats stats = learner_->Learn(Previous(), &current);
    // Size 0 means that no field is set, not even the two times, so Learn returned before doing
    // any work.
    EXPECT_EQ(stats.ByteSizeLong(), 0u);
    EXPECT_FALSE(current.spans(1).has_adaptation_info());
  }
}

TEST_F(AdaptationLearnerTest, OnlyTheFieldsThatMatterRebuildTheAdaptation) {
  learner_->UpdateSettings(Settings(0.25f));
  EXPECT_EQ(learner_->created, 1);
  AdaptationSettings other = Settings(0.25f);
  // Neither of these two fields is compared, so the learner keeps its adaptation and the count
  // stays at 1. Lowering the minimum from -1 to -2 below does rebuild it.
  other.mutable_autocorrection_settings()->set_float_5(3);
  other.mutable_step_settings_2()->set_flag_1(true);
  learner_->UpdateSettings(other);
  EXPECT_EQ(learner_->created, 1);
  learner_->UpdateSettings(Settings(0.25f, -2));
  EXPECT_EQ(learner_->created, 2);
}

TEST_F(AdaptationLearnerTest, RejectedCorrectionStepsDownOnceAndIsWithdrawn) {
  ScopedLogCapture capture;
  learner_->UpdateSettings(Settings(0.25f));
  // No locale: the state is empty and the adaptation starts from 0.
  EXPECT_EQ(capture.Count(kWarning, "Autocorrection adaptation state was empty."), 1);

  InputContext current = Rejected();
  AdaptationStats stats = learner_->Learn(Previous(), &current);
  // One step down from 0: 0 - 0.25 = -0.25. The span records the same amount as its delta.
  EXPECT_EQ(stats.literal_penalty(), -0.25f);
  EXPECT_EQ(CounterOf(stats, 1), 1);
  EXPECT_EQ(CounterOf(stats, 2), 1);
  EXPECT_EQ(CounterOf(stats, 3), 1);
  EXPECT_EQ(CounterOf(stats, 4), 1);
  EXPECT_EQ(CounterOf(stats, 5), 1);
  EXPECT_EQ(CounterOf(stats, 6), 1);
  EXPECT_TRUE(stats.has_learning_time_ms());
  EXPECT_TRUE(stats.has_params_update_time_ms());
  EXPECT_EQ(current.spans(1).adaptation_info().autocorrection_info().penalty_delta(), -0.25f);

  // The same span again: no further step, and the parameters stay.
  stats = learner_->Learn(Previous(), &current);
  // `current` is reused on purpose, as it carries the adaptation info written by the first call; a
  // fresh Rejected() would not.
  EXPECT_EQ(stats.literal_penalty(), -0.25f);
  EXPECT_EQ(CounterOf(stats, 4), 0);
  EXPECT_EQ(CounterOf(stats, 6), 0);

  // It no longer qualifies: its step is withdrawn.
  current.mutable_spans(1)->mutable_candidates(1)->set_may_autocorrect(false);
  stats = learner_->Learn(Previous(), &current);
  // Taking the recorded step back gives -0.25 + 0.25 = 0. The parameters change again, so counter
  // 6 is back at 1.
  EXPECT_EQ(stats.literal_penalty(), 0);
  EXPECT_EQ(CounterOf(stats, 6), 1);
}

TEST_F(AdaptationLearnerTest, StepZeroCountsButNeverMoves) {
  // Zero is a valid step, unlike a negative one, so an adaptation exists and the evaluation is
  // counted. The penalty stays equal to the current parameter and no change is reported.
  learner_->UpdateSettings(Settings(0));
  InputContext current = Rejected();
  const AdaptationStats stats = learner_->Learn(Previous(), &current);
  EXPECT_EQ(CounterOf(stats, 5), 1);
  EXPECT_EQ(CounterOf(stats, 6), 0);
  EXPECT_EQ(stats.literal_penalty(), 0);
}

TEST_F(AdaptationLearnerTest, ManySpansStopAtTheBound) {
  learner_->UpdateSettings(Settings(0.25f, -0.5f, 1));
  for (int i = 0; i < 10; ++i) {
    InputContext current = Rejected();
    // Ids 2 to 11 make each span a new one. Two steps reach -0.5 and the other eight must not pass
    // it; unbounded, ten steps would give -2.5.
    current.mutable_spans(1)->set_span_id(2 + i);
    EXPECT_GE(learner_->Learn(Previous(), &current).literal_penalty(), -0.5f);
  }
  GetDebugStateResponse response;
  learner_->AddDebugState(&response);
  // No locale is loaded, so its entry is left out and the enabled flag comes first, followed by
  // the penalty.
  ASSERT_EQ(response.entries_size(), 2);
  EXPECT_EQ(response.entries(0).key(), "adapt/autocorrect/enabled");
  EXPECT_EQ(response.entries(0).value(), "true");
  EXPECT_EQ(response.entries(1).value(), "-0.5");
}

TEST_F(AdaptationLearnerTest, DebugStateWithoutLocaleOrAdaptation) {
  GetDebugStateResponse response;
  // An entry from elsewhere has to survive, as the learner appends to the response instead of
  // replacing it.
  response.add_entries()->set_key("decoder/first");
  learner_->AddDebugState(&response);
  ASSERT_EQ(response.entries_size(), 2);
  EXPECT_EQ(response.entries(0).key(), "decoder/first");
  EXPECT_EQ(response.entries(1).key(), "adapt/autocorrect/enabled");
  EXPECT_EQ(response.entries(1).value(), "false");
}

TEST_F(AdaptationLearnerTest, FlushNeedsALocaleAndRetriesAFailedSave) {
  ScopedLogCapture capture;
  EXPECT_FALSE(learner_->Flush());
  EXPECT_EQ(capture.Count(kWarning, "Flushing to disk while no locale is loaded."), 1);

  RecordingListener listener;
  DecoderAdaptationParams base;
  base.set_literal_penalty(0.5f);
  learner_->UpdateSettings(Settings(0.25f));
  // False only says that no state was found. The locale is loaded all the same, and flushing now
  // works.
  EXPECT_FALSE(learner_->LoadLocale("en_US", base, &listener));  // nothing stored yet
  EXPECT_EQ(learner_->GetLocale(), "en_US");
  // The adaptation starts at the base penalty, which the listener has.
  EXPECT_TRUE(listener.penalties.empty());
  // The adaptation's 0.5 differs from the cleared state, which marks it dirty and causes the first
  // save.
  EXPECT_TRUE(learner_->Flush());  // the new state
  EXPECT_EQ(store_->saves, 1);
  EXPECT_TRUE(learner_->Flush());  // nothing changed
  EXPECT_EQ(store_->saves, 1);

  InputContext current = Rejected();
  learner_->Learn(Previous(), &current);
  // One step down from the base: 0.5 - 0.25 = 0.25, sent in a single notification.
  EXPECT_EQ(listener.penalties, std::vector<float>{0.25f});
  store_->failing_saves = 1;
  EXPECT_FALSE(learner_->Flush());
  // Nothing changed since, but the state was never written: tried again.
  EXPECT_TRUE(learner_->Flush());
  // One save from before, the failed attempt and its retry make 3. The retry happens because the
  // failure left the dirty flag set, although the penalty no longer differs from state_.
  EXPECT_EQ(store_->saves, 3);
  EXPECT_EQ(store_->stored.autocorrection_state().literal_penalty(), 0.25f);
  EXPECT_TRUE(learner_->Flush());
  EXPECT_EQ(store_->saves, 3);

  GetDebugStateResponse response;
  learner_->AddDebugState(&response);
  ASSERT_EQ(response.entries_size(), 3);
  EXPECT_EQ(response.entries(0).key(), "adapt/locale");
  EXPECT_EQ(response.entries(0).value(), "en_US");

  // A second listener joins and learns the parameters that differ from its
  // base.
  RecordingListener second;
  // A listener is registered already, so "de" is not loaded and en_US stays. The second listener's
  // base of 0.5 differs from the current 0.25, so it is notified at once.
  EXPECT_TRUE(learner_->LoadLocale("de", base, &second));
  EXPECT_EQ(second.penalties, std::vector<float>{0.25f});
  EXPECT_EQ(learner_->GetLocale(), "en_US");

  // A new learner reads the saved state.
  auto store = std::make_unique<MemoryStateStore>();
  store->stored_locale = "en_US";
  // Copied, because the first store still belongs to learner_.
  store->stored = store_->stored;
  AdaptationLearner reread(std::move(store),
                           std::make_unique<InputContextEvaluator>(
                               std::make_unique<SpanEvaluatorFactory>(&language_utils_)));
  // This first builds an adaptation from an empty state; loading the locale then replaces it with
  // one that starts at the saved 0.25.
  reread.UpdateSettings(Settings(0.25f));
  RecordingListener third;
  EXPECT_TRUE(reread.LoadLocale("en_US", base, &third));
  EXPECT_EQ(third.penalties, std::vector<float>{0.25f});
}

TEST_F(AdaptationLearnerTest, EmptyLocaleResetsAndSettingsOffRestoreTheBase) {
  ScopedLogCapture capture;
  RecordingListener listener;
  DecoderAdaptationParams base;
  base.set_literal_penalty(0.5f);
  learner_->UpdateSettings(Settings(0.25f));
  // An empty locale does not register the listener. The "fr" call below is therefore a first load
  // and not a join, and returns false because nothing is stored for it.
  EXPECT_FALSE(learner_->LoadLocale("", base, &listener));
  EXPECT_EQ(capture.Count(kWarning, "Cannot load empty locale."), 1);
  EXPECT_EQ(learner_->GetLocale(), "");
  InputContext current = Rejected();
  // The settings are still enabled, but the reset dropped the adaptation. Loading "fr" builds a
  // new one from the settings that were kept.
  EXPECT_EQ(learner_->Learn(Previous(), &current).ByteSizeLong(), 0u);

  EXPECT_FALSE(learner_->LoadLocale("fr", base, &listener));
  learner_->Learn(Previous(), &current);
  AdaptationSettings off = Settings(0.25f);
  off.mutable_autocorrection_settings()->set_enabled(false);
  learner_->UpdateSettings(off);
  // The rejected correction gives 0.5 - 0.25 = 0.25; switching the adaptation off brings back the
  // base of 0.5. The load itself adds nothing, as it starts at the base.
  EXPECT_EQ(listener.penalties, (std::vector<float>{0.25f, 0.5f}));
  learner_->Reset();
  EXPECT_EQ(learner_->GetLocale(), "");
}

TEST_F(AdaptationLearnerTest, ConcurrentCallsAreSerialised) {
  // Wide bounds keep the roughly 200 steps from being cut off, so a lost update would show in the
  // final sum.
  learner_->UpdateSettings(Settings(0.25f, -100, 100));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value, since the loop changes it while the threads run.
    threads.emplace_back([this, t] {
      for (int i = 0; i < 50; ++i) {
        InputContext current = Rejected();
        // The ranges 2 to 51, 1002 to 1051 and so on do not overlap and avoid id 1 of the previous
        // context, so each call meets a new span.
        current.mutable_spans(1)->set_span_id(1000 * t + i + 2);
        learner_->Learn(Previous(), &current);
        GetDebugStateResponse response;
        learner_->AddDebugState(&response);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  InputContext current = Rejected();
  current.mutable_spans(1)->set_span_id(99999);
  // 4 threads with 50 edits each make 200 steps, or -50; this last new span adds one more for
  // -50.25.
  EXPECT_EQ(learner_->Learn(Previous(), &current).literal_penalty(), -50.25f);
}

}  // namespace
}  // namespace adaptation
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
