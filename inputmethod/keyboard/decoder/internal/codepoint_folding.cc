#include "inputmethod/keyboard/decoder/internal/codepoint_folding.h"

#include <algorithm>
#include <cstddef>

#include "inputmethod/keyboard/decoder/internal/codepoint_folding_tables.h"

namespace keyboard {
namespace decoder {
namespace {

using folding_tables::CodepointPair;

// Binary search of c among pairs sorted by `from`; c itself when absent.
int32_t LookupPair(const CodepointPair* pairs, size_t count, int32_t c) {
  if (c < 0 || c > 0xFFFF) return c;
  const CodepointPair* end = pairs + count;
  const CodepointPair* it = std::lower_bound(
      pairs, end, c,
      [](const CodepointPair& p, int32_t v) { return p.from < v; });
  return (it != end && it->from == c) ? it->to : c;
}

bool InScriptTables(int32_t c) {
  // Hebrew .. Georgian, and the Hebrew presentation forms.
  return (c >= 0x0590 && c <= 0x10FF) || (c >= 0xFB1D && c <= 0xFB4F);
}

// Sorted by code point; the letters are lower case.
constexpr AlternateSpelling kAlternateSpellings[] = {
    {0x00E4, 0x0061, 0x0065},  // ä: a e
    {0x00F6, 0x006F, 0x0065},  // ö: o e
    {0x00FC, 0x0075, 0x0065},  // ü: u e
    {0x0153, 0x006F, 0x0065},  // œ: o e
};

}  // namespace

int32_t ToLowerCodepoint(int32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0 && c < 128) return c;
  return LookupLowerCase(c);
}

int32_t LookupLowerCase(int32_t c) {
  return LookupPair(folding_tables::kLowerCasePairs,
                    folding_tables::kNumLowerCasePairs, c);
}

int32_t BaseCharacter(int32_t c) {
  if (c >= 0 &&
      static_cast<size_t>(c) < folding_tables::kNumBaseCharacters0000) {
    return folding_tables::kBaseCharacters0000[c];
  }
  if (c >= 0x1E00 && static_cast<size_t>(c - 0x1E00) <
                         folding_tables::kNumBaseCharacters1E00) {
    return folding_tables::kBaseCharacters1E00[c - 0x1E00];
  }
  if (InScriptTables(c)) {
    return LookupPair(folding_tables::kScriptBasePairs,
                      folding_tables::kNumScriptBasePairs, c);
  }
  return c;
}

int32_t FoldCodepoint(int32_t c) { return ToLowerCodepoint(BaseCharacter(c)); }

const AlternateSpelling* FindAlternateSpelling(int32_t c) {
  for (const AlternateSpelling& a : kAlternateSpellings) {
    if (a.codepoint == c) return &a;
  }
  return nullptr;
}

}  // namespace decoder
}  // namespace keyboard
