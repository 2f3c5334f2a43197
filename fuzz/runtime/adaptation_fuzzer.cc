// Runs the adaptation learner (the input-context evaluator and the
// literal-penalty adaptation) on two client contexts and settings made of
// fuzzer input: no crash, and the penalty stays finite and within the
// settings' bounds.
//
// Input: two bytes of length n, n bytes of the previous InputContext, two
// bytes of length m, m bytes of the current InputContext, then the
// AdaptationSettings.
//
// Build with clang (the CMake target exists only then) and run, e.g.:
//   ./adaptation_fuzzer -max_len=8192 corpus/
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/byte_reader.h"
#include "inputmethod/keyboard/decoder/proto/decoder-adaptation.pb.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/runtime/adaptation/adaptation_learner.h"
#include "inputmethod/keyboard/decoder/runtime/ascii_language_utils_for_test.h"

namespace adaptation = keyboard::decoder::runtime::adaptation;
using keyboard::decoder::AdaptationSettings;
using keyboard::decoder::AdaptationState;
using keyboard::decoder::InputContext;

namespace {

class NoStateStore : public adaptation::StateStoreInterface {
 public:
  bool Load(const std::string&, AdaptationState* state) override {
    state->Clear();
    return false;
  }
  bool Save(const std::string&, const AdaptationState&) override { return false; }
};

bool ReadPart(ByteReader* reader, std::string* out) {
  uint16_t length;
  const uint8_t* bytes;
  if (!reader->ReadU16LE(&length) || !reader->ReadBytes(length, &bytes)) return false;
  out->assign(reinterpret_cast<const char*>(bytes), length);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader reader(data, size);
  std::string previous_bytes, current_bytes;
  if (!ReadPart(&reader, &previous_bytes) || !ReadPart(&reader, &current_bytes)) return 0;
  InputContext previous, current;
  AdaptationSettings settings;
  const uint8_t* rest;
  const size_t rest_size = reader.remaining();
  reader.ReadBytes(rest_size, &rest);
  // Client messages are used as far as they parse.
  previous.ParseFromString(previous_bytes);
  current.ParseFromString(current_bytes);
  settings.ParseFromArray(rest, static_cast<int>(rest_size));

  static const keyboard::decoder::runtime::AsciiLanguageUtilsForTest language_utils;
  adaptation::AdaptationLearner learner(
      std::make_unique<NoStateStore>(),
      std::make_unique<adaptation::InputContextEvaluator>(
          std::make_unique<adaptation::SpanEvaluatorFactory>(&language_utils)));
  learner.UpdateSettings(settings);
  for (int round = 0; round < 2; ++round) {
    const keyboard::decoder::AdaptationStats stats = learner.Learn(previous, &current);
    if (!stats.has_literal_penalty()) continue;
    const float penalty = stats.literal_penalty();
    const auto& bounds = settings.autocorrection_settings();
    if (!std::isfinite(penalty) || penalty < bounds.min_penalty() ||
        penalty > bounds.max_penalty()) {
      abort();
    }
  }
  return 0;
}
