// Test helper: language utilities with ASCII rules, for tests of components
// that hold a LanguageUtilsInterface. Lower and upper case are ASCII's;
// "-" joins words; ".", "!" and "?" end sentences; digits up to two long are
// short numbers; the input-context operations do nothing.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_ASCII_LANGUAGE_UTILS_FOR_TEST_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_ASCII_LANGUAGE_UTILS_FOR_TEST_H_

#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "inputmethod/keyboard/decoder/runtime/language_utils_interface.h"

namespace keyboard {
namespace decoder {
namespace runtime {

// Answers questions about case, spacing, words and numbers by looking at the bytes of its
// arguments. It has no fields, so calls may come in any order and one call never affects the next.
// The case predicates transform the text with ToLower, ToUpper or CapitalizeWords and compare the
// result with the input. Spacing answers come down to IsWordCodepoint, and the short-number check
// to IsAllDigits. Many other methods return a constant whatever they are given, so a test cannot
// steer its component through them.
class AsciiLanguageUtilsForTest : public LanguageUtilsInterface {
 public:
  std::string GetLanguageCode() const override { return "en"; }
  std::string ToUpper(std::string_view text) const override {
    std::string s(text);
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF, which a plain char can hold.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  std::string ToLower(std::string_view text) const override {
    std::string s(text);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  // Only raises letters and never lowers the rest: "hELLO wOrld" becomes "HELLO WOrld".
  std::string CapitalizeWords(std::string_view text) const override {
    std::string s(text);
    bool start = true;
    for (char& c : s) {
      if (start && std::islower(static_cast<unsigned char>(c))) c = static_cast<char>(c - 32);
      // Set after the character is handled, so it applies to the next one. Only a space starts a
      // word: "well-known" becomes "Well-known".
      start = c == ' ';
    }
    return s;
  }
  std::string CapitalizeFirstWord(std::string_view text) const override {
    return CapitalizeWords(text);
  }
  // The first comparison demands at least one capital, which rules out "123". The second demands
  // the exact capitalized form of every word: "New York" passes, "New york" and "NEW" do not.
  bool IsCapitalized(std::string_view text) const override {
    return !text.empty() && ToLower(text) != text && CapitalizeWords(ToLower(text)) == text;
  }
  // Text without letters, including empty text, counts as lower case, while IsUpperCase rejects
  // it.
  bool IsLowerCase(std::string_view text) const override { return ToLower(text) == text; }
  bool IsUpperCase(std::string_view text) const override {
    return ToLower(text) != text && ToUpper(text) == text;
  }
  bool MatchesWithExpansions(std::string_view, std::string_view,
                             const std::set<int32_t>&) const override {
    return false;
  }
  bool IsWordCodepoint(int32_t c) const override { return c < 128 && std::isalnum(c); }
  bool StartsWithSpacedCodepoint(std::string_view text, int) const override {
    return !text.empty() && IsWordCodepoint(text.front());
  }
  bool EndsWithSpacedCodepoint(std::string_view text) const override {
    return !text.empty() && IsWordCodepoint(text.back());
  }
  bool AllowsSpaceBefore(int32_t c, int) const override { return IsWordCodepoint(c); }
  bool AllowsSpaceAfter(int32_t c) const override { return IsWordCodepoint(c); }
  bool IsStandaloneCodepoint(int32_t) const override { return false; }
  bool IsSentenceEndCodepoint(int32_t c) const override {
    return c == '.' || c == '!' || c == '?';
  }
  bool IsExtraWordCodepoint(int32_t c) const override { return c == '\''; }
  bool IsWordJoiningCodepoint(int32_t c) const override { return c == '-'; }
  // The size check keeps a lone "-" from counting as a joined word; "a-b" and "a-" both count.
  bool ContainsWordJoining(std::string_view text) const override {
    return text.size() >= 2 && text.find('-') != std::string_view::npos;
  }
  bool IsWord(std::string_view text) const override { return !text.empty(); }
  // "42" passes and "123" is too long; empty text is refused by IsAllDigits.
  bool IsShortNumberOrEmoji(std::string_view text) const override {
    return text.size() <= 2 && IsAllDigits(text);
  }
  bool IsAllDigits(std::string_view text) const override {
    // Without this check the loop would be skipped and empty text would count as digits.
    if (text.empty()) return false;
    for (char c : text) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
  }
  bool HasLettersAndDigits(std::string_view) const override { return false; }
  bool IsHyphenatedNumber(std::string_view) const override { return false; }
  bool StartsWithNumber(std::string_view, bool) const override { return false; }
  void MaybeInsertSpaceBeforeSpan(int*, int*, InputContext*) const override {}
  bool IsSentenceStart(const InputContext&, int) const override { return false; }
  bool IsRealSentenceEnd(const InputContext&, int) const override { return true; }
  bool IsSentenceEndSpan(const TextSpan& span) const override {
    // Compared whole because the last character here is a space, which the test below would
    // reject. "Hi." passes through that test, while "! " matches neither.
    return span.text() == ". " ||
           (!span.text().empty() && IsSentenceEndCodepoint(span.text().back()));
  }
  std::vector<int32_t> LanguageCharacters() const override { return {}; }
  bool JoinAbbreviationsAndWords(InputContext*) const override { return false; }
  void UpdateSentenceStartsAfter(InputContext*, int) const override {}
  // Creates no span, so callers always get null.
  TextSpan* StartNewComposingSpan(InputContext*, bool) const override { return nullptr; }
  bool IsAutoSpaceEnabled() const override { return true; }
  bool HasCombinationRules() const override { return false; }
  bool ApplyCombinationRules(std::string*) const override { return false; }
  bool IsField16Off() const override { return true; }
};

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_ASCII_LANGUAGE_UTILS_FOR_TEST_H_
