// Costs of the keyboard model: building it for a session, and the per-point
// and per-letter lookups of the search.
#include <cstdint>
#include <memory>
#include <string>

#include "benchmark/benchmark.h"
#include "inputmethod/keyboard/decoder/internal/codepoint_folding.h"
#include "inputmethod/keyboard/decoder/internal/keyboard.h"
#include "inputmethod/keyboard/decoder/proto/keyboard.pb.h"

namespace keyboard {
namespace decoder {
namespace {

// Times the creation of a Keyboard, three kinds of lookup on one, and codepoint folding, which
// needs no keyboard. Qwerty supplies the same 27-key layout throughout. The lookup benchmarks
// create their keyboard ahead of the loop, so its cost stays out of their figures.
constexpr float kKeySize = 40.0f;

KeyboardLayout Qwerty() {
  KeyboardLayout layout;
  layout.set_key_size(kKeySize);
  const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  for (int r = 0; r < 3; ++r) {
    const std::string letters = rows[r];
    for (size_t i = 0; i < letters.size(); ++i) {
      Key* key = layout.add_keys();
      key->set_code(letters[i]);
      // Each row starts 20 further right than the one above: 'q' is at (20, 20), 'a' at (40, 60),
      // 'z' at (60, 100).
      key->set_x(20 + 20 * r + kKeySize * i);
      key->set_y(20 + kKeySize * r);
      key->set_width(kKeySize);
    }
  }
  Key* space = layout.add_keys();
  space->set_code(' ');
  space->set_x(200);
  space->set_y(140);
  space->set_width(5 * kKeySize);
  return layout;
}

void BM_CreateKeyboard(benchmark::State& state) {
  const KeyboardLayout layout = Qwerty();
  // The returned keyboard is a temporary, so its destruction is timed too.
  for (auto _ : state) benchmark::DoNotOptimize(Keyboard::Create(layout));
}
BENCHMARK(BM_CreateKeyboard);

void BM_NearestKeyCode(benchmark::State& state) {
  const std::unique_ptr<Keyboard> kb = Keyboard::Create(Qwerty());
  float x = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kb->NearestKeyCode(x, 70));
    // Sweeps x through 0, 7, ... 406 and back to 0, at a height between the second and third rows.
    x = x > 400 ? 0 : x + 7;
  }
}
BENCHMARK(BM_NearestKeyCode);

void BM_PointKeyDistanceAllKeys(benchmark::State& state) {
  const std::unique_ptr<Keyboard> kb = Keyboard::Create(Qwerty());
  for (auto _ : state) {
    float sum = 0;
    for (int k = 0; k < kb->num_keys(); ++k)
      sum += kb->PointKeyDistance(123, 77, k);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_PointKeyDistanceAllKeys);

void BM_KeysForCodepoint(benchmark::State& state) {
  const std::unique_ptr<Keyboard> kb = Keyboard::Create(Qwerty());
  // A plain letter, two accented ones, a stroked one and a Cyrillic one. The 5 in the index step
  // below must match this count.
  const int32_t letters[] = {'e', 0x00E9, 0x00E4, 0x0141, 0x0430};
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kb->KeysForCodepoint(letters[i]));
    i = (i + 1) % 5;
  }
}
BENCHMARK(BM_KeysForCodepoint);

void BM_FoldCodepoint(benchmark::State& state) {
  int32_t c = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FoldCodepoint(c));
    // 97 is odd, so the walk visits all 65,536 values before it repeats.
    c = (c + 97) & 0xFFFF;
  }
}
BENCHMARK(BM_FoldCodepoint);

}  // namespace
}  // namespace decoder
}  // namespace keyboard
