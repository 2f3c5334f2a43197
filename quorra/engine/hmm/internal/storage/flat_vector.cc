/*
 * Packs unsigned integers into words at one shared bit width, writes them as an image and reads
 * such an image back. Build and Load both prepare everything in locals and hand it to SetFields at
 * the end, so a failed call leaves the earlier contents in place. Write and GetSerializedSize
 * derive the word bytes from size and width with the same formula Load uses to check an image.
 */
#include "quorra/engine/hmm/internal/storage/flat_vector.h"

#include <algorithm>

#include "quorra/engine/lib/storage_persister.h"
#include "quorra/engine/lib/storage_stream.h"
#include "util/bits/bits.h"

namespace quorra {
namespace engine {
namespace hmm {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "words are read in place: the image's little-endian order is the host's");

template <uint32_t W>
void FlatVector<W>::SetFields(uint32_t size, uint32_t width, MemoryChunk words) {
  size_ = size;
  bit_width_ = width;
  // Shifting a 32-bit value by 32 is undefined, so full width gets its mask directly. Width 3
  // gives 7.
  mask_ = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
  chunk_ = std::move(words);
  words_ = chunk_.data();
}

template <uint32_t W>
uint32_t FlatVector<W>::Load(const MemoryChunk& chunk) {
  uint32_t cursor = 0;
  uint32_t head[2];
  if (!ReadFromBuffer(chunk, 8, &cursor, head)) return 0;
  if (head[1] > kMaxBitWidth) return 0;
  const uint64_t bytes = WordBytes(head[0], head[1]);
  if (bytes > chunk.size() - cursor) return 0;
  MemoryChunk words;
  if (!ReadMemoryChunk(chunk, static_cast<uint32_t>(bytes), &cursor, &words)) return 0;
  SetFields(head[0], head[1], std::move(words));
  // With W = 32, one 8-bit element ends at byte 12 and would be padded to 16; a 12-byte chunk
  // returns 12.
  return static_cast<uint32_t>(std::min<uint64_t>(cursor + PaddingOf(bytes, 8), chunk.size()));
}

template <uint32_t W>
bool FlatVector<W>::Build(const std::vector<uint32_t>& values) {
  if (values.size() > UINT32_MAX) return false;
  const uint32_t largest = values.empty() ? 0 : *std::max_element(values.begin(), values.end());
  // A largest value of 5 gives Log2Ceiling(6) = 3 bits, and 8 gives Log2Ceiling(9) = 4. For
  // 0xFFFFFFFF the added 1 would wrap to 0, hence the separate case.
  const uint32_t width =
      largest == 0xFFFFFFFFu ? 32 : static_cast<uint32_t>(Bits::Log2Ceiling(largest + 1));
  const uint64_t bytes = WordBytes(values.size(), width);
  // The margin of 16 covers the 8-byte head and up to 7 bytes of padding, so GetSerializedSize
  // fits 32 bits.
  if (bytes > UINT32_MAX - 16) return false;
  MemoryChunk words;
  if (bytes > 0) {
    if (!words.Resize(static_cast<uint32_t>(bytes))) return false;
    char* out = words.mutable_data();
    if (out == nullptr) return false;
    for (size_t i = 0; i < values.size() && width > 0; ++i) {
      const uint64_t offset = uint64_t{i} * width;
      const uint64_t w = offset / W;
      const uint32_t shift = static_cast<uint32_t>(offset % W);
      Word word;
      std::memcpy(&word, out + w * sizeof(Word), sizeof(Word));
      word |= static_cast<Word>(values[i]) << shift;
      std::memcpy(out + w * sizeof(Word), &word, sizeof(Word));
      // With W = 32 and width 3, element 10 starts at bit 30: two bits go into word 0 and the
      // value shifted right by 2 goes into word 1. An element ending exactly at the word's end
      // must not touch the next word, which may not exist.
      if (shift + width > W) {
        std::memcpy(&word, out + (w + 1) * sizeof(Word), sizeof(Word));
        word |= static_cast<Word>(values[i]) >> (W - shift);
        std::memcpy(out + (w + 1) * sizeof(Word), &word, sizeof(Word));
      }
    }
  }
  SetFields(static_cast<uint32_t>(values.size()), width, std::move(words));
  return true;
}

template <uint32_t W>
bool FlatVector<W>::Write(StoragePersisterInterface* persister) const {
  if (persister == nullptr) return false;
  const uint32_t head[2] = {size_, bit_width_};
  if (!persister->Write(head, 8)) return false;
  const uint32_t bytes = static_cast<uint32_t>(WordBytes(size_, bit_width_));
  return WriteMemoryChunkAligned(bytes == 0 ? MemoryChunk() : chunk_.GetSubChunk(0, bytes), 8,
                                 persister);
}

template <uint32_t W>
uint32_t FlatVector<W>::GetSerializedSize() const {
  const uint64_t bytes = WordBytes(size_, bit_width_);
  return static_cast<uint32_t>(8 + bytes + PaddingOf(bytes, 8));
}

// The members are defined here rather than in the header, so another word size needs its own line
// here.
template class FlatVector<64u>;
template class FlatVector<32u>;

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
