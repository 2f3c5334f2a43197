// Recomposition of conjoining jamo (U+1100-U+11FF) into precomposed Hangul
// syllables by the Unicode arithmetic: a modern leading consonant and vowel,
// with an optional modern trailing consonant, become one syllable; every
// other code point is kept as it is.
#ifndef TOOLS_DATABUNDLE_JAMO_RECOMPOSER_H_
#define TOOLS_DATABUNDLE_JAMO_RECOMPOSER_H_

#include <cstdint>
#include <string>

namespace databundle {

// The syllable of leading consonant `l`, vowel `v` and trailing consonant `t`
// (0 for none), or 0 when they do not form a modern syllable.
uint32_t JamoToSyllable(uint32_t l, uint32_t v, uint32_t t);

std::u32string RecomposeJamo(const std::u32string& text);

// True for U+AC00-U+D7A3.
inline bool IsHangulSyllable(uint32_t c) { return c >= 0xAC00 && c <= 0xD7A3; }

// UTF-8 <-> UTF-32; malformed UTF-8 gives false.
bool Utf8ToUtf32(const std::string& in, std::u32string* out);
std::string Utf32ToUtf8(const std::u32string& in);

}  // namespace databundle

#endif  // TOOLS_DATABUNDLE_JAMO_RECOMPOSER_H_
