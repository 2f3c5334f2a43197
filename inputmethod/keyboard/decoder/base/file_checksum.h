// The checksum of the decoder's own data files: the blacklist file and the
// adaptation state file.
//
// From the 32-bit CRC engine's empty value, the engine is extended over the
// 8 bytes of kFileChecksumSeed and then over the bytes that each format
// covers (see Blacklist and ProtoStore), and the value is scrambled; the
// checksum is its low 32 bits. The seed makes the checksum specific to this
// system's files: a file written with another seed fails the check, so the
// seed never changes.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_BASE_FILE_CHECKSUM_H_
#define INPUTMETHOD_KEYBOARD_DECODER_BASE_FILE_CHECKSUM_H_

#include <cstddef>
#include <cstdint>

#include "util/hash/crc.h"

namespace keyboard {
namespace decoder {

// "keyengin" in ASCII.
inline constexpr uint8_t kFileChecksumSeed[8] = {0x6b, 0x65, 0x79, 0x65, 0x6e, 0x67, 0x69, 0x6e};

class FileChecksum {
 public:
  // `crc` is borrowed and must be a 32-bit engine (CRC::Default(32, 0)).
  explicit FileChecksum(const CRC* crc);

  void Update(const void* data, size_t size);
  // Eight little-endian bytes of `value`.
  void UpdateInt64LE(int64_t value);
  uint32_t Finish() const;

 private:
  const CRC* crc_;
  uint64_t lo_ = 0;
  uint64_t hi_ = 0;
};

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_BASE_FILE_CHECKSUM_H_
