// One decoded candidate as the decoding core returns it.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_SCORED_CANDIDATE_H_
#define INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_SCORED_CANDIDATE_H_

#include <cstdint>
#include <string>

namespace keyboard {
namespace decoder {

struct ScoredCandidate {
  // The candidate's words (UTF-8) joined by single spaces.
  std::string text;
  // The spatial part of the score, penalties and final adjustments included.
  float spatial_score = 0.0f;
  // The language-model part of the score.
  float lm_score = 0.0f;
  // 0 from the core.
  uint8_t language_index = 0;
  // The completion penalty and final adjustments contained in spatial_score;
  // total minus this is the score without them.
  float normalizing_score = 0.0f;
  // For a completion, the byte length of the typed prefix it completes (the
  // offset in `text` where the completed part begins); 0 otherwise.
  uint8_t completion_offset = 0;
  // 0 from the core.
  uint8_t flag = 0;

  // Candidates are ranked by this, highest first.
  float total_score() const { return spatial_score + lm_score; }
};

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_SCORED_CANDIDATE_H_
