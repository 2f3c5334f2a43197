/*
 * Runs the seed and then the caller's bytes through a borrowed CRC engine, with the running value
 * kept in lo_ and hi_.
 */
#include "inputmethod/keyboard/decoder/base/file_checksum.h"

namespace keyboard {
namespace decoder {

FileChecksum::FileChecksum(const CRC* crc) : crc_(crc) {
  crc_->Empty(&lo_, &hi_);
  Update(kFileChecksumSeed, sizeof(kFileChecksumSeed));
}

void FileChecksum::Update(const void* data, size_t size) {
  crc_->Extend(&lo_, &hi_, data, size);
}

void FileChecksum::UpdateInt64LE(int64_t value) {
  const uint64_t bits = static_cast<uint64_t>(value);
  uint8_t bytes[8];
  // Shifts make the byte order independent of the host: 258 gives 02 01 and six zero bytes.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  Update(bytes, sizeof(bytes));
}

uint32_t FileChecksum::Finish() const {
  uint64_t lo = lo_;
  uint64_t hi = hi_;
  // Works on copies, so Update may still follow Finish.
  crc_->Scramble(&lo, &hi);
  return static_cast<uint32_t>(lo);
}

}  // namespace decoder
}  // namespace keyboard
