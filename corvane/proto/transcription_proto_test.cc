// The voice-transcription messages: proto2 groups on the wire, and required
// fields whose absence fails a parse without losing what was read.
#include <string>

#include "corvane/proto/corvane_transcription.pb.h"
#include "corvane/proto/speech_common.pb.h"
#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/proto/protobuf_log_handler.h"
#include "inputmethod/keyboard/decoder/proto/wire_test_util.h"
#include "testing/log_capture.h"

namespace corvane {
namespace transcription {
namespace {

using keyboard::decoder::wire_test::Hex;
using keyboard::decoder::wire_test::Unhex;
using speech::common::Alternate;
using speech::common::RecognitionAlternates;

// One slot holding two alternate groups.
constexpr char kAlternatesText[] =
    "Slot { int_2: 1 int_3: 2"
    " Alternate { string_5: \"x\" float_6: 0.5 }"
    " Alternate { string_5: \"y\" float_6: 0.25 }"
    " float_7: 1.5 }";
// A tag is the field number times 8 plus the wire type, 3 opening a group and 4 closing it. So 0b
// and 0c enclose the slot (field 1), and 23 and 24 each alternate (field 4). Floats are four
// little-endian bytes: 00 00 00 3f is 0.5.
constexpr char kAlternatesHex[] =
    "0b 10 01 18 02 23 2a 01 78 35 00 00 00 3f 24 23 2a 01 79 35 00 00 80 3e 24 "
    "3d 00 00 c0 3f 0c";

TEST(RecognitionAlternatesTest, GroupsRoundTripByteForByte) {
  RecognitionAlternates parsed;
  ASSERT_TRUE(parsed.ParseFromString(Unhex(kAlternatesHex)));
  ASSERT_EQ(parsed.slot_size(), 1);
  const RecognitionAlternates::Slot& slot = parsed.slot(0);
  EXPECT_EQ(slot.int_2(), 1);
  EXPECT_EQ(slot.int_3(), 2);
  ASSERT_EQ(slot.alternate_size(), 2);
  EXPECT_EQ(slot.alternate(1).string_5(), "y");
  EXPECT_EQ(slot.alternate(1).float_6(), 0.25f);
  EXPECT_EQ(slot.float_7(), 1.5f);
  // The partial serializer leaves out the check for required fields, so the comparison below is
  // about the bytes alone.
  std::string out;
  ASSERT_TRUE(parsed.SerializePartialToString(&out));
  EXPECT_EQ(Hex(out), kAlternatesHex);

  RecognitionAlternates built;
  RecognitionAlternates::Slot* s = built.add_slot();
  s->set_int_2(1);
  s->set_int_3(2);
  s->add_alternate()->set_string_5("x");
  s->mutable_alternate(0)->set_float_6(0.5f);
  s->add_alternate()->set_string_5("y");
  s->mutable_alternate(1)->set_float_6(0.25f);
  s->set_float_7(1.5f);
  EXPECT_TRUE(built.IsInitialized());
  ASSERT_TRUE(built.SerializePartialToString(&out));
  EXPECT_EQ(Hex(out), kAlternatesHex);

  // A group declares a message type nested in the one around it, and the full names show that
  // nesting.
  EXPECT_EQ(built.GetTypeName(), "speech.common.RecognitionAlternates");
  EXPECT_EQ(slot.GetTypeName(), "speech.common.RecognitionAlternates.Slot");
  EXPECT_EQ(slot.alternate(0).GetTypeName(), "speech.common.RecognitionAlternates.Slot.Alternate");
}

TEST(RecognitionAlternatesTest, GroupsMatchTheProtocolCompiler) {
  std::string encoded;
  // Text format calls a group by its type name, so the text has Slot and Alternate where the
  // accessors have slot and alternate.
  ASSERT_TRUE(keyboard::decoder::wire_test::EncodeText(
      "speech.common.RecognitionAlternates", "corvane/proto/speech_common.proto",
      kAlternatesText, &encoded));
  EXPECT_EQ(Hex(encoded), kAlternatesHex);
  std::string raw;
  ASSERT_TRUE(keyboard::decoder::wire_test::DecodeRaw(Unhex(kAlternatesHex), &raw));
  // Raw decoding knows no schema: fields appear by number, and a float as its 32 bits, 0.25 being
  // 0x3e800000.
  EXPECT_EQ(raw,
            "1 {\n  2: 1\n  3: 2\n  4 {\n    5: \"x\"\n    6: 0x3f000000\n  }\n"
            "  4 {\n    5: \"y\"\n    6: 0x3e800000\n  }\n  7: 0x3fc00000\n}\n");
}

// 0x14 is 2 * 8 + 4, the end of group 2, while the open group 1 needs 0x0c.
TEST(RecognitionAlternatesTest, MismatchedGroupEndFails) {
  RecognitionAlternates alternates;
  // The slot opened as field 1 is closed as field 2.
  EXPECT_FALSE(alternates.ParseFromString(Unhex("0b 10 01 14")));
}

// The group is closed properly but lacks float_7. The failure therefore comes from the check after
// reading, and the slot with its two numbers is still in the message.
TEST(RecognitionAlternatesTest, SlotMissingARequiredFieldIsNotInitialized) {
  RecognitionAlternates alternates;
  EXPECT_FALSE(alternates.ParseFromString(Unhex("0b 10 01 18 02 0c")));
  ASSERT_EQ(alternates.slot_size(), 1);
  EXPECT_EQ(alternates.slot(0).int_3(), 2);
  EXPECT_FALSE(alternates.IsInitialized());
}

TEST(AlternateTest, MissingTextFailsButKeepsWhatWasRead) {
  // Installed before the capture starts, so that the runtime's own message about the failed parse
  // can be counted.
  keyboard::decoder::InstallProtobufLogHandler();
  testing_util::ScopedLogCapture capture;
  Alternate alternate;
  // The tag 0x15 is field 2 with four fixed bytes, here 1.0; the text is absent.
  EXPECT_FALSE(alternate.ParseFromString(Unhex("15 00 00 80 3f")));
  EXPECT_TRUE(alternate.has_value());
  EXPECT_EQ(alternate.value(), 1.0f);
  EXPECT_FALSE(alternate.IsInitialized());
  // The runtime's ERROR line names the type.
  EXPECT_EQ(capture.Count(6, "speech.common.Alternate"), 1);
  // The partial serializer writes it as it is.
  std::string out;
  ASSERT_TRUE(alternate.SerializePartialToString(&out));
  EXPECT_EQ(Hex(out), "15 00 00 80 3f");
}

// A context whose alternates lack a required field: the parse fails only
// after the whole input, so every span is still there to use.
TEST(StreamingInputContextTest, MissingRequiredFieldKeepsAllSpans) {
  StreamingInputContext context;
  StreamingTextSpan* first = context.add_spans();
  first->set_text("hello");
  first->set_is_final(true);
  // The range and its alternate are filled in completely, so the one gap is in the message between
  // them and the first span.
  speech::common::AlternateSpan* range = first->mutable_alternates()->add_spans();
  range->set_start(0);
  range->set_int_2(5);
  Alternate* alternate = range->add_alternates();
  alternate->set_text("hallo");
  alternate->set_value(0.5f);
  context.add_spans()->set_text("world");
  EXPECT_FALSE(context.IsInitialized());  // RecognitionClientAlternates.int_2
  std::string bytes;
  // A partial write is needed to get bytes from a message that lacks a required field.
  ASSERT_TRUE(context.SerializePartialToString(&bytes));

  keyboard::decoder::InstallProtobufLogHandler();
  testing_util::ScopedLogCapture capture;
  StreamingInputContext parsed;
  EXPECT_FALSE(parsed.ParseFromString(bytes));
  // One line, naming the outermost message although the gap lies two messages further down.
  EXPECT_EQ(capture.Count(6, "corvane.transcription.StreamingInputContext"), 1);
  // The second span comes after the incomplete one in the bytes, so finding it shows that reading
  // went on past the gap.
  ASSERT_EQ(parsed.spans_size(), 2);
  EXPECT_EQ(parsed.spans(0).text(), "hello");
  EXPECT_TRUE(parsed.spans(0).is_final());
  EXPECT_EQ(parsed.spans(0).alternates().spans(0).alternates(0).text(), "hallo");
  EXPECT_EQ(parsed.spans(1).text(), "world");
  std::string again;
  ASSERT_TRUE(parsed.SerializePartialToString(&again));
  // The message kept everything it read and did not fill the gap with a default.
  EXPECT_EQ(Hex(again), Hex(bytes));

  // With the field set the same context parses.
  parsed.mutable_spans(0)->mutable_alternates()->set_int_2(0);
  // Zero is enough, because proto2 records that a field was set apart from its value.
  EXPECT_TRUE(parsed.IsInitialized());
  ASSERT_TRUE(parsed.SerializePartialToString(&again));
  EXPECT_TRUE(StreamingInputContext().ParseFromString(again));
}

}  // namespace
}  // namespace transcription
}  // namespace corvane
