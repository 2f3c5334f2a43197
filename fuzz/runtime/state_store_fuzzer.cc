// Parses fuzzer input as an adaptation state file (magic, payload,
// checksum) and starts an adaptation from whatever parses: a damaged file
// must fail to parse, and any state must give a finite penalty within the
// bounds. The checksum is seldom right by chance, so inputs whose first
// byte is odd get a valid frame around the rest.
//
// Build with clang (the CMake target exists only then) and run, e.g.:
//   ./state_store_fuzzer -max_len=4096 corpus/
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "inputmethod/keyboard/decoder/base/file_checksum.h"
#include "inputmethod/keyboard/decoder/base/proto_store.h"
#include "inputmethod/keyboard/decoder/proto/decoder-adaptation.pb.h"
#include "inputmethod/keyboard/decoder/runtime/adaptation/autocorrect_adapt.h"
#include "util/hash/crc.h"

using keyboard::decoder::AdaptationState;
using keyboard::decoder::FileChecksum;
using keyboard::decoder::ProtoStore;
using keyboard::decoder::runtime::adaptation::AutocorrectionAdaptation;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CRC* crc = CRC::Default(32, 0);
  ProtoStore store(crc, ProtoStore::kAdaptationStateMagic);
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (size > 0 && (data[0] & 1) != 0) {
    const std::string payload = bytes.substr(1);
    FileChecksum checksum(crc);
    checksum.Update(payload.data(), payload.size());
    const uint32_t value = checksum.Finish();
    bytes = std::string("\xd7\x7e\xcd\x89", 4) + payload;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
  }
  AdaptationState state;
  if (!store.Parse("fuzz", bytes, &state)) {
    if (state.ByteSizeLong() != 0) abort();
    return 0;
  }
  keyboard::decoder::AutocorrectionAdaptationSettings settings;
  settings.set_enabled(true);
  settings.set_learning_step(0.25f);
  settings.set_min_penalty(-2);
  settings.set_max_penalty(2);
  const float penalty = AutocorrectionAdaptation(settings, state.autocorrection_state()).GetPenalty();
  if (!std::isfinite(penalty) || penalty < -2 || penalty > 2) abort();
  return 0;
}
