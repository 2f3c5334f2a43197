// The built-in scheme blobs as the build encodes them: their sizes, a
// byte-exact round trip through our messages, and protoc --decode_raw dumps
// written by hand from the field numbers (a wrong number in a definition would
// round-trip unnoticed).
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/proto/wire_test_util.h"
#include "quorra/engine/hmm/proto/data.pb.h"
#include "quorra/engine/hmm/proto/setting.pb.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace proto {
namespace {

using keyboard::decoder::wire_test::DecodeRaw;

// A missing file is reported with its path, but reading goes on and gives an empty string: the
// fatal assertions cannot be used in a function that returns a value.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string Blob(const std::string& stem) { return ReadFile(std::string(KE_SCHEME_DIR) + "/" + stem); }

// The stem names both the blob and its expected .raw dump, and is_data_scheme selects the message
// type that parses it.
struct SchemeCase {
  std::string stem;
  size_t size;
  bool is_data_scheme;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside SchemeCase.
// Failures then show the stem.
void PrintTo(const SchemeCase& c, std::ostream* os) { *os << c.stem; }

class BuiltInSchemeTest : public ::testing::TestWithParam<SchemeCase> {};

TEST_P(BuiltInSchemeTest, SizeRoundTripAndFieldNumbers) {
  const SchemeCase& c = GetParam();
  const std::string bytes = Blob(c.stem);
  EXPECT_EQ(bytes.size(), c.size);

  std::string reserialized;
  if (c.is_data_scheme) {
    DataScheme scheme;
    ASSERT_TRUE(scheme.ParseFromString(bytes));
    reserialized = scheme.SerializeAsString();
  } else {
    SettingScheme scheme;
    ASSERT_TRUE(scheme.ParseFromString(bytes));
    reserialized = scheme.SerializeAsString();
  }
  // Fields set explicitly to their default have to survive too: losing one would shorten the
  // output.
  EXPECT_EQ(reserialized, bytes);

  std::string raw;
  // Works from the bytes without the message definitions, so a wrong field number there cannot
  // hide itself.
  ASSERT_TRUE(DecodeRaw(bytes, &raw));
  EXPECT_EQ(raw, ReadFile(std::string(KE_SCHEME_TESTDATA) + "/" + c.stem + ".raw"));
}

// A change to a scheme's contents usually means updating both its size here and its .raw dump.
INSTANTIATE_TEST_SUITE_P(
    Schemes, BuiltInSchemeTest,
    ::testing::Values(SchemeCase{"setting_scheme", 863, false},
                      SchemeCase{"mutable_dictionary_accessor_setting_scheme", 150, false},
                      SchemeCase{"korean_gesture_setting_scheme", 160, false},
                      SchemeCase{"data_scheme", 564, true},
                      SchemeCase{"gesture_data_scheme", 69, true}));

// Values that a reader tells apart from absence: they must be present.
TEST(BuiltInSettingSchemeTest, DefaultValuedFieldsArePresent) {
  SettingScheme scheme;
  ASSERT_TRUE(scheme.ParseFromString(Blob("setting_scheme")));
  EXPECT_EQ(scheme.scheme_id(), "ko-t-i0-und");
  const DecoderSetting& d = scheme.decoder();
  // A list holding a single 0 differs from an empty list, so the size is asserted before the
  // element is read.
  ASSERT_EQ(d.token_candidate_values_size(), 1);
  EXPECT_EQ(d.token_candidate_values(0), 0);
  // The has_ calls test presence, which the plain getters cannot show: they return the default for
  // an absent field as well.
  EXPECT_TRUE(d.has_float_21());
  EXPECT_TRUE(d.has_words_start_at_separators());
  EXPECT_TRUE(d.has_flag_29());
  ASSERT_EQ(d.sub_state_decoder_size(), 2);
  EXPECT_EQ(d.sub_state_decoder(0).decoder_type(),
            SubStateDecoderSetting::BFS_DICTIONARY_STATE_DECODER);
  EXPECT_TRUE(d.sub_state_decoder(0).has_bfs_iterator_kind());
  EXPECT_TRUE(d.sub_state_decoder(0).has_feed_changed_tokens());
  EXPECT_EQ(d.sub_state_decoder(1).decoder_type(), SubStateDecoderSetting::CONFIDENT_STATE_DECODER);
  EXPECT_TRUE(d.sub_state_decoder(1).has_bfs_mode());
  // This reads the value, so it holds whether the field is absent or set to false, unlike the
  // presence check on the first decoder.
  EXPECT_FALSE(d.sub_state_decoder(1).feed_changed_tokens());
  EXPECT_EQ(d.corrector().correction_model().correctable_characters().size(), 96u);
  EXPECT_EQ(d.token_decoder().token_decoder_name(), "BFSTokenDecoder");
  // These submessages must be absent, not just empty; the gesture configuration is read from its
  // own scheme below.
  EXPECT_FALSE(scheme.has_token_expander());
  EXPECT_FALSE(scheme.has_gesture_config());

  SettingScheme gesture;
  ASSERT_TRUE(gesture.ParseFromString(Blob("korean_gesture_setting_scheme")));
  ASSERT_EQ(gesture.gesture_config().sub_decoder_size(), 1);
  const auto& sub = gesture.gesture_config().sub_decoder(0);
  ASSERT_EQ(sub.data_info_size(), 2);
  // The second entry must state its usage and type explicitly, even where they equal the defaults.
  EXPECT_TRUE(sub.data_info(1).has_usage());
  EXPECT_TRUE(sub.data_info(1).has_data_type());
  EXPECT_FALSE(sub.data_info(0).has_second_data_id());
  EXPECT_FALSE(sub.data_info(0).has_term_expander());

  SettingScheme accessor;
  ASSERT_TRUE(accessor.ParseFromString(Blob("mutable_dictionary_accessor_setting_scheme")));
  // Together the two checks prove an explicit false; the second alone would also pass with the
  // field left out.
  EXPECT_TRUE(accessor.mutable_dictionary_accessor().has_forward_token_order());
  EXPECT_FALSE(accessor.mutable_dictionary_accessor().forward_token_order());
}

}  // namespace
}  // namespace proto
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
