/*
 * Appends key/value text entries to a debug response and turns floats into their shortest exact
 * text. The typed helpers all end in AddDebugStateEntry, so entries appear in call order and a
 * repeated key gives a second entry. FloatDebugText takes the shortest digits from std::to_chars
 * and then places the decimal point itself, which fixes the range in which plain decimals are
 * used.
 */
#include "inputmethod/keyboard/decoder/runtime/adaptation/debug_state.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace adaptation {

void AddDebugStateEntry(GetDebugStateResponse* response, const std::string& key,
                        const std::string& value) {
  DebugStateEntry* entry = response->add_entries();
  entry->set_key(key);
  entry->set_value(value);
}

void AddFloatDebugStateEntry(GetDebugStateResponse* response, const std::string& key,
                             float value) {
  AddDebugStateEntry(response, key, FloatDebugText(value));
}

void AddBoolDebugStateEntry(GetDebugStateResponse* response, const std::string& key, bool value) {
  AddDebugStateEntry(response, key, value ? "true" : "false");
}

void AddLocaleDebugStateEntry(GetDebugStateResponse* response, const std::string& locale) {
  AddDebugStateEntry(response, "adapt/locale", locale);
}

void AddAutocorrectEnabledDebugStateEntry(GetDebugStateResponse* response, bool enabled) {
  AddBoolDebugStateEntry(response, "adapt/autocorrect/enabled", enabled);
}

void AddLiteralPenaltyDebugStateEntry(GetDebugStateResponse* response, float penalty) {
  AddFloatDebugStateEntry(response, "adapt/autocorrect/literal_penalty", penalty);
}

std::string FloatDebugText(float value) {
  // NaN and infinity must return early, because their text has no 'e' for the code below to find.
  // The sign of a NaN is dropped.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  // The shortest round-trip digits, in exponent form: "-d.ddde+XX".
  char buffer[64];
  const std::to_chars_result result =
      std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::scientific);
  // to_chars writes no terminating null, so the end has to come from result.ptr.
  const std::string scientific(buffer, result.ptr);
  const size_t e = scientific.find('e');
  const int exponent = std::atoi(scientific.c_str() + e + 1);
  if (exponent < -4 || exponent > 7) return scientific;

  std::string text;
  size_t pos = 0;
  if (scientific[0] == '-') {
    text = "-";
    pos = 1;
  }
  std::string digits;
  for (size_t i = pos; i < e; ++i) {
    if (scientific[i] != '.') digits.push_back(scientific[i]);
  }
  // "1.2345e-04" has exponent -4, so three zeros go between "0." and the digits: "0.00012345".
  if (exponent < 0) {
    text += "0.";
    text.append(static_cast<size_t>(-exponent - 1), '0');
    text += digits;
    return text;
  }
  // "1.2345e+03" needs 4 integer digits and splits into "1234" and "5". For 99999992 the shortest
  // digits are 9999999 with exponent 7, one short of 8, so a zero is added and the text is
  // "99999990".
  const size_t integer_digits = static_cast<size_t>(exponent) + 1;
  if (digits.size() <= integer_digits) {
    text += digits;
    text.append(integer_digits - digits.size(), '0');
  } else {
    text += digits.substr(0, integer_digits);
    text += '.';
    text += digits.substr(integer_digits);
  }
  return text;
}

}  // namespace adaptation
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
