// The language utilities of one KeyboardLanguageParams.
//
//   std::unique_ptr<LanguageUtils> utils = LanguageUtils::Create(params, &context);
//   if (utils == nullptr) ...  // the parameters name no language
//
// Built once from a copy of the parameters and read-only afterwards: the
// caser chosen by language code, the six character sets, the abbreviations
// and the compiled combination rules. The two input-context operations that
// insert spans (MaybeInsertSpaceBeforeSpan, StartNewComposingSpan) belong to
// the delegator and do nothing here.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_LANGUAGE_UTILS_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_LANGUAGE_UTILS_H_

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "inputmethod/keyboard/decoder/proto/keyboard-language-params.pb.h"
#include "inputmethod/keyboard/decoder/runtime/caser.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils_interface.h"

namespace re2 {
class RE2;
}

namespace keyboard {
namespace decoder {
namespace runtime {

class DecodingContext;

class LanguageUtils : public LanguageUtilsInterface {
 public:
  // For parameters from outside (the client's decoder parameters, a model
  // file): null, with the ERROR "No language was specified", when they carry
  // no language code.
  static std::unique_ptr<LanguageUtils> Create(const KeyboardLanguageParams& params,
                                               const DecodingContext* decoding_context);

  // Fatal "'decoding_context' Must be non NULL" without a decoding context
  // (borrowed; it must outlive this object) and "Check failed:
  // language_params_.has_language_code() No language was specified" without
  // a language code.
  LanguageUtils(const KeyboardLanguageParams& params, const DecodingContext* decoding_context);
  LanguageUtils(const LanguageUtils&) = delete;
  LanguageUtils& operator=(const LanguageUtils&) = delete;
  ~LanguageUtils() override;

  // U+0030-0039, U+0660-0669, U+06F0-06F9.
  static bool IsDigit(int32_t codepoint);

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
  TextSpan* StartNewComposingSpan(InputContext* context, bool insert_space) const override;
  bool IsAutoSpaceEnabled() const override;
  bool HasCombinationRules() const override;
  bool ApplyCombinationRules(std::string* text) const override;
  bool IsField16Off() const override;

 private:
  struct Rule {
    std::unique_ptr<re2::RE2> pattern;
    std::string rewrite;
  };
  using CodepointSet = std::vector<int32_t>;  // sorted, unique

  static CodepointSet MakeSet(const std::string& text);
  static bool Contains(const CodepointSet& set, int32_t codepoint);
  // zh, ja and ko keep CJK characters inside words.
  bool IsCjkLanguage() const;

  const KeyboardLanguageParams language_params_;
  const DecodingContext* const decoding_context_;
  const std::unique_ptr<CaserInterface> caser_;
  const CodepointSet space_before_;   // field 4
  const CodepointSet space_after_;    // field 5
  const CodepointSet sentence_end_;   // field 11
  const CodepointSet standalone_;     // field 7
  const CodepointSet extra_word_;     // field 8
  const CodepointSet word_joining_;   // field 9
  std::vector<int32_t> language_characters_;
  std::unordered_set<std::string> abbreviations_;
  const bool auto_space_enabled_;
  const int max_digits_in_word_;
  std::vector<Rule> rules_;
};

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_LANGUAGE_UTILS_H_
