// Case conversion of UTF-8 text by language.
//
//   std::unique_ptr<CaserInterface> caser = NewCaserForLanguage("tr");
//   caser->ToUpper("i");  // "İ"
//
// BaseCaser maps by Unicode 9.0: the unconditional full mappings of
// SpecialCasing first (U+00DF upper-cases to "SS"), then the simple
// mappings, with the final-sigma rule in lower case. TurkishAzeriCaser ("tr",
// "az") adds the dotted and dotless i; LithuanianCaser ("lt") keeps the dot
// of i and j under accents. Invalid bytes are read as U+FFFD. Casers are
// immutable; any thread may use them.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_CASER_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_CASER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace keyboard {
namespace decoder {

class CaseWriter;

class CaserInterface {
 public:
  virtual ~CaserInterface() = default;
  virtual std::string ToLower(std::string_view text) const = 0;
  virtual std::string ToUpper(std::string_view text) const = 0;
  // Title-cases the first cased code point; the rest is copied unchanged.
  virtual std::string Capitalize(std::string_view text) const = 0;
};

class BaseCaser : public CaserInterface {
 public:
  std::string ToLower(std::string_view text) const override;
  std::string ToUpper(std::string_view text) const override;
  std::string Capitalize(std::string_view text) const override;

  // Letters of the three cases, a few modifier letters and marks, Roman
  // numerals, circled letters, and the ASCII digits.
  static bool IsCased(int32_t codepoint);
  // Combining class 230 (Above), and any other non-zero class (Unicode 8.0).
  static bool IsCombiningAbove(int32_t codepoint);
  static bool IsOtherCombining(int32_t codepoint);

 protected:
  // One code point of a text being lower-cased.
  struct Position {
    std::string_view text;
    size_t offset;      // of the code point's bytes
    size_t length;      // their number
    int32_t codepoint;  // U+FFFD for a bad byte
    bool cased_before;  // a cased code point comes before it
    bool cased_after;   // and one after it
  };
  // Appends the lower case of the code point at `at`.
  virtual void AppendLower(const Position& at, CaseWriter* out) const;
  virtual void AppendUpper(int32_t codepoint, CaseWriter* out) const;
  virtual void AppendTitle(int32_t codepoint, CaseWriter* out) const;
};

class TurkishAzeriCaser : public BaseCaser {
 protected:
  void AppendLower(const Position& at, CaseWriter* out) const override;
  void AppendUpper(int32_t codepoint, CaseWriter* out) const override;
  void AppendTitle(int32_t codepoint, CaseWriter* out) const override;
};

class LithuanianCaser : public BaseCaser {
 protected:
  void AppendLower(const Position& at, CaseWriter* out) const override;
};

// The caser of a language code, by exact comparison: "tr" and "az" Turkish,
// "lt" Lithuanian, anything else the base caser.
std::unique_ptr<CaserInterface> NewCaserForLanguage(std::string_view language_code);

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_CASER_H_
