/*
 * Checks that runtime parameters come back through the accessors of DecodingContext, by storing a
 * message with SetRuntimeParams and asking the context. Separate tests cover the answers that are
 * more than a field read: the gated capitalization mode, personalization under decode mode 3, and
 * the presence of the multi-word settings. Changing the local message has no effect on the context
 * until it is passed in again, which is why SetRuntimeParams is repeated after each change.
 */
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"

#include "gtest/gtest.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

// No SetRuntimeParams call comes first, so these are the answers of a context that was only
// constructed. The experiment and adaptation sub-messages are absent here, and reading through
// them must still work.
TEST(DecodingContextTest, DefaultsReadAsZero) {
  DecodingContext context;
  EXPECT_FALSE(context.IsAutoCorrectionEnabled());
  EXPECT_FALSE(context.HasExperimentMultiWordSettings());
  EXPECT_FALSE(context.ExperimentMultiWordSplit());
  EXPECT_EQ(0.0f, context.ExperimentMultiWordStep());
  EXPECT_EQ(0, context.CapitalizationMode());
  EXPECT_FALSE(context.IsPersonalizationEnabled());
  EXPECT_EQ(0, context.DecodeMode());
  EXPECT_FALSE(context.UseNativeInputContext());
  EXPECT_EQ(0, context.MaxDebugInputContexts());
  EXPECT_FALSE(context.GetAdaptationSettings().has_autocorrection_settings());
}

// The same mode is stored twice, and only the gate differs between the two rounds.
TEST(DecodingContextTest, CapitalizationModeNeedsItsGate) {
  DecodingContext context;
  KeyboardRuntimeParams params;
  // This enumerator has the numeric value 3, which is what the accessor returns as a plain integer
  // once the gate is on.
  params.set_capitalization_mode(KeyboardRuntimeParams::CAPITALIZATION_MODE_ALL_CAPS_WHEN_SHIFTED);
  params.set_use_capitalization_mode(false);
  context.SetRuntimeParams(params);
  // The stored 3 is hidden while the gate is off, so the answer is the 0 that an unset mode would
  // give.
  EXPECT_EQ(0, context.CapitalizationMode());
  params.set_use_capitalization_mode(true);
  context.SetRuntimeParams(params);
  EXPECT_TRUE(context.UseCapitalizationMode());
  EXPECT_EQ(3, context.CapitalizationMode());
}

// Personalization stays enabled in the parameters throughout; the decode mode alone changes the
// answer.
TEST(DecodingContextTest, DecodeMode3TurnsPersonalizationOff) {
  DecodingContext context;
  KeyboardRuntimeParams params;
  params.set_enable_personalization(true);
  context.SetRuntimeParams(params);
  EXPECT_TRUE(context.IsPersonalizationEnabled());
  // Together with the unset mode checked above, these values show that mode 3 is the only one of
  // the four tried that turns personalization off. The streamed mode tells which round failed.
  for (int mode : {1, 2}) {
    params.set_decode_mode(static_cast<KeyboardRuntimeParams::DecodeMode>(mode));
    context.SetRuntimeParams(params);
    EXPECT_TRUE(context.IsPersonalizationEnabled()) << mode;
    EXPECT_FALSE(context.IsDecodeMode3());
  }
  params.set_decode_mode(KeyboardRuntimeParams::DECODE_MODE_3);
  context.SetRuntimeParams(params);
  EXPECT_FALSE(context.IsPersonalizationEnabled());
  EXPECT_TRUE(context.IsDecodeMode3());
  EXPECT_EQ(3, context.DecodeMode());
}

// Presence hangs on enable_multi_word_split alone. The other experiment fields neither create it
// nor depend on it.
TEST(DecodingContextTest, MultiWordSettingsArePresentOnlyWithTheirSwitch) {
  DecodingContext context;
  KeyboardRuntimeParams params;
  // Setting the score creates the experiment sub-message, but the split switch in it is still
  // absent. So the settings count as missing while the step already reads -2.5.
  params.mutable_experiment_values()->set_split_word_score(-2.5f);
  context.SetRuntimeParams(params);
  EXPECT_FALSE(context.HasExperimentMultiWordSettings());
  EXPECT_EQ(-2.5f, context.ExperimentMultiWordStep());

  // An explicit false makes the field present: the Has accessor turns true while the switch itself
  // still reads false. This lets a caller tell "turned off" from "not mentioned".
  params.mutable_experiment_values()->set_enable_multi_word_split(false);
  params.mutable_experiment_values()->set_capitalize_split_words(true);
  context.SetRuntimeParams(params);
  EXPECT_TRUE(context.HasExperimentMultiWordSettings());
  EXPECT_FALSE(context.ExperimentMultiWordSplit());
  EXPECT_TRUE(context.ExperimentMultiWordCapitalize());
}

// Sets the fields together in one message and reads them back, then replaces that message by a
// nearly empty one.
TEST(DecodingContextTest, EachFieldReachesItsAccessor) {
  KeyboardRuntimeParams params;
  params.set_enable_autocorrection(true);
  params.set_predict_next_words(true);
  params.set_filter_typed_badwords(true);
  params.set_double_space_period(true);
  params.set_disable_composing(true);
  // The strict policy has the numeric value 2, which the accessor returns below as a plain
  // integer.
  params.set_autocorrect_case_policy(KeyboardRuntimeParams::AUTOCORRECT_CASE_POLICY_STRICT);
  params.set_backspace_dismisses_suggestions(true);
  params.set_move_typed_candidate_out(true);
  params.set_space_after_suggestion(true);
  params.set_use_native_input_context(true);
  // The integer fields get different values (16, 17, 18, 19, 22 and 28), so an accessor that reads
  // its neighbour's field fails instead of passing by chance.
  params.set_max_context_codepoints(16);
  params.set_max_context_depth(17);
  params.set_pruned_context_codepoints(18);
  params.set_pruned_context_depth(19);
  params.set_isolate_ltr_key_text(true);
  params.set_min_codepoints_before_cursor(22);
  params.set_report_span_changes(true);
  params.set_keep_unpruned_input_context(true);
  // The flag lies two messages deep, so this also shows that the whole adaptation sub-message is
  // carried over and not just its presence.
  params.mutable_adaptation_settings()->mutable_autocorrection_settings()->set_enabled(true);
  params.set_move_typed_candidate_out_gesture(true);
  params.set_enable_prefix_search_suggestions(true);
  params.set_max_debug_input_contexts(28);
  ExperimentValues* experiment = params.mutable_experiment_values();
  experiment->set_bool_4(true);
  experiment->set_keep_emoji_predictions(true);
  experiment->set_bool_7(true);
  experiment->set_bool_8(true);

  DecodingContext context;
  context.SetRuntimeParams(params);
  EXPECT_TRUE(context.IsAutoCorrectionEnabled());
  EXPECT_TRUE(context.PredictNextWords());
  EXPECT_TRUE(context.FilterTypedBadwords());
  EXPECT_TRUE(context.DoubleSpacePeriod());
  EXPECT_TRUE(context.DisableComposing());
  EXPECT_EQ(2, context.AutoCorrectionCaseMode());
  EXPECT_TRUE(context.BackspaceDismissesSuggestions());
  EXPECT_TRUE(context.MoveTypedCandidateOut());
  EXPECT_TRUE(context.SpaceAfterSuggestion());
  EXPECT_TRUE(context.UseNativeInputContext());
  EXPECT_EQ(16, context.MaxContextCodepoints());
  EXPECT_EQ(17, context.MaxContextDepth());
  EXPECT_EQ(18, context.PrunedContextCodepoints());
  EXPECT_EQ(19, context.PrunedContextDepth());
  EXPECT_TRUE(context.IsolateLtrKeyText());
  EXPECT_EQ(22, context.MinCodepointsBeforeCursor());
  EXPECT_TRUE(context.ReportSpanChanges());
  EXPECT_TRUE(context.KeepUnprunedInputContext());
  EXPECT_TRUE(context.GetAdaptationSettings().autocorrection_settings().enabled());
  EXPECT_TRUE(context.MoveTypedCandidateOutGesture());
  EXPECT_TRUE(context.SuggestPrefixSearchMatches());
  EXPECT_EQ(28, context.MaxDebugInputContexts());
  EXPECT_TRUE(context.ExperimentBool4());
  EXPECT_TRUE(context.KeepEmojiPredictions());
  EXPECT_TRUE(context.ExperimentBool7());
  EXPECT_TRUE(context.ExperimentBool8());

  // A second call replaces everything: what it omits reads as default again.
  KeyboardRuntimeParams second;
  // Only the depth is given. It must go from 17 to 3, while the code point limit falls from 16
  // back to 0; a merge would have left the 16 in place.
  second.set_max_context_depth(3);
  context.SetRuntimeParams(second);
  EXPECT_FALSE(context.IsAutoCorrectionEnabled());
  EXPECT_FALSE(context.UseNativeInputContext());
  EXPECT_EQ(0, context.MaxContextCodepoints());
  EXPECT_EQ(3, context.MaxContextDepth());
  EXPECT_FALSE(context.KeepEmojiPredictions());
  EXPECT_FALSE(context.GetAdaptationSettings().has_autocorrection_settings());
}

}  // namespace
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
