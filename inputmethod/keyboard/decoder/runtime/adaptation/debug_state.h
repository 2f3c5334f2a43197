// Key/value entries of the debug state (GetDebugStateResponse.entries), and
// the adaptation learner's three entries.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_ADAPTATION_DEBUG_STATE_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_ADAPTATION_DEBUG_STATE_H_

#include <string>

namespace keyboard {
namespace decoder {

class GetDebugStateResponse;

namespace runtime {
namespace adaptation {

void AddDebugStateEntry(GetDebugStateResponse* response, const std::string& key,
                        const std::string& value);
// The value as FloatDebugText.
void AddFloatDebugStateEntry(GetDebugStateResponse* response, const std::string& key,
                             float value);
// "true" or "false".
void AddBoolDebugStateEntry(GetDebugStateResponse* response, const std::string& key, bool value);

// "adapt/locale".
void AddLocaleDebugStateEntry(GetDebugStateResponse* response, const std::string& locale);
// "adapt/autocorrect/enabled": whether an autocorrection adaptation exists.
void AddAutocorrectEnabledDebugStateEntry(GetDebugStateResponse* response, bool enabled);
// "adapt/autocorrect/literal_penalty".
void AddLiteralPenaltyDebugStateEntry(GetDebugStateResponse* response, float penalty);

// The shortest text that reads back as the same float: "nan", "inf",
// "-inf", "0", "-0"; plain decimals when the decimal exponent is -4 to 7
// ("0.0001", "12345678"), else the digits in exponent form with at least two
// exponent digits ("1e-05", "1e+08", "3.4028235e+38").
std::string FloatDebugText(float value);

}  // namespace adaptation
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_ADAPTATION_DEBUG_STATE_H_
