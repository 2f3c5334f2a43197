// Test helper: the language parameters of a small English-like language,
// shared by the tests of the language utilities, the parser and the store.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_LANGUAGE_UTILS_TEST_UTIL_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_LANGUAGE_UTILS_TEST_UTIL_H_

#include <memory>

#include "inputmethod/keyboard/decoder/proto/keyboard-language-params.pb.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils_delegator.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace language_test_util {

// "en" with automatic spaces: white space and punctuation stand alone;
// ".", "!" and "?" end sentences; "'" is a word character and "-" joins
// words; "mr", "dr" and "e.g" are abbreviations.
KeyboardLanguageParams EnglishParams();

// A delegator whose only language is built from `params`.
std::unique_ptr<LanguageUtilsDelegator> NewDelegator(const KeyboardLanguageParams& params,
                                                     const DecodingContext* decoding_context);

}  // namespace language_test_util
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_LANGUAGE_UTILS_TEST_UTIL_H_
