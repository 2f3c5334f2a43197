// Test helper: a small English decoder as the application sets one up, for
// the tests, benchmarks and fuzzers of the decoder wrapper and registry.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_WRAPPER_TEST_UTIL_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_WRAPPER_TEST_UTIL_H_

#include <memory>
#include <string>

#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/runtime/android_decoder_wrapper.h"
#include "inputmethod/keyboard/lm/louds/proto/louds-lm.pb.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace wrapper_test_util {

// A few hundred English words and bigrams, natural logarithms.
std::string EnglishArpa();

// The LOUDS model of EnglishArpa with `params` as its parameters; empty
// when the writer refuses it.
std::string BuildEnglishModel(const keyboard::lm::LoudsLmParams& params = {});

// A prefix-search table: every key of "key\tentry" lines.
std::string BuildPrefixTable(const std::string& lines);

// "en-US" with automatic spaces (the language of the runtime's tests).
KeyboardDecoderParams EnglishDecoderParams(const std::string& adaptation_directory);

// Writes `bytes` to `path` and loads it as a static model the way the
// binding does: badwords, parameters, then the model. False when it does
// not load.
bool LoadStaticModel(AndroidDecoderWrapper* wrapper, const std::string& path,
                     const std::string& bytes);

// An assembled English decoder with the QWERTY layout and the English model
// (written into `directory`).
std::unique_ptr<AndroidDecoderWrapper> NewEnglishDecoder(const std::string& directory);

// Runtime parameters with the decoder's own input context on or off.
KeyboardRuntimeParams RuntimeParams(bool native_context);

}  // namespace wrapper_test_util
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_WRAPPER_TEST_UTIL_H_
