// Layouts and touch input for the decoding core's tests and benchmarks.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_DECODER_TEST_UTIL_H_
#define INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_DECODER_TEST_UTIL_H_

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "inputmethod/keyboard/decoder/proto/keyboard.pb.h"
#include "inputmethod/keyboard/decoder/proto/touch-points.pb.h"

namespace keyboard {
namespace decoder {
namespace test_util {

constexpr float kKeySize = 100.0f;

// A QWERTY layout with key size 100: rows at y = 50, 150, 250 (the second
// row shifted by half a key, the third by a key and a half), a space bar
// five keys wide centred at (550, 350), and an excluded shift key.
inline KeyboardLayout QwertyLayout() {
  KeyboardLayout layout;
  layout.set_key_size(kKeySize);
  layout.set_layout_width(1000.0f);
  layout.set_layout_height(400.0f);
  const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  const float offsets[] = {50.0f, 100.0f, 200.0f};
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; rows[r][i] != '\0'; ++i) {
      Key* key = layout.add_keys();
      key->set_code(rows[r][i]);
      key->set_x(offsets[r] + kKeySize * i);
      key->set_y(50.0f + kKeySize * r);
      key->set_width(kKeySize);
      key->set_height(kKeySize);
    }
  }
  Key* shift = layout.add_keys();
  shift->set_code(-1);
  shift->set_x(50.0f);
  shift->set_y(250.0f);
  shift->set_width(kKeySize);
  Key* space = layout.add_keys();
  space->set_code(' ');
  space->set_x(550.0f);
  space->set_y(350.0f);
  space->set_width(5 * kKeySize);
  space->set_height(kKeySize);
  return layout;
}

// The centre of the key of `code` in `layout`.
inline std::pair<float, float> KeyCentre(const KeyboardLayout& layout, int code) {
  for (const Key& key : layout.keys()) {
    if (key.code() == code) return {key.x(), key.y()};
  }
  return {-1.0f, -1.0f};
}

inline void AddTap(TouchData* data, float x, float y, int code) {
  TouchPoint* p = data->add_touch_points();
  p->set_action(TouchPoint::ACTION_DOWN);
  p->set_pointer_id(0);
  p->set_x(x);
  p->set_y(y);
  p->set_time(data->touch_points_size() * 100);
  p->set_tapped_code(code);
}

// Taps at the centres of the keys of `text`, shifted by (dx, dy).
inline TouchData Taps(const KeyboardLayout& layout, const std::string& text, float dx = 0.0f,
                      float dy = 0.0f) {
  TouchData data;
  for (char c : text) {
    const auto centre = KeyCentre(layout, c);
    AddTap(&data, centre.first + dx, centre.second + dy, c);
  }
  return data;
}

// A gesture through the given points: `steps` interpolated points per
// segment, 10 ms apart, the last point closing the gesture (action 1).
// `pause_at` (an index into `corners`, or -1) holds still there for 300 ms.
inline TouchData Gesture(const std::vector<std::pair<float, float>>& corners, int steps,
                         int pause_at = -1, bool closed = true) {
  TouchData data;
  data.set_is_gesture(true);
  int time = 0;
  auto add = [&](float x, float y, int action) {
    TouchPoint* p = data.add_touch_points();
    p->set_action(static_cast<TouchPoint::Action>(action));
    p->set_pointer_id(0);
    p->set_x(x);
    p->set_y(y);
    p->set_time(time);
    time += 10;
  };
  add(corners[0].first, corners[0].second, TouchPoint::ACTION_DOWN);
  for (size_t c = 1; c < corners.size(); ++c) {
    if (static_cast<int>(c - 1) == pause_at) time += 300;
    for (int s = 1; s <= steps; ++s) {
      const float t = static_cast<float>(s) / steps;
      const float x = corners[c - 1].first + (corners[c].first - corners[c - 1].first) * t;
      const float y = corners[c - 1].second + (corners[c].second - corners[c - 1].second) * t;
      const bool last = closed && c + 1 == corners.size() && s == steps;
      add(x, y, last ? TouchPoint::ACTION_UP : TouchPoint::ACTION_MOVE);
    }
  }
  return data;
}

// A gesture through the key centres of the letters of `word` (repeated
// letters visited once).
inline TouchData WordGesture(const KeyboardLayout& layout, const std::string& word, int steps,
                             int pause_at = -1, bool closed = true) {
  std::vector<std::pair<float, float>> corners;
  for (char c : word) {
    const auto centre = KeyCentre(layout, c);
    if (!corners.empty() && corners.back() == centre) continue;
    corners.push_back(centre);
  }
  return Gesture(corners, steps, pause_at, closed);
}

}  // namespace test_util
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_DECODER_TEST_UTIL_H_
