// Builds a complete keyboard decoder from the client's KeyboardDecoderParams
// and registers it.
//
//   Decoders decoders;
//   if (!CreateOrResetDecoder(params, &decoders)) ...  // refused, ERROR line
//
// The decoder starts with default runtime parameters, no layout and no
// models. Its names are language_code + "-" + country_code of each
// language (either part may be empty).
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_DECODER_ASSEMBLY_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_DECODER_ASSEMBLY_H_

#include <memory>
#include <string>
#include <vector>

#include "inputmethod/keyboard/decoder/proto/android-decoder-params.pb.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/runtime/android_decoder_wrapper.h"

namespace keyboard {
namespace decoder {
namespace runtime {

class Decoders;

// The Android decoder's parameters: beam 150, 20 results, completion penalty
// at -4, gesture word ends off, unlearning rate 2.
android::AndroidDecoderParams DefaultAndroidDecoderParams();

std::vector<std::string> DecoderNames(const KeyboardDecoderParams& params);

// Every component of one decoder, built from the parameters. Null, with an
// ERROR line, when the parameters name no language or a language without a
// language code.
std::unique_ptr<DecoderComponents> BuildDecoderComponents(const KeyboardDecoderParams& params);

// The wrapper over BuildDecoderComponents; null when those are refused.
std::unique_ptr<AndroidDecoderWrapper> AssembleDecoder(const KeyboardDecoderParams& params);

// Assembles the decoder and adds it to `decoders` under its names; false,
// with nothing changed, when the parameters are refused.
bool CreateOrResetDecoder(const KeyboardDecoderParams& params, Decoders* decoders);

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_DECODER_ASSEMBLY_H_
