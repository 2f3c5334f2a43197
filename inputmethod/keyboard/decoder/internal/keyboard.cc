/*
 * Copies the decodable keys of a layout into parallel vectors and answers geometry and spelling
 * queries from them. Create does the filtering and validation and fills both pairwise matrices, so
 * later queries read fixed data. One key index addresses the same key in all the vectors and in
 * the matrix rows and columns. The codepoint queries lower-case and fold their input before they
 * look up a key by its code.
 */
#include "inputmethod/keyboard/decoder/internal/keyboard.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "inputmethod/keyboard/decoder/internal/codepoint_folding.h"
#include "inputmethod/keyboard/decoder/proto/keyboard.pb.h"

namespace keyboard {
namespace decoder {

std::unique_ptr<Keyboard> Keyboard::Create(const KeyboardLayout& layout) {
  std::unique_ptr<Keyboard> keyboard(new Keyboard);
  keyboard->key_size_ = layout.key_size();
  for (const Key& key : layout.keys()) {
    // Skipped keys take no index, so the remaining ones stay densely numbered in layout order.
    if (key.code() <= 0 || key.exclude_from_decoding()) continue;
    // Tested before the push, so key 1024 is accepted and the next valid one is refused, ahead of
    // the n * n allocations below.
    if (keyboard->codes_.size() == static_cast<size_t>(kMaxKeys)) {
      LOG(ERROR) << "Cannot create a keyboard with more than " << kMaxKeys
                 << " valid keys";
      return nullptr;
    }
    keyboard->codes_.push_back(key.code());
    keyboard->x_.push_back(key.x());
    keyboard->y_.push_back(key.y());
    keyboard->widths_.push_back(key.width());
  }
  const size_t n = keyboard->codes_.size();
  if (n == 0) {
    LOG(ERROR) << "Cannot create a keyboard with 0 valid keys";
    return nullptr;
  }
  // Every spatial score divides by the key size.
  if (!(keyboard->key_size_ > 0.0f) || !std::isfinite(keyboard->key_size_)) {
    // A NaN key size ends up here too: it fails the > 0 comparison, which the negation turns into
    // a refusal.
    LOG(ERROR) << "Cannot create a keyboard with key size "
               << keyboard->key_size_;
    return nullptr;
  }

  keyboard->distances_.assign(n * n, 0.0f);
  keyboard->directions_.assign(n * n, 0.0f);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      if (i == j) continue;
      const float dx = keyboard->x_[j] - keyboard->x_[i];
      const float dy = keyboard->y_[j] - keyboard->y_[i];
      keyboard->distances_[i * n + j] = std::hypot(dx, dy);
      keyboard->directions_[i * n + j] =
          (dx == 0.0f && dy == 0.0f) ? 0.0f : std::atan2(dy, dx);
    }
  }
  return keyboard;
}

// A linear scan in which the first of several keys with the same code wins. The cast cannot
// overflow, as Create admits at most kMaxKeys keys.
int16_t Keyboard::KeyIndex(int32_t code) const {
  for (size_t k = 0; k < codes_.size(); ++k) {
    if (codes_[k] == code) return static_cast<int16_t>(k);
  }
  return -1;
}

int32_t Keyboard::NearestKeyCode(float x, float y) const {
  float best = std::numeric_limits<float>::infinity();
  int32_t best_code = 0;
  for (size_t k = 0; k < codes_.size(); ++k) {
    const float d = std::hypot(x - x_[k], y - y_[k]);
    // While the best distance is infinite any key replaces it, which gives a point at infinity the
    // last key instead of code 0. Once it is finite, the strict comparison keeps the earlier key
    // on a tie.
    if (d < best || std::isinf(best)) {
      best = d;
      best_code = codes_[k];
    }
  }
  return best_code;
}

float Keyboard::PointKeyDistance(float x, float y, int key) const {
  CheckedKey(key);
  const float kx = x_[key];
  const float ky = y_[key];
  const float width = widths_[key];
  if (width <= 2.0f * key_size_) return std::hypot(x - kx, y - ky);
  // With key size 40, a 200 wide key centred at x = 100 has half = 80, a segment from 20 to 180. A
  // point at x = 200 on its row is clamped to 180 and so lies 20 away.
  const float half = (width - key_size_) / 2.0f;
  const float nearest_x = std::min(std::max(x, kx - half), kx + half);
  return std::hypot(x - nearest_x, y - ky);
}

int16_t Keyboard::AlternateKey(int32_t codepoint, int16_t last_key) const {
  const AlternateSpelling* alternate =
      FindAlternateSpelling(ToLowerCodepoint(codepoint));
  if (alternate == nullptr) return -1;
  const int16_t first = KeyIndex(alternate->first);
  // Without a key for the first letter nothing was typed through it.
  if (first < 0 || last_key != first) return -1;
  return KeyIndex(alternate->second);
}

bool Keyboard::IsDirectKey(int32_t codepoint, int16_t key) const {
  const int32_t lower = ToLowerCodepoint(codepoint);
  return key == KeyIndex(FoldCodepoint(lower)) || key == KeyIndex(lower);
}

std::vector<int16_t> Keyboard::KeysForCodepoint(int32_t codepoint) const {
  std::vector<int16_t> keys;
  const int32_t lower = ToLowerCodepoint(codepoint);
  const int32_t folded = FoldCodepoint(lower);
  const int16_t direct = KeyIndex(folded);
  // A plain letter such as e folds to itself and is finished here. For ä the direct key is a,
  // which is also the first letter of "ae", so the checks against direct below keep it from being
  // listed twice.
  if (direct >= 0) {
    keys.push_back(direct);
    if (lower == folded) return keys;
  }
  if (const AlternateSpelling* alternate = FindAlternateSpelling(lower)) {
    const int16_t first = KeyIndex(alternate->first);
    if (first >= 0 && first != direct) keys.push_back(first);
  }
  const int16_t own = KeyIndex(lower);
  if (own >= 0 && own != direct) keys.push_back(own);
  return keys;
}

}  // namespace decoder
}  // namespace keyboard
