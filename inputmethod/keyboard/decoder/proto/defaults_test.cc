// Defaults that readers of the wire rely on when a field is absent.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/proto/android-decoder-params.pb.h"
#include "inputmethod/keyboard/decoder/proto/decoder-debug.pb.h"
#include "inputmethod/keyboard/decoder/proto/decoder-params.pb.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/proto/wire_test_util.h"

namespace keyboard {
namespace decoder {
namespace {

using wire_test::Hex;
using wire_test::Unhex;

// The float's own bit pattern, for comparisons that must be exact. memcpy is used because reading
// a float through a uint32_t pointer would break the aliasing rules.
uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// Checks values, not presence: a getter gives the same answer for an absent field and for one set
// to its default. Callers that care about presence test has_ or the serialized bytes themselves.
void ExpectDecoderParamsDefaults(const DecoderParams& p) {
  EXPECT_FLOAT_EQ(p.key_size_scale(), 0.25f);
  EXPECT_EQ(p.beam_size(), 100);
  EXPECT_EQ(p.num_completion_tokens(), 3);
  EXPECT_EQ(p.token_pool_size(), 1000);
  EXPECT_EQ(p.max_num_results(), 20);
  EXPECT_FLOAT_EQ(p.beam_score_margin(), -12.0f);
  EXPECT_FLOAT_EQ(p.result_score_margin(), -6.0f);
  EXPECT_FLOAT_EQ(p.prefix_score_weight(), 0.5f);
  EXPECT_FLOAT_EQ(p.no_lm_score_penalty(), -5.0f);
  EXPECT_EQ(p.word_end_beam_size(), 10);
  // isinf accepts both signs, so the second test is what pins negative infinity.
  EXPECT_TRUE(std::isinf(p.min_token_score()) && p.min_token_score() < 0);

  // The const getter returns the default instance when the sub-message is absent and does not
  // create it, so these reads leave the message empty.
  const TapSpatialParams& tap = p.tap_spatial_params();
  EXPECT_FLOAT_EQ(tap.sigma(), 0.7f);
  EXPECT_FLOAT_EQ(tap.literal_mismatch_penalty(), -4.0f);
  EXPECT_FLOAT_EQ(tap.omitted_letter_penalty(), -5.0f);
  EXPECT_FLOAT_EQ(tap.apostrophe_hyphen_skip_penalty(), -0.5f);
  EXPECT_FLOAT_EQ(tap.repeated_key_score(), -8.0f);
  EXPECT_FLOAT_EQ(tap.min_key_score(), -8.0f);
  EXPECT_FLOAT_EQ(tap.near_key_threshold(), -8.0f);
  EXPECT_FLOAT_EQ(tap.completion_penalty(), -2.0f);
  EXPECT_TRUE(tap.allow_word_end_without_space());
  EXPECT_EQ(tap.implicit_word_end_score(), 0.0f);
  EXPECT_FLOAT_EQ(tap.space_tap_penalty(), -8.0f);
  EXPECT_FALSE(tap.all_caps_literal_match());
  EXPECT_EQ(tap.non_nearest_key_score(), 0.0f);

  const GestureSpatialParams& g = p.gesture_spatial_params();
  EXPECT_FLOAT_EQ(g.sigma(), 0.9f);
  EXPECT_FLOAT_EQ(g.direction_sigma(), 0.7f);
  EXPECT_FLOAT_EQ(g.pause_score(), -2.0f);
  EXPECT_FLOAT_EQ(g.corner_weight(), -4.0f);
  EXPECT_FLOAT_EQ(g.final_adjustment_threshold(), -2.0f);
  EXPECT_FLOAT_EQ(g.final_adjustment_weight(), -4.0f);
  // EXPECT_FLOAT_EQ tolerates four float steps either way and would also pass 0x3EC90FD4 or
  // 0x3EC90FDC; comparing bits admits one value.
  EXPECT_EQ(FloatBits(g.corner_angle_threshold()), 0x3EC90FD8u);
  EXPECT_FLOAT_EQ(g.pause_threshold(), 200.0f);
  EXPECT_FLOAT_EQ(g.float_12(), 2.0f);
  EXPECT_FLOAT_EQ(g.min_key_score(), -8.0f);
  EXPECT_FLOAT_EQ(g.completion_penalty(), -4.0f);
  EXPECT_FLOAT_EQ(g.first_point_score_factor(), 2.0f);
  EXPECT_FALSE(g.allow_word_end());
  EXPECT_FALSE(g.use_space_key());
  EXPECT_FLOAT_EQ(g.min_space_key_score(), -1.0f);
  EXPECT_EQ(g.word_end_score(), 0.0f);
}

TEST(DecoderParamsTest, EmptyAndClearedMessagesReadTheDefaults) {
  DecoderParams params;
  ASSERT_TRUE(params.ParseFromString(""));
  ExpectDecoderParamsDefaults(params);
  EXPECT_FALSE(params.has_tap_spatial_params());
  // Runs after the getters above, so it also shows that reading nested defaults added nothing to
  // the message.
  EXPECT_EQ(params.ByteSizeLong(), 0u);

  // The new values differ from the defaults, and those defaults are not zero: a Clear that merely
  // zeroed memory would leave beam_size at 0 instead of 100, and the bool at false instead of
  // true.
  params.set_beam_size(7);
  params.set_min_token_score(-1.0f);
  params.mutable_tap_spatial_params()->set_sigma(3.0f);
  params.mutable_tap_spatial_params()->set_allow_word_end_without_space(false);
  params.mutable_gesture_spatial_params()->set_corner_angle_threshold(1.0f);
  params.Clear();
  ExpectDecoderParamsDefaults(params);
  // The value check cannot see a presence bit left behind, since the getter would return 100
  // either way.
  EXPECT_FALSE(params.has_beam_size());
  EXPECT_EQ(params.SerializeAsString(), "");
}

TEST(DecoderParamsTest, MergingOneFieldKeepsTheOtherDefaults) {
  DecoderParams stored;
  // 10 is field 2 as a varint; 96 01 is 0x16 + (1 << 7) = 22 + 128 = 150.
  ASSERT_TRUE(stored.ParseFromString(Unhex("10 96 01")));
  DecoderParams params;
  // A merge copies the fields that are present in the source. The others stay unset in the target,
  // so clearing beam_size brings back the full set of defaults.
  params.MergeFrom(stored);
  EXPECT_EQ(params.beam_size(), 150);
  params.clear_beam_size();
  ExpectDecoderParamsDefaults(params);
}

TEST(AndroidDecoderParamsTest, DefaultsWithoutBytes) {
  android::AndroidDecoderParams params;
  EXPECT_EQ(params.SerializeAsString(), "");
  EXPECT_FALSE(params.has_dynamic_lm_params());
  const android::DynamicLmParams& lm = params.dynamic_lm_params();
  EXPECT_FLOAT_EQ(lm.prefix_logp(), -10.0f);
  EXPECT_EQ(lm.max_ngram_order(), 3);
  EXPECT_EQ(lm.max_unigrams(), 10000);
  EXPECT_EQ(lm.int_9(), 12000);
  EXPECT_EQ(lm.max_vocabulary_size(), 13000);
  EXPECT_EQ(lm.unlearning_rate(), 1);
  EXPECT_EQ(lm.min_denominator(), 1000);
  EXPECT_EQ(lm.ngram_min_denominator(), 10);
  EXPECT_FLOAT_EQ(params.confidence_offset(), -10.0f);
  EXPECT_FLOAT_EQ(params.confidence_slope(), -2.0f);
  EXPECT_FLOAT_EQ(params.static_lm_weight(), 1.0f);
  EXPECT_FLOAT_EQ(params.default_dynamic_lm_weight(), 0.2f);
  EXPECT_FALSE(params.filter_typed_badwords());
  // Same defaults one level down, read through an absent sub-message.
  ExpectDecoderParamsDefaults(params.decoder_params());
}

// Enumerations whose default is not their first zero, and the one whose
// range does not contain 0.
TEST(EnumDefaultsTest, NonZeroDefaultsSurviveClear) {
  LanguageModelDescriptor descriptor;
  EXPECT_EQ(descriptor.enum_3(), LanguageModelDescriptor::ENUM_3_1);
  descriptor.set_enum_3(LanguageModelDescriptor::ENUM_3_3);
  descriptor.Clear();
  // Compared with the plain number here and with the name above, which together fix the name's
  // wire value at 1.
  EXPECT_EQ(descriptor.enum_3(), 1);
  EXPECT_FALSE(descriptor.has_enum_3());

  CrashInfo crash;
  EXPECT_EQ(crash.enum_1(), CrashInfo::ENUM_1_1);
  crash.set_enum_1(CrashInfo::ENUM_1_4);
  crash.Clear();
  EXPECT_EQ(crash.enum_1(), 1);

  VoiceTranscriptionData voice;
  EXPECT_EQ(voice.mode(), VoiceTranscriptionData::MODE_UPDATE);
  voice.set_mode(VoiceTranscriptionData::MODE_START);
  // An explicit zero has to be written: the default is 1, so a reader that found the field missing
  // would take the mode for MODE_UPDATE.
  EXPECT_EQ(Hex(voice.SerializeAsString()), "08 00");
  voice.Clear();
  EXPECT_EQ(voice.mode(), 1);

  // The parser relies on the same validity test: a number that fails it is stored as an unknown
  // field and the enum field stays unset. For CrashInfo's first enumeration that includes 0.
  EXPECT_FALSE(CrashInfo::Enum1_IsValid(0));
  EXPECT_FALSE(CrashInfo::Enum1_IsValid(5));
  EXPECT_TRUE(CrashInfo::Enum3_IsValid(40));
  EXPECT_FALSE(CrashInfo::Enum3_IsValid(41));
}

TEST(InputContextTest, EmptyContext) {
  InputContext context;
  ASSERT_TRUE(context.ParseFromString(""));
  EXPECT_EQ(context.spans_size(), 0);
  EXPECT_EQ(context.revertible_span_index(), 0);
  EXPECT_FALSE(context.has_revertible_shift_mode());
  EXPECT_FALSE(context.revertible_shift_mode().enabled());
  // A sub-message asked for mutably becomes present, and is written even
  // when empty.
  context.mutable_revertible_shift_mode();
  EXPECT_TRUE(context.has_revertible_shift_mode());
  // 72 is field 14, length-delimited (14 * 8 + 2 = 114), and 00 is its length.
  EXPECT_EQ(Hex(context.SerializeAsString()), "72 00");
}

TEST(DecoderDebugTest, DefaultInstanceReadsDefaultTouchData) {
  const DecoderDebug& debug = DecoderDebug::default_instance();
  EXPECT_FALSE(debug.has_touch_data());
  // Compares addresses, not contents: an absent sub-message reads as the shared default instance,
  // so getters can be chained without a null check.
  EXPECT_EQ(&debug.touch_data(), &TouchData::default_instance());
  EXPECT_EQ(debug.touch_data().touch_points_size(), 0);
}

// These are the schema's names, with dots between package, outer message and nested message,
// unlike the C++ spelling. The text fixtures hand such a name to protoc as the type to encode.
TEST(TypeNameTest, FullProtoNames) {
  EXPECT_EQ(DecoderDebug::Result().GetTypeName(), "keyboard.decoder.DecoderDebug.Result");
  EXPECT_EQ(android::DynamicLmParams().GetTypeName(), "keyboard.decoder.android.DynamicLmParams");
  EXPECT_EQ(KeyboardDecoderRequest().GetTypeName(), "keyboard.decoder.KeyboardDecoderRequest");
}

}  // namespace
}  // namespace decoder
}  // namespace keyboard
