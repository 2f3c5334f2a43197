// Questions about texts typed on the keys of the current layout, for the
// decoding wrapper: whether two texts are typed on the same keys, copying a
// text's case pattern onto another, and whether touch data lies off the
// layout.
//
//   KeyOverlapUtils overlap(&language_utils, &decoding_context);
//   overlap.SetKeyboardLayout(layout);        // after each layout change
//   overlap.AreOverlapVariants("ist", "its");  // true where s and t overlap
//
// SetKeyboardLayout must not run beside the other calls.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_KEY_OVERLAP_UTILS_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_KEY_OVERLAP_UTILS_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "inputmethod/keyboard/decoder/proto/keyboard.pb.h"
#include "inputmethod/keyboard/decoder/proto/touch-points.pb.h"

namespace keyboard {
namespace decoder {
namespace runtime {

class DecodingContext;
class LanguageUtilsInterface;

class KeyOverlapUtils {
 public:
  // Both borrowed and required.
  KeyOverlapUtils(const LanguageUtilsInterface* language_utils,
                  const DecodingContext* decoding_context);

  // In decode mode 2 only: maps each key's code (the first key of a code
  // wins) to its centre as 16-bit integers, saturated; a key whose centre is
  // not a number is left out. Otherwise the map is emptied.
  void SetKeyboardLayout(const KeyboardLayout& layout);

  // Same number of code points, and after lower-casing each pair of
  // different code points is on keys with the same centre. False for
  // undecodable bytes.
  bool AreOverlapVariants(std::string_view text1, std::string_view text2) const;

  // `text` with each character upper- or lower-cased as the character at the
  // same place in `pattern` is; characters beyond the pattern, or under a
  // caseless one, are kept.
  std::string ApplyCasePattern(std::string_view text, std::string_view pattern) const;

  // Some point has x < 0 or y < 0.
  static bool HasNegativeCoordinates(const TouchData& touch_data);

 private:
  const LanguageUtilsInterface* const language_utils_;
  const DecodingContext* const decoding_context_;
  std::map<int32_t, std::pair<int16_t, int16_t>> key_centres_;
};

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_KEY_OVERLAP_UTILS_H_
