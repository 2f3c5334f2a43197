/*
 * Converts 32-bit values to and from base 128 bytes. DecodeVarint32 and both string readers end in
 * one local Decode, and differ in what they check first and leave behind on failure. Padded forms
 * are accepted: the bytes 80 00 (hex) read as 0, though the encoder writes 0 as one byte.
 */
#include "quorra/engine/lib/varint.h"

namespace quorra {
namespace engine {

namespace {

// Decodes a varint that may run up to `end`. The common case, five or more
// bytes left, needs no per-byte end checks.
inline const char* Decode(const char* p, const char* end, uint32_t* out) {
  if (end - p >= kMaxVarint32Bytes) {
    const uint8_t* q = reinterpret_cast<const uint8_t*>(p);
    uint32_t value = q[0];
    if (value < 0x80) {
      *out = value;
      return p + 1;
    }
    // The byte was added whole, so its continuation bit comes out once another byte must follow.
    // For AC 02: 172 - 128 = 44, then 44 + (2 << 7) = 300.
    value -= 0x80;
    uint32_t byte = q[1];
    value += byte << 7;
    if (byte < 0x80) {
      *out = value;
      return p + 2;
    }
    value -= 0x80u << 7;
    byte = q[2];
    value += byte << 14;
    if (byte < 0x80) {
      *out = value;
      return p + 3;
    }
    value -= 0x80u << 14;
    byte = q[3];
    value += byte << 21;
    if (byte < 0x80) {
      *out = value;
      return p + 4;
    }
    value -= 0x80u << 21;
    byte = q[4];
    // The limit also turns away a set high bit, so a sixth byte is never read.
    if (byte > 0x0F) return nullptr;  // bits above 31
    *out = value + (byte << 28);
    return p + 5;
  }
  uint32_t value = 0;
  for (int k = 0; k < kMaxVarint32Bytes; ++k) {
    if (p >= end) return nullptr;
    const uint8_t byte = static_cast<uint8_t>(*p++);
    if (k == kMaxVarint32Bytes - 1) {
      if (byte > 0x0F) return nullptr;
      *out = value | (static_cast<uint32_t>(byte) << 28);
      return p;
    }
    value |= static_cast<uint32_t>(byte & 0x7F) << (7 * k);
    if ((byte & 0x80) == 0) {
      *out = value;
      return p;
    }
  }
  return nullptr;  // not reached
}

}  // namespace

const char* DecodeVarint32(const char* p, const char* end, uint32_t* out) {
  if (p == nullptr || end == nullptr || p >= end) return nullptr;
  return Decode(p, end, out);
}

bool ReadVarint32At(absl::string_view bytes, uint32_t* position, uint32_t* value) {
  if (position == nullptr || value == nullptr || *position >= bytes.size()) return false;
  const char* start = bytes.data() + *position;
  // Decoding into a local keeps *value untouched on failure.
  uint32_t decoded;
  const char* next = DecodeVarint32(start, bytes.data() + bytes.size(), &decoded);
  if (next == nullptr) return false;
  *value = decoded;
  *position += static_cast<uint32_t>(next - start);
  return true;
}

bool DecodeVarint32List(absl::string_view bytes, std::vector<uint32_t>* values) {
  if (values != nullptr) values->clear();
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    uint32_t value;
    // Success moves p by at least one byte, so the walk ends.
    p = Decode(p, end, &value);
    if (p == nullptr) return false;
    if (values != nullptr) values->push_back(value);
  }
  return true;
}

char* EncodeVarint32(char* p, uint32_t value) {
  // The cast keeps the low eight bits: 300 | 0x80 is 0x1AC, stored as AC, and 300 >> 7 leaves 2
  // for the last byte.
  while (value >= 0x80) {
    *p++ = static_cast<char>(value | 0x80);
    value >>= 7;
  }
  *p++ = static_cast<char>(value);
  return p;
}

void AppendVarint32(std::string* s, uint32_t value) {
  char bytes[kMaxVarint32Bytes];
  s->append(bytes, EncodeVarint32(bytes, value));
}

}  // namespace engine
}  // namespace quorra
