/*
 * Builds a small hand-filled language and wraps it in a delegator, so that tests can share one
 * known set of character classes and abbreviations.
 */
#include "inputmethod/keyboard/decoder/runtime/language_utils_test_util.h"

#include "inputmethod/keyboard/decoder/runtime/language_utils.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace language_test_util {

KeyboardLanguageParams EnglishParams() {
  KeyboardLanguageParams params;
  params.set_language_code("en");
  params.set_country_code("US");
  params.set_language_characters("abc");
  params.set_space_before_characters("(\"");
  // The double quote is in this set as well as the space-before set, since the same character can
  // open or close a quotation.
  params.set_space_after_characters(".,!?;:)\"");
  params.set_standalone_characters(" \n\t.,!?;:()\"");
  params.set_extra_word_characters("'");
  params.set_word_joining_characters("-");
  params.set_sentence_end_characters(".!?");
  params.set_auto_space_enabled(true);
  params.add_abbreviations("mr");
  params.add_abbreviations("dr");
  params.add_abbreviations("e.g");
  // The list ends with an empty string, so code that reads it also meets an abbreviation of length
  // zero.
  params.add_abbreviations("");
  return params;
}

std::unique_ptr<LanguageUtilsDelegator> NewDelegator(const KeyboardLanguageParams& params,
                                                     const DecodingContext* decoding_context) {
  auto delegator = std::make_unique<LanguageUtilsDelegator>();
  // Ownership of the new language utilities moves into the delegator.
  delegator->SetFirstLanguage(std::make_unique<LanguageUtils>(params, decoding_context));
  return delegator;
}

}  // namespace language_test_util
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
