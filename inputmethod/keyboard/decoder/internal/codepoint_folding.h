// Folding of code points for comparing typed letters with lexicon letters:
// lower-casing, reduction to a base letter (accents and similar marks
// dropped), and the two-letter spellings of a few accented letters.
//
//   FoldCodepoint(0x00C9)  // 'e' (É -> E -> e)
//   FoldCodepoint(0x0141)  // 'l'
//
// All functions take and return code points; values that no table covers
// come back unchanged.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_CODEPOINT_FOLDING_H_
#define INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_CODEPOINT_FOLDING_H_

#include <cstdint>

namespace keyboard {
namespace decoder {

// ASCII capitals by arithmetic, other ASCII unchanged, everything else
// through LookupLowerCase.
int32_t ToLowerCodepoint(int32_t c);

// The simple lower-case mapping of c from the table of U+00C0..U+FF3A;
// c itself when the table has no entry (ASCII included).
int32_t LookupLowerCase(int32_t c);

// The letter c is built on: the first code point of its compatibility
// decomposition for Latin, Greek and Cyrillic, chosen base letters for
// several other scripts; c itself otherwise. Case is kept.
int32_t BaseCharacter(int32_t c);

// ToLowerCodepoint(BaseCharacter(c)).
int32_t FoldCodepoint(int32_t c);

// A letter that may also be typed as two letters (ä as "ae").
struct AlternateSpelling {
  int32_t codepoint;
  int32_t first;
  int32_t second;
};

// The two-letter spelling of the lower-case letter c, or null when it has
// none.
const AlternateSpelling* FindAlternateSpelling(int32_t c);

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_CODEPOINT_FOLDING_H_
