// Checked access to the marisa-trie pieces (vectors and bit vectors) that a
// LOUDS model file is made of.
//
// The pieces keep marisa's own serialized layout and are read in place with
// marisa's mapper. marisa trusts its input: a short rank or select index, or
// one whose entries disagree with the bits, makes its rank and select read
// outside the piece. So every bit vector is first parsed here on its own,
// its counts and both indexes are recomputed from the bits and compared with
// the stored ones, and only then is it handed to marisa. The accessors below
// check their arguments too, so that a lookup with a value taken from the
// file can never reach past a piece.
#ifndef INPUTMETHOD_KEYBOARD_LM_LOUDS_MARISA_PIECES_H_
#define INPUTMETHOD_KEYBOARD_LM_LOUDS_MARISA_PIECES_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/byte_reader.h"
#include "base/logging.h"
#include "marisa/grimoire/io/mapper.h"
#include "marisa/grimoire/vector/bit-vector.h"
#include "marisa/grimoire/vector/vector.h"

namespace keyboard {
namespace lm {
namespace louds {

// A marisa bit vector whose indexes have been checked against its bits.
class MappedBitVector {
 public:
  static constexpr size_t kNotFound = static_cast<size_t>(-1);

  MappedBitVector() = default;
  MappedBitVector(const MappedBitVector&) = delete;
  MappedBitVector& operator=(const MappedBitVector&) = delete;

  size_t size() const { return size_; }
  size_t num_1s() const { return num_1s_; }
  size_t num_0s() const { return size_ - num_1s_; }
  bool has_select0() const { return has_select0_; }
  bool has_select1() const { return has_select1_; }

  // Bit i; false past the end.
  bool Get(size_t i) const { return i < size_ && bits_[i]; }
  bool has_rank_index() const { return has_rank_index_; }

  // The number of 1-bits before position i (i is clamped to the size).
  // Only for vectors with a rank index.
  size_t Rank1(size_t i) const {
    CHECK(has_rank_index_);
    // marisa reads the unit at i / 64 even when i is the size and the size
    // is a multiple of 64, one unit past the end; the count is known there.
    if (i >= size_) return num_1s_;
    return bits_.rank1(i);
  }
  // Position of the i-th 0-bit (1-bit), counting from 0; kNotFound when
  // there is none or the vector has no such index.
  size_t Select0(size_t i) const {
    if (!has_select0_ || i >= num_0s()) return kNotFound;
    return bits_.select0(i);
  }
  size_t Select1(size_t i) const {
    if (!has_select1_ || i >= num_1s_) return kNotFound;
    return bits_.select1(i);
  }

 private:
  friend class PieceReader;

  marisa::grimoire::vector::BitVector bits_;
  size_t size_ = 0;
  size_t num_1s_ = 0;
  bool has_rank_index_ = false;
  bool has_select0_ = false;
  bool has_select1_ = false;
};

// A marisa vector of plain elements (char, uint8_t, uint16_t).
template <typename T>
class MappedVector {
 public:
  MappedVector() = default;
  MappedVector(const MappedVector&) = delete;
  MappedVector& operator=(const MappedVector&) = delete;

  size_t size() const { return elements_.size(); }
  bool empty() const { return elements_.empty(); }
  // Unchecked: callers compare with size() first.
  T operator[](size_t i) const { return elements_[i]; }
  const T* data() const { return elements_.begin(); }

 private:
  friend class PieceReader;

  marisa::grimoire::vector::Vector<T> elements_;
};

// Which select indexes a bit vector must carry for the lookups made on it.
// kMayLackRankIndex admits a vector written without any index (marisa keeps
// some flags that way, read only bit by bit); it then has no select index
// either.
enum SelectNeeds : unsigned {
  kNeedsNoSelect = 0,
  kNeedsSelect0 = 1,
  kNeedsSelect1 = 2,
  kMayLackRankIndex = 4,
};

// Reads the pieces of a region front to back. Each piece starts on a
// multiple of 8 bytes from the region start, which must itself be aligned to
// 8 bytes (the elements are read in place). Every Read returns false on the
// first problem and leaves a description in error(); after a failure the
// reader's position is unspecified.
class PieceReader {
 public:
  PieceReader(const uint8_t* data, size_t size) : data_(data), reader_(data, size) {}

  size_t position() const { return reader_.position(); }
  size_t remaining() const { return reader_.remaining(); }
  const std::string& error() const { return error_; }

  // A little-endian u32, u8 or f32 followed by padding up to 8 bytes.
  bool ReadPaddedU32(const char* name, uint32_t* value);
  bool ReadPaddedU8(const char* name, uint8_t* value);
  bool ReadPaddedF32(const char* name, float* value);
  // A bare little-endian u32 or u64, unpadded (marisa writes some fields as
  // a pair of u32s, which together keep the alignment).
  bool ReadU32(const char* name, uint32_t* value);
  bool ReadU64(const char* name, uint64_t* value);

  // A vector piece: u64 byte count, the elements, zero padding to 8.
  template <typename T>
  bool ReadVector(const char* name, MappedVector<T>* out);

  // A bit vector piece, checked as described at the top of this file.
  // `needs` lists the select indexes that must be present.
  bool ReadBitVector(const char* name, unsigned needs, MappedBitVector* out);

 private:
  // Finds the next vector piece of `element_size`-byte elements: its byte
  // count, the offset of its elements and its end (padding included).
  bool FindVector(const char* name, size_t element_size, uint64_t* bytes, size_t* elements_at,
                  size_t* end);
  bool Fail(const std::string& what);
  // Maps [begin, end) of the region into `piece` with marisa's mapper.
  template <typename Piece>
  bool MapPiece(const char* name, size_t begin, size_t end, Piece* piece);

  const uint8_t* data_;
  ByteReader reader_;
  std::string error_;
};

// Definitions of the template members.

template <typename T>
bool PieceReader::ReadVector(const char* name, MappedVector<T>* out) {
  const size_t begin = reader_.position();
  uint64_t bytes = 0;
  size_t elements_at = 0;
  size_t end = 0;
  if (!FindVector(name, sizeof(T), &bytes, &elements_at, &end)) return false;
  if (!MapPiece(name, begin, end, &out->elements_)) return false;
  return reader_.Seek(end);
}

template <typename Piece>
bool PieceReader::MapPiece(const char* name, size_t begin, size_t end, Piece* piece) {
  try {
    marisa::grimoire::io::Mapper mapper;
    mapper.open(data_ + begin, end - begin);
    piece->map(mapper);
  } catch (const marisa::Exception& e) {
    return Fail(std::string(name) + ": " + e.what());
  }
  return true;
}

}  // namespace louds
}  // namespace lm
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_LM_LOUDS_MARISA_PIECES_H_
