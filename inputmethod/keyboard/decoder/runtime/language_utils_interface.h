// Every language-dependent question of the keyboard runtime: case
// conversion, the character classes that split text into spans and place
// automatic spaces, sentence starts, abbreviations, number-like words and the
// language's combination rules.
//
// Components hold one instance, the delegator (language_utils_delegator.h),
// which owns a LanguageUtils per language of the decoder. Texts are UTF-8;
// invalid bytes are read as U+FFFD. Code points are int32_t.
//
// Implementations are immutable once built (the delegator's language table
// aside), so every operation may run on several threads at once.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_LANGUAGE_UTILS_INTERFACE_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_LANGUAGE_UTILS_INTERFACE_H_

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"

namespace keyboard {
namespace decoder {
namespace runtime {

class LanguageUtilsInterface {
 public:
  virtual ~LanguageUtilsInterface() = default;

  // The language's code (KeyboardLanguageParams.language_code).
  virtual std::string GetLanguageCode() const = 0;

  // ---- Case ----
  virtual std::string ToUpper(std::string_view text) const = 0;
  virtual std::string ToLower(std::string_view text) const = 0;
  // Splits at every " "; each non-empty piece that equals its lower case is
  // capitalized, other pieces are kept as they are.
  virtual std::string CapitalizeWords(std::string_view text) const = 0;
  // CapitalizeWords of the text before the first " ", the rest unchanged.
  virtual std::string CapitalizeFirstWord(std::string_view text) const = 0;
  // Not empty, not all lower case, and equal to CapitalizeWords of its lower
  // case.
  virtual bool IsCapitalized(std::string_view text) const = 0;
  virtual bool IsLowerCase(std::string_view text) const = 0;
  // Not all lower case, and equal to the upper case of its lower case.
  virtual bool IsUpperCase(std::string_view text) const = 0;
  // True when text2 spells text1 with at least one upper-case character of
  // text1 written as a code point of `expansions` followed by that
  // character's lower case, and the two walks end together.
  virtual bool MatchesWithExpansions(std::string_view text1, std::string_view text2,
                                     const std::set<int32_t>& expansions) const = 0;

  // ---- Character classes ----
  // A word character of the Unicode tables other than '+' and '_'.
  virtual bool IsWordCodepoint(int32_t codepoint) const = 0;
  // AllowsSpaceBefore of the first code point (false for empty text), in the
  // language with the given 1-based index (0: unknown).
  virtual bool StartsWithSpacedCodepoint(std::string_view text, int language_index) const = 0;
  // AllowsSpaceAfter of the last code point (false for empty text).
  virtual bool EndsWithSpacedCodepoint(std::string_view text) const = 0;
  // Whether an automatic space may stand before / after the code point.
  virtual bool AllowsSpaceBefore(int32_t codepoint, int language_index) const = 0;
  virtual bool AllowsSpaceAfter(int32_t codepoint) const = 0;
  // A code point that forms a span of its own.
  virtual bool IsStandaloneCodepoint(int32_t codepoint) const = 0;
  virtual bool IsSentenceEndCodepoint(int32_t codepoint) const = 0;
  // Accepted inside words besides letters.
  virtual bool IsExtraWordCodepoint(int32_t codepoint) const = 0;
  // Joins two words into one span.
  virtual bool IsWordJoiningCodepoint(int32_t codepoint) const = 0;
  // At least two code points, one word-joining, and one word code point or
  // digit.
  virtual bool ContainsWordJoining(std::string_view text) const = 0;

  // ---- Words and numbers ----
  virtual bool IsWord(std::string_view text) const = 0;
  virtual bool IsShortNumberOrEmoji(std::string_view text) const = 0;
  // Not empty and ASCII digits only.
  virtual bool IsAllDigits(std::string_view text) const = 0;
  virtual bool HasLettersAndDigits(std::string_view text) const = 0;
  // Two or more pieces between "-", one of which starts with a number.
  virtual bool IsHyphenatedNumber(std::string_view text) const = 0;
  virtual bool StartsWithNumber(std::string_view text, bool allow_dash) const = 0;

  // ---- Input context ----
  // Inserts an automatic space span before span *span_index when the text
  // on both sides asks for one; then *span_index is the composing start and
  // *composing_end the composing end. Implemented by the delegator only.
  virtual void MaybeInsertSpaceBeforeSpan(int* span_index, int* composing_end,
                                          InputContext* context) const = 0;
  virtual bool IsSentenceStart(const InputContext& context, int index) const = 0;
  virtual bool IsRealSentenceEnd(const InputContext& context, int index) const = 0;
  // The text is ". " or ends in a sentence-end code point.
  virtual bool IsSentenceEndSpan(const TextSpan& span) const = 0;
  // The code points of KeyboardLanguageParams.language_characters.
  virtual std::vector<int32_t> LanguageCharacters() const = 0;
  // Joins abbreviations with their period and words with word-joining
  // characters, and splits sentence ends off words. True when the context
  // changed.
  virtual bool JoinAbbreviationsAndWords(InputContext* context) const = 0;
  // Recomputes is_sentence_start of the spans after `index`.
  virtual void UpdateSentenceStartsAfter(InputContext* context, int index) const = 0;
  // Starts an empty composing span at the composing end, after an automatic
  // space when insert_space asks for one and the text wants it; returns the
  // new span. Implemented by the delegator only (null elsewhere).
  virtual TextSpan* StartNewComposingSpan(InputContext* context, bool insert_space) const = 0;

  // ---- Settings ----
  virtual bool IsAutoSpaceEnabled() const = 0;
  virtual bool HasCombinationRules() const = 0;
  // Rewrites *text with the first combination rule that matches it; true
  // when one did.
  virtual bool ApplyCombinationRules(std::string* text) const = 0;
  // The negation of KeyboardLanguageParams.no_double_space_period.
  virtual bool IsField16Off() const = 0;
};

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_LANGUAGE_UTILS_INTERFACE_H_
