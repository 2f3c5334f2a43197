/*
 * Keeps a map from key code to key centre and answers questions about texts and touches with it.
 * SetKeyboardLayout fills the map and AreOverlapVariants reads it; outside decode mode 2 the map
 * is empty, so two texts are then variants only if they are equal after lower-casing. Case copying
 * and the coordinate test don't use the map and need no layout.
 */
#include "inputmethod/keyboard/decoder/runtime/key_overlap_utils.h"

#include <cmath>
#include <limits>
#include <vector>

#include "base/logging.h"
#include "i18n/utf8/utf8.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils_interface.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

// A float cast to int16 is undefined beyond its range: saturate instead.
int16_t SaturateToInt16(float v) {
  // The cast drops the fraction: 12.9 gives 12, and 40000 saturates to 32767. NaN would fail both
  // comparisons and reach the cast, so callers must filter it out first.
  if (v >= std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  if (v <= std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  return static_cast<int16_t>(v);
}

// The text's code points, or false at the first undecodable sequence.
bool DecodeStrictly(std::string_view text, std::vector<int32_t>* out) {
  out->clear();
  size_t pos = 0;
  while (pos < text.size()) {
    int32_t c;
    int length;
    // Refusing a length of 0 or less also guarantees that each round moves `pos` forward, so the
    // loop ends.
    if (!utf8::DecodeIfValid(text.data() + pos, static_cast<int>(text.size() - pos), &c,
                             &length) ||
        length <= 0) {
      return false;
    }
    out->push_back(c);
    pos += static_cast<size_t>(length);
  }
  return true;
}

// Byte length of the character at the front of `text` (at least 1).
size_t CharLength(std::string_view text) {
  int32_t c;
  // Callers step through text by this length, so the minimum of 1 keeps them moving over bad
  // bytes.
  const int length = utf8::DecodeRuneN(&c, text.data(), static_cast<int>(text.size()));
  return length > 0 ? static_cast<size_t>(length) : 1;
}

}  // namespace

KeyOverlapUtils::KeyOverlapUtils(const LanguageUtilsInterface* language_utils,
                                 const DecodingContext* decoding_context)
    : language_utils_(CHECK_NOTNULL(language_utils)),
      decoding_context_(CHECK_NOTNULL(decoding_context)) {}

void KeyOverlapUtils::SetKeyboardLayout(const KeyboardLayout& layout) {
  // Emptied before the mode test, so no centres of an earlier layout survive a call in another
  // mode. A mode change alone doesn't rebuild the map.
  key_centres_.clear();
  if (decoding_context_->DecodeMode() != 2) return;
  for (const Key& key : layout.keys()) {
    if (std::isnan(key.x()) || std::isnan(key.y())) continue;
    key_centres_.emplace(key.code(), std::make_pair(SaturateToInt16(key.x()),
                                                    SaturateToInt16(key.y())));
  }
}

bool KeyOverlapUtils::AreOverlapVariants(std::string_view text1, std::string_view text2) const {
  std::vector<int32_t> a, b;
  if (!DecodeStrictly(text1, &a) || !DecodeStrictly(text2, &b) || a.size() != b.size()) {
    return false;
  }
  // The sizes are compared again because lower-casing may change the number of code points, and
  // the loop below indexes both vectors by the size of `a`.
  if (!DecodeStrictly(language_utils_->ToLower(text1), &a) ||
      !DecodeStrictly(language_utils_->ToLower(text2), &b) || a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    // For "ist" and "its", "i" is equal and skipped; then s/t and t/s must each have equal
    // centres. A code without a key makes the answer false.
    const auto first = key_centres_.find(a[i]);
    const auto second = key_centres_.find(b[i]);
    if (first == key_centres_.end() || second == key_centres_.end() ||
        first->second != second->second) {
      return false;
    }
  }
  return true;
}

std::string KeyOverlapUtils::ApplyCasePattern(std::string_view text,
                                              std::string_view pattern) const {
  std::string result;
  size_t pos = 0;
  size_t pattern_pos = 0;
  while (pos < text.size()) {
    // Text "xyz" with pattern "Ab" gives "Xyz": x follows A, y follows b, and z lies beyond the
    // pattern. The two positions advance separately because characters may differ in byte length.
    const size_t length = CharLength(text.substr(pos));
    const std::string_view character = text.substr(pos, length);
    pos += length;
    if (pattern_pos >= pattern.size()) {
      result.append(character);
      continue;
    }
    const size_t pattern_length = CharLength(pattern.substr(pattern_pos));
    const std::string_view pattern_character = pattern.substr(pattern_pos, pattern_length);
    pattern_pos += pattern_length;
    if (language_utils_->IsUpperCase(pattern_character)) {
      result += language_utils_->ToUpper(character);
    } else if (language_utils_->IsLowerCase(pattern_character)) {
      result += language_utils_->ToLower(character);
    } else {
      result.append(character);
    }
  }
  return result;
}

bool KeyOverlapUtils::HasNegativeCoordinates(const TouchData& touch_data) {
  for (const TouchPoint& point : touch_data.touch_points()) {
    // Zero counts as on the layout. The negative infinity that KeyPressTransformer gives to codes
    // without a key is caught here.
    if (point.x() < 0 || point.y() < 0) return true;
  }
  return false;
}

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
