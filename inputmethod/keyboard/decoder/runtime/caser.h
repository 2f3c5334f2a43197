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
#include <vector>

namespace keyboard {
namespace decoder {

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
  // Appends the lower case of cps[i]. `cased_before`: a cased code point
  // comes before i; `cased_after`: one comes after it.
  virtual void AppendLower(const std::vector<int32_t>& cps, size_t i, bool cased_before,
                           bool cased_after, std::string* out) const;
  virtual void AppendUpper(int32_t codepoint, std::string* out) const;
  virtual void AppendTitle(int32_t codepoint, std::string* out) const;
};

class TurkishAzeriCaser : public BaseCaser {
 protected:
  void AppendLower(const std::vector<int32_t>& cps, size_t i, bool cased_before,
                   bool cased_after, std::string* out) const override;
  void AppendUpper(int32_t codepoint, std::string* out) const override;
  void AppendTitle(int32_t codepoint, std::string* out) const override;
};

class LithuanianCaser : public BaseCaser {
 protected:
  void AppendLower(const std::vector<int32_t>& cps, size_t i, bool cased_before,
                   bool cased_after, std::string* out) const override;
};

// The caser of a language code, by exact comparison: "tr" and "az" Turkish,
// "lt" Lithuanian, anything else the base caser.
std::unique_ptr<CaserInterface> NewCaserForLanguage(std::string_view language_code);

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_CASER_H_
