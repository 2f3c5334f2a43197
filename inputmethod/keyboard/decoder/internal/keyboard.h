// The geometry of one keyboard layout as the decoding core sees it: the
// decodable keys with their codes, centres and widths, the distances and
// directions between every pair of keys, and the distance from a touch point
// to a key. Built once per decoding session and never changed.
//
//   std::unique_ptr<Keyboard> keyboard = Keyboard::Create(layout);
//   if (keyboard == nullptr) ...;                // no decodable key
//   int16_t k = keyboard->KeyIndex('e');
//   float d = keyboard->PointKeyDistance(x, y, k) / keyboard->key_size();
//
// Key indices are positions in layout order among the decodable keys; -1
// means no key.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_KEYBOARD_H_
#define INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_KEYBOARD_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "base/logging.h"

namespace keyboard {
namespace decoder {

class KeyboardLayout;

class Keyboard {
 public:
  // Most keys a keyboard accepts. Indices are 16-bit, but the distance and
  // direction matrices grow with the square of the count: a layout from the
  // application with tens of thousands of keys would need gigabytes, so such
  // a layout is refused instead. Real layouts have a few hundred keys at most.
  static constexpr int kMaxKeys = 1024;

  // The keyboard of the layout's keys with a positive code that are not
  // excluded from decoding. Null, with an error logged, when there is no such
  // key, more than kMaxKeys of them, or the key size is not a positive
  // number.
  static std::unique_ptr<Keyboard> Create(const KeyboardLayout& layout);

  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  int num_keys() const { return static_cast<int>(codes_.size()); }
  // The typical key size; spatial scores measure distances in it.
  float key_size() const { return key_size_; }

  int32_t code(int key) const { return codes_[CheckedKey(key)]; }
  float x(int key) const { return x_[CheckedKey(key)]; }
  float y(int key) const { return y_[CheckedKey(key)]; }
  float width(int key) const { return widths_[CheckedKey(key)]; }
  const std::vector<int32_t>& codes() const { return codes_; }

  // Distance between the centres of keys i and j.
  float Distance(int i, int j) const { return distances_[Cell(i, j)]; }
  // Direction from the centre of key i to that of key j, in radians as
  // atan2 gives it; 0 for keys at the same centre.
  float Direction(int i, int j) const { return directions_[Cell(i, j)]; }

  // The first key with this code; -1 when none.
  int16_t KeyIndex(int32_t code) const;

  // The code of the key whose centre is nearest to the point; ties keep the
  // earlier key, and a point at infinity gets the last key.
  int32_t NearestKeyCode(float x, float y) const;

  // Distance from the point to the key: to its centre, or, for a key wider
  // than two key sizes (a space bar), to the horizontal segment through its
  // centre that stops half a key size short of either edge.
  float PointKeyDistance(float x, float y, int key) const;

  // For a letter with a two-letter spelling (ä as "ae") reached through the
  // key of its first letter `last_key`: the key of the second letter, which
  // may take a further touch point. -1 otherwise.
  int16_t AlternateKey(int32_t codepoint, int16_t last_key) const;

  // Whether `key` types `codepoint` itself or its folded form.
  bool IsDirectKey(int32_t codepoint, int16_t key) const;

  // The keys that can type `codepoint`: the key of its folded form first,
  // then the key of the first letter of its two-letter spelling and the key
  // of the (lower-cased) letter itself, each once.
  std::vector<int16_t> KeysForCodepoint(int32_t codepoint) const;

 private:
  Keyboard() = default;

  int CheckedKey(int key) const {
    CHECK_GE(key, 0);
    CHECK_LT(key, num_keys());
    return key;
  }
  size_t Cell(int i, int j) const {
    return static_cast<size_t>(CheckedKey(i)) * codes_.size() + CheckedKey(j);
  }

  float key_size_ = 0.0f;
  std::vector<int32_t> codes_;
  std::vector<float> x_;
  std::vector<float> y_;
  std::vector<float> widths_;
  // num_keys() x num_keys(), row by row.
  std::vector<float> distances_;
  std::vector<float> directions_;
};

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_KEYBOARD_H_
