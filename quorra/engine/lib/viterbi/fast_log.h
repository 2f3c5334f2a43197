// Table approximations of exp and log for scores in the natural-log domain,
// cheap enough for every arc of a lattice search.
//
//   float sum = LogAddExp(a, b);  // about log(exp(a) + exp(b))
#ifndef QUORRA_ENGINE_LIB_VITERBI_FAST_LOG_H_
#define QUORRA_ENGINE_LIB_VITERBI_FAST_LOG_H_

#include <cstdint>

namespace quorra {
namespace engine {
namespace lib {
namespace viterbi {

// The four tables in one array of 640 words: log2(1 + i/128) (128 floats),
// the slope to the next of those per 1/65536 (128 floats), the 23-bit
// mantissa of 2^(i/128) (128 integers) and 2^(j/32768) (256 floats), each
// float rounded to single precision.
const uint32_t* FastLogTables();

// ln(x) for x > 0 (the sign bit is ignored; 0 and denormals give about -88).
float FastLog(float x);
// exp(x) for x * log2(e) in [-126, 0]; outside that range the result is
// meaningless.
float FastExp(float x);
// log(exp(a) + exp(b)); exactly the larger operand when they differ by more
// than 126 / log2(e).
float LogAddExp(float a, float b);

}  // namespace viterbi
}  // namespace lib
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_LIB_VITERBI_FAST_LOG_H_
