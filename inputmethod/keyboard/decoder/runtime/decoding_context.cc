/*
 * Answers the runtime's questions about its switches from one stored copy of the parameters.
 * SetRuntimeParams replaces that copy and the accessors read it again on each call, so a new
 * setting shows at the next question. Apart from plain field reads, the capitalization mode and
 * the personalization answer each combine two settings.
 */
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"

namespace keyboard {
namespace decoder {
namespace runtime {

// Being the first virtual member that is not inline, this destructor decides where the vtable is
// emitted under the Itanium C++ ABI: in this object file.
DecodingContext::~DecodingContext() = default;

// CopyFrom clears the old message before copying, where MergeFrom would keep old values for fields
// the new message lacks. A caller that wants to change one switch must therefore pass the complete
// set.
void DecodingContext::SetRuntimeParams(const KeyboardRuntimeParams& params) {
  params_.CopyFrom(params);
}

bool DecodingContext::IsAutoCorrectionEnabled() const { return params_.enable_autocorrection(); }
// Asks for presence, not value: a split switch explicitly set to false still gives true here.
bool DecodingContext::HasExperimentMultiWordSettings() const {
  return params_.experiment_values().has_enable_multi_word_split();
}
bool DecodingContext::ExperimentMultiWordSplit() const {
  return params_.experiment_values().enable_multi_word_split();
}
// Returned whether or not the split switch is present, so a caller that cares must ask
// HasExperimentMultiWordSettings first.
float DecodingContext::ExperimentMultiWordStep() const {
  return params_.experiment_values().split_word_score();
}
bool DecodingContext::ExperimentMultiWordCapitalize() const {
  return params_.experiment_values().capitalize_split_words();
}
bool DecodingContext::FilterTypedBadwords() const { return params_.filter_typed_badwords(); }
bool DecodingContext::UseCapitalizationMode() const { return params_.use_capitalization_mode(); }
// The gate is asked through its virtual accessor, so overriding UseCapitalizationMode changes this
// answer too. A stored mode of 3 reads as 0 until the gate is on.
int32_t DecodingContext::CapitalizationMode() const {
  return UseCapitalizationMode() ? params_.capitalization_mode() : 0;
}
int32_t DecodingContext::AutoCorrectionCaseMode() const {
  return params_.autocorrect_case_policy();
}
bool DecodingContext::ExperimentBool4() const { return params_.experiment_values().bool_4(); }
// Both conditions must hold: with personalization enabled, modes 1 and 2 give true and mode 3
// gives false.
bool DecodingContext::IsPersonalizationEnabled() const {
  return params_.enable_personalization() && !IsDecodeMode3();
}
bool DecodingContext::DisableComposing() const { return params_.disable_composing(); }
bool DecodingContext::PredictNextWords() const { return params_.predict_next_words(); }
int32_t DecodingContext::DecodeMode() const { return params_.decode_mode(); }
// Reads the field directly, not through DecodeMode. A subclass that overrides only DecodeMode
// leaves this answer, and the personalization answer built on it, unchanged.
bool DecodingContext::IsDecodeMode3() const { return params_.decode_mode() == 3; }
bool DecodingContext::MoveTypedCandidateOut() const { return params_.move_typed_candidate_out(); }
bool DecodingContext::MoveTypedCandidateOutGesture() const {
  return params_.move_typed_candidate_out_gesture();
}
bool DecodingContext::BackspaceDismissesSuggestions() const {
  return params_.backspace_dismisses_suggestions();
}
bool DecodingContext::KeepEmojiPredictions() const {
  return params_.experiment_values().keep_emoji_predictions();
}
bool DecodingContext::ExperimentBool7() const { return params_.experiment_values().bool_7(); }
bool DecodingContext::DoubleSpacePeriod() const { return params_.double_space_period(); }
bool DecodingContext::SpaceAfterSuggestion() const { return params_.space_after_suggestion(); }
bool DecodingContext::UseNativeInputContext() const { return params_.use_native_input_context(); }
int32_t DecodingContext::MaxContextCodepoints() const { return params_.max_context_codepoints(); }
int32_t DecodingContext::MaxContextDepth() const { return params_.max_context_depth(); }
int32_t DecodingContext::PrunedContextCodepoints() const {
  return params_.pruned_context_codepoints();
}
int32_t DecodingContext::PrunedContextDepth() const { return params_.pruned_context_depth(); }
bool DecodingContext::IsolateLtrKeyText() const { return params_.isolate_ltr_key_text(); }
int32_t DecodingContext::MinCodepointsBeforeCursor() const {
  return params_.min_codepoints_before_cursor();
}
bool DecodingContext::ReportSpanChanges() const { return params_.report_span_changes(); }
bool DecodingContext::KeepUnprunedInputContext() const {
  return params_.keep_unpruned_input_context();
}
int32_t DecodingContext::MaxDebugInputContexts() const {
  return params_.max_debug_input_contexts();
}
// Returned by value, so the caller's copy stays valid and unchanged after a later
// SetRuntimeParams.
AdaptationSettings DecodingContext::GetAdaptationSettings() const {
  return params_.adaptation_settings();
}
bool DecodingContext::SuggestPrefixSearchMatches() const {
  return params_.enable_prefix_search_suggestions();
}
bool DecodingContext::ExperimentBool8() const { return params_.experiment_values().bool_8(); }

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
