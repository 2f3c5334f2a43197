// Inline helpers for scanning UTF-8 byte by byte: the validity of one
// character and the decoding of a character already known to be valid.
#ifndef UTIL_UTF8_INTERNAL_UTF8_SCAN_H_
#define UTIL_UTF8_INTERNAL_UTF8_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace utf8_scan {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

inline uint64_t Load64(const unsigned char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof(w));
  return w;
}

inline bool IsCont(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length (1 to 4) of the structurally valid character at s, of which n bytes
// are readable, or 0 when no valid character starts there. Each byte is read
// only after the previous one was accepted, so a NUL terminator stops it.
inline int ValidCharLength(const unsigned char* s, std::ptrdiff_t n) {
  const unsigned char b0 = s[0];
  if (b0 < 0x80) return 1;
  if (b0 < 0xC2) return 0;  // continuation byte, or an overlong two-byte lead
  if (n < 2) return 0;
  const unsigned char b1 = s[1];
  if (b0 < 0xE0) return IsCont(b1) ? 2 : 0;
  if (b0 < 0xF0) {
    // E0 needs A0..BF (no overlong form), ED 80..9F (no surrogate).
    const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
    if (b1 < lo || b1 > hi || n < 3) return 0;
    return IsCont(s[2]) ? 3 : 0;
  }
  if (b0 > 0xF4) return 0;
  // F0 needs 90..BF (no overlong form), F4 80..8F (nothing above U+10FFFF).
  const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
  const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
  if (b1 < lo || b1 > hi || n < 3 || !IsCont(s[2]) || n < 4) return 0;
  return IsCont(s[3]) ? 4 : 0;
}

// Whether the structurally valid character of `length` bytes at s is also
// interchange-valid.
inline bool IsInterchangeChar(const unsigned char* s, int length) {
  switch (length) {
    case 1:
      // Controls other than TAB, LF, FF and CR, and DEL.
      if (s[0] >= 0x20) return s[0] != 0x7F;
      return s[0] == 0x09 || s[0] == 0x0A || s[0] == 0x0C || s[0] == 0x0D;
    case 2:
      return !(s[0] == 0xC2 && s[1] < 0xA0);  // U+0080..U+009F
    case 3:
      if (s[0] != 0xEF) return true;
      if (s[1] == 0xB7) return s[2] < 0x90 || s[2] > 0xAF;  // U+FDD0..U+FDEF
      return !(s[1] == 0xBF && s[2] >= 0xBE);               // U+FFFE, U+FFFF
    default:
      // U+xFFFE and U+xFFFF of the supplementary planes.
      return !((s[1] & 0x0F) == 0x0F && s[2] == 0xBF && s[3] >= 0xBE);
  }
}

// The code point of a valid character of `length` bytes.
inline int32_t DecodeValid(const unsigned char* s, int length) {
  switch (length) {
    case 1:
      return s[0];
    case 2:
      return ((s[0] & 0x1F) << 6) | (s[1] & 0x3F);
    case 3:
      return ((s[0] & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
    default:
      return ((s[0] & 0x07) << 18) | ((s[1] & 0x3F) << 12) | ((s[2] & 0x3F) << 6) | (s[3] & 0x3F);
  }
}

// Length of the valid character at s and its code point, or 0.
inline int DecodeValidChar(const char* s, std::ptrdiff_t n, int32_t* codepoint) {
  const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
  const int length = ValidCharLength(u, n);
  if (length > 0) *codepoint = DecodeValid(u, length);
  return length;
}

}  // namespace utf8_scan

#endif  // UTIL_UTF8_INTERNAL_UTF8_SCAN_H_
