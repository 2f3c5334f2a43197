// The final rescoring of decoded candidates, as pure functions. The rest of
// the result assembly (final candidates, completions, predictions, the debug
// trace) belongs to DecoderSession (result_assembly.cc).
#ifndef INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_RESULT_ASSEMBLY_H_
#define INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_RESULT_ASSEMBLY_H_

#include <cstdint>
#include <string_view>
#include <vector>

namespace keyboard {
namespace decoder {

// Whether `text` spells the keys nearest to the taps: its code points,
// folded, consume `typed_codes` (already folded) in order, apostrophes and
// hyphens of the text aside. A text of two or more code points that are all
// capitals does not count unless `all_caps_match` is set. Never true for an
// empty text or an empty `typed_codes`. `scratch` holds the decoded text.
bool IsLiteralMatch(std::string_view text, const std::vector<int32_t>& typed_codes,
                    bool all_caps_match, std::vector<int32_t>* scratch);

// The final adjustment of a gesture candidate's spatial score: `weight` in
// full at or below `threshold`, in proportion above it.
float GestureFinalAdjustment(float spatial_score, float threshold, float weight);

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_RESULT_ASSEMBLY_H_
