/*
 * Approximates log, exp and log-add by cutting a float's bits into indices for one 640-word table,
 * which is filled once and then only read. LogAddExp is built from FastLog and FastExp.
 */
#include "quorra/engine/lib/viterbi/fast_log.h"

#include <cmath>
#include <cstring>

namespace quorra {
namespace engine {
namespace lib {
namespace viterbi {
namespace {

constexpr float kLog2E = 1.442695f;
constexpr float kLn2 = 0.6931472f;

uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

float FromBits(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

struct Tables {
  uint32_t words[640];
  Tables() {
    for (int i = 0; i < 128; ++i) {
      const double here = std::log2(1.0 + i / 128.0);
      const double next = std::log2(1.0 + (i + 1) / 128.0);
      words[i] = Bits(static_cast<float>(here));
      // Per unit of the 16 mantissa bits left below the index, which FastLog multiplies in.
      words[128 + i] = Bits(static_cast<float>((next - here) / 65536.0));
      // Without its exponent bits, the word can be ORed with the exponent FastExp computes.
      words[256 + i] = Bits(static_cast<float>(std::exp2(i / 128.0))) & 0x7fffff;
    }
    for (int j = 0; j < 256; ++j) words[384 + j] = Bits(static_cast<float>(std::exp2(j / 32768.0)));
  }
};

// Made on first use, so that load-time callers find them filled.
const uint32_t* Words() {
  static const Tables tables;
  return tables.words;
}

float TableFloat(const uint32_t* words, int index) { return FromBits(words[index]); }

}  // namespace

const uint32_t* FastLogTables() { return Words(); }

float FastLog(float x) {
  const uint32_t* words = Words();
  const uint32_t u = Bits(x);
  // For x = 3, e is 1, i is 64 and r is 0: (1 + log2(1.5)) * ln 2 is about 1.0986.
  const int e = static_cast<int>((u >> 23) & 0xff) - 127;
  const int i = (u >> 16) & 0x7f;
  const uint32_t r = u & 0xffff;
  return (static_cast<float>(e) + TableFloat(words, i) + static_cast<float>(r) * TableFloat(words, 128 + i)) *
         kLn2;
}

float FastExp(float x) {
  const uint32_t* words = Words();
  // 383 is 256 + 127: floats in [256, 512) step by 1/32768, and 127 is the exponent bias. x = 0
  // gives e = 127, i = j = 0, and so 1.
  const float y = x * kLog2E + 383.0f;
  const uint32_t u = Bits(y);
  const uint32_t e = (u >> 15) & 0xff;
  const uint32_t i = (u >> 8) & 0x7f;
  const uint32_t j = u & 0xff;
  return FromBits(e << 23 | words[256 + i]) * TableFloat(words, 384 + j);
}

float LogAddExp(float a, float b) {
  const float d = (a - b) * kLog2E;
  // Past this distance y would fall below 257 and leave no normal exponent.
  if (std::fabs(d) > 126.0f) return a > b ? a : b;
  const float hi = a > b ? a : b;
  const float lo = a > b ? b : a;
  return hi + FastLog(1.0f + FastExp(lo - hi));
}

}  // namespace viterbi
}  // namespace lib
}  // namespace engine
}  // namespace quorra
