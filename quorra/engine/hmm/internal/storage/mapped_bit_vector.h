// A rank/select bit vector of the marisa-trie library over a MemoryChunk.
// Loaded images go through the checked reader of marisa pieces (marisa
// itself trusts its indexes), so a damaged image fails to load instead of
// reading outside its bytes.
//
// Image: u64 byte length n, the n bytes of marisa's bit-vector image, zero
// bytes up to a multiple of 8.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_MAPPED_BIT_VECTOR_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_MAPPED_BIT_VECTOR_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "inputmethod/keyboard/lm/louds/marisa_pieces.h"
#include "quorra/engine/lib/memory_chunk.h"

namespace quorra {
namespace engine {

class StoragePersisterInterface;

namespace hmm {

class MappedBitVector {
 public:
  static constexpr size_t kNotFound = keyboard::lm::louds::MappedBitVector::kNotFound;

  MappedBitVector();
  MappedBitVector(const MappedBitVector&) = delete;
  MappedBitVector& operator=(const MappedBitVector&) = delete;
  ~MappedBitVector();

  // Reads the image at *cursor (rounded up to a multiple of 8) and advances
  // the cursor past its padding. Bytes consumed from the rounded cursor, 0
  // on failure (the vector then stays as it was).
  uint32_t Load(const MemoryChunk& chunk, uint32_t* cursor);
  // Builds the vector over `bits` with rank and both select indexes.
  bool Build(const std::vector<bool>& bits);
  bool Write(StoragePersisterInterface* persister) const;
  uint32_t GetSerializedSize() const;
  void Swap(MappedBitVector* other) {
    std::swap(image_, other->image_);
    std::swap(bits_, other->bits_);
  }

  size_t size() const { return bits_ == nullptr ? 0 : bits_->size(); }
  size_t num_1s() const { return bits_ == nullptr ? 0 : bits_->num_1s(); }
  // Bit i; false past the end.
  bool Get(size_t i) const { return bits_ != nullptr && bits_->Get(i); }
  // 1-bits before position i (i clamped to the size).
  size_t Rank1(size_t i) const { return bits_ == nullptr ? 0 : bits_->Rank1(i); }
  size_t Rank0(size_t i) const { return (i < size() ? i : size()) - Rank1(i); }
  // Position of the i-th 0-bit (1-bit), or kNotFound.
  size_t Select0(size_t i) const { return bits_ == nullptr ? kNotFound : bits_->Select0(i); }
  size_t Select1(size_t i) const { return bits_ == nullptr ? kNotFound : bits_->Select1(i); }

 private:
  // Maps marisa's image in `image` (which the vector keeps).
  bool MapImage(MemoryChunk image);

  MemoryChunk image_;
  std::unique_ptr<keyboard::lm::louds::MappedBitVector> bits_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_MAPPED_BIT_VECTOR_H_
