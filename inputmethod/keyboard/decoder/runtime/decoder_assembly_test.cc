/*
 * Checks how a decoder is put together from keyboard parameters: the default values, the names
 * derived from languages, the refusal of unusable parameters and the replacement of one decoder by
 * the next. Languages builds the parameters, CreateOrResetDecoder puts the result into a Decoders
 * registry, and the tests read it back through Current and HasDecoderNamed. The last test works on
 * one registry from start to end, so its second creation depends on the first.
 */
#include "inputmethod/keyboard/decoder/runtime/decoder_assembly.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/base/decoders.h"
#include "inputmethod/keyboard/decoder/runtime/wrapper_test_util.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

using ::testing::ElementsAre;
constexpr int kError = 6;

KeyboardDecoderParams Languages(const std::vector<std::pair<std::string, std::string>>& codes) {
  KeyboardDecoderParams params;
  for (const auto& code : codes) {
    KeyboardLanguageParams* language = params.add_language_params();
    language->set_language_code(code.first);
    // An empty country leaves the field unset instead of storing an empty text, so {"de", ""}
    // stands for a language without a country.
    if (!code.second.empty()) language->set_country_code(code.second);
  }
  return params;
}

TEST(DecoderAssemblyTest, DefaultParameters) {
  const android::AndroidDecoderParams params = DefaultAndroidDecoderParams();
  EXPECT_EQ(params.decoder_params().beam_size(), 150);
  EXPECT_EQ(params.decoder_params().max_num_results(), 20);
  EXPECT_FLOAT_EQ(params.decoder_params().tap_spatial_params().completion_penalty(), -4.0f);
  // Presence and value are checked separately, because a false value alone could also come from a
  // field that was never set.
  EXPECT_TRUE(params.decoder_params().gesture_spatial_params().has_allow_word_end());
  EXPECT_FALSE(params.decoder_params().gesture_spatial_params().allow_word_end());
  EXPECT_EQ(params.dynamic_lm_params().unlearning_rate(), 2);
  EXPECT_EQ(params.dynamic_lm_params().max_ngram_order(), 3);
}

TEST(DecoderAssemblyTest, Names) {
  EXPECT_THAT(DecoderNames(Languages({{"en", "US"}})), ElementsAre("en-US"));
  // The dash stays when there is no country, and the names keep the order of the language entries.
  EXPECT_THAT(DecoderNames(Languages({{"en", "US"}, {"de", ""}})), ElementsAre("en-US", "de-"));
}

TEST(DecoderAssemblyTest, RefusesParametersWithoutLanguages) {
  Decoders decoders;
  struct Case {
    KeyboardDecoderParams params;
    const char* log;
  };
  KeyboardDecoderParams without_code = Languages({{"en", "US"}});
  // The second entry has a country but no language. One such entry is enough to refuse the whole
  // set, although "en" before it is complete.
  without_code.add_language_params()->set_country_code("DE");
  const Case cases[] = {
      {KeyboardDecoderParams(), "No language_params entry in KeyboardDecoderParams"},
      {without_code, "A language_params entry of KeyboardDecoderParams has no language_code"},
  };
  for (const Case& c : cases) {
    testing_util::ScopedLogCapture log;
    EXPECT_FALSE(CreateOrResetDecoder(c.params, &decoders));
    EXPECT_EQ(log.Count(kError, c.log), 1);
    // Both cases share the registry, so neither refusal may leave a decoder behind in it.
    EXPECT_EQ(decoders.Current(), nullptr);
  }
}

TEST(DecoderAssemblyTest, RegistersUnderItsNames) {
  // Declared before decoders and therefore destroyed after it, so the directory object outlives
  // the decoder that was given its path.
  testing_util::ScopedTempDir temp;
  Decoders decoders;
  KeyboardDecoderParams params = Languages({{"en", "US"}, {"fr", "FR"}});
  params.set_adaptation_state_directory(temp.path());
  ASSERT_TRUE(CreateOrResetDecoder(params, &decoders));
  DecoderInfo* first = decoders.Current();
  ASSERT_NE(first, nullptr);
  EXPECT_THAT(first->names(), ElementsAre("en-US", "fr-FR"));
  EXPECT_TRUE(decoders.HasDecoderNamed({"fr-FR"}));
  // The same language again: the first decoder is gone when create returns.
  ASSERT_TRUE(CreateOrResetDecoder(Languages({{"fr", "FR"}}), &decoders));
  // Only the address is compared; first must not be dereferenced any more.
  EXPECT_NE(decoders.Current(), first);
  EXPECT_FALSE(decoders.HasDecoderNamed({"en-US"}));
  // Without a layout nothing decodes, but the request is answered.
  KeyboardDecoderRequest request;
  request.mutable_input_context()->add_spans();
  request.mutable_input_context()->set_end_of_composing_span_index(1);
  const KeyboardDecoderResponse response = decoders.Decode(request);
  EXPECT_TRUE(response.has_input_context());
}

}  // namespace
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
