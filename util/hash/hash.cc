/*
 * Computes two unrelated 32-bit string hashes. Hash32() picks a routine by length: up to 4, 12 or
 * 24 bytes, or a loop over 20-byte blocks with three running words. HashStringSeeded() folds
 * 12-byte chunks into a chained state that starts from the caller's seed. Both assemble multi-byte
 * units in little-endian order, so results do not depend on the machine's byte order. Changing any
 * constant, read offset or order of steps changes the hashes.
 */
#include "util/hash/hash.h"

#include <cstring>

namespace {

constexpr uint32_t c1 = 0xCC9E2D51;
constexpr uint32_t c2 = 0x1B873593;

// Works at any alignment. Bytes 01 02 03 04 give 0x04030201.
inline uint32_t Fetch32(const char* p) {
  uint8_t b[4];
  memcpy(b, p, 4);
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

// Rotates right by 0 to 31. Zero is handled apart because shifting a 32-bit value by 32 is
// undefined.
inline uint32_t Rotate32(uint32_t value, int shift) {
  return shift == 0 ? value : (value >> shift) | (value << (32 - shift));
}

// Each step is reversible, so distinct inputs stay distinct; zero maps to zero. The right shifts
// bring high bits down, which multiplication alone cannot do.
inline uint32_t Fmix(uint32_t h) {
  h ^= h >> 16;
  h *= 0x85EBCA6B;
  h ^= h >> 13;
  h *= 0xC2B2AE35;
  h ^= h >> 16;
  return h;
}

// Mixes the data word `a` into the state `h`. The two roles are not interchangeable.
inline uint32_t Mur(uint32_t a, uint32_t h) {
  a *= c1;
  a = Rotate32(a, 17);
  a *= c2;
  h ^= a;
  h = Rotate32(h, 19);
  return h * 5 + 0xE6546B64;
}

uint32_t Hash32Len0to4(const char* s, size_t len) {
  uint32_t b = 0;
  uint32_t c = 9;
  for (size_t i = 0; i < len; i++) {
    // The bytes of short inputs enter as signed values.
    signed char v = static_cast<signed char>(s[i]);
    // Sign extension matters from 0x80 up: byte 0xFF adds 0xFFFFFFFF, not 255.
    b = b * c1 + static_cast<uint32_t>(v);
    c ^= b;
  }
  return Fmix(Mur(b, Mur(static_cast<uint32_t>(len), c)));
}

uint32_t Hash32Len5to12(const char* s, size_t len) {
  uint32_t a = static_cast<uint32_t>(len), b = a * 5, c = 9, d = b;
  a += Fetch32(s);
  b += Fetch32(s + len - 4);
  // The middle offset is 0 for lengths 5 to 7 and 4 for 8 to 12, so the read stays inside the
  // input.
  c += Fetch32(s + ((len >> 1) & 4));
  return Fmix(Mur(c, Mur(b, Mur(a, d))));
}

uint32_t Hash32Len13to24(const char* s, size_t len) {
  // The six reads overlap for short inputs and cover every byte: at length 13 they start at 2, 4,
  // 5, 6, 0 and 9, at 24 they tile the input exactly.
  uint32_t a = Fetch32(s - 4 + (len >> 1));
  uint32_t b = Fetch32(s + 4);
  uint32_t c = Fetch32(s + len - 8);
  uint32_t d = Fetch32(s + (len >> 1));
  uint32_t e = Fetch32(s);
  uint32_t f = Fetch32(s + len - 4);
  uint32_t h = d * c1 + static_cast<uint32_t>(len);
  a = Rotate32(a, 12) + f;
  h = Mur(c, h) + a;
  a = Rotate32(a, 3) + c;
  h = Mur(e, h) + a;
  a = Rotate32(a + f, 12) + d;
  h = Mur(b, h) + a;
  return Fmix(h);
}

// One step of Bob Jenkins' lookup2 mix.
inline void Mix(uint32_t& a, uint32_t& b, uint32_t& c) {
  // Each line updates one word from the other two, using values the previous lines have just
  // changed.
  a -= b; a -= c; a ^= (c >> 13);
  b -= c; b -= a; b ^= (a << 8);
  c -= a; c -= b; c ^= (b >> 13);
  a -= b; a -= c; a ^= (c >> 12);
  b -= c; b -= a; b ^= (a << 16);
  c -= a; c -= b; c ^= (b >> 5);
  a -= b; a -= c; a ^= (c >> 3);
  b -= c; b -= a; b ^= (a << 10);
  c -= a; c -= b; c ^= (b >> 15);
}

constexpr uint32_t kFoldMultipliers[16] = {
    65537, 65539, 65543, 65551, 65557, 65563, 65579, 65581,
    65587, 65599, 65609, 65617, 65629, 65633, 65647, 65651};

// Folds up to 12 bytes, taken as 16-bit little-endian units, into `v`.
inline uint32_t Fold(const unsigned char* p, size_t n, uint32_t v) {
  size_t k = 0;
  for (size_t i = 0; i < n; i += 2, ++k) {
    uint32_t unit = p[i];
    // An odd last byte forms a unit with a zero high half.
    if (i + 1 < n) unit |= uint32_t{p[i + 1]} << 8;
    // Unit k uses entry k for the state and entry k + 8 for the data: 65537 and 65587 for the
    // first.
    v = (v * kFoldMultipliers[k % 16]) ^ (unit * kFoldMultipliers[(k + 8) % 16]);
  }
  return v;
}

}  // namespace

uint32_t Hash32(const char* s, size_t len) {
  if (len <= 24) {
    return len <= 12 ? (len <= 4 ? Hash32Len0to4(s, len) : Hash32Len5to12(s, len))
                     : Hash32Len13to24(s, len);
  }
  uint32_t h = static_cast<uint32_t>(len), g = c1 * h, f = g;
  // The last 20 bytes go in before the loop, which may therefore stop short of the end.
  uint32_t a0 = Rotate32(Fetch32(s + len - 4) * c1, 17) * c2;
  uint32_t a1 = Rotate32(Fetch32(s + len - 8) * c1, 17) * c2;
  uint32_t a2 = Rotate32(Fetch32(s + len - 16) * c1, 17) * c2;
  uint32_t a3 = Rotate32(Fetch32(s + len - 12) * c1, 17) * c2;
  uint32_t a4 = Rotate32(Fetch32(s + len - 20) * c1, 17) * c2;
  h ^= a0;
  h = Rotate32(h, 19);
  h = h * 5 + 0xE6546B64;
  h ^= a2;
  h = Rotate32(h, 19);
  h = h * 5 + 0xE6546B64;
  g ^= a1;
  g = Rotate32(g, 19);
  g = g * 5 + 0xE6546B64;
  g ^= a3;
  g = Rotate32(g, 19);
  g = g * 5 + 0xE6546B64;
  f += a4;
  f = Rotate32(f, 19) + 113;
  // At least 1, as the do-while needs, since len exceeds 24. Length 40 gives one block plus the 20
  // tail bytes; length 41 gives two blocks, overlapping the tail.
  size_t iters = (len - 1) / 20;
  do {
    uint32_t a = Fetch32(s);
    uint32_t b = Fetch32(s + 4);
    uint32_t c = Fetch32(s + 8);
    uint32_t d = Fetch32(s + 12);
    uint32_t e = Fetch32(s + 16);
    h += a;
    g += b;
    f += c;
    h = Mur(d, h) + e;
    g = Mur(c, g) + a;
    f = Mur(b + e * c1, f) + d;
    f += g;
    // Uses the `f` just updated, so these two lines cannot be swapped.
    g += f;
    s += 20;
  } while (--iters != 0);
  g = Rotate32(g, 11) * c1;
  g = Rotate32(g, 17) * c1;
  f = Rotate32(f, 11) * c1;
  f = Rotate32(f, 17) * c1;
  h = Rotate32(h + g, 19);
  h = h * 5 + 0xE6546B64;
  h = Rotate32(h, 17) * c1;
  h = Rotate32(h + f, 19);
  h = h * 5 + 0xE6546B64;
  h = Rotate32(h, 17) * c1;
  return h;
}

uint32_t HashStringSeeded(const char* data, size_t length, uint32_t seed) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
  uint32_t a;
  uint32_t b = 0x12F905FF;
  uint32_t c = seed;
  // Exactly 12 remaining bytes are left to the final step, so a non-empty input always ends there
  // with 1 to 12 bytes.
  while (length > 12) {
    a = Fold(p, 12, c);
    Mix(a, b, c);
    p += 12;
    length -= 12;
  }
  if (length > 0) {
    a = Fold(p, length, c);
    Mix(a, b, c);
  }
  // For empty input this is the seed unchanged, and `data` is not read.
  return c;
}
