// The decoding session's view of the touch input of one word or gesture:
// the points of one pointer, their nearest keys, gesture path features
// (direction, turning angle, time span, corner and pause marks) and two
// precomputed score tables that the search reads:
//   PointScore(i, k)            spatial score of key k at point i;
//   TransitionScore(i, k, l)    gestures: score of moving from key k to key l
//                               at point i.
// A sequence is rebuilt when a decode starts over and extended in place when
// new points only append to the previous ones; SetupFeatures then computes
// the new points and the three before them. Storage is kept across Reset so
// that a session reuses its memory.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_TOUCH_SEQUENCE_H_
#define INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_TOUCH_SEQUENCE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace keyboard {
namespace decoder {

class DecoderParams;
class Keyboard;
class TouchData;

class TouchSequence {
 public:
  // An empty tap sequence.
  TouchSequence() = default;
  // The points of `pointer_id` in `touch_data` (see Reset).
  TouchSequence(const TouchData& touch_data, int32_t pointer_id, float min_spacing);

  // Starts over with the points of `pointer_id` in `touch_data`: in tap mode
  // the down points (action 0), in gesture mode every point, dropping points
  // closer than `min_spacing` to the last kept one (a closing point of
  // action 1 replaces the last kept one instead).
  void Reset(const TouchData& touch_data, int32_t pointer_id, float min_spacing);

  // Adds the points of `touch_data` from index `first_index` on, by the same
  // rules.
  void Extend(const TouchData& touch_data, int first_index, float min_spacing);

  // Computes nearest keys, features and score tables for the points added
  // since the last call and the three points before them.
  void SetupFeatures(const Keyboard& keyboard, const DecoderParams& params);

  // The folded codes of the keys nearest to the input, for the final
  // rescoring of taps; for gestures only the first and last point and the
  // corner and pause points, without repeats. Empty before SetupFeatures has
  // seen every point.
  void TypedCodes(std::vector<int32_t>* codes) const;
  std::vector<int32_t> TypedCodes() const;

  // True for a gesture with points whose last point does not close it.
  bool GestureInProgress() const;

  // The tapped code of point i; -1 beyond the tapped codes (always for
  // gestures).
  int32_t TappedCode(int i) const {
    return i >= 0 && static_cast<size_t>(i) < tapped_codes_.size() ? tapped_codes_[i] : -1;
  }

  int size() const { return static_cast<int>(x_.size()); }
  bool is_gesture() const { return is_gesture_; }
  int32_t pointer_id() const { return pointer_id_; }
  int processed() const { return processed_; }
  int num_keys() const { return num_keys_; }

  int32_t action(int i) const { return actions_[i]; }
  int32_t time(int i) const { return times_[i]; }
  float x(int i) const { return x_[i]; }
  float y(int i) const { return y_[i]; }
  float path_length(int i) const { return path_lengths_[i]; }
  int32_t nearest_code(int i) const { return nearest_[i]; }
  float direction(int i) const { return directions_[i]; }
  float turning(int i) const { return turnings_[i]; }
  float span(int i) const { return spans_[i]; }
  bool corner(int i) const { return corners_[i] != 0; }
  bool pause(int i) const { return pauses_[i] != 0; }

  // A point without position (text input puts it at -infinity) is matched by
  // its tapped code rather than by its spatial scores.
  bool HasPosition(int i) const { return !(x_[i] < 0.0f); }

  float PointScore(int i, int key) const {
    return point_scores_[static_cast<size_t>(i) * num_keys_ + key];
  }
  // Score of moving from key `from` to key `to` at point i (gestures only).
  float TransitionScore(int i, int from, int to) const {
    return transition_scores_[static_cast<size_t>(i) * num_keys_ * num_keys_ + from +
                              static_cast<size_t>(to) * num_keys_];
  }

 private:
  void AddPoints(const TouchData& touch_data, int first_index, float min_spacing);
  void AddPoint(int32_t action, float x, float y, int32_t time, float min_spacing);
  void SetupGestureFeatures(int first, const DecoderParams& params);
  void SetupTransitionScores(int first, const Keyboard& keyboard, const DecoderParams& params);
  void SetupPointScores(int first, const Keyboard& keyboard, const DecoderParams& params);

  bool is_gesture_ = false;
  int32_t pointer_id_ = 0;
  int processed_ = 0;
  int num_keys_ = 0;
  std::vector<int32_t> actions_;
  std::vector<int32_t> times_;
  std::vector<float> x_;
  std::vector<float> y_;
  std::vector<float> path_lengths_;
  std::vector<int32_t> nearest_;
  std::vector<float> turnings_;
  std::vector<float> directions_;
  std::vector<float> spans_;
  std::vector<uint8_t> corners_;
  std::vector<uint8_t> pauses_;
  // size() x num_keys_, point by point.
  std::vector<float> point_scores_;
  // Gestures: size() x num_keys_ x num_keys_; entry [i][k + l * num_keys_]
  // scores moving from key k to key l at point i.
  std::vector<float> transition_scores_;
  std::vector<int32_t> tapped_codes_;
};

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_TOUCH_SEQUENCE_H_
