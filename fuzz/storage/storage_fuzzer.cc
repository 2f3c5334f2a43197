// Reads fuzzer bytes as a data image: a sequence of items taken by every
// reader of the image primitives, and as a varint list. Every read must stay
// inside the bytes, and every view a reader returns must lie inside them.
//
// Input: one byte m (at most 32 used), m reader choices, then the image.
//
// Build with clang (the CMake target exists only then) and run, e.g.:
//   ./storage_fuzzer -max_len=4096 -timeout=5 corpus/
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "inputmethod/keyboard/decoder/proto/decoder-params.pb.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/message_chunk.h"
#include "quorra/engine/lib/storage_stream.h"
#include "quorra/engine/lib/varint.h"

namespace {

using quorra::engine::MemoryChunk;

constexpr int kReaders = 10;

// Touches every byte of a view and checks that it lies inside the image.
void CheckView(const MemoryChunk& image, const MemoryChunk& view) {
  if (view.size() == 0) return;
  if (view.data() < image.data() || view.data() + view.size() > image.data() + image.size()) {
    __builtin_trap();
  }
  uint8_t sum = 0;
  for (uint32_t i = 0; i < view.size(); ++i) sum += static_cast<uint8_t>(view.data()[i]);
  asm volatile("" : : "r"(sum));
}

// One read of kind `reader` at *cursor; whether it succeeded.
bool ReadItem(const MemoryChunk& image, int reader, uint32_t* cursor, MemoryChunk* view) {
  namespace e = quorra::engine;
  const char* base = image.data();
  const uint32_t size = image.size();
  uint64_t value;
  std::string text;
  switch (reader) {
    case 0: return e::ReadFromBuffer(base, size, 4, cursor, &value);
    case 1: return e::ReadFromBufferAligned(base, size, 8, 8, cursor, &value);
    case 2: return e::ReadLengthPrefixedString(base, size, cursor, &text);
    case 3: return e::ReadLengthPrefixedStringAligned(base, size, 8, cursor, &text);
    case 4: return e::ReadClassName(base, size, 8, cursor, &text);
    case 5: return e::ReadMemoryChunk(image, *cursor % 13, cursor, view);
    case 6: return e::ReadMemoryChunkAligned(image, *cursor % 29, 8, cursor, view);
    case 7: return e::ReadSizedMemoryChunkAligned(image, 8, cursor, view);
    case 8: {
      keyboard::decoder::DecoderParams params;
      return e::ReadMessageChunk(image, cursor, &params);
    }
    default: {
      uint32_t position = *cursor;
      uint32_t varint;
      if (!e::ReadVarint32At(std::string(base == nullptr ? "" : base, size), &position, &varint)) {
        return false;
      }
      *cursor = position;
      return true;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t script_length = data[0] % 33;
  if (size < 1 + script_length) return 0;
  const uint8_t* script = data + 1;
  const size_t image_size = size - 1 - script_length;
  // An exactly sized copy, so that any read past the image is caught.
  MemoryChunk image;
  if (!image.Resize(static_cast<uint32_t>(image_size))) return 0;
  if (image_size > 0) memcpy(image.mutable_data(), script + script_length, image_size);

  // Each reader alone from the start, then the script's mixture.
  std::vector<std::vector<int>> sequences;
  for (int reader = 0; reader < kReaders; ++reader) sequences.push_back({reader});
  std::vector<int> mixture;
  for (size_t i = 0; i < script_length; ++i) mixture.push_back(script[i] % kReaders);
  if (!mixture.empty()) sequences.push_back(mixture);
  for (const std::vector<int>& sequence : sequences) {
    uint32_t cursor = 0;
    MemoryChunk view;
    for (int step = 0; step < 4096; ++step) {
      const uint32_t before = cursor;
      if (!ReadItem(image, sequence[step % sequence.size()], &cursor, &view)) {
        if (cursor != before) __builtin_trap();  // a failed read moves nothing
        break;
      }
      CheckView(image, view);
      if (cursor == before) break;  // an empty item: no progress
    }
  }

  // The whole image as a varint list, checked against a walk.
  const std::string bytes(image.data() == nullptr ? "" : image.data(), image.size());
  std::vector<uint32_t> values;
  const bool list = quorra::engine::DecodeVarint32List(bytes, &values);
  uint32_t position = 0;
  size_t count = 0;
  uint32_t value;
  while (quorra::engine::ReadVarint32At(bytes, &position, &value)) {
    if (count >= values.size() || values[count] != value) __builtin_trap();
    ++count;
  }
  if (count != values.size() || list != (position == bytes.size())) __builtin_trap();
  return 0;
}
