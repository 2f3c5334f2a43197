/*
 * Builds a synthetic keyboard and turns words into touch input for it. QwertyLayout places keys by
 * their centres; NoisyTaps and GestureTrace look up each letter's key there and displace the
 * points with a seeded Noise, so equal arguments give equal input. Taps carry the code of the
 * nearest key, gesture points carry none. GesturePrefix cuts a finished trace down to one still
 * being drawn.
 */
#include "tools/demo/demo_keyboard.h"

#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace demo {
namespace {

using keyboard::decoder::Key;
using keyboard::decoder::KeyboardLayout;
using keyboard::decoder::TouchData;
using keyboard::decoder::TouchPoint;

constexpr float kKeyWidth = 100.0f;
constexpr float kKeyHeight = 150.0f;

// Normal deviates from a fixed generator: std::mt19937's output is the
// same everywhere, unlike the standard library's distributions.
class Noise {
 public:
  explicit Noise(uint32_t seed) : engine_(seed) {}
  float Next() {
    // Adding 1 and dividing by 2^32 + 1 keeps u1 strictly between 0 and 1, so std::log never sees
    // 0. The two draws are separate statements, which fixes their order.
    const double u1 = (engine_() + 1.0) / 4294967297.0;
    const double u2 = (engine_() + 1.0) / 4294967297.0;
    return static_cast<float>(std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2));
  }

 private:
  std::mt19937 engine_;
};

void AddKey(KeyboardLayout* layout, int code, float x, float y, float width) {
  Key* key = layout->add_keys();
  key->set_code(code);
  key->set_x(x);
  key->set_y(y);
  key->set_width(width);
  key->set_height(kKeyHeight);
}

const Key* FindKey(const KeyboardLayout& layout, int code) {
  for (const Key& key : layout.keys()) {
    if (key.code() == code) return &key;
  }
  return nullptr;
}

TouchPoint* AddPoint(TouchData* data, float x, float y, int time, int code,
                     TouchPoint::Action action) {
  TouchPoint* point = data->add_touch_points();
  point->set_action(action);
  point->set_pointer_id(0);
  point->set_x(x);
  point->set_y(y);
  point->set_time(time);
  if (code > 0) point->set_tapped_code(code);
  return point;
}

// The code of the key nearest to (x, y).
int NearestCode(const KeyboardLayout& layout, float x, float y) {
  int best = 0;
  float best_distance = INFINITY;
  for (const Key& key : layout.keys()) {
    // Offsets are measured in key sizes, so 100 units off centre in x count as 1 on a letter but
    // 0.2 on the space bar, which is 500 wide. On a tie the earlier key wins.
    const float dx = (x - key.x()) / key.width();
    const float dy = (y - key.y()) / key.height();
    const float d = dx * dx + dy * dy;
    if (d < best_distance) {
      best_distance = d;
      best = key.code();
    }
  }
  return best;
}

}  // namespace

KeyboardLayout QwertyLayout() {
  KeyboardLayout layout;
  layout.set_key_size(kKeyWidth);
  layout.set_layout_width(10 * kKeyWidth);
  layout.set_layout_height(4 * kKeyHeight);
  const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm'"};
  // Centre of each row's first key in key widths: the rows start at x = 50, 100 and 150.
  const float offsets[] = {0.5f, 1.0f, 1.5f};
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; rows[r][i] != '\0'; ++i) {
      AddKey(&layout, rows[r][i], (offsets[r] + i) * kKeyWidth, (r + 0.5f) * kKeyHeight,
             kKeyWidth);
    }
  }
  AddKey(&layout, ' ', 5 * kKeyWidth, 3.5f * kKeyHeight, 5 * kKeyWidth);
  return layout;
}

TouchData NoisyTaps(const KeyboardLayout& layout, const std::string& word, float noise,
                    uint32_t seed) {
  Noise random(seed);
  TouchData data;
  data.set_is_gesture(false);
  int time = 0;
  for (char c : word) {
    const Key* key = FindKey(layout, static_cast<unsigned char>(c));
    // A skipped letter uses up neither random numbers nor time.
    if (key == nullptr) continue;
    const float x = key->x() + random.Next() * noise * kKeyWidth;
    const float y = key->y() + random.Next() * noise * kKeyWidth;
    AddPoint(&data, x, y, time, NearestCode(layout, x, y), TouchPoint::ACTION_DOWN);
    time += 180;
  }
  return data;
}

TouchData GestureTrace(const KeyboardLayout& layout, const std::string& word, float noise,
                       uint32_t seed, bool closed) {
  Noise random(seed);
  std::vector<std::pair<float, float>> corners;
  for (char c : word) {
    const Key* key = FindKey(layout, static_cast<unsigned char>(c));
    if (key == nullptr) continue;
    const std::pair<float, float> centre(key->x(), key->y());
    // "hello" gives four corners, h e l o; a repeated centre would be a segment of length zero.
    if (!corners.empty() && corners.back() == centre) continue;
    corners.push_back(centre);
  }
  TouchData data;
  data.set_is_gesture(true);
  if (corners.empty()) return data;
  int time = 0;
  // A slow wobble: the offset drifts from point to point.
  float wobble_x = 0, wobble_y = 0;
  auto add = [&](float x, float y, TouchPoint::Action action) {
    // Each offset keeps 0.8 of the last one, so neighbouring points move together; the spread
    // settles near a third of `noise` key widths.
    wobble_x = 0.8f * wobble_x + 0.2f * random.Next() * noise * kKeyWidth;
    wobble_y = 0.8f * wobble_y + 0.2f * random.Next() * noise * kKeyWidth;
    AddPoint(&data, x + wobble_x, y + wobble_y, time, 0, action);
    time += 10;
  };
  add(corners[0].first, corners[0].second, TouchPoint::ACTION_DOWN);
  for (size_t c = 1; c < corners.size(); ++c) {
    const float dx = corners[c].first - corners[c - 1].first;
    const float dy = corners[c].second - corners[c - 1].second;
    // Keys 100 apart give 10 steps. At least one step is taken, so the corner itself is passed, at
    // t = 1.
    const int steps = std::max(1, static_cast<int>(std::sqrt(dx * dx + dy * dy) / 10.0f));
    for (int s = 1; s <= steps; ++s) {
      const float t = static_cast<float>(s) / steps;
      add(corners[c - 1].first + dx * t, corners[c - 1].second + dy * t, TouchPoint::ACTION_MOVE);
    }
  }
  // A one-key trace gets a second point; otherwise the lift below would overwrite its only
  // ACTION_DOWN.
  if (corners.size() == 1) add(corners[0].first, corners[0].second, TouchPoint::ACTION_MOVE);
  if (closed) {
    data.mutable_touch_points(data.touch_points_size() - 1)->set_action(TouchPoint::ACTION_UP);
  }
  return data;
}

TouchData GesturePrefix(const TouchData& trace, int points) {
  TouchData prefix;
  prefix.set_is_gesture(true);
  for (int i = 0; i < points && i < trace.touch_points_size(); ++i) {
    *prefix.add_touch_points() = trace.touch_points(i);
    // Actions are rewritten, so even a prefix as long as the trace ends in a move.
    prefix.mutable_touch_points(i)->set_action(i == 0 ? TouchPoint::ACTION_DOWN
                                                      : TouchPoint::ACTION_MOVE);
  }
  return prefix;
}

}  // namespace demo
