// Big-endian unsigned integers of 1 to 4 bytes inside byte arrays: the
// storage format of the extendable buffers and the trie map.
//
// Every access names the array's length and is checked against it: a number
// that does not lie wholly inside the array is neither read nor written, and
// the call reports false. The width must be 1 to 4 (a fatal check).
#ifndef BYTEBUFFER_BYTE_ARRAY_UTILS_H_
#define BYTEBUFFER_BYTE_ARRAY_UTILS_H_

#include <cstddef>
#include <cstdint>

#include "base/byte_reader.h"
#include "base/logging.h"

class ByteArrayUtils {
 public:
  ByteArrayUtils() = delete;

  // Reads the `size`-byte number at `position` of the `length` bytes at
  // `bytes` into *value. False, leaving *value untouched, when any of its
  // bytes lies outside the array.
  static bool readUint(const uint8_t* bytes, size_t length, int size, int64_t position,
                       uint32_t* value) {
    CHECK(size >= 1 && size <= 4);
    if (!InArray(length, size, position)) return false;
    ByteReader reader(bytes, length);
    if (!reader.Seek(static_cast<size_t>(position))) return false;
    switch (size) {
      case 1: {
        uint8_t b;
        if (!reader.ReadU8(&b)) return false;
        *value = b;
        return true;
      }
      case 2: {
        uint16_t v;
        if (!reader.ReadU16BE(&v)) return false;
        *value = v;
        return true;
      }
      case 3: {
        uint8_t high;
        uint16_t low;
        if (!reader.ReadU8(&high) || !reader.ReadU16BE(&low)) return false;
        *value = (static_cast<uint32_t>(high) << 16) | low;
        return true;
      }
      default:
        return reader.ReadU32BE(value);
    }
  }

  // Writes the low `size` bytes of `value` big-endian at *position and
  // advances *position past them. False, writing nothing, when they would not
  // lie wholly inside the array.
  static bool writeUintAndAdvancePosition(uint8_t* bytes, size_t length, uint32_t value,
                                          int size, int64_t* position) {
    CHECK(size >= 1 && size <= 4);
    if (!InArray(length, size, *position)) return false;
    uint8_t* out = bytes + *position;
    for (int i = size - 1; i >= 0; --i) {
      out[i] = static_cast<uint8_t>(value);
      value >>= 8;
    }
    *position += size;
    return true;
  }

 private:
  // True when [position, position + size) lies inside [0, length).
  static bool InArray(size_t length, int size, int64_t position) {
    return position >= 0 && static_cast<uint64_t>(position) <= length &&
           static_cast<uint64_t>(size) <= length - static_cast<uint64_t>(position);
  }
};

#endif  // BYTEBUFFER_BYTE_ARRAY_UTILS_H_
