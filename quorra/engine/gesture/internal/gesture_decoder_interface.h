// The gesture decoder as the gesture natives drive it: keyboard layouts and
// touch data in, scored token sequences (or the core's raw candidates) out.
#ifndef QUORRA_ENGINE_GESTURE_INTERNAL_GESTURE_DECODER_INTERFACE_H_
#define QUORRA_ENGINE_GESTURE_INTERNAL_GESTURE_DECODER_INTERFACE_H_

#include <string>
#include <vector>

#include "inputmethod/keyboard/decoder/internal/scored_candidate.h"
#include "inputmethod/keyboard/decoder/proto/keyboard.pb.h"
#include "inputmethod/keyboard/decoder/proto/touch-points.pb.h"
#include "quorra/engine/hmm/internal/decoder/bulk_input_lattice_builder.h"

namespace quorra {
namespace engine {
namespace gesture {

using hmm::ScoredTokenSequence;

// Layouts of this language apply to every sub-decoder.
constexpr int kUnknownLanguage = 26;

class GestureDecoderInterface {
 public:
  virtual ~GestureDecoderInterface() = default;

  virtual void ReloadOnDataOrSettingChanged() = 0;
  virtual void ResetUserId(const std::string& user_id) = 0;
  virtual void SetKeyboardLayout(int language, const keyboard::decoder::KeyboardLayout& layout) = 0;
  // Replace `*out`; the count of results.
  int Decode(const keyboard::decoder::TouchData& touch_data,
             std::vector<ScoredTokenSequence>* out) {
    return Decode(touch_data, out, "", "");
  }
  virtual int Decode(const keyboard::decoder::TouchData& touch_data,
                     std::vector<ScoredTokenSequence>* out, const std::string& context,
                     const std::string& second_context) = 0;
  int DecodeCandidates(const keyboard::decoder::TouchData& touch_data,
                       std::vector<keyboard::decoder::ScoredCandidate>* out) {
    return DecodeCandidates(touch_data, out, "", "");
  }
  virtual int DecodeCandidates(const keyboard::decoder::TouchData& touch_data,
                               std::vector<keyboard::decoder::ScoredCandidate>* out,
                               const std::string& context, const std::string& second_context) = 0;
  virtual void Reset() = 0;
  // The results of the last decode whose text begins with `words`, with
  // those words removed.
  virtual int GetFilteredResults(const std::vector<std::string>& words,
                                 std::vector<ScoredTokenSequence>* out) = 0;
};

}  // namespace gesture
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_GESTURE_INTERNAL_GESTURE_DECODER_INTERFACE_H_
