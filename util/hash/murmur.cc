/*
 * Mixes the input into a 64-bit state in little-endian words, then folds in the 1 to 7 leftover
 * bytes and scrambles the result.
 */
#include "util/hash/murmur.h"

#include <cstring>

#include "base/byte_reader.h"

uint64_t MurmurHash64A(const void* data, size_t length, uint64_t seed) {
  constexpr uint64_t m = 0xC6A4A7935BD1E995ULL;
  constexpr int r = 47;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  uint64_t h = seed ^ (static_cast<uint64_t>(length) * m);
  for (const unsigned char* end = p + (length & ~size_t{7}); p != end; p += 8) {
    uint64_t k = DecodeLittleEndian<uint64_t>(p);
    k *= m;
    k ^= k >> r;
    k *= m;
    h ^= k;
    h *= m;
  }
  size_t tail = length & 7;
  if (tail != 0) {
    uint64_t k = 0;
    // Going from the last byte down leaves byte 0 lowest: the tail 01 02 gives 0x0201.
    for (size_t i = tail; i > 0; --i) k = (k << 8) | p[i - 1];
    h ^= k;
    h *= m;
  }
  h ^= h >> r;
  h *= m;
  h ^= h >> r;
  return h;
}
