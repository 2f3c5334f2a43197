// Pure functions over the decoding core's ranked results.
//
//   std::map<int32_t, float> next = PredictNextCode(results, /*input_is_empty=*/false);
//   // next[101] is the log-probability that 'e' is typed next.
//
//   results = FilterNormalizedDuplicates(results, margin);
#ifndef INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_RESULT_UTILS_H_
#define INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_RESULT_UTILS_H_

#include <cstdint>
#include <map>
#include <vector>

#include "inputmethod/keyboard/decoder/internal/scored_candidate.h"

namespace keyboard {
namespace decoder {

// A distribution over the code point the user will type next, as natural
// log-probabilities keyed by lower-case code point. Each result votes with
// exp(total - normalizing score) for the code point that follows its typed
// part (the space when it completes nothing beyond the typed input, or when
// it completes everything). With `input_is_empty` a result that is no
// completion votes for its first letter instead. Results whose remaining
// text is not valid UTF-8 are logged and skipped. Empty for no results.
std::map<int32_t, float> PredictNextCode(const std::vector<ScoredCandidate>& results,
                                         bool input_is_empty);

// Copies of `results` (order kept) without the results whose text is not
// lower case and whose lower-case form came earlier in the list with a total
// score that beats theirs by more than -`margin` (that is, the result's total
// is below `margin` + the earlier total). A capitalised result before its
// lower-case form is kept.
std::vector<ScoredCandidate> FilterNormalizedDuplicates(
    const std::vector<ScoredCandidate>& results, float margin);

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_RESULT_UTILS_H_
