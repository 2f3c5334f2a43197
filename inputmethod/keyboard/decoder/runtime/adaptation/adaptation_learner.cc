/*
 * Keeps a penalty adaptation in step with settings, locale state and edits. New settings and a
 * newly loaded locale both end in ResetAutocorrectionLocked, which rebuilds the adaptation from
 * state_; Learn moves it through the evaluator's callback. Each of these paths then calls
 * UpdateDecoderParamsLocked, which compares the resulting penalty with params_ and tells the
 * listeners only about a difference. Flush copies the adaptation's state back into state_ before
 * saving it.
 */
#include "inputmethod/keyboard/decoder/runtime/adaptation/adaptation_learner.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "base/clock.h"
#include "base/logging.h"
#include "inputmethod/keyboard/decoder/proto/decoder-evaluation.pb.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/runtime/adaptation/debug_state.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace adaptation {

namespace {

// Whole milliseconds from `start` to `end`; 0 when the clock failed or went
// back.
int32_t ElapsedMs(int64_t start, int64_t end) {
  if (start <= 0 || end < start) return 0;
  // Integer division drops the fraction: 2,500,000 ns count as 2 ms. The cap below takes effect
  // after about 24.8 days.
  const int64_t ms = (end - start) / 1000000;
  return ms > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                  : static_cast<int32_t>(ms);
}

// A NaN never equals itself, so settings holding one differ even from an identical copy and are
// processed again.
bool SameAutocorrectionSettings(const AutocorrectionAdaptationSettings& a,
                                const AutocorrectionAdaptationSettings& b) {
  return a.enabled() == b.enabled() && a.learning_step() == b.learning_step() &&
         a.min_penalty() == b.min_penalty() && a.max_penalty() == b.max_penalty();
}

}  // namespace

// CHECK_NOTNULL makes a null store or evaluator fatal here, so the other methods use both without
// testing them.
AdaptationLearner::AdaptationLearner(std::unique_ptr<StateStoreInterface> state_store,
                                     std::unique_ptr<InputContextEvaluatorInterface> evaluator)
    : state_store_(std::move(CHECK_NOTNULL(state_store))),
      evaluator_(std::move(CHECK_NOTNULL(evaluator))) {}

AdaptationLearner::~AdaptationLearner() = default;

std::unique_ptr<AutocorrectionAdaptationInterface>
AdaptationLearner::CreateAutocorrectionAdaptation(float base_penalty,
                                                  const AutocorrectionAdaptationSettings& settings,
                                                  const AutocorrectionAdaptationState& state) {
  if (!settings.enabled()) return nullptr;
  // Zero passes: such an adaptation evaluates spans without moving. NaN passes this test too, as
  // comparing it gives false, and is caught by the next one.
  if (settings.learning_step() < 0) {
    LOG(ERROR) << "The learning step is not supposed to be negative.";
    return nullptr;
  }
  if (!std::isfinite(settings.learning_step()) || !std::isfinite(settings.min_penalty()) ||
      !std::isfinite(settings.max_penalty())) {
    LOG(ERROR) << "Invalid autocorrection adaptation settings. "
                  "The learning step and the penalty bounds must be finite.";
    return nullptr;
  }
  // Relies on the finiteness check above, since a NaN bound would make this comparison false.
  // Equal bounds are accepted.
  if (settings.min_penalty() > settings.max_penalty()) {
    LOG(ERROR) << "Invalid autocorrection adaptation settings. "
                  "The min penalty is greater than the max penalty. ("
               << settings.min_penalty() << ":" << settings.max_penalty() << ")";
    return nullptr;
  }
  // Works on a copy, so seeding an empty state with the base penalty leaves the caller's state
  // alone.
  AutocorrectionAdaptationState start = state;
  if (!start.initialized()) {
    LOG(WARNING) << "Autocorrection adaptation state was empty.";
    start.set_literal_penalty(base_penalty);
    start.set_initialized(true);
  }
  return std::make_unique<AutocorrectionAdaptation>(settings, start);
}

// Without an adaptation the penalty falls back to the base. Returns whether the value changed,
// which Learn reports as a counter. Listeners run while mu_ is held.
bool AdaptationLearner::UpdateDecoderParamsLocked() {
  const float desired =
      autocorrection_ != nullptr ? autocorrection_->GetPenalty() : base_params_.literal_penalty();
  if (desired == params_.literal_penalty()) return false;
  params_.set_literal_penalty(desired);
  for (DecoderAdaptationParamsListener* listener : listeners_) {
    listener->OnDecoderAdaptationParams(params_);
  }
  return true;
}

// Invalid settings make the factory return null, which has the same effect as disabled ones: the
// base penalty applies again.
void AdaptationLearner::ResetAutocorrectionLocked() {
  if (settings_.autocorrection_settings().enabled()) {
    autocorrection_ = CreateAutocorrectionAdaptation(base_params_.literal_penalty(),
                                                     settings_.autocorrection_settings(),
                                                     state_.autocorrection_state());
  } else {
    autocorrection_.reset();
  }
  UpdateDecoderParamsLocked();
}

void AdaptationLearner::ResetLocked() {
  locale_.clear();
  state_.Clear();
  state_dirty_ = false;
  autocorrection_.reset();
  // Has to follow the reset of autocorrection_; otherwise the old adaptation's penalty would still
  // be taken as the desired one.
  UpdateDecoderParamsLocked();
}

void AdaptationLearner::UpdateSettings(const AdaptationSettings& settings) {
  MutexLock lock(&mu_);
  // Returning early keeps the running adaptation and what it has learned. settings_ then also
  // keeps its old values for the fields that are not compared.
  if (SameAutocorrectionSettings(settings_.autocorrection_settings(),
                                 settings.autocorrection_settings())) {
    return;
  }
  settings_ = settings;
  ResetAutocorrectionLocked();
}

bool AdaptationLearner::LoadLocale(const std::string& locale, const DecoderAdaptationParams& base,
                                   DecoderAdaptationParamsListener* listener) {
  MutexLock lock(&mu_);
  if (!listeners_.empty()) {
    // A locale is loaded already: the new listener joins it.
    if (listener != nullptr) {
      listeners_.push_back(listener);
      // `base` serves only for this comparison, and `locale` is not looked at on this path. With a
      // base of 0.5 and a current penalty of 0.25 the newcomer is told 0.25; with equal values it
      // hears nothing.
      if (autocorrection_ != nullptr && base.literal_penalty() != params_.literal_penalty()) {
        listener->OnDecoderAdaptationParams(params_);
      }
    }
    return true;
  }
  // params_ starts as the base the caller already has, so the update below notifies only if the
  // loaded state leads to another penalty.
  base_params_ = base;
  params_ = base;
  if (locale.empty()) {
    LOG(WARNING) << "Cannot load empty locale.";
    ResetLocked();
    return false;
  }
  locale_ = locale;
  const bool loaded = state_store_->Load(locale, &state_);
  // Drops whatever a failed load may have left, so that the adaptation starts from the base
  // penalty.
  if (!loaded) state_.Clear();
  state_dirty_ = false;
  // Registered before the rebuild, so that a stored penalty differing from the base reaches this
  // listener at once.
  if (listener != nullptr) listeners_.push_back(listener);
  ResetAutocorrectionLocked();
  return loaded;
}

void AdaptationLearner::Reset() {
  MutexLock lock(&mu_);
  ResetLocked();
}

std::string AdaptationLearner::GetLocale() {
  MutexLock lock(&mu_);
  return locale_;
}

bool AdaptationLearner::Flush() {
  MutexLock lock(&mu_);
  if (locale_.empty()) {
    LOG(WARNING) << "Flushing to disk while no locale is loaded.";
    return false;
  }
  if (autocorrection_ != nullptr) {
    // Must be read before the copy overwrites it. A cleared state differs from an adaptation
    // started at 0.5, so the first flush for a new locale writes even if nothing was learned.
    const float before = state_.autocorrection_state().literal_penalty();
    *state_.mutable_autocorrection_state() = autocorrection_->GetState();
    if (state_.autocorrection_state().literal_penalty() != before) state_dirty_ = true;
  }
  // A failed save leaves the flag set, so the next flush tries again.
  if (!state_dirty_) return true;
  if (!state_store_->Save(locale_, state_)) return false;
  state_dirty_ = false;
  return true;
}

AdaptationStats AdaptationLearner::Learn(const InputContext& previous, InputContext* current) {
  AdaptationStats stats;
  MutexLock lock(&mu_);
  if (autocorrection_ == nullptr) return stats;
  const int64_t learning_start = ClockNowNanos();
  // The evaluator calls OnSpanEvaluated on this object before it returns, so the penalty read
  // below includes the steps of this edit.
  const StatsCounter counter = evaluator_->EvaluateChange(previous, current, this);
  counter.ExportTo(&stats);
  stats.set_literal_penalty(autocorrection_->GetPenalty());
  // One reading ends the learning time and starts the update time, which covers the listeners'
  // work.
  const int64_t update_start = ClockNowNanos();
  stats.set_learning_time_ms(ElapsedMs(learning_start, update_start));
  if (UpdateDecoderParamsLocked()) {
    AdaptationStatsCounter* changed = stats.add_counters();
    changed->set_counter(AdaptationStatsCounter::COUNTER_PARAMS_CHANGED);
    changed->set_count(1);
  }
  stats.set_params_update_time_ms(ElapsedMs(update_start, ClockNowNanos()));
  return stats;
}

// Takes no lock, because Learn already holds mu_. Learn also returns early without an adaptation,
// so the null branch is not reached through it.
void AdaptationLearner::OnSpanEvaluated(const SpanEvaluation& evaluation, AdaptationInfo* info,
                                        StatsCounter* counter) {
  if (autocorrection_ == nullptr) {
    LOG(WARNING) << "autocorrect not loaded";
    return;
  }
  autocorrection_->Update(evaluation, info->mutable_autocorrection_info(), counter);
}

void AdaptationLearner::AddDebugState(GetDebugStateResponse* response) {
  MutexLock lock(&mu_);
  if (!locale_.empty()) AddLocaleDebugStateEntry(response, locale_);
  // Reports whether an adaptation exists, not the setting: enabled but invalid settings show up as
  // false.
  AddAutocorrectEnabledDebugStateEntry(response, autocorrection_ != nullptr);
  if (autocorrection_ != nullptr) autocorrection_->AddDebugState(response);
}

}  // namespace adaptation
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
