/*
 * Turns raw touch points into the per-point features and score tables that the search reads. Reset
 * or Extend filters points by pointer and action, and AddPoint thins them by distance;
 * SetupFeatures must follow before scores or typed codes are read. For gestures it derives
 * directions, then turnings and spans, then corner and pause marks, which feed the transition
 * scores; point scores are computed for taps and gestures alike. The count of processed points
 * lets an extended sequence recompute just its tail.
 */
#include "inputmethod/keyboard/decoder/internal/touch_sequence.h"

#include <algorithm>
#include <cmath>

#include "inputmethod/keyboard/decoder/internal/codepoint_folding.h"
#include "inputmethod/keyboard/decoder/internal/keyboard.h"
#include "inputmethod/keyboard/decoder/proto/decoder-params.pb.h"
#include "inputmethod/keyboard/decoder/proto/touch-points.pb.h"

namespace keyboard {
namespace decoder {
namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kQuarterPi = 0.7853982f;
constexpr int32_t kActionDown = 0;
constexpr int32_t kActionUp = 1;

// The angle between two directions, in [0, pi].
inline float AngleBetween(float a, float b) {
  // A single fold is enough when both angles lie within one full turn, as atan2 results do: 3.0
  // and -3.0 differ by 6.0, which becomes about 0.283.
  const float d = std::fabs(a - b);
  return d >= kPi ? kTwoPi - d : d;
}

}  // namespace

TouchSequence::TouchSequence(const TouchData& touch_data, int32_t pointer_id,
                             float min_spacing) {
  Reset(touch_data, pointer_id, min_spacing);
}

void TouchSequence::Reset(const TouchData& touch_data, int32_t pointer_id, float min_spacing) {
  // The mode and pointer must be set before AddPoints runs, because it filters by them. Extend
  // leaves both as they are.
  is_gesture_ = touch_data.is_gesture();
  pointer_id_ = pointer_id;
  processed_ = 0;
  num_keys_ = 0;
  actions_.clear();
  times_.clear();
  x_.clear();
  y_.clear();
  path_lengths_.clear();
  nearest_.clear();
  turnings_.clear();
  directions_.clear();
  spans_.clear();
  corners_.clear();
  pauses_.clear();
  point_scores_.clear();
  transition_scores_.clear();
  tapped_codes_.clear();
  AddPoints(touch_data, 0, min_spacing);
}

void TouchSequence::Extend(const TouchData& touch_data, int first_index, float min_spacing) {
  AddPoints(touch_data, first_index, min_spacing);
}

void TouchSequence::AddPoints(const TouchData& touch_data, int first_index, float min_spacing) {
  // The index counts raw points in the touch data, not kept ones; a negative index starts at 0.
  for (int i = std::max(first_index, 0); i < touch_data.touch_points_size(); ++i) {
    const TouchPoint& point = touch_data.touch_points(i);
    if (point.pointer_id() != pointer_id_) continue;
    if (!is_gesture_ && point.action() != kActionDown) continue;
    const size_t before = x_.size();
    AddPoint(point.action(), point.x(), point.y(), point.time(), min_spacing);
    // The code is stored only if AddPoint kept the tap, so that tapped codes and coordinates share
    // the same indices.
    if (!is_gesture_ && x_.size() > before) tapped_codes_.push_back(point.tapped_code());
  }
}

void TouchSequence::AddPoint(int32_t action, float x, float y, int32_t time, float min_spacing) {
  if (!x_.empty()) {
    // Two successive points at minus infinity give a NaN distance. The spacing test is then false,
    // so both are kept rather than merged.
    const float d = std::hypot(x - x_.back(), y - y_.back());
    const float length = path_lengths_.back() + d;
    if (d < min_spacing) {
      // Too close to the last kept point: only a closing point counts, and it
      // takes the last point's place.
      if (action == kActionUp) {
        actions_.back() = action;
        x_.back() = x;
        y_.back() = y;
        times_.back() = time;
        // The length runs through the replaced point: with a spacing of 20, x positions 0, 30 and
        // a closing 40 on one line store lengths 0 and 40.
        path_lengths_.back() = length;
      }
      return;
    }
    path_lengths_.push_back(length);
  } else {
    path_lengths_.push_back(0.0f);
  }
  actions_.push_back(action);
  x_.push_back(x);
  y_.push_back(y);
  times_.push_back(time);
}

void TouchSequence::SetupFeatures(const Keyboard& keyboard, const DecoderParams& params) {
  const int n = size();
  // Appending a point changes values up to three places back. With 10 points done, point 10
  // changes the direction at 9, hence the turning at 8, hence the corner test at 7, so work
  // restarts at 7.
  const int first = std::max(0, processed_ - 3);
  // The key count is the row stride of both score tables. Rows kept from an earlier call stay
  // valid only if the count is unchanged until the next Reset.
  num_keys_ = keyboard.num_keys();
  nearest_.resize(n);
  turnings_.resize(n);
  directions_.resize(n);
  spans_.resize(n);
  corners_.resize(n);
  pauses_.resize(n);
  // Nearest keys come first because tap scoring compares against them; gesture features likewise
  // precede the transition scores that read them.
  for (int i = first; i < n; ++i) nearest_[i] = keyboard.NearestKeyCode(x_[i], y_[i]);
  if (is_gesture_) {
    SetupGestureFeatures(first, params);
    SetupTransitionScores(first, keyboard, params);
  }
  SetupPointScores(first, keyboard, params);
  processed_ = n;
}

void TouchSequence::SetupGestureFeatures(int first, const DecoderParams& params) {
  const int n = size();
  if (n < 2) return;
  const int start = std::max(1, first);
  const int end = n - 1;
  for (int j = start; j < end; ++j) {
    const float dx = x_[j + 1] - x_[j - 1];
    const float dy = y_[j + 1] - y_[j - 1];
    directions_[j] = (dx == 0.0f && dy == 0.0f) ? 0.0f : std::atan2(dy, dx);
  }
  // The end points have a neighbour on one side only and borrow the adjacent direction. This must
  // precede the turning loop, which reads both ends.
  directions_[0] = directions_[1];
  directions_[n - 1] = directions_[n - 2];
  for (int j = start; j < end; ++j) {
    // Comparing the directions on either side makes a turn peak at its corner: directions 0, 0,
    // pi/4, pi/2, pi/2 give turnings of pi/4, pi/2, pi/4 at the three inner points.
    turnings_[j] = AngleBetween(directions_[j - 1], directions_[j + 1]);
  }
  for (int j = start; j < end; ++j) {
    // In 64 bits: the times come from the application.
    spans_[j] = static_cast<float>(static_cast<int64_t>(times_[j + 1]) - times_[j - 1]);
  }
  const GestureSpatialParams& gesture = params.gesture_spatial_params();
  const float pause_threshold = gesture.pause_threshold();
  const float corner_threshold = gesture.corner_angle_threshold();
  // A mark needs a local maximum, strict on the left only, so a plateau is marked once: spans 20,
  // 300, 300, 20 mark the first 300 if it reaches the threshold. Starting at 2 leaves the first
  // two points unmarked.
  for (int j = std::max(2, first); j < end; ++j) {
    pauses_[j] = spans_[j] >= pause_threshold && spans_[j] > spans_[j - 1] &&
                 spans_[j] >= spans_[j + 1];
    corners_[j] = turnings_[j] >= corner_threshold && turnings_[j] > turnings_[j - 1] &&
                  turnings_[j] >= turnings_[j + 1];
  }
}

void TouchSequence::SetupTransitionScores(int first, const Keyboard& keyboard,
                                          const DecoderParams& params) {
  const int n = size();
  const size_t k_count = static_cast<size_t>(num_keys_);
  const size_t row = k_count * k_count;
  transition_scores_.resize(static_cast<size_t>(n) * row);
  const GestureSpatialParams& gesture = params.gesture_spatial_params();
  const float inverse_sigma = 1.0f / gesture.direction_sigma();
  const float base_weight = inverse_sigma * inverse_sigma;
  const float key_size = keyboard.key_size();
  for (int j = first; j < n; ++j) {
    float w = base_weight;
    // A wrong direction costs more over a longer step, measured in key sizes: with sigma 0.5, key
    // size 100 and a step of 50, the weight is 4 * 0.5 = 2. Point 0 has no step and keeps the base
    // weight.
    if (j > 0) w = w / key_size * (path_lengths_[j] - path_lengths_[j - 1]);
    const float c = corners_[j] ? gesture.corner_weight() * turnings_[j] : 0.0f;
    const float p = pauses_[j] ? gesture.pause_score() : 0.0f;
    const float direction = directions_[j];
    float* scores = &transition_scores_[static_cast<size_t>(j) * row];
    for (size_t l = 0; l < k_count; ++l) {
      for (size_t k = 0; k < k_count; ++k) {
        if (k == l) {
          // Staying on a key scores 0 even at a corner or pause, where moves to another key take
          // the extra terms.
          scores[k + l * k_count] = 0.0f;
          continue;
        }
        // The cap at pi/4 limits the direction loss to about 0.617 * w, however far the movement
        // points away from the target key.
        const float delta = std::min(
            AngleBetween(direction, keyboard.Direction(static_cast<int>(k), static_cast<int>(l))),
            kQuarterPi);
        scores[k + l * k_count] = p - delta * delta * w + c;
      }
    }
  }
}

void TouchSequence::SetupPointScores(int first, const Keyboard& keyboard,
                                     const DecoderParams& params) {
  const int n = size();
  const size_t k_count = static_cast<size_t>(num_keys_);
  point_scores_.resize(static_cast<size_t>(n) * k_count);
  const float sigma =
      is_gesture_ ? params.gesture_spatial_params().sigma() : params.tap_spatial_params().sigma();
  const float scale = keyboard.key_size() * sigma;
  const float non_nearest = params.tap_spatial_params().non_nearest_key_score();
  for (int i = first; i < n; ++i) {
    float* scores = &point_scores_[static_cast<size_t>(i) * k_count];
    for (size_t k = 0; k < k_count; ++k) {
      // Distance is measured in units of key size times sigma: with 100 and 0.7, a distance of 35
      // gives r = 0.5 and a score of -0.25.
      const float r = keyboard.PointKeyDistance(x_[i], y_[i], static_cast<int>(k)) / scale;
      float score = -r * r;
      // Codes are compared rather than key indices, so several keys sharing the nearest code all
      // avoid the extra score.
      if (!is_gesture_ && nearest_[i] != keyboard.code(static_cast<int>(k))) score += non_nearest;
      scores[k] = score;
    }
  }
}

void TouchSequence::TypedCodes(std::vector<int32_t>* codes) const {
  codes->clear();
  const int n = size();
  // SetupFeatures sizes the nearest keys and the corner and pause marks together, so this check
  // also keeps the reads below in range.
  if (static_cast<int>(nearest_.size()) != n) return;
  for (int i = 0; i < n; ++i) {
    if (is_gesture_ && !(i == 0 || i == n - 1 || corners_[i] || pauses_[i])) continue;
    const int32_t code = nearest_[i];
    // Points without a positive code are skipped, so a position in the result need not equal a
    // point index.
    if (code <= 0) continue;
    const int32_t folded = FoldCodepoint(code);
    // Gestures drop a code equal to the one just stored, after folding; taps keep it, so a double
    // letter survives.
    if (is_gesture_ && !codes->empty() && codes->back() == folded) continue;
    codes->push_back(folded);
  }
}

std::vector<int32_t> TouchSequence::TypedCodes() const {
  std::vector<int32_t> codes;
  TypedCodes(&codes);
  return codes;
}

bool TouchSequence::GestureInProgress() const {
  return is_gesture_ && !actions_.empty() && actions_.back() != kActionUp;
}

}  // namespace decoder
}  // namespace keyboard
