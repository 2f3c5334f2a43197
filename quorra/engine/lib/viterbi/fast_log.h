// Table approximations of exp and log for scores in the natural-log domain,
// cheap enough for every arc of a lattice search.
//
//   float sum = LogAddExp(a, b);  // about log(exp(a) + exp(b))
#ifndef QUORRA_ENGINE_LIB_VITERBI_FAST_LOG_H_
#define QUORRA_ENGINE_LIB_VITERBI_FAST_LOG_H_

#include <cmath>
#include <cstdint>
#include <cstring>

namespace quorra {
namespace engine {
namespace lib {
namespace viterbi {

// The four tables in one array of 640 words: log2(1 + i/128) (128 floats),
// the slope to the next of those per 1/65536 (128 floats), the 23-bit
// mantissa of 2^(i/128) (128 integers) and 2^(j/32768) (256 floats), each
// float rounded to single precision.
const uint32_t* FastLogTables();

namespace fast_log_internal {

// The tables (generated, committed; see fast_log.cc).
extern const uint32_t kTables[640];

inline uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

inline float FromBits(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

}  // namespace fast_log_internal

// ln(x) for x > 0 (the sign bit is ignored; 0 and denormals give about -88).
// Inline, since it runs for every arc of a lattice search.
inline float FastLog(float x) {
  using namespace fast_log_internal;
  const uint32_t u = Bits(x);
  const int e = static_cast<int>((u >> 23) & 0xff) - 127;
  const int i = (u >> 16) & 0x7f;
  const uint32_t r = u & 0xffff;
  return (static_cast<float>(e) + FromBits(kTables[i]) +
          static_cast<float>(r) * FromBits(kTables[128 + i])) *
         0.6931472f;
}

namespace fast_log_internal {

// 2^(y - 383) for y = x * log2(e) + 383 in [257, 383]: y's mantissa holds
// the exponent in its top eight bits, then seven and eight bits of fraction.
inline float Exp2Biased(float y) {
  const uint32_t u = Bits(y);
  const uint32_t e = (u >> 15) & 0xff;
  const uint32_t i = (u >> 8) & 0x7f;
  const uint32_t j = u & 0xff;
  return FromBits(e << 23 | kTables[256 + i]) * FromBits(kTables[384 + j]);
}

// FastLog(1 + Exp2Biased(y)) for y strictly between 257 and 383, where the
// sum lies in [1, 2) and FastLog's exponent term is 0 (adding 0 to the
// non-negative table word changes no bit).
inline float Log1pExp2Biased(float y) {
  const uint32_t v = Bits(1.0f + Exp2Biased(y));
  const uint32_t i = (v >> 16) & 0x7f;
  const float r = static_cast<float>(static_cast<int>(v & 0xffff));
  const uint32_t* slope = kTables + 128;
  return (FromBits(kTables[i]) + r * FromBits(slope[i])) * 0.6931472f;
}

}  // namespace fast_log_internal

// exp(x) for x * log2(e) in [-126, 0]; outside that range the result is
// meaningless.
inline float FastExp(float x) { return fast_log_internal::Exp2Biased(x * 1.442695f + 383.0f); }

// log(exp(a) + exp(b)); exactly the larger operand when they differ by more
// than 126 / log2(e).
inline float LogAddExp(float a, float b) {
  using namespace fast_log_internal;
  const float d = std::fabs((a - b) * 1.442695f);
  // FastExp's argument for lo - hi: (lo - hi) * log2(e) is -d bit for bit,
  // since rounding is symmetric. Strictly between 257 and 383, d is below
  // 126 and not 0; the rest (equal, far apart, NaN) takes the plain route.
  const float y = 383.0f - d;
  const float hi = a > b ? a : b;
  if (__builtin_expect(Bits(y) - 0x43808001u < 0x43bf8000u - 0x43808001u, 1)) {
    return hi + Log1pExp2Biased(y);
  }
  if (d > 126.0f) return hi;
  const float lo = a > b ? b : a;
  return hi + FastLog(1.0f + FastExp(lo - hi));
}

}  // namespace viterbi
}  // namespace lib
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_LIB_VITERBI_FAST_LOG_H_
