// Bounds-checked readers of integers and byte runs in untrusted bytes (files,
// blobs, messages). Every read states whether it stayed inside the range; a
// read that would cross the end reads nothing and fails.
#ifndef BASE_BYTE_READER_H_
#define BASE_BYTE_READER_H_

#include <cstddef>
#include <cstdint>

// Unchecked decoding of an unsigned integer stored at `p` in either byte
// order, whatever the host's: for inner loops whose caller has already checked
// that sizeof(T) bytes exist there. The compiler turns these into single loads.
template <typename T>
inline T DecodeLittleEndian(const uint8_t* p) {
  T value = 0;
  for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(p[i]) << (8 * i);
  return value;
}

template <typename T>
inline T DecodeBigEndian(const uint8_t* p) {
  T value = 0;
  for (size_t i = 0; i < sizeof(T); ++i) value = static_cast<T>(value << 8) | p[i];
  return value;
}

// The inverse, for writers of the system's own big-endian formats: stores
// `value` in the sizeof(T) bytes at `out`.
template <typename T>
inline void EncodeBigEndian(T value, uint8_t* out) {
  for (size_t i = 0; i < sizeof(T); ++i) {
    out[i] = static_cast<uint8_t>(value >> (8 * (sizeof(T) - 1 - i)));
  }
}

namespace byte_reader_internal {

// True when [offset, offset + width) lies inside [0, size), without overflow.
inline bool InRange(size_t size, size_t offset, size_t width) {
  return offset <= size && width <= size - offset;
}

}  // namespace byte_reader_internal

// Random access: each returns false, leaving *out untouched, when the value
// does not lie wholly inside the `size` bytes at `data`.
#define KE_DEFINE_LOAD(Name, Type, Order)                                          \
  inline bool Name(const void* data, size_t size, size_t offset, Type* out) {      \
    if (!byte_reader_internal::InRange(size, offset, sizeof(Type))) return false;  \
    *out = Decode##Order<Type>(static_cast<const uint8_t*>(data) + offset);          \
    return true;                                                                    \
  }
KE_DEFINE_LOAD(LoadU16LE, uint16_t, LittleEndian)
KE_DEFINE_LOAD(LoadU32LE, uint32_t, LittleEndian)
KE_DEFINE_LOAD(LoadU64LE, uint64_t, LittleEndian)
KE_DEFINE_LOAD(LoadU16BE, uint16_t, BigEndian)
KE_DEFINE_LOAD(LoadU32BE, uint32_t, BigEndian)
KE_DEFINE_LOAD(LoadU64BE, uint64_t, BigEndian)
#undef KE_DEFINE_LOAD

// Sequential reads from a cursor. A failed read leaves the cursor where it was.
class ByteReader {
 public:
  ByteReader(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(data != nullptr ? size : 0) {}

  size_t position() const { return position_; }
  size_t remaining() const { return size_ - position_; }
  size_t size() const { return size_; }

  bool ReadU8(uint8_t* out) {
    if (remaining() < 1) return false;
    *out = data_[position_++];
    return true;
  }
  bool ReadU16LE(uint16_t* out) { return ReadLittle(out); }
  bool ReadU32LE(uint32_t* out) { return ReadLittle(out); }
  bool ReadU64LE(uint64_t* out) { return ReadLittle(out); }
  bool ReadU16BE(uint16_t* out) { return ReadBig(out); }
  bool ReadU32BE(uint32_t* out) { return ReadBig(out); }
  bool ReadU64BE(uint64_t* out) { return ReadBig(out); }

  // Points *out at the next n bytes (inside the caller's buffer) and skips them.
  bool ReadBytes(size_t n, const uint8_t** out) {
    if (remaining() < n) return false;
    *out = data_ + position_;
    position_ += n;
    return true;
  }
  bool Skip(size_t n) {
    if (remaining() < n) return false;
    position_ += n;
    return true;
  }
  bool Seek(size_t position) {
    if (position > size_) return false;
    position_ = position;
    return true;
  }
  // Skips to the next multiple of `alignment` (a power of two) from the start.
  bool Align(size_t alignment) {
    const size_t padding = (alignment - (position_ & (alignment - 1))) & (alignment - 1);
    return Skip(padding);
  }

 private:
  template <typename T>
  bool ReadLittle(T* out) {
    if (remaining() < sizeof(T)) return false;
    *out = DecodeLittleEndian<T>(data_ + position_);
    position_ += sizeof(T);
    return true;
  }
  template <typename T>
  bool ReadBig(T* out) {
    if (remaining() < sizeof(T)) return false;
    *out = DecodeBigEndian<T>(data_ + position_);
    position_ += sizeof(T);
    return true;
  }

  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

#endif  // BASE_BYTE_READER_H_
