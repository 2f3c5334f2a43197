// A running CRC over the default engine of one degree, without scrambling.
#ifndef UTIL_HASH_CRC_DIGEST_H_
#define UTIL_HASH_CRC_DIGEST_H_

#include <cstdint>

#include "util/hash/crc.h"

class CrcDigest {
 public:
  explicit CrcDigest(int degree) : crc_(CRC::Default(degree, 0)) {
    crc_->Empty(&lo_, &hi_);
  }

  void Update(const void* bytes, uint64_t length) {
    crc_->Extend(&lo_, &hi_, bytes, length);
  }

  // The value's low and high 64 bits.
  uint64_t lo() const { return lo_; }
  uint64_t hi() const { return hi_; }

 private:
  const CRC* crc_;
  uint64_t lo_ = 0;
  uint64_t hi_ = 0;
};

#endif  // UTIL_HASH_CRC_DIGEST_H_
