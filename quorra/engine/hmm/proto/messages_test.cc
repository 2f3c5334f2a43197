// The setting, data, gesture and metadata messages: field numbers (named
// fields encoded by protoc against our definitions and checked by
// protoc --decode_raw), the defaults that readers rely on, closed enums, and
// the handling of packed and unknown fields.
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/proto/wire_test_util.h"
#include "quorra/engine/gesture/proto/config.pb.h"
#include "quorra/engine/hmm/internal/proto/class_ngram_model_metadata.pb.h"
#include "quorra/engine/hmm/internal/proto/dictionary_property.pb.h"
#include "quorra/engine/hmm/internal/proto/forward_token_dictionary_metadata.pb.h"
#include "quorra/engine/hmm/internal/proto/language_model_params.pb.h"
#include "quorra/engine/hmm/internal/proto/louds_ngram_model_metadata.pb.h"
#include "quorra/engine/hmm/internal/proto/mutable_dictionary_metadata.pb.h"
#include "quorra/engine/hmm/internal/proto/token_dictionary_metadata.pb.h"
#include "quorra/engine/hmm/internal/proto/token_expander_metadata.pb.h"
#include "quorra/engine/hmm/internal/proto/user_dictionary_metadata.pb.h"
#include "quorra/engine/hmm/proto/data.pb.h"
#include "quorra/engine/hmm/proto/setting.pb.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace proto {
namespace {

using keyboard::decoder::wire_test::DecodeRaw;
using keyboard::decoder::wire_test::EncodeText;
using keyboard::decoder::wire_test::Hex;
using keyboard::decoder::wire_test::Unhex;

// Copies the bits through memcpy, which avoids the aliasing trouble of a pointer cast. Comparing
// bits makes a default match exactly, with no tolerance, and also tells 0.0 from -0.0.
uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// Every field of a message set by name; the numbers protoc writes for them
// are the ones the readers of shipped data expect.
struct NumberCase {
  // Full name of the message, with its package, as protoc needs it to encode the text.
  std::string type;
  // Path of the .proto file that defines the type.
  std::string proto_file;
  // The message in protobuf text format. Fields go by name here, so a renamed field makes the
  // encoding fail, and a renumbered one changes the result.
  std::string text;
  // The exact output expected from protoc --decode_raw, with its two-space indents and final
  // newline. It is compared as one string, so a lost field or a changed order fails too.
  std::string raw;
};

// googletest finds this by argument lookup and prints the type alone. Without it a failing case
// would be shown as a dump of the object's bytes.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.type; }

class FieldNumberTest : public ::testing::TestWithParam<NumberCase> {};

// The text becomes bytes by way of the definitions, and the bytes are then decoded without them.
// The second step sees only numbers and wire types, so a wrong number in the .proto file cannot
// hide behind its name.
TEST_P(FieldNumberTest, NamesEncodeToTheirNumbers) {
  const NumberCase& c = GetParam();
  std::string bytes;
  // ASSERT stops the case here, since decoding bytes that were never produced would only add a
  // misleading second failure.
  ASSERT_TRUE(EncodeText(c.type, c.proto_file, c.text, &bytes));
  std::string raw;
  ASSERT_TRUE(DecodeRaw(bytes, &raw));
  EXPECT_EQ(raw, c.raw);
}

const char kSetting[] = "quorra/engine/hmm/proto/setting.proto";
const char kData[] = "quorra/engine/hmm/proto/data.proto";
const char kConfig[] = "quorra/engine/gesture/proto/config.proto";
// A directory, unlike the three paths above: each case appends its file name. The std::string
// around it there is needed because two character arrays cannot be joined with a plus.
const char kMeta[] = "quorra/engine/hmm/internal/proto/";

// In the raw text a bool or an enum shows as its varint, so true is 1 and OPTION_DICTIONARY is 3,
// while a float of 1 shows as 0x3f800000 and a double of 1 as 0x3ff0000000000000. Many integers
// are set to their own field number, so that a swap of two fields shows up. Repeated fields such
// as string_3 appear once per element. The user dictionary's property holds the bytes 08 00, which
// decode_raw prints as a nested message with field 1 at 0 because they parse as one.
INSTANTIATE_TEST_SUITE_P(
    Messages, FieldNumberTest,
    ::testing::Values(
        NumberCase{"quorra.engine.hmm.proto.SettingScheme", kSetting,
                   R"(scheme_id: "s"
token_dictionary { data_id: "a" iterator_options { flag_1: true flag_2: true data_id: "b" } }
token_expander { data_id: "a" }
dictionary { item { dictionary_type: OPTION_DICTIONARY data_id: "a" } }
prediction_dictionary { item { dictionary_type: USER_DICTIONARY } }
language_model { data_id: "a" }
context_model { string_1: "a" string_2: "b" string_3: "c" float_4: 1 float_5: 1 }
twiddler { data_id: "a" }
data_id_list_9 { data_id: "a" }
decoder { flag_11: true }
prediction_language_model { data_id: "a" }
generation_model { dictionary_setting { data_id: "a" } type2_word_id: 2 }
mutable_dictionary_accessor { forward_token_order: true separator_characters: "a"
  user_dictionary_type: "b" derive_key_from_value: true max_value_length: 5 }
target_token_dictionary { data_id: "a" }
gesture_config { sub_decoder { int_3: 3 } }
emoji_dictionary { data_id: "a" }
prediction_lstm_model { vocabulary_data_id: "a" model_data_id: "b" }
gesture_lstm_model { string_1: "a" }
keyboard_layout { keyboard_layout { key_size: 1 } }
touch_spatial_decoder { double_1: 1 flag_2: true }
string_input_lstm_model { string_1: "a" }
)",
                   R"(1: "s"
2 {
  1: "a"
  2 {
    1: 1
    2: 1
    3: "b"
  }
}
3 {
  1: "a"
}
4 {
  1 {
    1: 3
    2: "a"
  }
}
5 {
  1 {
    1: 2
  }
}
6 {
  1: "a"
}
7 {
  1: "a"
  2: "b"
  3: "c"
  4: 0x3f800000
  5: 0x3f800000
}
8 {
  1: "a"
}
9 {
  1: "a"
}
10 {
  11: 1
}
11 {
  1: "a"
}
12 {
  1 {
    1: "a"
  }
  2: 2
}
13 {
  1: 1
  2: "a"
  3: "b"
  4: 1
  5: 5
}
14 {
  1: "a"
}
15 {
  1 {
    3: 3
  }
}
16 {
  1: "a"
}
17 {
  1: "a"
  2: "b"
}
18 {
  1: "a"
}
19 {
  1 {
    1: 0x3f800000
  }
}
20 {
  1: 0x3ff0000000000000
  2: 1
}
21 {
  1: "a"
}
)"},
        NumberCase{"quorra.engine.hmm.proto.GenerationModelSetting", kSetting,
                   R"(dictionary_setting { data_id: "a" dictionary_option: 2 bfs_minimum: 3
  user_weight: 1 })",
                   R"(1 {
  1: "a"
  2: 2
  3: 3
  4: 0x3f800000
}
)"},
        NumberCase{"quorra.engine.hmm.proto.DecoderSetting", kSetting,
                   R"(token_candidate_values: 1
candidate_limit_by_data_source { data_source: "a" limit: 2 }
candidate_separator_rule { int_1: 1 int_2: 2 separator: "a" }
flag_11: true flag_12: true
input_capacity: 13 input_lattice_max_edges_per_vertex: 14
token_lattice_max_edges_per_vertex: 15 state_lattice_max_edges_per_vertex: 16
incremental_bulk_input: true enable_least_initial_filter: true
float_21: 1 max_changed_tokens: 22 token_path_beam_width: 1 max_candidate_count: 24
flag_25: true flag_26: true int_27: 27 words_start_at_separators: true flag_29: true
int_30: 30 int_31: 31 flag_32: true flag_33: true flag_34: true
sub_state_decoder {
  decoder_type: DICTIONARY_STATE_DECODER bfs_mode: BFS_MODE_LIMITED bfs_limit: 3 int_4: 4
  prefix_penalty: 1 bfs_iterator_kind: VALUE_ITERATOR feed_changed_tokens: true
  languages: 8 bfs_count_source: COUNT_INPUT_PATH_LENGTH prefix_ratio: 1
  literal_fallback: true pruner_name: "a" literal_by_tokens: true use_dictionary: true
  resume_at_confident_end: true literal_exact: true float_17: 1 flag_18: true
  removed_substrings: "b"
}
lm_interpolation_weight: 1 word_penalty: 1 viterbi_num_best_paths: 38
viterbi_beam_size: 39 viterbi_beam_width: 1 state_best_count: 41 language: 42
flag_43: true float_45: 1 flag_46: true flag_47: true enum_48: FIRST_CANDIDATE
enum_49: HIGHLIGHT_SECOND flag_50: true
corrector { correction_model_name: "a" int_2: 2 flag_3: true
  correction_model { correction_penalty: 1 correctable_characters: "b" flag_3: true
    flag_4: true float_5: 1 } }
float_52: 1
token_decoder { token_decoder_name: "a" flag_2: true }
script_model_params { string_1: "a" distribution_2 { float_1: 1 float_2: 1 float_3: 1 }
  distribution_3 { float_1: 1 } distribution_4 { float_2: 1 } }
mode_transition_params { int_1: 1 float_2: 1 float_2: 1 float_3: 1 float_4: 1
  string_5: "a" flag_6: true flag_7: true }
flag_56: true flag_57: true viterbi_keep_best_paths_on_prune: true
lm_score_combining_mode: LM_BASED flag_60: true int_61: 61 prediction_lm_weight: 1
flag_63: true flag_64: true secondary_viterbi_num_best_paths: 65 flag_66: true
flag_67: true flag_68: true flag_69: true flag_70: true
suggestion { int_1: 1 int_2: 2 int_3: 3 }
)",
                   R"(1: 1
3 {
  1: "a"
  2: 2
}
4 {
  1: 1
  2: 2
  3: "a"
}
11: 1
12: 1
13: 13
14: 14
15: 15
16: 16
17: 1
18: 1
21: 0x3f800000
22: 22
23: 0x3f800000
24: 24
25: 1
26: 1
27: 27
28: 1
29: 1
30: 30
31: 31
32: 1
33: 1
34: 1
35 {
  1: 4
  2: 1
  3: 3
  4: 4
  5: 0x3f800000
  6: 1
  7: 1
  8: 8
  9: 1
  10: 0x3f800000
  11: 1
  12: "a"
  13: 1
  14: 1
  15: 1
  16: 1
  17: 0x3f800000
  18: 1
  19: "b"
}
36: 0x3f800000
37: 0x3f800000
38: 38
39: 39
40: 0x3f800000
41: 41
42: 42
43: 1
45: 0x3f800000
46: 1
47: 1
48: 1
49: 1
50: 1
51 {
  1: "a"
  2: 2
  3: 1
  4 {
    1: 0x3f800000
    2: "b"
    3: 1
    4: 1
    5: 0x3f800000
  }
}
52: 0x3f800000
53 {
  1: "a"
  2: 1
}
54 {
  1: "a"
  2 {
    1: 0x3f800000
    2: 0x3f800000
    3: 0x3f800000
  }
  3 {
    1: 0x3f800000
  }
  4 {
    2: 0x3f800000
  }
}
55 {
  1: 1
  2: 0x3f800000
  2: 0x3f800000
  3: 0x3f800000
  4: 0x3f800000
  5: "a"
  6: 1
  7: 1
}
56: 1
57: 1
58: 1
59: 1
60: 1
61: 61
62: 0x3f800000
63: 1
64: 1
65: 65
66: 1
67: 1
68: 1
69: 1
70: 1
71 {
  1: 1
  2: 2
  3: 3
}
)"},
        NumberCase{"quorra.engine.hmm.proto.DataScheme", kData,
                   R"(data { data_type: NAMED_CLASS_MODEL id: "a" location_type: DATA_DIRECTORY
  location: "b" int_5: 5 flag_6: true model_class_name: "c"
  load_option { token_category: 1 } creator_type: "d" }
bundle_library: "a" data_directory: "b" format_version: 4
)",
                   R"(1 {
  1: 35
  2: "a"
  3: 5
  4: "b"
  5: 5
  6: 1
  7: "c"
  8 {
    1: 1
  }
  9: "d"
}
2: "a"
3: "b"
4: 4
)"},
        NumberCase{"quorra.engine.gesture.proto.Config", kConfig,
                   R"(sub_decoder { id: "a" decoder_params { beam_size: 2 } int_3: 3 int_4: 4
  language: 5
  data_info { usage: USAGE_LANGUAGE_MODEL data_type: DATA_DICTIONARY data_id: "a"
    second_data_id: "b" term_expander { string_1: "c" string_2: "d" } } }
)",
                   R"(1 {
  1: "a"
  2 {
    2: 2
  }
  3: 3
  4: 4
  5: 5
  6 {
    1: 1
    2: 2
    3: "a"
    4: "b"
    5 {
      1: "c"
      2: "d"
    }
  }
}
)"},
        NumberCase{"quorra.engine.hmm.proto.TokenDictionaryMetaData",
                   std::string(kMeta) + "token_dictionary_metadata.proto",
                   R"(enum_1: KOREAN_SM_TOKEN_DICTIONARY
korean_sm_metadata { enum_1: SILENT_LEADING_CONSONANT }
int_3: 3 language: 4)",
                   "1: 1\n2 {\n  1: 1\n}\n3: 3\n4: 4\n"},
        NumberCase{"quorra.engine.hmm.proto.ForwardTokenDictionaryMetaData",
                   std::string(kMeta) + "forward_token_dictionary_metadata.proto",
                   R"(int_1: 1 string_2: "a" string_3: "b" string_3: "c" int_4: 4 flag_5: true
encode_type: CUSTOM_ENCODING flag_7: true flag_8: true flag_9: true string_10: "d"
flag_11: true)",
                   R"(1: 1
2: "a"
3: "b"
3: "c"
4: 4
5: 1
6: 2
7: 1
8: 1
9: 1
10: "d"
11: 1
)"},
        NumberCase{"quorra.engine.hmm.proto.TokenExpanderMetaData",
                   std::string(kMeta) + "token_expander_metadata.proto",
                   "enum_1: VARIANT_EXPANDER int_2: 2 language: 3 flag_4: true",
                   "1: 4\n2: 2\n3: 3\n4: 1\n"},
        NumberCase{"quorra.engine.hmm.proto.UserDictionaryMetaData",
                   std::string(kMeta) + "user_dictionary_metadata.proto",
                   R"(dictionary_count: 1 last_sync_time: 2 property: "\010\000")",
                   "1: 1\n2: 2\n3 {\n  1: 0\n}\n"},
        NumberCase{"quorra.engine.hmm.internal.proto.DictionaryPropertyProto",
                   std::string(kMeta) + "dictionary_property.proto",
                   "forward_token_order: false", "1: 0\n"},
        NumberCase{"quorra.engine.hmm.proto.MutableDictionaryMetaData",
                   std::string(kMeta) + "mutable_dictionary_metadata.proto",
                   R"(payload_size: 1 value_data_size: 2 key_fingerprint: true
value_fingerprint: true entry_count: 5 token_category: 6)",
                   "1: 1\n2: 2\n3: 1\n4: 1\n5: 5\n6: 6\n"},
        NumberCase{"quorra.engine.hmm.proto.LoudsNGramModelMetadata",
                   std::string(kMeta) + "louds_ngram_model_metadata.proto",
                   "int_1: 1 int_2: 2 flag_3: true float_4: 1",
                   "1: 1\n2: 2\n3: 1\n4: 0x3f800000\n"},
        NumberCase{"quorra.engine.hmm.proto.ClassNGramModelMetadata",
                   std::string(kMeta) + "class_ngram_model_metadata.proto",
                   R"(internal_model_type: "a" flag_2: true flag_3: true)",
                   "1: \"a\"\n2: 1\n3: 1\n"},
        NumberCase{"quorra.engine.hmm.proto.DoubleLevelLanguageModelParams",
                   std::string(kMeta) + "language_model_params.proto",
                   R"(common { int_1: 1 int_2: 2 flag_3: true } string_2: "a" string_3: "b"
int_4: 4 int_5: 5
high_level_model { string_1: "a" string_2: "b" int_3: 3 int_4: 4 int_5: 5 }
low_level_model { int_3: 3 })",
                   R"(1 {
  1: 1
  2: 2
  3: 1
}
2: "a"
3: "b"
4: 4
5: 5
6 {
  1: "a"
  2: "b"
  3: 3
  4: 4
  5: 5
}
7 {
  3: 3
}
)"},
        NumberCase{"quorra.engine.hmm.proto.ComposedNGramModelParams",
                   std::string(kMeta) + "language_model_params.proto",
                   R"(common { int_1: 1 } main_model { int_3: 3 } ancillary_model { int_4: 4 }
ancillary_model { int_5: 5 })",
                   "1 {\n  1: 1\n}\n2 {\n  3: 3\n}\n3 {\n  4: 4\n}\n3 {\n  5: 5\n}\n"},
        NumberCase{"quorra.engine.hmm.proto.TrigramModelParams",
                   std::string(kMeta) + "language_model_params.proto",
                   "common { int_2: 2 }", "1 {\n  2: 2\n}\n"}));

// Defaults of fresh messages and of messages parsed from no bytes.
struct DefaultsCase {
  // Printed as the case's name when it fails.
  std::string name;
  // Holds the expectations of one case. The messages have unrelated accessors, so a function per
  // case lets a single test body run them.
  std::function<void()> check;
};

// Keeps the printed parameter to the name; the function beside it has no readable form.
void PrintTo(const DefaultsCase& c, std::ostream* os) { *os << c.name; }

class DefaultsTest : public ::testing::TestWithParam<DefaultsCase> {};

// Expectations inside the called function count toward this test, so nothing has to be returned.
TEST_P(DefaultsTest, ReadsDefaults) { GetParam().check(); }

// Gives a message that went through the parser without a single field in its input. Fields then
// read their declared defaults, just as in a fresh message.
template <typename M>
M ParsedFromNothing() {
  M m;
  // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this function
  // returns a message. An empty input parses only if the message has no required field.
  EXPECT_TRUE(m.ParseFromString(""));
  return m;
}

// Some cases parse from nothing and others build a fresh message, and both must give the defaults
// in the definitions. The numbers are what a reader gets when the data leaves a field out, so a
// changed default changes how existing data is read, even though its bytes stay the same.
INSTANTIATE_TEST_SUITE_P(
    Messages, DefaultsTest,
    ::testing::Values(
        DefaultsCase{"DecoderSetting",
                     [] {
                       DecoderSetting d = ParsedFromNothing<DecoderSetting>();
                       EXPECT_EQ(d.max_candidate_count(), 1024);
                       EXPECT_EQ(d.int_27(), 10000);
                       EXPECT_EQ(d.int_31(), -1);
                       EXPECT_EQ(d.viterbi_beam_size(), 77);
                       EXPECT_EQ(d.language(), 26);
                       EXPECT_EQ(d.int_61(), -1);
                       // The field is a float, so the expected value is the float nearest to 0.1
                       // and not the double.
                       EXPECT_EQ(FloatBits(d.prediction_lm_weight()), FloatBits(0.1f));
                       EXPECT_TRUE(d.flag_32());
                       EXPECT_TRUE(d.flag_34());
                       EXPECT_TRUE(d.flag_46());
                       EXPECT_TRUE(d.flag_50());
                       EXPECT_TRUE(d.flag_56());
                       EXPECT_TRUE(d.flag_68());
                       // From here on come fields whose value when absent is false or zero, next
                       // to the flags above that start out true.
                       EXPECT_FALSE(d.flag_11());
                       EXPECT_FALSE(d.flag_67());
                       EXPECT_EQ(d.input_capacity(), 0);
                       EXPECT_EQ(d.enum_48(), DecoderSetting::HIGHLIGHTED_CANDIDATE);
                       // A repeated field has no default elements; absent means empty.
                       EXPECT_EQ(d.sub_state_decoder_size(), 0);
                       EXPECT_EQ(d.token_candidate_values_size(), 0);
                       // An absent submessage is still readable: the getter returns a default
                       // instance, whose own fields carry their defaults, while the has method
                       // stays false. Code that must know whether the part was given has to ask
                       // the has method.
                       EXPECT_FALSE(d.has_token_decoder());
                       EXPECT_EQ(d.token_decoder().token_decoder_name(), "TokenDecoder");
                       EXPECT_EQ(d.suggestion().int_1(), 5);
                       EXPECT_EQ(d.suggestion().int_2(), 5);
                       EXPECT_EQ(d.suggestion().int_3(), 10);
                       // The same holds two levels down: neither the corrector nor its model is
                       // present, yet the flag reads true.
                       EXPECT_TRUE(d.corrector().correction_model().flag_3());
                     }},
        DefaultsCase{"SubStateDecoderSetting",
                     [] {
                       // Built without parsing, so these are the values the constructor sets.
                       SubStateDecoderSetting s;
                       EXPECT_EQ(s.decoder_type(), SubStateDecoderSetting::STATE_DECODER_NONE);
                       EXPECT_EQ(s.int_4(), 65536);
                       // The bits of 4.6 as a float: the exponent gives 4 and the fraction 1.15,
                       // and 4 times 1.15 is 4.6.
                       EXPECT_EQ(FloatBits(s.float_17()), 0x40933333u);
                       EXPECT_TRUE(s.feed_changed_tokens());
                       EXPECT_TRUE(s.literal_fallback());
                       EXPECT_TRUE(s.use_dictionary());
                       EXPECT_TRUE(s.resume_at_confident_end());
                       // Sits beside literal_fallback, which starts out true, so the two flags
                       // must not be taken for a pair with one default.
                       EXPECT_FALSE(s.literal_exact());
                     }},
        DefaultsCase{"MutableDictionaryAccessorSetting",
                     [] {
                       auto m = ParsedFromNothing<MutableDictionaryAccessorSetting>();
                       EXPECT_TRUE(m.forward_token_order());
                       // Two characters, a space and an apostrophe.
                       EXPECT_EQ(m.separator_characters(), " '");
                       EXPECT_EQ(m.user_dictionary_type(), "DoubleTrieUserDictionary");
                       EXPECT_FALSE(m.derive_key_from_value());
                       EXPECT_EQ(m.max_value_length(), 0);
                       // Reading defaults does not set them, so the message still takes no bytes,
                       // although two strings and a flag above read as non-empty or true.
                       EXPECT_EQ(m.ByteSizeLong(), 0u);
                     }},
        DefaultsCase{"GenerationModelSetting_DictionarySetting",
                     [] {
                       GenerationModelSetting_DictionarySetting s;
                       EXPECT_EQ(s.dictionary_option(), 0);
                       EXPECT_EQ(s.bfs_minimum(), 1);
                       // The bits of 0.0002 as a float. A literal would do as well; the bits show
                       // that not even the last place may differ.
                       EXPECT_EQ(FloatBits(s.user_weight()), 0x3951B717u);
                     }},
        DefaultsCase{"ContextModelSetting",
                     [] {
                       ContextModelSetting c;
                       EXPECT_EQ(FloatBits(c.float_4()), FloatBits(0.3f));
                       // Zero is exact in a float, so a plain comparison is enough here, unlike
                       // for 0.3 above.
                       EXPECT_EQ(c.float_5(), 0.0f);
                     }},
        DefaultsCase{"Config_SubDecoderConfig",
                     [] {
                       auto c = ParsedFromNothing<gesture::proto::Config_SubDecoderConfig>();
                       EXPECT_EQ(c.int_3(), 18);
                       EXPECT_EQ(c.int_4(), 0);
                       EXPECT_EQ(c.language(), 26);
                       // The decoder parameters are absent, and the beam size of 100 comes from
                       // their default instance.
                       EXPECT_FALSE(c.has_decoder_params());
                       EXPECT_EQ(c.decoder_params().beam_size(), 100);
                       gesture::proto::Config_DataInfo info;
                       EXPECT_FALSE(info.has_second_data_id());
                       EXPECT_FALSE(info.has_term_expander());
                       EXPECT_EQ(ParsedFromNothing<gesture::proto::Config>().sub_decoder_size(),
                                 0);
                     }},
        DefaultsCase{"LoudsNGramModelMetadata",
                     [] {
                       auto m = ParsedFromNothing<LoudsNGramModelMetadata>();
                       // Absent, yet it does not read as zero: the bits below are those of -14. A
                       // reader that treats a missing value as 0 would get a different number.
                       EXPECT_FALSE(m.has_float_4());
                       EXPECT_EQ(FloatBits(m.float_4()), 0xC1600000u);
                     }},
        DefaultsCase{"DoubleLevelLanguageModelParams",
                     [] {
                       DoubleLevelLanguageModelParams p;
                       EXPECT_EQ(p.int_4(), 32);
                       EXPECT_EQ(p.int_5(), 32);
                       // Read through an absent submessage, which leaves it absent.
                       EXPECT_FALSE(p.common().flag_3());
                     }},
        DefaultsCase{"DictionaryPropertyProto",
                     [] {
                       // The default is true, so false has to be written out to survive. A fresh
                       // message gives no bytes and reads as true; after the set call the bytes
                       // are 08 for field 1 as a varint and 00 for false. If the zero were
                       // dropped, the reader would get true back.
                       hmm::internal::proto::DictionaryPropertyProto p;
                       EXPECT_TRUE(p.forward_token_order());
                       EXPECT_EQ(p.SerializeAsString(), "");
                       p.set_forward_token_order(false);
                       EXPECT_EQ(Hex(p.SerializeAsString()), "08 00");
                     }},
        DefaultsCase{"TokenMetadata",
                     [] {
                       // The temporaries live until the end of the full expression, long enough
                       // for the getter and the comparison.
                       EXPECT_EQ(TokenDictionaryMetaData().language(), 26);
                       EXPECT_TRUE(ForwardTokenDictionaryMetaData().flag_7());
                       EXPECT_EQ(ForwardTokenDictionaryMetaData().encode_type(),
                                 ForwardTokenDictionaryMetaData::VARINT_CODE);
                       // Zero here, in contrast to the 26 of the token dictionary above, so the
                       // two language fields do not share a default.
                       EXPECT_EQ(TokenExpanderMetaData().language(), 0);
                     }},
        DefaultsCase{"DataInfo", [] {
                       auto d = ParsedFromNothing<DataInfo>();
                       // The name below is the default and was not in the data, so only the has
                       // method tells the two situations apart.
                       EXPECT_FALSE(d.has_creator_type());
                       EXPECT_EQ(d.creator_type(), "GenericDataModelCreator");
                       EXPECT_EQ(d.data_type(), DataInfo::INVALID_DATA_TYPE);
                       EXPECT_EQ(ParsedFromNothing<DataScheme>().format_version(), 0);
                     }}));

// An enum value outside its enum parses, reads as absent (0) and is written
// back unchanged, after the known fields.
struct EnumCase {
  // Names the field and the number that lies outside its enum.
  std::string name;
  std::string input;  // hex
  // Parses the bytes and checks the result. It returns false only if the parse itself fails; the
  // other mismatches are reported by the expectations inside.
  std::function<bool(const std::string&)> parses_absent;
};

// Prints the name in place of the object's bytes.
void PrintTo(const EnumCase& c, std::ostream* os) { *os << c.name; }

class ClosedEnumTest : public ::testing::TestWithParam<EnumCase> {};

// The hex of the case is turned into bytes here, and the stored function knows the message type.
TEST_P(ClosedEnumTest, OutOfRangeValueStaysUnknown) {
  const EnumCase& c = GetParam();
  EXPECT_TRUE(c.parses_absent(Unhex(c.input)));
}

// Builds the check for one enum field of M: has is a pointer to its has method, get reads the
// field, and output_hex is what the message must serialize to. M is named by the caller, while the
// type of get is deduced from the lambda.
template <typename M, typename Get>
std::function<bool(const std::string&)> AbsentEnum(bool (M::*has)() const, Get get,
                                                   std::string output_hex) {
  // Captures by value, because the returned function runs long after the arguments of this call
  // are gone.
  return [=](const std::string& bytes) {
    M m;
    // Returns instead of asserting, since ASSERT needs a void function; the caller turns the false
    // into a failure.
    if (!m.ParseFromString(bytes)) return false;
    EXPECT_FALSE((m.*has)());
    // The getter falls back to the enum's default, so this check fits only fields whose default is
    // 0.
    EXPECT_EQ(static_cast<int>(get(m)), 0);
    // The value was kept among the unknown fields, which are written after the known ones. That is
    // why the expected bytes are in another order than the input.
    EXPECT_EQ(Hex(m.SerializeAsString()), output_hex);
    // A copy must carry the unknown fields along, or the value would be lost on the way through
    // code that copies messages.
    M copy;
    copy.CopyFrom(m);
    EXPECT_EQ(Hex(copy.SerializeAsString()), output_hex);
    return true;
  };
}

// In the first case, 08 05 is field 1 with value 5 and 12 01 61 is field 2 with the one-byte
// string "a". The 5 is no member of the enum, so the output has field 2 first and 08 05 after it.
// The other cases follow the same pattern with other tags: 30 03 is field 6 with value 3, 18 08 is
// field 3 with value 8, and 08 24 is field 1 with value 36. Each input also has a known field,
// which makes the move to the end visible.
INSTANTIATE_TEST_SUITE_P(
    Messages, ClosedEnumTest,
    ::testing::Values(
        // dictionary_type 5, then data_id "a".
        EnumCase{"DictionaryType5", "08 05 12 01 61",
                 AbsentEnum<DictionaryDataSetting_Item>(
                     &DictionaryDataSetting_Item::has_dictionary_type,
                     [](const DictionaryDataSetting_Item& m) { return m.dictionary_type(); },
                     "12 01 61 08 05")},
        EnumCase{"StateDecoderType8", "08 08 18 07",
                 AbsentEnum<SubStateDecoderSetting>(
                     &SubStateDecoderSetting::has_decoder_type,
                     [](const SubStateDecoderSetting& m) { return m.decoder_type(); },
                     "18 07 08 08")},
        EnumCase{"EncodeType3", "30 03 08 01",
                 AbsentEnum<ForwardTokenDictionaryMetaData>(
                     &ForwardTokenDictionaryMetaData::has_encode_type,
                     [](const ForwardTokenDictionaryMetaData& m) { return m.encode_type(); },
                     "08 01 30 03")},
        EnumCase{"DataType36", "08 24 12 01 61",
                 AbsentEnum<DataInfo>(
                     &DataInfo::has_data_type,
                     [](const DataInfo& m) { return m.data_type(); }, "12 01 61 08 24")},
        EnumCase{"LocationType8", "18 08 12 01 61",
                 AbsentEnum<DataInfo>(
                     &DataInfo::has_location_type,
                     [](const DataInfo& m) { return m.location_type(); }, "12 01 61 18 08")},
        // A data info of usage 2 reads as a lexicon (usage 0): the enum is
        // closed, so no value other than 0 and 1 reaches its reader.
        EnumCase{"Usage2", "08 02 1a 01 61",
                 AbsentEnum<gesture::proto::Config_DataInfo>(
                     &gesture::proto::Config_DataInfo::has_usage,
                     [](const gesture::proto::Config_DataInfo& m) { return m.usage(); },
                     "1a 01 61 08 02")}));

TEST(RepeatedScalarsTest, PackedInputIsReadAndWrittenUnpacked) {
  // These repeated fields are declared unpacked, but a protobuf parser has to accept both forms
  // for a repeated number.
  DecoderSetting d;
  // token_candidate_values packed: [0, 5]; then a packed languages list in a
  // sub-state decoder.
  ASSERT_TRUE(d.ParseFromString(Unhex("0a 02 00 05 9a 02 04 42 02 09 0a")));
  // The tag 0a is field 1 as a length-delimited block, and its two bytes 00 and 05 are one varint
  // each.
  ASSERT_EQ(d.token_candidate_values_size(), 2);
  EXPECT_EQ(d.token_candidate_values(0), 0);
  EXPECT_EQ(d.token_candidate_values(1), 5);
  // The tag 9a 02 is 282, which is 35 times 8 plus 2: field 35, length-delimited. Within its four
  // bytes, 42 is field 8 in packed form, holding 09 and 0a.
  ASSERT_EQ(d.sub_state_decoder_size(), 1);
  ASSERT_EQ(d.sub_state_decoder(0).languages_size(), 2);
  EXPECT_EQ(d.sub_state_decoder(0).languages(1), 10);
  // Written back, each element has its own tag: 08 for field 1 and 40 for field 8, both as
  // varints. The submessage still has length 4, since two tags and two values take as much room as
  // tag, length and two values did.
  EXPECT_EQ(Hex(d.SerializeAsString()), "08 00 08 05 9a 02 04 40 09 40 0a");
}

TEST(UnknownFieldsTest, KeptAfterTheKnownFields) {
  // The tags here work out as b2 01 = 178 = 22 times 8 plus 2, and 98 06 = 792 = 99 times 8. The
  // input puts one unknown field on either side of the known one.
  SettingScheme scheme;
  // Field 22 (length-delimited "x") before scheme_id "ko", and field 99 as
  // a varint after it.
  ASSERT_TRUE(scheme.ParseFromString(Unhex("b2 01 01 78 0a 02 6b 6f 98 06 07")));
  EXPECT_EQ(scheme.scheme_id(), "ko");
  const std::string out = scheme.SerializeAsString();
  // Only the known field moves to the front; the two unknown ones keep their order and their
  // bytes.
  EXPECT_EQ(Hex(out), "0a 02 6b 6f b2 01 01 78 98 06 07");
  std::string raw;
  // Decodes the output again without the definitions, to show that the unknown fields are still
  // well formed and hold their values.
  ASSERT_TRUE(DecodeRaw(out, &raw));
  EXPECT_EQ(raw, "1: \"ko\"\n22: \"x\"\n99: 7\n");
}

TEST(MalformedInputTest, FailsAsAWhole) {
  // The length byte promises five bytes and only two follow.
  SettingScheme scheme;
  // scheme_id whose length runs past the end.
  EXPECT_FALSE(scheme.ParseFromString(Unhex("0a 05 6b 6f")));
  // A lone tag: field 1 is announced as length-delimited, but the input ends before its length.
  DataScheme data;
  EXPECT_FALSE(data.ParseFromString(Unhex("0a")));
}

}  // namespace
}  // namespace proto
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
