// Wire cases in both directions: each input parses, its known fields read as
// expected, and the message (also after a copy, a merge into an empty
// message and a second parse) writes the expected bytes: known fields in
// ascending order, then everything it did not recognise, in arrival order.
// protoc --decode_raw checks every expected output independently.
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/proto/android-decoder-params.pb.h"
#include "inputmethod/keyboard/decoder/proto/blacklist.pb.h"
#include "inputmethod/keyboard/decoder/proto/decoder-adaptation.pb.h"
#include "inputmethod/keyboard/decoder/proto/decoder-debug.pb.h"
#include "inputmethod/keyboard/decoder/proto/decoder-evaluation.pb.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/proto/keyboard.pb.h"
#include "inputmethod/keyboard/decoder/proto/metrics.pb.h"
#include "inputmethod/keyboard/decoder/proto/touch-points.pb.h"
#include "inputmethod/keyboard/decoder/proto/wire_test_util.h"

namespace keyboard {
namespace decoder {
namespace {

using google::protobuf::MessageLite;
using wire_test::Hex;
using wire_test::Unhex;

// One wire case. `input` and `output` differ when parsing normalises something: unknown fields
// move behind the known ones, packed lists are unpacked, and varints are rewritten. `check` runs
// on the message parsed from `input` and again on one parsed from `output`, so it must hold for
// both.
struct WireCase {
  std::string name;
  std::function<std::unique_ptr<MessageLite>()> make;
  std::string input;  // hex
  std::string output;  // hex
  // Checks the known fields of the parsed message.
  std::function<void(const MessageLite&)> check;
  // protoc --decode_raw of the output.
  std::string raw;
  // When set, builds the output's message through the setters.
  std::function<void(MessageLite*)> build;
};

void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }

// Wraps callbacks typed on M as callbacks on MessageLite, so that cases of different message types
// share one vector. The casts are unchecked and rely on the test passing in messages that came
// from the same case's `make`, or from New() on one of them.
template <typename M>
WireCase Case(std::string name, std::string input, std::string output,
              std::function<void(const M&)> check, std::string raw,
              std::function<void(M*)> build = nullptr) {
  WireCase c;
  c.name = std::move(name);
  c.make = [] { return std::unique_ptr<MessageLite>(new M); };
  c.input = std::move(input);
  c.output = std::move(output);
  c.check = [check](const MessageLite& m) { check(static_cast<const M&>(m)); };
  c.raw = std::move(raw);
  // Wrapped only when given. A lambda around an empty function would itself count as set, and the
  // test would then call it and throw std::bad_function_call.
  if (build) c.build = [build](MessageLite* m) { build(static_cast<M*>(m)); };
  return c;
}

// -1 as a varint: 64 one bits in groups of seven, nine full bytes and a last byte with the
// remaining bit. A macro rather than a constant, so that it joins the neighbouring string
// literals.
#define MINUS_ONE "ff ff ff ff ff ff ff ff ff 01"
// protoc --decode_raw knows no field types and prints varints as unsigned 64-bit numbers, so -1
// appears as 2^64 - 1.
#define MINUS_ONE_RAW "18446744073709551615"

std::vector<WireCase> Cases() {
  std::vector<WireCase> cases;
  // Enumeration values outside their range: kept as unknown, field unset.
  cases.push_back(Case<TouchPoint>(
      "TouchPointActionOutOfRange", "08 06 10 01", "10 01 08 06",
      [](const TouchPoint& m) {
        // Action 6 is not a valid value, so the getter falls back to the default while 08 06 is
        // kept and moves behind the known 10 01.
        EXPECT_FALSE(m.has_action());
        EXPECT_EQ(m.action(), TouchPoint::ACTION_DOWN);
        EXPECT_EQ(m.pointer_id(), 1);
      },
      "2: 1\n1: 6\n"));
  // All ten bytes must come back: the rejected value is kept at its full 64-bit width, not cut
  // down to 32 bits.
  cases.push_back(Case<TouchPoint>(
      "TouchPointNegativeAction", "08 " MINUS_ONE, "08 " MINUS_ONE,
      [](const TouchPoint& m) { EXPECT_FALSE(m.has_action()); },
      "1: " MINUS_ONE_RAW "\n"));
  cases.push_back(Case<TextSpan>(
      "SpanTypeOutOfRange", "08 0f 12 01 61", "12 01 61 08 0f",
      [](const TextSpan& m) {
        EXPECT_FALSE(m.has_span_type());
        EXPECT_EQ(m.text(), "a");
      },
      "2: \"a\"\n1: 15\n"));
  cases.push_back(Case<LanguageModelDescriptor>(
      "DescriptorEnumsOutOfRange", "08 14 18 00 22 01 70", "22 01 70 08 14 18 00",
      [](const LanguageModelDescriptor& m) {
        // Two rejected enums in one message, 20 in field 1 and 0 in field 3. Both end up after
        // field 4, in the order they arrived.
        EXPECT_FALSE(m.has_type());
        EXPECT_EQ(m.type(), LanguageModelDescriptor::TYPE_0);
        // 0 is outside 1..3: the default 1 stands.
        EXPECT_FALSE(m.has_enum_3());
        EXPECT_EQ(m.enum_3(), LanguageModelDescriptor::ENUM_3_1);
        EXPECT_EQ(m.file_path(), "p");
      },
      "4: \"p\"\n1: 20\n3: 0\n"));
  cases.push_back(Case<CrashInfo>(
      "CrashInfoEnumOutOfRange", "08 00 10 05 08 05", "10 05 08 00 08 05",
      [](const CrashInfo& m) {
        // Field 1 arrives twice, with 0 and with 5, and both are rejected. For a known singular
        // field the last value would win; as unknown fields both are kept.
        EXPECT_FALSE(m.has_enum_1());
        EXPECT_EQ(m.enum_1(), CrashInfo::ENUM_1_1);
        EXPECT_EQ(m.int_2(), 5);
      },
      "2: 5\n1: 0\n1: 5\n"));
  cases.push_back(Case<DecoderRequestMetadata>(
      "ShiftStateOutOfRangeAndNegativeInt64", "08 03 18 " MINUS_ONE, "18 " MINUS_ONE " 08 03",
      [](const DecoderRequestMetadata& m) {
        // Here field 3 is a real int64, so its -1 is a known value and is written first; the
        // rejected shift state follows.
        EXPECT_FALSE(m.has_shift_state());
        EXPECT_EQ(m.client_sequence_number(), -1);
      },
      "3: " MINUS_ONE_RAW "\n1: 3\n"));
  cases.push_back(Case<AdaptationStatsCounter>(
      "AdaptationCounterOutOfRange", "08 14 10 03", "10 03 08 14",
      [](const AdaptationStatsCounter& m) {
        EXPECT_FALSE(m.has_counter());
        EXPECT_EQ(m.count(), 3);
      },
      "2: 3\n1: 20\n"));
  cases.push_back(Case<CandidateEvaluation>(
      "CandidateEvaluationTypeOutOfRange", "08 09 10 01", "10 01 08 09",
      [](const CandidateEvaluation& m) {
        EXPECT_FALSE(m.has_candidate_type());
        EXPECT_TRUE(m.is_autocorrection());
      },
      "2: 1\n1: 9\n"));
  // The metric identifiers are 0, 186, 187 and 195 only.
  cases.push_back(Case<metrics::IntegerHistogramEvent>(
      "MetricIdInsideTheGap", "08 01 10 05", "10 05 08 01",
      [](const metrics::IntegerHistogramEvent& m) {
        // 1 lies between the valid 0 and 186, so a plain range check from lowest to highest would
        // wrongly accept it.
        EXPECT_FALSE(m.has_metric_id());
        EXPECT_EQ(m.value(), 5);
      },
      "2: 5\n1: 1\n"));
  // bc 01 is 0x3c + 128 = 188, in the second gap, between 187 and 195. With no known field to move
  // ahead of it, the bytes do not change.
  cases.push_back(Case<metrics::CounterEvent>(
      "MetricIdAfterTheFirstValid", "08 bc 01", "08 bc 01",
      [](const metrics::CounterEvent& m) { EXPECT_FALSE(m.has_metric_id()); }, "1: 188\n"));
  cases.push_back(Case<metrics::LongHistogramEvent>(
      "MetricIdValid", "08 c3 01 10 07", "08 c3 01 10 07",
      [](const metrics::LongHistogramEvent& m) {
        EXPECT_EQ(m.metric_id(), metrics::DYNAMIC_LM_COMPACTING_SAVE_TIME_MS);
        EXPECT_EQ(m.value(), 7);
      },
      "1: 195\n2: 7\n",
      [](metrics::LongHistogramEvent* m) {
        m->set_metric_id(metrics::DYNAMIC_LM_COMPACTING_SAVE_TIME_MS);
        m->set_value(7);
      }));
  // Any non-zero varint reads as true and is written back as 1.
  cases.push_back(Case<metrics::BooleanHistogramEvent>(
      "BoolFromVarintTwo", "08 ba 01 10 02", "08 ba 01 10 01",
      [](const metrics::BooleanHistogramEvent& m) {
        EXPECT_EQ(m.metric_id(), metrics::DYNAMIC_LM_ERROR_CODE);
        EXPECT_TRUE(m.value());
      },
      "1: 186\n2: 1\n"));

  // Repeated scalars and enumerations: packed input is read, output is
  // unpacked; packed and unpacked may be mixed.
  cases.push_back(Case<DecodedCandidate>(
      "PackedFloats", "42 08 00 00 80 bf 00 00 00 c0 45 00 00 40 c0",
      "45 00 00 80 bf 45 00 00 00 c0 45 00 00 40 c0",
      [](const DecodedCandidate& m) {
        // Tag 42 opens a packed block of 8 bytes, two floats; tag 45 then adds a single one. All
        // three land in one list in arrival order. The size is asserted first because the index
        // reads below need it.
        ASSERT_EQ(m.lm_scores_size(), 3);
        EXPECT_EQ(m.lm_scores(0), -1.0f);
        EXPECT_EQ(m.lm_scores(1), -2.0f);
        EXPECT_EQ(m.lm_scores(2), -3.0f);
      },
      "8: 0xbf800000\n8: 0xc0000000\n8: 0xc0400000\n",
      [](DecodedCandidate* m) {
        m->add_lm_scores(-1.0f);
        m->add_lm_scores(-2.0f);
        m->add_lm_scores(-3.0f);
      }));
  cases.push_back(Case<DecoderResponseMetadata>(
      "MixedPackedAndUnpackedInt32", "18 61 1a 02 62 63 18 64", "18 61 18 62 18 63 18 64",
      [](const DecoderResponseMetadata& m) {
        // 97 comes alone, 98 and 99 packed, 100 alone again. Indexes 1 and 3 sit just inside and
        // just after the packed block.
        ASSERT_EQ(m.next_codes_size(), 4);
        EXPECT_EQ(m.next_codes(1), 98);
        EXPECT_EQ(m.next_codes(3), 100);
      },
      "3: 97\n3: 98\n3: 99\n3: 100\n"));
  cases.push_back(Case<TextSpan>(
      "PackedInt32WithNegative", "ca 01 0b 01 " MINUS_ONE, "c8 01 01 c8 01 " MINUS_ONE,
      [](const TextSpan& m) {
        // The block is 0b = 11 bytes long: one for the 1 and ten for the -1.
        ASSERT_EQ(m.int_list_25_size(), 2);
        EXPECT_EQ(m.int_list_25(0), 1);
        EXPECT_EQ(m.int_list_25(1), -1);
      },
      "25: 1\n25: " MINUS_ONE_RAW "\n",
      [](TextSpan* m) {
        m->add_int_list_25(1);
        m->add_int_list_25(-1);
      }));
  cases.push_back(Case<CrashInfo>(
      "PackedEnumOutOfRange", "1a 03 03 29 07", "18 03 18 07 18 29",
      [](const CrashInfo& m) {
        // The block holds 3, 41 and 7. The invalid 41 is taken out of the list and stored as an
        // unknown field with a tag of its own, so it is written after the 7 and the list has two
        // elements.
        ASSERT_EQ(m.enums_3_size(), 2);
        EXPECT_EQ(m.enums_3(0), CrashInfo::ENUM_3_3);
        EXPECT_EQ(m.enums_3(1), CrashInfo::ENUM_3_7);
      },
      "3: 3\n3: 7\n3: 41\n"));
  cases.push_back(Case<CrashInfo>(
      "PackedEnumNegative", "1a 0b 02 " MINUS_ONE, "18 02 18 " MINUS_ONE,
      [](const CrashInfo& m) {
        // A negative element is rejected in the same way and keeps its ten bytes.
        ASSERT_EQ(m.enums_3_size(), 1);
        EXPECT_EQ(m.enums_3(0), CrashInfo::ENUM_3_2);
      },
      "3: 2\n3: " MINUS_ONE_RAW "\n"));
  cases.push_back(Case<PerLmAdaptationInfo>(
      "PackedAdaptationValues", "12 04 00 00 80 3f", "15 00 00 80 3f",
      [](const PerLmAdaptationInfo& m) {
        // Even a single packed value changes its tag, from 12 (length-delimited) to 15 (four
        // bytes).
        ASSERT_EQ(m.values_size(), 1);
        EXPECT_EQ(m.values(0), 1.0f);
      },
      "2: 0x3f800000\n"));

  // Negative int32: ten bytes, also when it arrives sign-truncated in five.
  cases.push_back(Case<TouchPoint>(
      "NegativeInt32", "28 " MINUS_ONE, "28 " MINUS_ONE,
      [](const TouchPoint& m) { EXPECT_EQ(m.time(), -1); }, "5: " MINUS_ONE_RAW "\n",
      [](TouchPoint* m) { m->set_time(-1); }));
  // fe ff ff ff 0f carries just the 32 bits 0xfffffffe, which an int32 field reads as -2. Writing
  // sign-extends it to 64 bits, so six bytes come in and eleven go out.
  cases.push_back(Case<TouchPoint>(
      "NegativeInt32FromFiveBytes", "10 fe ff ff ff 0f", "10 fe ff ff ff ff ff ff ff ff 01",
      [](const TouchPoint& m) { EXPECT_EQ(m.pointer_id(), -2); }, "2: 18446744073709551614\n"));

  // Unknown numbers of every wire type, and known numbers with the wrong
  // wire type.
  cases.push_back(Case<KeyboardLayout>(
      "UnknownFieldsOfEveryWireType",
      "0d 00 00 80 3f 50 07 59 01 02 03 04 05 06 07 08 62 02 61 62 6b 08 01 6c "
      "75 01 00 00 00 25 00 00 c8 42",
      "0d 00 00 80 3f 25 00 00 c8 42 50 07 59 01 02 03 04 05 06 07 08 62 02 61 62 "
      "6b 08 01 6c 75 01 00 00 00",
      [](const KeyboardLayout& m) {
        // Unknown fields 10 to 14 cover varint, eight bytes, length-delimited, group and four
        // bytes. Field 4 arrives last yet is written second, ahead of them all.
        EXPECT_EQ(m.key_size(), 1.0f);
        EXPECT_EQ(m.layout_height(), 100.0f);
        EXPECT_FALSE(m.has_layout_width());
      },
      "1: 0x3f800000\n4: 0x42c80000\n10: 7\n11: 0x0807060504030201\n12: \"ab\"\n"
      "13 {\n  1: 1\n}\n14: 0x00000001\n"));
  cases.push_back(Case<Key>(
      "WrongWireTypes", "10 05 0a 01 41 08 61", "08 61 10 05 0a 01 41",
      [](const Key& m) {
        // Field 2 arrives as a varint though x is a float, and field 1 first arrives as a string.
        // Neither is converted: both become unknown fields, and the later 08 61 sets the code. The
        // output therefore holds field 1 twice, with different wire types.
        EXPECT_FALSE(m.has_x());
        EXPECT_EQ(m.code(), 97);
      },
      "1: 97\n2: 5\n1: \"A\"\n"));
  // Numbers left out of a message are unknown fields.
  cases.push_back(Case<android::DynamicLmParams>(
      "DynamicLmParamsLowNumbers", "08 01 15 00 00 80 3f 58 02", "58 02 08 01 15 00 00 80 3f",
      [](const android::DynamicLmParams& m) {
        // Only 58 02 (field 11) is recognised. Numbers 1 and 2 must not leak into other fields, so
        // the remaining getters still give their defaults.
        EXPECT_EQ(m.unlearning_rate(), 2);
        EXPECT_EQ(m.max_ngram_order(), 3);
        EXPECT_EQ(m.prefix_logp(), -10.0f);
        EXPECT_EQ(m.max_vocabulary_size(), 13000);
      },
      "11: 2\n1: 1\n2: 0x3f800000\n"));
  cases.push_back(Case<FinalSpanInfo>(
      "FinalSpanInfoUnusedNumbers", "08 04 18 01 22 00 28 02", "08 04 28 02 18 01 22 00",
      [](const FinalSpanInfo& m) {
        // Fields 3 and 4 step behind the known field 5 although they arrived before it and have
        // lower numbers.
        EXPECT_EQ(m.reference_length(), 4);
        EXPECT_EQ(m.int_5(), 2);
      },
      "1: 4\n5: 2\n3: 1\n4: \"\"\n"));
  cases.push_back(Case<KeyboardRuntimeParams>(
      "RuntimeParamsNumber21", "a8 01 01 08 01", "08 01 a8 01 01",
      [](const KeyboardRuntimeParams& m) { EXPECT_TRUE(m.enable_autocorrection()); },
      "1: 1\n21: 1\n"));
  cases.push_back(Case<DecoderDebug::Result>(
      "DebugResultNumber6", "35 00 00 80 3f 0a 01 78", "0a 01 78 35 00 00 80 3f",
      [](const DecoderDebug::Result& m) { EXPECT_EQ(m.text(), "x"); },
      "1: \"x\"\n6: 0x3f800000\n"));
  cases.push_back(Case<SpanInstrumentation>(
      "SpanInstrumentationNumber1", "08 01 12 00", "12 00 08 01",
      [](const SpanInstrumentation& m) { EXPECT_EQ(m.decoder_calls_size(), 1); },
      "2: \"\"\n1: 1\n"));
  // Extension numbers of the debug messages are kept like unknown fields,
  // in arrival order among them.
  cases.push_back(Case<DecoderDebug>(
      "DecoderDebugField10000", "30 01 80 f1 04 05 20 01", "20 01 30 01 80 f1 04 05",
      [](const DecoderDebug& m) {
        // The tag 80 f1 04 is 10000 * 8 = 80000 in groups of seven bits: 0, 113 and 4. It stays
        // behind the unknown field 6, as it arrived.
        EXPECT_TRUE(m.is_prediction());
        EXPECT_FALSE(m.has_touch_data());
      },
      "4: 1\n6: 1\n10000: 5\n"));
  cases.push_back(Case<DecoderDebugParams>(
      "DecoderDebugParamsField10000", "82 f1 04 02 61 62", "82 f1 04 02 61 62",
      [](const DecoderDebugParams&) {}, "10000: \"ab\"\n"));
  // A request of unknown fields only: nothing present, bytes kept.
  cases.push_back(Case<KeyboardDecoderRequest>(
      "RequestOfUnknownFieldsOnly", "a2 06 03 61 62 63 f8 01 01", "a2 06 03 61 62 63 f8 01 01",
      [](const KeyboardDecoderRequest& m) {
        // 100 arrives before 31 and stays before it: unknown fields are not sorted by number.
        EXPECT_FALSE(m.has_input_context());
        EXPECT_FALSE(m.has_request_metadata());
        EXPECT_EQ(m.request_metadata().decoder_sequence_number(), 0);
        EXPECT_FALSE(m.has_max_candidates());
      },
      "100: \"abc\"\n31: 1\n"));
  // Unknown fields inside a sub-message stay with it.
  cases.push_back(Case<InputContext>(
      "UnknownFieldsInsideASpan", "12 08 08 0f f0 01 07 12 01 62 48 " MINUS_ONE,
      "12 08 12 01 62 08 0f f0 01 07 48 " MINUS_ONE,
      [](const InputContext& m) {
        // The span's unknown fields move behind its text but stay inside its 8 bytes, so the
        // length prefix is the same before and after.
        ASSERT_EQ(m.spans_size(), 1);
        EXPECT_EQ(m.spans(0).text(), "b");
        EXPECT_FALSE(m.spans(0).has_span_type());
        EXPECT_EQ(m.revertible_span_index(), -1);
      },
      "2 {\n  2: \"b\"\n  1: 15\n  30: 7\n}\n9: " MINUS_ONE_RAW "\n"));
  cases.push_back(Case<SuggestionPressRequest>(
      "SuggestionPress", "08 02 10 03 22 01 78", "08 02 10 03 22 01 78",
      [](const SuggestionPressRequest& m) {
        EXPECT_EQ(m.action(), SuggestionPressRequest::FORGET);
        EXPECT_EQ(m.candidate_type(), DecodedCandidate::CANDIDATE_TYPE_EMOJI);
        EXPECT_EQ(m.suggestion(), "x");
      },
      "1: 2\n2: 3\n4: \"x\"\n",
      [](SuggestionPressRequest* m) {
        m->set_action(SuggestionPressRequest::FORGET);
        m->set_candidate_type(DecodedCandidate::CANDIDATE_TYPE_EMOJI);
        m->set_suggestion("x");
      }));
  cases.push_back(Case<VoiceTranscriptionData>(
      "VoiceModeDefault", "12 02 0a 00", "12 02 0a 00",
      [](const VoiceTranscriptionData& m) {
        EXPECT_FALSE(m.has_mode());
        EXPECT_EQ(m.mode(), VoiceTranscriptionData::MODE_UPDATE);
        // The length is given because the value contains a NUL byte, at which a plain C string
        // would end. In the raw text protoc shows these same two bytes as a nested message, since
        // they happen to parse as one.
        EXPECT_EQ(m.streaming_input_context(), std::string("\x0a\x00", 2));
      },
      "2 {\n  1: \"\"\n}\n"));
  // The tags of a blacklist file; a time stamp beyond 32 bits parses.
  cases.push_back(Case<BlacklistData>(
      "BlacklistTags",
      "0d 78 56 34 12 12 09 0a 01 61 10 80 80 80 80 10 1a 08 0a 01 62 15 00 00 80 3f",
      "0d 78 56 34 12 12 09 0a 01 61 10 80 80 80 80 10 1a 08 0a 01 62 15 00 00 80 3f",
      [](const BlacklistData& m) {
        EXPECT_EQ(m.checksum(), 0x12345678u);
        ASSERT_EQ(m.records_size(), 1);
        EXPECT_EQ(m.records(0).word(), "a");
        // The fifth varint byte 10 contributes 16 << 28 = 2^32. The literal is 64 bits wide
        // because shifting an int that far is undefined.
        EXPECT_EQ(m.records(0).timestamp(), int64_t{1} << 32);
        ASSERT_EQ(m.greylist_records_size(), 1);
        EXPECT_EQ(m.greylist_records(0).value(), 1.0f);
      },
      "1: 0x12345678\n2 {\n  1: \"a\"\n  2: 4294967296\n}\n3 {\n  1: \"b\"\n  2: 0x3f800000\n}\n",
      [](BlacklistData* m) {
        m->set_checksum(0x12345678u);
        BlacklistRecord* record = m->add_records();
        record->set_word("a");
        record->set_timestamp(int64_t{1} << 32);
        GreylistRecord* grey = m->add_greylist_records();
        grey->set_word("b");
        grey->set_value(1.0f);
      }));
  return cases;
}

class WireCaseTest : public testing::TestWithParam<WireCase> {};

// Takes one case through parse, copy, second parse and clear. The expected output must be a fixed
// point: parsing and writing it again changes nothing.
TEST_P(WireCaseTest, ParsesChecksAndWritesBack) {
  const WireCase& c = GetParam();
  std::unique_ptr<MessageLite> message = c.make();
  ASSERT_TRUE(message->ParseFromString(Unhex(c.input)));
  c.check(*message);
  EXPECT_EQ(Hex(message->SerializeAsString()), c.output);
  // The size has to include the unknown fields, because serializers allocate their buffer from it.
  EXPECT_EQ(message->ByteSizeLong(), Unhex(c.output).size());

  // A copy and a merge into an empty message carry the unknown fields along.
  std::unique_ptr<MessageLite> copy(message->New());
  // MessageLite has no CopyFrom, so a copy is a merge into an empty message. Both sides must be of
  // the same concrete type, which New() provides.
  copy->CheckTypeAndMergeFrom(*message);
  EXPECT_EQ(Hex(copy->SerializeAsString()), c.output);

  // The output parses to the same message again.
  ASSERT_TRUE(copy->ParseFromString(Unhex(c.output)));
  c.check(*copy);
  EXPECT_EQ(Hex(copy->SerializeAsString()), c.output);

  // Parsing clears what was there.
  ASSERT_TRUE(message->ParseFromString(Unhex(c.input)));
  // The message was still full before this parse. Had it not been cleared, repeated fields would
  // double: PackedFloats would write six scores instead of three.
  EXPECT_EQ(Hex(message->SerializeAsString()), c.output);

  // Clear drops the unknown fields too.
  message->Clear();
  EXPECT_EQ(message->SerializeAsString(), "");

  // Set just for cases whose output consists of known fields, as setters cannot produce unknown
  // ones.
  if (c.build) {
    std::unique_ptr<MessageLite> built = c.make();
    c.build(built.get());
    EXPECT_EQ(Hex(built->SerializeAsString()), c.output);
  }
}

// Gives protoc the expected output rather than our serializer's result, so a mistake in the hex
// itself shows up here even if our parser and writer agree with it.
TEST_P(WireCaseTest, OutputMatchesProtocDecodeRaw) {
  const WireCase& c = GetParam();
  std::string text;
  ASSERT_TRUE(wire_test::DecodeRaw(Unhex(c.output), &text));
  EXPECT_EQ(text, c.raw);
}

INSTANTIATE_TEST_SUITE_P(Messages, WireCaseTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<WireCase>& info) {
                           return info.param.name;
                         });

// Merging appends the source's unknown fields to the target's; CopyFrom
// replaces them.
TEST(UnknownFieldsTest, MergeAppendsAndCopyReplaces) {
  TextSpan target;
  ASSERT_TRUE(target.ParseFromString(Unhex("12 01 61 08 0f")));
  TextSpan source;
  ASSERT_TRUE(source.ParseFromString(Unhex("08 10 f0 01 07 78 05")));
  target.MergeFrom(source);
  EXPECT_EQ(target.text(), "a");
  EXPECT_EQ(target.language_index(), 5);
  // Known fields come first (text, then language_index), then the target's 08 0f, then the
  // source's 08 10 and f0 01 07. The two rejected span types stand side by side; neither replaces
  // the other.
  EXPECT_EQ(Hex(target.SerializeAsString()), "12 01 61 78 05 08 0f 08 10 f0 01 07");

  TextSpan copied(source);
  EXPECT_EQ(Hex(copied.SerializeAsString()), "78 05 08 10 f0 01 07");
  // `copied` already holds the source's unknown fields. If CopyFrom appended, 08 10 f0 01 07 would
  // appear twice.
  copied.CopyFrom(target);
  EXPECT_EQ(Hex(copied.SerializeAsString()), "12 01 61 78 05 08 0f 08 10 f0 01 07");
}

// Malformed input fails, keeping what was read before the fault.
TEST(MalformedInputTest, TruncatedAndOverlongInputFail) {
  // One message serves all three inputs. Each parse clears it first, so pointer_id shows how far
  // the latest one got.
  TouchPoint point;
  EXPECT_FALSE(point.ParseFromString(Unhex("10 01 1d 00 00")));  // truncated float
  EXPECT_EQ(point.pointer_id(), 1);
  EXPECT_FALSE(point.ParseFromString(Unhex("10 02 3a 05 61")));  // length past the end
  EXPECT_EQ(point.pointer_id(), 2);
  // A group end that matches no start.
  EXPECT_FALSE(point.ParseFromString(Unhex("10 03 6c")));
}

TEST(MalformedInputTest, NestingDeeperThanTheRecursionLimitFails) {
  // original_span inside original_span, 200 levels deep.
  std::string bytes;
  // Builds from the inside out: each pass puts tag 22 (field 4, length-delimited) and a length in
  // front of what exists. From 128 bytes on, the length takes two varint bytes, 128 becoming 80
  // 01. The whole stays far below 16384 bytes, where a third would be needed.
  for (int i = 0; i < 200; ++i) {
    std::string outer;
    outer.push_back('\x22');
    outer.push_back(static_cast<char>((bytes.size() & 0x7f) | (bytes.size() >= 128 ? 0x80 : 0)));
    if (bytes.size() >= 128) outer.push_back(static_cast<char>(bytes.size() >> 7));
    bytes = outer + bytes;
  }
  TextSpan span;
  // The runtime's default limit is 100 nested messages, half of what is built here.
  EXPECT_FALSE(span.ParseFromString(bytes));
  // 15 levels, as deep as the runtime nests deleted spans, are fine.
  std::string shallow;
  for (int i = 0; i < 15; ++i) {
    // One length byte is enough: each level adds two bytes, so the longest length is 28. The first
    // length is 0, and appending it as a char keeps that zero byte.
    shallow = std::string("\x6a") + static_cast<char>(shallow.size()) + shallow;
  }
  EXPECT_TRUE(span.ParseFromString(shallow));
}

}  // namespace
}  // namespace decoder
}  // namespace keyboard
