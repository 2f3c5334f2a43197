// Whether code points, code-point sequences and UTF-8 texts are emoji.
//
// The decoder uses these to type candidates, to drop emoji predictions, to
// keep emoji spans apart when parsing and in the language rules. Code points
// are int32_t; texts are decoded with invalid bytes as U+FFFD. Pure
// functions over constant tables: safe from any thread.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_EMOJI_UTILS_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_EMOJI_UTILS_H_

#include <cstdint>
#include <string_view>
#include <vector>

namespace keyboard {
namespace decoder {
namespace runtime {

constexpr int32_t kZeroWidthJoiner = 0x200D;
constexpr int32_t kVariationSelector15 = 0xFE0E;  // text presentation
constexpr int32_t kVariationSelector16 = 0xFE0F;  // emoji presentation
constexpr int32_t kCombiningEnclosingKeycap = 0x20E3;

// U+1F000..U+1FFFF, or one of the emoji code points below that range.
bool IsEmojiCodepoint(int32_t c);
// A code point that takes a skin-tone modifier.
bool IsEmojiModifierBase(int32_t c);
// Two regional indicators that name a flag.
bool IsEmojiFlagPair(int32_t a, int32_t b);
// U+20E0, U+20E3, U+FE0E, U+FE0F or a skin tone U+1F3FB..U+1F3FF.
bool IsEmojiComponent(int32_t c);
// An emoji code point that is neither a component nor a regional indicator.
bool IsEmojiBase(int32_t c);
// The first code point, or the second when there are two or more, is an
// emoji code point.
bool StartsWithEmoji(const std::vector<int32_t>& codepoints);
// [k, U+20E3] or [k, U+FE0F, U+20E3] with k one of 0-9, # and *.
bool IsKeycapSequence(const std::vector<int32_t>& codepoints);
// codepoints[from, to) is one emoji: a base, a base with U+FE0F, or a
// modifier base with a skin tone (optionally after U+FE0F).
bool IsEmojiElement(const std::vector<int32_t>& codepoints, int from, int to);
// StartsWithEmoji of the text's code points.
bool IsEmoji(std::string_view text);
// The whole text is one emoji: a keycap, a flag, a single base (also with
// U+FE0E), or elements joined by zero-width joiners.
bool IsEmojiSequence(std::string_view text);

// The sorted tables behind these tests, for checking their order.
namespace emoji_tables {
// Emoji code points outside U+1F000..U+1FFFF.
extern const int32_t kEmojiCodepoints[];
extern const int kNumEmojiCodepoints;
extern const int32_t kModifierBases[];
extern const int kNumModifierBases;
// Flags as letter pairs: "AC" is U+1F1E6 + 0, U+1F1E6 + 2. Two bytes each.
extern const char kFlagLetterPairs[];
extern const int kNumFlagPairs;
}  // namespace emoji_tables

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_EMOJI_UTILS_H_
