// Fixtures written as text and encoded by protoc --encode: protoc's bytes
// must equal the committed hex, which our messages parse and write back
// unchanged and also produce when built through the setters. The hex comes
// from encode_fixture.sh.
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/proto/decoder-params.pb.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/proto/keyboard.pb.h"
#include "inputmethod/keyboard/decoder/proto/wire_test_util.h"

namespace keyboard {
namespace decoder {
namespace {

using google::protobuf::MessageLite;
using wire_test::Hex;
using wire_test::Unhex;

// One message in three forms that must agree: protoc text, wire bytes and setter calls. `hex` is
// compared as a string, so it has to be spelled exactly as Hex() prints it. `make` returns an
// empty message of the type that `build` expects.
struct TextFixture {
  std::string name;
  std::string type;
  std::string proto_file;
  std::string text;
  std::string hex;
  std::function<std::unique_ptr<MessageLite>()> make;
  std::function<void(MessageLite*)> build;
};

// gtest finds this by argument-dependent lookup and prints the name in failures; without it the
// struct would be dumped as raw bytes.
void PrintTo(const TextFixture& f, std::ostream* os) { *os << f.name; }

// Erases M so that fixtures of different message types fit in one vector. Callers name M
// explicitly, because it cannot be deduced from a lambda passed as a std::function.
template <typename M>
TextFixture Fixture(std::string name, std::string proto_file, std::string text, std::string hex,
                    std::function<void(M*)> build) {
  TextFixture f;
  f.name = std::move(name);
  // Taken from the class itself, so the name given to protoc cannot drift from M.
  f.type = M().GetTypeName();
  f.proto_file = "inputmethod/keyboard/decoder/proto/" + proto_file;
  f.text = std::move(text);
  f.hex = std::move(hex);
  f.make = [] { return std::unique_ptr<MessageLite>(new M); };
  // The downcast is unchecked: `build` may be given only a message of type M, such as one from
  // this fixture's `make`. The callback is captured by value because the parameter ends with this
  // call.
  f.build = [build](MessageLite* m) { build(static_cast<M*>(m)); };
  return f;
}

std::vector<TextFixture> Fixtures() {
  std::vector<TextFixture> fixtures;
  // The defaults given as numbers in the definitions equal protoc's reading
  // of the same text.
  fixtures.push_back(Fixture<DecoderParams>(
      "DecoderParamsDefaults", "decoder-params.proto",
      "beam_size: 150 gesture_spatial_params { corner_angle_threshold: 0.392699 }"
      " min_token_score: -inf",
      "10 96 01 52 05 55 d8 0f c9 3e 6d 00 00 80 ff", [](DecoderParams* m) {
        m->set_beam_size(150);
        // Copying the compiled default ties it to protoc's reading of 0.392699: both must give d8
        // 0f c9 3e, which is 0x3EC90FD8 in little-endian order. Setting a field to its default
        // still makes it present, so it is written.
        m->mutable_gesture_spatial_params()->set_corner_angle_threshold(
            GestureSpatialParams::default_instance().corner_angle_threshold());
        m->set_min_token_score(DecoderParams::default_instance().min_token_score());
      }));
  fixtures.push_back(Fixture<KeyboardLayout>(
      "KeyboardLayout", "keyboard.proto",
      "key_size: 10 keys { code: 97 x: 5 y: 5 width: 10 height: 10 }"
      " keys { code: -5 exclude_from_decoding: true string_9: \"del\" }"
      " dynamic_keys { key_id: 3 texts: \"a\" alternate_texts: \"b\" }",
      "0d 00 00 20 41 2a 16 08 61 15 00 00 a0 40 1d 00 00 a0 40 25 00 00 20 41 2d 00 00 20 41 "
      "2a 12 08 fb ff ff ff ff ff ff ff ff 01 38 01 4a 03 64 65 6c "
      "32 08 08 03 12 01 61 1a 01 62",
      [](KeyboardLayout* m) {
        m->set_key_size(10);
        Key* a = m->add_keys();
        a->set_code(97);
        a->set_x(5);
        a->set_y(5);
        a->set_width(10);
        a->set_height(10);
        Key* del = m->add_keys();
        // A negative int32 is sign-extended to 64 bits on the wire, hence the ten bytes from fb to
        // 01.
        del->set_code(-5);
        del->set_exclude_from_decoding(true);
        del->set_string_9("del");
        DynamicKey* dynamic = m->add_dynamic_keys();
        dynamic->set_key_id(3);
        dynamic->add_texts("a");
        dynamic->add_alternate_texts("b");
      }));
  // Fields the runtime neither reads nor sets travel like the others.
  fixtures.push_back(Fixture<TextSpan>(
      "TextSpanCarriedFields", "keyboard-decoder.proto",
      "span_type: SPAN_TYPE_GESTURE text: \"hi\""
      " candidates { candidate_type: CANDIDATE_TYPE_LITERAL text: \"hi\" lm_scores: [-1.5, -2]"
      " enum_12: ENUM_12_4 string_13: \"s\" }"
      " int_21: 7 candidate_list_22 { text: \"c\" } bool_23: true touch_points { x: 1 }"
      " int_list_25: [1, -1]",
      "08 02 12 02 68 69 2a 15 08 01 12 02 68 69 45 00 00 c0 bf 45 00 00 00 c0 60 04 6a 01 73 "
      "a8 01 07 b2 01 03 12 01 63 b8 01 01 c2 01 05 1d 00 00 80 3f "
      "c8 01 01 c8 01 ff ff ff ff ff ff ff ff ff 01",
      [](TextSpan* m) {
        m->set_span_type(TextSpan::SPAN_TYPE_GESTURE);
        m->set_text("hi");
        DecodedCandidate* candidate = m->add_candidates();
        candidate->set_candidate_type(DecodedCandidate::CANDIDATE_TYPE_LITERAL);
        candidate->set_text("hi");
        // Each score gets its own tag 45 (field 8, four bytes); the list is not packed.
        candidate->add_lm_scores(-1.5f);
        candidate->add_lm_scores(-2.0f);
        candidate->set_enum_12(DecodedCandidate::ENUM_12_4);
        candidate->set_string_13("s");
        // Field numbers above 15 need a two-byte tag: 21 * 8 = 168, written a8 01.
        m->set_int_21(7);
        m->add_candidate_list_22()->set_text("c");
        m->set_bool_23(true);
        m->add_touch_points()->set_x(1.0f);
        m->add_int_list_25(1);
        m->add_int_list_25(-1);
      }));
  fixtures.push_back(Fixture<CrashInfo>("CrashInfoEnumList", "keyboard-decoder.proto",
                                        "enums_3: [ENUM_3_40, ENUM_3_0]", "18 28 18 00",
                                        [](CrashInfo* m) {
                                          m->add_enums_3(CrashInfo::ENUM_3_40);
                                          // A zero element of a repeated field is still written,
                                          // as 18 00; dropping it would shorten the list.
                                          m->add_enums_3(CrashInfo::ENUM_3_0);
                                        }));
  return fixtures;
}

class TextFixtureTest : public testing::TestWithParam<TextFixture> {};

// Parsing and writing back is not proof enough that a field is known, since unknown fields survive
// that too. The setter-built message closes the gap.
TEST_P(TextFixtureTest, ProtocEncodingMatchesOurs) {
  const TextFixture& f = GetParam();
  std::string encoded;
  ASSERT_TRUE(wire_test::EncodeText(f.type, f.proto_file, f.text, &encoded));
  EXPECT_EQ(Hex(encoded), f.hex);

  std::unique_ptr<MessageLite> parsed = f.make();
  ASSERT_TRUE(parsed->ParseFromString(Unhex(f.hex)));
  EXPECT_EQ(Hex(parsed->SerializeAsString()), f.hex);

  // A fresh message, so nothing parsed above can hide a setter that was left out.
  std::unique_ptr<MessageLite> built = f.make();
  f.build(built.get());
  EXPECT_EQ(Hex(built->SerializeAsString()), f.hex);
}

// The last argument names each test after its fixture. gtest requires such names to be unique and
// made of letters, digits and underscores, so a new fixture's name must keep to that.
INSTANTIATE_TEST_SUITE_P(Messages, TextFixtureTest, testing::ValuesIn(Fixtures()),
                         [](const testing::TestParamInfo<TextFixture>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace decoder
}  // namespace keyboard
