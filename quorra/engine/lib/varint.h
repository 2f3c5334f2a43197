// Varints: an unsigned 32-bit value in little-endian base 128, 7 value bits a
// byte, the high bit set on every byte but the last; 1 to 5 bytes, and in a
// fifth byte only the four low bits may be used. A varint list is a byte
// string holding the varints of its values and nothing else (token lists in
// dictionary values).
#ifndef QUORRA_ENGINE_LIB_VARINT_H_
#define QUORRA_ENGINE_LIB_VARINT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"

namespace quorra {
namespace engine {

// The most bytes a varint takes.
constexpr int kMaxVarint32Bytes = 5;

// Decodes the varint at p, reading no byte at or past `end`. Returns the
// pointer past it, or null when it is malformed or runs past `end`.
const char* DecodeVarint32(const char* p, const char* end, uint32_t* out);

// Decodes the varint at *position of `bytes` and advances *position. False,
// nothing changed, when the position is at or past the end or the varint is
// malformed or runs past the end.
bool ReadVarint32At(absl::string_view bytes, uint32_t* position, uint32_t* value);

// Clears *values (when given) and appends each varint of `bytes`. True only
// when the string is consumed exactly; a malformed or truncated varint stops
// the walk with false, keeping the values decoded so far. Without a vector it
// only validates.
bool DecodeVarint32List(absl::string_view bytes, std::vector<uint32_t>* values);

// Writes 1 to 5 bytes at p; returns the end.
char* EncodeVarint32(char* p, uint32_t value);

// Appends the varint of `value` to *s.
void AppendVarint32(std::string* s, uint32_t value);

}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_LIB_VARINT_H_
