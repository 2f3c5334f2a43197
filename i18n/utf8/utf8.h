// UTF-8 stepping, counting, decoding and encoding.
//
// Two kinds of step:
//  - by the lead byte alone (NextCharStart, Advance, CountChars): the length
//    of a character comes from the high four bits of its first byte (0x0-0xB
//    one byte, 0xC-0xD two, 0xE three, 0xF four), so a stray continuation byte
//    counts as one character; these never look at the following bytes;
//  - by decoding (DecodeRuneN, DecodeRune, DecodeToCodepoints): invalid or
//    truncated sequences give U+FFFD.
// Code points are int32_t; a byte that is not a continuation byte starts a
// character.
#ifndef I18N_UTF8_UTF8_H_
#define I18N_UTF8_UTF8_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace utf8 {

constexpr int32_t kReplacementChar = 0xFFFD;
constexpr int32_t kMaxCodepoint = 0x10FFFF;
// The longest encoding of one code point.
constexpr int kMaxBytesPerChar = 4;

// True for 0x80..0xBF.
inline bool IsContinuationByte(char c) { return static_cast<signed char>(c) < -64; }

// Character length from the lead byte's high four bits (1 to 4).
inline int LeadByteLength(char lead) {
  // Length minus one in two bits per high nibble: 0xC and 0xD hold 1, 0xE 2,
  // 0xF 3, the rest 0.
  static constexpr uint32_t kPacked = 0xE5000000u;
  const unsigned nibble = static_cast<unsigned char>(lead) >> 4;
  return 1 + static_cast<int>((kPacked >> (nibble * 2)) & 3);
}

// p + the lead-byte length of the character at p.
inline const char* NextCharStart(const char* p) { return p + LeadByteLength(*p); }

// Steps over up to n characters by their lead bytes; stops at a NUL byte,
// also one inside a character that a bad lead byte claims to be longer.
const char* Advance(const char* p, int n);

// The nearest byte at or before p - 1 that is not a continuation byte, never
// before begin. Returns begin when p <= begin.
const char* PrevCharStart(const char* begin, const char* p);

// Number of bytes in [s, s + length) that are not continuation bytes.
int CountChars(const char* s, int length);

// Bounded decoder. Returns the number of bytes of the character at s:
//  - n <= 0: U+FFFD and 0;
//  - a byte below 0x80: itself and 1;
//  - a sequence that n cuts off (n = 1 after a byte >= 0x80; n = 2 or 3 after
//    a lead of 0xE0 or above and continuation bytes): U+FFFD and 0;
//  - a wrong continuation byte, a lead of 0x80..0xC1 or above 0xF7, an
//    overlong form or a value above U+10FFFF: U+FFFD and 1;
//  - otherwise the value and 2, 3 or 4 (surrogate values are accepted).
int DecodeRuneN(int32_t* codepoint, const char* s, int n);

// DecodeRuneN without a bound: the buffer must hold the whole sequence (for
// example be NUL-terminated). An invalid sequence gives U+FFFD and 1.
int DecodeRune(int32_t* codepoint, const char* s);

// DecodeRune, returning the byte length.
inline int DecodeChar(const char* s, int32_t* codepoint) { return DecodeRune(codepoint, s); }

// DecodeRuneN; true when the result is a real character: not U+FFFD, or a
// U+FFFD spelled out in three bytes.
bool DecodeIfValid(const char* s, int n, int32_t* codepoint, int* length);

// Writes 1 to 4 bytes and returns the count. Values above U+10FFFF (and
// negative ones) are written as U+FFFD; surrogates are encoded as they are.
int EncodeRune(char* out, int32_t codepoint);

// EncodeRune for U+0000..U+D7FF and U+E000..U+10FFFF; anything else is
// written as U+FFFD (EF BF BD).
int EncodeValidCodepoint(int32_t codepoint, char* out);

// True when the n bytes at s hold at least one whole character by its lead
// byte (they need not be valid).
bool IsFullRune(const char* s, int n);

// The code points encoded with EncodeValidCodepoint.
std::string CodepointsToString(const int32_t* codepoints, int count);

// Decodes every character with DecodeRuneN into *out (cleared first). A bad
// or truncated sequence gives one U+FFFD per byte; a real U+FFFD one.
void DecodeToCodepoints(const char* s, int length, std::vector<int32_t>* out);
void DecodeToCodepoints(std::string_view s, std::vector<int32_t>* out);

}  // namespace utf8

#endif  // I18N_UTF8_UTF8_H_
