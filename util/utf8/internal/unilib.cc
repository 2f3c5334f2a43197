#include "util/utf8/internal/unilib.h"

#include <climits>
#include <cstring>

#include "base/logging.h"
#include "i18n/utf8/utf8.h"
#include "util/utf8/internal/unicode_data.h"
#include "util/utf8/internal/unicode_property.h"
#include "util/utf8/internal/utf8_scan.h"

namespace UniLib {
namespace {

using utf8_scan::kHighBits;
using utf8_scan::kOnes;
using utf8_scan::Load64;

// True when all 8 bytes of w lie in 0x20..0x7E, the printable ASCII that
// every interchange-valid text may hold without further checks.
inline bool AllPrintableAscii(uint64_t w) {
  return (((w + kOnes) | (w - 0x20 * kOnes) | w) & kHighBits) == 0;
}

// ---- Case mapping ----

enum class CaseKind { kLower, kUpper, kTitle };

inline int32_t Delta(const unicode_data::CharRecord& r, CaseKind kind) {
  switch (kind) {
    case CaseKind::kLower:
      return r.lower_delta;
    case CaseKind::kUpper:
      return r.upper_delta;
    default:
      return r.title_delta;
  }
}

// Maps the ASCII letters of 8 ASCII bytes: A-Z to a-z for lower case, a-z to
// A-Z otherwise (upper and title case agree on ASCII).
inline uint64_t MapAscii8(uint64_t w, CaseKind kind) {
  const char first = kind == CaseKind::kLower ? 'A' : 'a';
  const char last = kind == CaseKind::kLower ? 'Z' : 'z';
  // Bytes are below 0x80, so no sum carries into the next byte.
  const uint64_t above_last = w + (0x7F - last) * kOnes;
  const uint64_t from_first = w + (0x80 - first) * kOnes;
  const uint64_t letters = from_first & ~above_last & kHighBits;
  return w ^ (letters >> 2);  // flips 0x20 of each letter
}

inline char MapAscii1(unsigned char c, CaseKind kind) {
  if (kind == CaseKind::kLower) {
    return static_cast<char>(static_cast<unsigned>(c - 'A') < 26u ? c + 32 : c);
  }
  return static_cast<char>(static_cast<unsigned>(c - 'a') < 26u ? c - 32 : c);
}

// How far one call of MapInto got.
struct MapProgress {
  int consumed;  // input bytes mapped
  int produced;  // output bytes written
  bool bad;      // stopped at input[consumed], which starts no valid character
};

// Maps [s, s + length) into dst, which holds `capacity` bytes. Stops at the
// end of the input, at a byte that starts no valid character, or when the
// output might not hold the next character.
MapProgress MapInto(const char* s, int length, CaseKind kind, char* dst, int capacity) {
  const unsigned char* const begin = reinterpret_cast<const unsigned char*>(s);
  const unsigned char* p = begin;
  const unsigned char* const end = begin + length;
  int pos = 0;
  bool bad = false;
  while (p < end) {
    if (end - p >= 8 && capacity - pos >= 8) {
      const uint64_t w = Load64(p);
      if ((w & kHighBits) == 0) {
        const uint64_t mapped = MapAscii8(w, kind);
        std::memcpy(dst + pos, &mapped, 8);
        pos += 8;
        p += 8;
        continue;
      }
    }
    if (capacity - pos < utf8::kMaxBytesPerChar) break;
    if (*p < 0x80) {
      dst[pos++] = MapAscii1(*p++, kind);
      continue;
    }
    const int n = utf8_scan::ValidCharLength(p, end - p);
    if (n == 0) {
      bad = true;
      break;
    }
    const int32_t c = utf8_scan::DecodeValid(p, n);
    const int32_t delta = Delta(unicode_data::Lookup(c), kind);
    if (delta != 0) {
      pos += utf8::EncodeRune(dst + pos, c + delta);
    } else {
      // Copying four bytes is cheaper than n; only n of them count.
      std::memcpy(dst + pos, p, end - p >= 4 ? 4 : n);
      pos += n;
    }
    p += n;
  }
  return {static_cast<int>(p - begin), pos, bad};
}

std::string MapCase(const char* s, int length, CaseKind kind) {
  if (length <= 0) return std::string();
  // Short words, the usual case, are mapped on the stack.
  char small[64];
  if (length <= 32) {
    const MapProgress r = MapInto(s, length, kind, small, sizeof(small));
    if (!r.bad && r.consumed == length) return std::string(small, r.produced);
  }
  std::string out;
  size_t produced = 0;
  int consumed = 0;
  int room = length < INT_MAX - 32 ? length + 32 : INT_MAX;
  while (true) {
    out.resize(produced + room);
    const MapProgress r = MapInto(s + consumed, length - consumed, kind, &out[produced], room);
    produced += r.produced;
    consumed += r.consumed;
    if (r.bad) {
      // Typed text is private: say where the input is broken, not what it says.
      LOG(ERROR) << "Invalid UTF-8: length " << length << ", first bad byte at offset " << consumed;
      const std::string coerced = CoerceToStructurallyValid(std::string_view(s, length), ' ');
      return MapCase(coerced.data(), length, kind);
    }
    if (consumed == length) break;
    // The output ran full (characters that grow): go on with a larger buffer.
    room = room < INT_MAX / 3 * 2 ? room + room / 2 : INT_MAX;
  }
  out.resize(produced);
  return out;
}

}  // namespace

// ---- Validity ----

int SpanStructurallyValid(const char* s, int length) {
  if (length <= 0) return 0;
  const unsigned char* const begin = reinterpret_cast<const unsigned char*>(s);
  const unsigned char* p = begin;
  const unsigned char* const end = begin + length;
  while (p < end) {
    while (end - p >= 8 && (Load64(p) & kHighBits) == 0) p += 8;
    if (p == end) break;
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const int n = utf8_scan::ValidCharLength(p, end - p);
    if (n == 0) break;
    p += n;
  }
  return static_cast<int>(p - begin);
}

bool IsStructurallyValid(const char* s, int length) {
  return SpanStructurallyValid(s, length) == (length < 0 ? 0 : length);
}
bool IsStructurallyValid(std::string_view s) {
  return IsStructurallyValid(s.data(), static_cast<int>(s.size()));
}
bool IsValidUtf8String(const char* s, int length) { return IsStructurallyValid(s, length); }
bool IsValidUtf8String(std::string_view s) { return IsStructurallyValid(s); }

int SpanInterchangeValid(const char* s, int length) {
  if (length <= 0) return 0;
  const unsigned char* const begin = reinterpret_cast<const unsigned char*>(s);
  const unsigned char* p = begin;
  const unsigned char* const end = begin + length;
  while (p < end) {
    while (end - p >= 8 && AllPrintableAscii(Load64(p))) p += 8;
    if (p == end) break;
    const int n = utf8_scan::ValidCharLength(p, end - p);
    if (n == 0 || !utf8_scan::IsInterchangeChar(p, n)) break;
    p += n;
  }
  return static_cast<int>(p - begin);
}

bool IsInterchangeValid(const char* s, int length) {
  return SpanInterchangeValid(s, length) == (length < 0 ? 0 : length);
}
bool IsInterchangeValid(std::string_view s) {
  return IsInterchangeValid(s.data(), static_cast<int>(s.size()));
}

// ---- Repair ----

void CoerceToStructurallyValid(const char* src, int src_bytes, char replace_char, char* dst,
                               int dst_bytes) {
  CHECK(dst_bytes >= src_bytes);
  CHECK(replace_char >= 0x20 && replace_char <= 0x7E);
  if (src_bytes <= 0) return;
  if (dst != src) std::memmove(dst, src, src_bytes);
  int pos = 0;
  while (pos < src_bytes) {
    pos += SpanStructurallyValid(dst + pos, src_bytes - pos);
    if (pos < src_bytes) dst[pos++] = replace_char;
  }
}

std::string CoerceToStructurallyValid(std::string_view src, char replace_char) {
  std::string out(src);
  const int n = static_cast<int>(out.size());
  CoerceToStructurallyValid(&out[0], n, replace_char, &out[0], n);
  return out;
}

int RepairInPlace(char* s, int length) {
  int in = 0;
  int out = 0;
  while (in < length) {
    const int valid = SpanInterchangeValid(s + in, length - in);
    if (out != in) std::memmove(s + out, s + in, valid);
    in += valid;
    out += valid;
    if (in >= length) break;
    // A whole decodable character (a control, a noncharacter, a surrogate)
    // becomes one space; a byte that starts none becomes one space too.
    int32_t c;
    int n;
    if (utf8::DecodeIfValid(s + in, length - in, &c, &n) && n > 0) {
      in += n;
    } else {
      ++in;
    }
    s[out++] = ' ';
  }
  return out;
}

// ---- Case mapping ----

std::string ToLower(const char* s, int length) { return MapCase(s, length, CaseKind::kLower); }
std::string ToLower(const std::string& s) { return ToLower(s.data(), static_cast<int>(s.size())); }
std::string ToUpper(const char* s, int length) { return MapCase(s, length, CaseKind::kUpper); }
std::string ToUpper(const std::string& s) { return ToUpper(s.data(), static_cast<int>(s.size())); }
std::string ToTitle(const char* s, int length) { return MapCase(s, length, CaseKind::kTitle); }
std::string ToTitle(const std::string& s) { return ToTitle(s.data(), static_cast<int>(s.size())); }

int32_t ToLowerCodepoint(int32_t c) { return c + unicode_data::Lookup(c).lower_delta; }
int32_t ToUpperCodepoint(int32_t c) { return c + unicode_data::Lookup(c).upper_delta; }
int32_t ToTitleCodepoint(int32_t c) { return c + unicode_data::Lookup(c).title_delta; }

// ---- Properties ----

bool IsLower(int32_t c) { return unicode_data::Has(c, unicode_data::kLowerBit); }
bool IsUpper(int32_t c) { return unicode_data::Has(c, unicode_data::kUpperBit); }
bool IsTitle(int32_t c) { return unicode_data::Has(c, unicode_data::kTitleBit); }

bool IsLowerUtf8(const char* s, int length) {
  return LowerProperty::Get()->HasPropertyUtf8(s, length);
}
bool IsUpperUtf8(const char* s, int length) {
  return UpperProperty::Get()->HasPropertyUtf8(s, length);
}

bool IsHorizWhitespace(int32_t c) {
  return unicode_data::Has(c, unicode_data::kHorizWhitespaceBit);
}

bool IsWhitespaceUtf8(const char* s) {
  return *s == ' ' || WhitespaceProperty::Get()->HasPropertyAt(s);
}

int SpanWhitespace(const char* s, int length) { return WhitespaceProperty::Get()->Span(s, length); }

bool IsCjkChar(int32_t c) { return c >= 0x80 && unicode_data::Has(c, unicode_data::kCjkBit); }
bool IsWordChar(int32_t c) { return unicode_data::Has(c, unicode_data::kWordBit); }

const UnicodeProperty* GetLowerProperty() { return LowerProperty::Get(); }
const UnicodeProperty* GetUpperProperty() { return UpperProperty::Get(); }
const UnicodeProperty* GetTitleProperty() { return TitleProperty::Get(); }
const UnicodeProperty* GetWhitespaceProperty() { return WhitespaceProperty::Get(); }
const UnicodeProperty* GetHorizWhitespaceProperty() { return HorizWhitespaceProperty::Get(); }
const UnicodeProperty* GetThaiLetterProperty() { return ThaiLetterProperty::Get(); }
const UnicodeProperty* GetJapaneseLetterProperty() { return JapaneseLetterProperty::Get(); }
const UnicodeProperty* GetChineseLetterProperty() { return ChineseLetterProperty::Get(); }

}  // namespace UniLib
