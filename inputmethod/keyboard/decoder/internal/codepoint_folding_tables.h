// Constant tables behind the code-point folding functions. The definitions
// are generated (codepoint_folding_tables.cc, by
// tools/folding/generate_folding_tables.mjs); use codepoint_folding.h rather
// than these.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_CODEPOINT_FOLDING_TABLES_H_
#define INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_CODEPOINT_FOLDING_TABLES_H_

#include <cstddef>
#include <cstdint>

namespace keyboard {
namespace decoder {
namespace folding_tables {

struct CodepointPair {
  uint16_t from;
  uint16_t to;
};

// Simple lower-case mappings of U+00C0..U+FF3A, sorted by `from`.
extern const CodepointPair kLowerCasePairs[];
extern const size_t kNumLowerCasePairs;

// Base character of every code point of U+0000..U+04FF and U+1E00..U+1EFF,
// indexed from the first code point of the range.
extern const uint16_t kBaseCharacters0000[];
extern const size_t kNumBaseCharacters0000;
extern const uint16_t kBaseCharacters1E00[];
extern const size_t kNumBaseCharacters1E00;

// Base letters of other scripts (Hebrew to Georgian, and the Hebrew
// presentation forms), sorted by `from`; unlisted code points are their own
// base.
extern const CodepointPair kScriptBasePairs[];
extern const size_t kNumScriptBasePairs;

}  // namespace folding_tables
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_CODEPOINT_FOLDING_TABLES_H_
