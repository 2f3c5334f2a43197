// A packed array of unsigned integers of one bit width (0 to 32), stored
// in little-endian words of W bits (W = 64 or 32) and read in place.
//
// Element i occupies bits i * width .. i * width + width - 1 of the word
// sequence, least significant bit first, and may straddle two words.
// Image: u32 size, u32 bit width, the words, zero bytes up to a multiple of
// 8.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_FLAT_VECTOR_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_FLAT_VECTOR_H_

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "quorra/engine/lib/memory_chunk.h"

namespace quorra {
namespace engine {

class StoragePersisterInterface;

namespace hmm {

template <uint32_t W>
class FlatVector {
  static_assert(W == 64 || W == 32, "words are 64 or 32 bits");

 public:
  using Word = typename std::conditional<W == 64, uint64_t, uint32_t>::type;
  static constexpr uint32_t kMaxBitWidth = 32;

  FlatVector() = default;

  // Bytes consumed (the padding may be cut off by the chunk's end), 0 on
  // failure: a short chunk or a width above 32. The words stay a view.
  uint32_t Load(const MemoryChunk& chunk);
  // Packs the values at the width of the largest. False when the words
  // would not fit a 32-bit size.
  bool Build(const std::vector<uint32_t>& values);
  bool Write(StoragePersisterInterface* persister) const;
  uint32_t GetSerializedSize() const;

  uint32_t size() const { return size_; }
  uint32_t bit_width() const { return bit_width_; }

  // Element `index`; false for an index at or past the size.
  bool Get(uint32_t index, uint32_t* value) const {
    if (index >= size_) return false;
    *value = GetUnchecked(index);
    return true;
  }
  // Element `index`, 0 past the size.
  uint32_t Get(uint32_t index) const { return index < size_ ? GetUnchecked(index) : 0; }

 private:
  // Words needed for `size` elements of `width` bits, computed in 64 bits.
  static uint64_t WordBytes(uint64_t size, uint64_t width) {
    return (size * width + W - 1) / W * (W / 8);
  }
  Word WordAt(uint64_t w) const {
    Word v;
    std::memcpy(&v, words_ + w * sizeof(Word), sizeof(Word));
    return v;
  }
  uint32_t GetUnchecked(uint32_t index) const {
    if (bit_width_ == 0) return 0;
    const uint64_t offset = uint64_t{index} * bit_width_;
    const uint64_t w = offset / W;
    const uint32_t shift = static_cast<uint32_t>(offset % W);
    Word value = WordAt(w) >> shift;
    if (shift + bit_width_ > W) value |= WordAt(w + 1) << (W - shift);
    return static_cast<uint32_t>(value) & mask_;
  }
  void SetFields(uint32_t size, uint32_t width, MemoryChunk words);

  uint32_t size_ = 0;
  uint32_t bit_width_ = 0;
  uint32_t mask_ = 0;
  MemoryChunk chunk_;
  const char* words_ = nullptr;
};

extern template class FlatVector<64u>;
extern template class FlatVector<32u>;

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_FLAT_VECTOR_H_
