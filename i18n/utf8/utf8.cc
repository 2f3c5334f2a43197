/*
 * Decodes, encodes, counts and steps through UTF-8 without keeping state between calls. Every
 * decoding call ends in Decode, which reports a cut-off sequence as 0 bytes and a broken one as 1;
 * DecodeToCodepoints turns both into a step of one byte. In the other direction,
 * CodepointsToString goes through EncodeValidCodepoint, which replaces surrogates, and then
 * EncodeRune. Advance, PrevCharStart and CountChars look only at lead or continuation bits and
 * accept malformed text.
 */
#include "i18n/utf8/utf8.h"

#include <cstring>

namespace utf8 {
namespace {

// Bit 7 of each of eight bytes. ContinuationBits shifts bit 6 up onto it, so the mask keeps 0x80
// only where bit 7 is set and bit 6 clear.
constexpr uint64_t kHighBits = 0x8080808080808080ull;

inline uint64_t Load64(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof(w));
  return w;
}

// The bits 0x80 of the bytes of w that are continuation bytes (10xxxxxx).
inline uint64_t ContinuationBits(uint64_t w) { return w & ~(w << 1) & kHighBits; }

// Shared body of the bounded and unbounded decoders. The bounded one passes
// the real byte count; the unbounded one a count that never runs out.
inline int Decode(int32_t* codepoint, const unsigned char* s, int n) {
  // Each byte is checked before the length test for the next, so 0 means that the bytes present
  // after the lead are all continuation bytes: E2 82 gives 0, but E2 41 gives 1 even with n = 2.
  if (n <= 0) goto truncated;
  {
    const uint32_t c = s[0];
    if (c < 0x80) {
      *codepoint = static_cast<int32_t>(c);
      return 1;
    }
    if (n <= 1) goto truncated;
    // XOR turns 10xxxxxx into 00xxxxxx, so one test of the top two bits checks the byte and c1 is
    // already the payload: A9 becomes 29, while 41 becomes C1 and fails.
    const uint32_t c1 = s[1] ^ 0x80;
    if (c1 & 0xC0) goto bad;
    if (c < 0xE0) {
      if (c < 0xC0) goto bad;  // a continuation byte as lead
      // The mask removes the lead's marker bits: C3 A9 gives 0x30E9, then 0xE9.
      const uint32_t v = ((c << 6) | c1) & 0x7FF;
      if (v <= 0x7F) goto bad;  // overlong
      *codepoint = static_cast<int32_t>(v);
      return 2;
    }
    if (n <= 2) goto truncated;
    const uint32_t c2 = s[2] ^ 0x80;
    if (c2 & 0xC0) goto bad;
    if (c < 0xF0) {
      const uint32_t v = ((((c << 6) | c1) << 6) | c2) & 0xFFFF;
      if (v <= 0x7FF) goto bad;  // overlong
      *codepoint = static_cast<int32_t>(v);
      return 3;
    }
    if (n <= 3) goto truncated;
    const uint32_t c3 = s[3] ^ 0x80;
    if (c3 & 0xC0) goto bad;
    // A lead of F8 or above skips this branch and falls out of the block into bad.
    if (c < 0xF8) {
      const uint32_t v = ((((((c << 6) | c1) << 6) | c2) << 6) | c3) & 0x1FFFFF;
      if (v <= 0xFFFF || v > static_cast<uint32_t>(kMaxCodepoint)) goto bad;
      *codepoint = static_cast<int32_t>(v);
      return 4;
    }
  }
bad:
  *codepoint = kReplacementChar;
  return 1;
truncated:
  *codepoint = kReplacementChar;
  return 0;
}

}  // namespace

const char* Advance(const char* p, int n) {
  for (; n > 0 && *p != '\0'; --n) {
    const int length = LeadByteLength(*p);
    ++p;
    for (int i = 1; i < length && *p != '\0'; ++i) ++p;
  }
  return p;
}

const char* PrevCharStart(const char* begin, const char* p) {
  if (p <= begin) return begin;
  // Stepping back first moves a p at a character start to the previous character; a p inside a
  // character finds that character's own start.
  --p;
  while (p > begin && IsContinuationByte(*p)) --p;
  return p;
}

int CountChars(const char* s, int length) {
  if (length <= 0) return 0;
  int continuation = 0;
  int i = 0;
  for (; i + 8 <= length; i += 8) {
    continuation += __builtin_popcountll(ContinuationBits(Load64(s + i)));
  }
  for (; i < length; ++i) continuation += IsContinuationByte(s[i]);
  return length - continuation;
}

int DecodeRuneN(int32_t* codepoint, const char* s, int n) {
  return Decode(codepoint, reinterpret_cast<const unsigned char*>(s), n);
}

int DecodeRune(int32_t* codepoint, const char* s) {
  // Decode reads a byte only after the previous one proved a continuation
  // byte, so an unbounded count never reads past a terminator.
  return Decode(codepoint, reinterpret_cast<const unsigned char*>(s), 4);
}

bool DecodeIfValid(const char* s, int n, int32_t* codepoint, int* length) {
  *length = DecodeRuneN(codepoint, s, n);
  // Failures return 0 or 1, so U+FFFD with length 3 can only be EF BF BD in the text.
  return *codepoint != kReplacementChar || *length == 3;
}

int EncodeRune(char* out, int32_t codepoint) {
  // A negative value becomes a huge unsigned one, so it is replaced below together with the values
  // above kMaxCodepoint.
  uint32_t c = static_cast<uint32_t>(codepoint);
  if (c <= 0x7F) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c <= 0x7FF) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c > static_cast<uint32_t>(kMaxCodepoint)) c = kReplacementChar;
  if (c <= 0xFFFF) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

int EncodeValidCodepoint(int32_t codepoint, char* out) {
  const uint32_t c = static_cast<uint32_t>(codepoint);
  if (c < 0xD800 || (c >= 0xE000 && c <= static_cast<uint32_t>(kMaxCodepoint))) {
    return EncodeRune(out, codepoint);
  }
  return EncodeRune(out, kReplacementChar);
}

bool IsFullRune(const char* s, int n) {
  if (n <= 0) return false;
  const unsigned char c = static_cast<unsigned char>(s[0]);
  if (c < 0x80) return true;
  if (n == 1) return false;
  if (c < 0xE0) return true;
  if (n == 2) return false;
  if (c < 0xF0) return true;
  return n > 3;
}

std::string CodepointsToString(const int32_t* codepoints, int count) {
  std::string out;
  if (count <= 0) return out;
  out.reserve(count);
  char buf[kMaxBytesPerChar];
  for (int i = 0; i < count; ++i) {
    out.append(buf, EncodeValidCodepoint(codepoints[i], buf));
  }
  return out;
}

void DecodeToCodepoints(const char* s, int length, std::vector<int32_t>* out) {
  out->clear();
  if (length <= 0) return;
  out->reserve(length);
  const char* p = s;
  const char* const end = s + length;
  while (p < end) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
      out->push_back(c);
      ++p;
      continue;
    }
    int32_t codepoint;
    // n is 0 for a tail cut off by end; the step below must still move one byte or the loop would
    // not finish.
    const int n = DecodeRuneN(&codepoint, p, static_cast<int>(end - p));
    out->push_back(codepoint);
    // A bad byte gives U+FFFD and is stepped over alone; a U+FFFD that was
    // really in the text is three bytes long.
    p += codepoint != kReplacementChar ? n : (n == 3 ? 3 : 1);
  }
}

void DecodeToCodepoints(std::string_view s, std::vector<int32_t>* out) {
  DecodeToCodepoints(s.data(), static_cast<int>(s.size()), out);
}

}  // namespace utf8
