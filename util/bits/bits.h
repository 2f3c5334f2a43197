// Bit arithmetic on unsigned integers.
#ifndef UTIL_BITS_BITS_H_
#define UTIL_BITS_BITS_H_

#include <cstdint>

class Bits {
 public:
  Bits() = delete;

  // floor(log2 n); -1 for 0.
  static int Log2Floor(uint32_t n) {
    int log = -1;
    for (; n != 0; n >>= 1) ++log;
    return log;
  }

  // The smallest k with 2^k >= n: floor(log2 n), plus 1 when n is not a power
  // of two; 0 for 1 and -1 for 0. Sizes tables and bit widths.
  static int Log2Ceiling(uint32_t n) {
    int floor = Log2Floor(n);
    return (n & (n - 1)) == 0 ? floor : floor + 1;
  }
};

#endif  // UTIL_BITS_BITS_H_
