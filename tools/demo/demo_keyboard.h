// The demo's keyboard: a phone-like QWERTY layout and made-up touch input
// on it, deterministic for a given seed.
#ifndef TOOLS_DEMO_DEMO_KEYBOARD_H_
#define TOOLS_DEMO_DEMO_KEYBOARD_H_

#include <cstdint>
#include <string>

#include "inputmethod/keyboard/decoder/proto/keyboard.pb.h"
#include "inputmethod/keyboard/decoder/proto/touch-points.pb.h"

namespace demo {

// Keys 100 wide and 150 high (key size 100); rows "qwertyuiop",
// "asdfghjkl" (shifted half a key) and "zxcvbnm" (shifted a key and a half),
// an apostrophe key after "m", and a space bar.
keyboard::decoder::KeyboardLayout QwertyLayout();

// One tap per letter of `word`, aimed at its key's centre and displaced by
// normal noise of `noise` key widths in x and y. Letters without a key are
// skipped.
keyboard::decoder::TouchData NoisyTaps(const keyboard::decoder::KeyboardLayout& layout,
                                       const std::string& word, float noise, uint32_t seed);

// A gesture trace through the centres of the keys of `word` (a letter that
// repeats the previous one is passed once), a point every 10 units and
// 10 ms, wobbling by `noise` key widths. With `closed` the last point lifts
// the finger.
keyboard::decoder::TouchData GestureTrace(const keyboard::decoder::KeyboardLayout& layout,
                                          const std::string& word, float noise, uint32_t seed,
                                          bool closed = true);

// The first `points` points of `trace`, still in progress (no lifting
// point).
keyboard::decoder::TouchData GesturePrefix(const keyboard::decoder::TouchData& trace,
                                           int points);

}  // namespace demo

#endif  // TOOLS_DEMO_DEMO_KEYBOARD_H_
