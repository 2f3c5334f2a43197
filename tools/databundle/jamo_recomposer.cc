/*
 * Turns decomposed Korean text into whole syllables and converts between UTF-8 and UTF-32 on
 * either side of that step. The recomposer works on code points, so UTF-8 text goes through
 * Utf8ToUtf32, RecomposeJamo and Utf32ToUtf8 in that order. The functions share no state and scan
 * once from left to right.
 */
#include "tools/databundle/jamo_recomposer.h"

namespace databundle {
namespace {

constexpr uint32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr uint32_t kLCount = 19, kVCount = 21, kTCount = 28;

bool IsL(uint32_t c) { return c >= kLBase && c < kLBase + kLCount; }
bool IsV(uint32_t c) { return c >= kVBase && c < kVBase + kVCount; }
// The trailing consonants proper (U+11A8-U+11C2); U+11A7 is no consonant.
bool IsT(uint32_t c) { return c > kTBase && c < kTBase + kTCount; }

}  // namespace

uint32_t JamoToSyllable(uint32_t l, uint32_t v, uint32_t t) {
  if (!IsL(l) || !IsV(v) || (t != 0 && !IsT(t))) return 0;
  const uint32_t t_index = t == 0 ? 0 : t - kTBase;
  // Syllables run by leading consonant, then vowel, then trailing consonant. For U+1112, U+1161,
  // U+11AB the indices are 18, 0 and 4: (18 * 21 + 0) * 28 + 4 = 10588, which gives U+D55C.
  return kSBase + ((l - kLBase) * kVCount + (v - kVBase)) * kTCount + t_index;
}

std::u32string RecomposeJamo(const std::u32string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    if (i + 1 < text.size() && IsL(text[i]) && IsV(text[i + 1])) {
      // A trailing consonant is taken only right after a leading consonant and vowel; a lone one
      // is copied through by the else branch.
      const uint32_t t = i + 2 < text.size() && IsT(text[i + 2]) ? text[i + 2] : 0;
      out.push_back(JamoToSyllable(text[i], text[i + 1], t));
      i += t == 0 ? 2 : 3;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

bool Utf8ToUtf32(const std::string& in, std::u32string* out) {
  out->clear();
  for (size_t i = 0; i < in.size();) {
    const unsigned char b = static_cast<unsigned char>(in[i]);
    int n = 0;
    uint32_t c = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      n = 1, c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      n = 2, c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      n = 3, c = b & 0x07;
    } else {
      return false;
    }
    // The last continuation byte is at i + n, so a sequence cut off by the end of the input is
    // refused before in[i + k] can read past it.
    if (n > 0 && i + n >= in.size()) return false;
    for (int k = 1; k <= n; ++k) {
      const unsigned char cb = static_cast<unsigned char>(in[i + k]);
      if ((cb & 0xC0) != 0x80) return false;
      c = c << 6 | (cb & 0x3F);
    }
    out->push_back(c);
    i += n + 1;
  }
  return true;
}

std::string Utf32ToUtf8(const std::u32string& in) {
  std::string out;
  for (uint32_t c : in) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace databundle
