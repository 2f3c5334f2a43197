// The one LanguageUtilsInterface that a decoder's components hold.
//
//   LanguageUtilsDelegator delegator;
//   delegator.SetFirstLanguage(LanguageUtils::Create(params, &decoding_context));
//   delegator.IsWord("hello");  // answered by the first language
//
// It owns the utilities of every language of the decoder, keyed by language
// code. Almost every operation goes to the first (default) language; the two
// language-indexed operations go to the language that the 1-based index names
// in the language list (the default when the index names none). It also
// implements the two operations that insert automatic spaces into a context.
//
// SetFirstLanguage and AddLanguage run while the decoder is built or its
// language parameters are replaced, never beside other operations; only the
// language list is guarded by the mutex.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_LANGUAGE_UTILS_DELEGATOR_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_LANGUAGE_UTILS_DELEGATOR_H_

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/mutex.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils_interface.h"

namespace keyboard {
namespace decoder {
namespace runtime {

class LanguageUtilsDelegator : public LanguageUtilsInterface {
 public:
  LanguageUtilsDelegator() = default;
  LanguageUtilsDelegator(const LanguageUtilsDelegator&) = delete;
  LanguageUtilsDelegator& operator=(const LanguageUtilsDelegator&) = delete;
  ~LanguageUtilsDelegator() override;

  // Drops every language and makes `utils` the only and default one. Fatal
  // when `utils` is null.
  void SetFirstLanguage(std::unique_ptr<LanguageUtilsInterface> utils);
  // Adds a further language under its code, replacing one stored under the
  // same code; a language with the default's code is dropped (WARNING), so
  // the default stays. Null is ignored.
  void AddLanguage(std::unique_ptr<LanguageUtilsInterface> utils);
  // A copy of the language list that language indices count from 1.
  std::vector<std::string> LanguageNames() const;

  // Not supported: fatal "Not supported".
  std::string GetLanguageCode() const override;

  std::string ToUpper(std::string_view text) const override;
  std::string ToLower(std::string_view text) const override;
  std::string CapitalizeWords(std::string_view text) const override;
  std::string CapitalizeFirstWord(std::string_view text) const override;
  bool IsCapitalized(std::string_view text) const override;
  bool IsLowerCase(std::string_view text) const override;
  bool IsUpperCase(std::string_view text) const override;
  bool MatchesWithExpansions(std::string_view text1, std::string_view text2,
                             const std::set<int32_t>& expansions) const override;
  bool IsWordCodepoint(int32_t codepoint) const override;
  bool StartsWithSpacedCodepoint(std::string_view text, int language_index) const override;
  bool EndsWithSpacedCodepoint(std::string_view text) const override;
  bool AllowsSpaceBefore(int32_t codepoint, int language_index) const override;
  bool AllowsSpaceAfter(int32_t codepoint) const override;
  bool IsStandaloneCodepoint(int32_t codepoint) const override;
  bool IsSentenceEndCodepoint(int32_t codepoint) const override;
  bool IsExtraWordCodepoint(int32_t codepoint) const override;
  bool IsWordJoiningCodepoint(int32_t codepoint) const override;
  bool ContainsWordJoining(std::string_view text) const override;
  bool IsWord(std::string_view text) const override;
  bool IsShortNumberOrEmoji(std::string_view text) const override;
  bool IsAllDigits(std::string_view text) const override;
  bool HasLettersAndDigits(std::string_view text) const override;
  bool IsHyphenatedNumber(std::string_view text) const override;
  bool StartsWithNumber(std::string_view text, bool allow_dash) const override;
  void MaybeInsertSpaceBeforeSpan(int* span_index, int* composing_end,
                                  InputContext* context) const override;
  bool IsSentenceStart(const InputContext& context, int index) const override;
  bool IsRealSentenceEnd(const InputContext& context, int index) const override;
  bool IsSentenceEndSpan(const TextSpan& span) const override;
  std::vector<int32_t> LanguageCharacters() const override;
  bool JoinAbbreviationsAndWords(InputContext* context) const override;
  void UpdateSentenceStartsAfter(InputContext* context, int index) const override;
  // Fatal "Check failed: last_composing_span_index < input_context->spans_size() "
  // when the composing end lies beyond the spans.
  TextSpan* StartNewComposingSpan(InputContext* context, bool insert_space) const override;
  bool IsAutoSpaceEnabled() const override;
  bool HasCombinationRules() const override;
  bool ApplyCombinationRules(std::string* text) const override;
  bool IsField16Off() const override;

 private:
  // The default language; fatal before SetFirstLanguage.
  const LanguageUtilsInterface& Default() const;
  // The language that a 1-based index names, else the default.
  const LanguageUtilsInterface& ForIndex(int language_index) const;

  mutable Mutex mu_;
  std::vector<std::string> language_names_;  // guarded by mu_
  std::map<std::string, std::unique_ptr<LanguageUtilsInterface>, std::less<>> languages_;
  const LanguageUtilsInterface* default_ = nullptr;
};

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_LANGUAGE_UTILS_DELEGATOR_H_
