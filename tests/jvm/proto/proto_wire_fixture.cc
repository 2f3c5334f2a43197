// Writes messages serialized by the C++ runtime for the JVM wire test, and
// checks what the Java runtime wrote back.
//
//   proto_wire_fixture write DIR   writes DIR/<name>.bin
//   proto_wire_fixture check DIR   DIR/<name>.java.bin must equal DIR/<name>.bin
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "corvane/proto/corvane_transcription.pb.h"
#include "inputmethod/keyboard/decoder/proto/decoder-params.pb.h"
#include "inputmethod/keyboard/decoder/proto/keyboard.pb.h"
#include "inputmethod/keyboard/decoder/proto/touch-points.pb.h"

namespace {

// The three keys cover an ASCII code, a code above 127 whose text takes two UTF-8 bytes, and a key
// without text that is excluded from decoding. 0.1f has no exact binary form, so the same rounded
// 32 bits must come back.
std::string KeyboardLayoutBytes() {
  keyboard::decoder::KeyboardLayout layout;
  layout.set_key_size(0.1f);
  layout.set_layout_width(1.0f);
  layout.set_layout_height(0.4f);
  const struct { int code; float x, y; bool excluded; const char* text; } keys[] = {
      {'q', 0.05f, 0.1f, false, "q"}, {0xE4, 0.15f, 0.1f, false, "\xC3\xA4"},
      {' ', 0.5f, 0.35f, true, ""}};
  for (const auto& k : keys) {
    keyboard::decoder::Key* key = layout.add_keys();
    key->set_code(k.code);
    key->set_x(k.x);
    key->set_y(k.y);
    key->set_width(0.1f);
    key->set_height(0.1f);
    // This field and string_9 are set only when needed, so the first two keys leave the flag unset
    // instead of storing an explicit false, and the space key has no string at all.
    if (k.excluded) key->set_exclude_from_decoding(true);
    if (*k.text != '\0') key->set_string_9(k.text);
  }
  return layout.SerializeAsString();
}

std::string TouchDataBytes() {
  keyboard::decoder::TouchData data;
  data.set_is_gesture(true);
  const keyboard::decoder::TouchPoint::Action actions[] = {
      keyboard::decoder::TouchPoint::ACTION_DOWN, keyboard::decoder::TouchPoint::ACTION_MOVE,
      keyboard::decoder::TouchPoint::ACTION_UP};
  for (int i = 0; i < 3; ++i) {
    keyboard::decoder::TouchPoint* point = data.add_touch_points();
    point->set_action(actions[i]);
    point->set_pointer_id(-1);  // ten bytes on the wire
    // x runs 0, 0.25, 0.5 while time runs 1000, 1016, 1032; the first x is a zero that is set
    // explicitly.
    point->set_x(0.25f * i);
    point->set_y(-0.5f);
    point->set_time(1000 + 16 * i);
  }
  return data.SerializeAsString();
}

std::string DecoderParamsBytes() {
  keyboard::decoder::DecoderParams params;
  params.set_beam_size(64);
  params.set_min_token_score(-INFINITY);
  params.mutable_tap_spatial_params()->set_allow_word_end_without_space(false);
  // The mutable call alone marks the submessage as present, so it is written with length zero;
  // dropping this line as a no-op would change the bytes.
  params.mutable_gesture_spatial_params();
  return params.SerializeAsString();
}

std::string StreamingInputContextBytes() {
  corvane::transcription::StreamingInputContext context;
  corvane::transcription::StreamingTextSpan* span = context.add_spans();
  span->set_text("hello wor");
  span->set_is_final(false);
  speech::common::RecognitionClientAlternates* alternates = span->mutable_alternates();
  alternates->set_int_2(2);
  speech::common::AlternateSpan* alternate_span = alternates->add_spans();
  alternate_span->set_start(6);
  alternate_span->set_int_2(3);
  speech::common::Alternate* alternate = alternate_span->add_alternates();
  alternate->set_text("world");
  alternate->set_value(0.75f);
  // The partial variant skips the check that required fields are set, so an incomplete message
  // still yields bytes.
  return context.SerializePartialAsString();
}

std::string RecognitionAlternatesBytes() {
  speech::common::RecognitionAlternates alternates;
  for (int i = 0; i < 2; ++i) {
    auto* slot = alternates.add_slot();
    // The two passes store (0, 4, "to") and (1, 5, "two"), so the first slot holds an explicit
    // zero.
    slot->set_int_2(i);
    slot->set_int_3(i + 4);
    slot->set_float_7(0.5f);
    auto* alternate = slot->add_alternate();
    alternate->set_string_5(i == 0 ? "to" : "two");
    alternate->set_float_6(-1.5f);
  }
  return alternates.SerializePartialAsString();
}

struct Fixture {
  const char* name;
  std::function<std::string()> bytes;
};

const std::vector<Fixture>& Fixtures() {
  // Built on the first call and not deleted, so no destructor runs at exit and the returned
  // reference stays valid for the whole process.
  static const std::vector<Fixture>* fixtures = new std::vector<Fixture>{
      {"keyboard_layout", &KeyboardLayoutBytes},
      {"touch_data", &TouchDataBytes},
      {"decoder_params", &DecoderParamsBytes},
      {"streaming_input_context", &StreamingInputContextBytes},
      {"recognition_alternates", &RecognitionAlternatesBytes},
  };
  return *fixtures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s write|check DIR\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const std::string dir = argv[2];
  int failures = 0;
  for (const Fixture& fixture : Fixtures()) {
    const std::string path = dir + "/" + fixture.name + ".bin";
    // Both modes rebuild the expected bytes here; check compares with these and does not read the
    // .bin file.
    const std::string bytes = fixture.bytes();
    if (mode == "write") {
      if (!WriteFileAtomically(path, bytes.data(), bytes.size())) ++failures;
    } else {
      std::string from_java;
      // An unreadable file is reported like differing bytes, and the loop goes on, so one run
      // names each failing fixture.
      if (!ReadFileToString(dir + "/" + fixture.name + ".java.bin", &from_java) ||
          from_java != bytes) {
        std::fprintf(stderr, "%s: the Java runtime's bytes differ\n", fixture.name);
        ++failures;
      }
    }
  }
  return failures == 0 ? 0 : 1;
}
