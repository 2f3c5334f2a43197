#include "quorra/engine/hmm/internal/storage/darts_double_array.h"

#include <cstring>

namespace quorra {
namespace engine {
namespace hmm {

bool DartsDoubleArray::Unit(uint64_t id, uint32_t* unit) const {
  if (id >= num_units_) return false;
  // Units are little-endian, the order of every host the system runs on; a
  // 4-byte copy compiles to one load.
  std::memcpy(unit, units_ + id * 4, 4);
  return true;
}

int DartsDoubleArray::Traverse(const char* key, size_t length, uint32_t* node) const {
  uint32_t id = *node;
  uint32_t unit = 0;
  if (!Unit(id, &unit)) return kNoPath;
  for (size_t i = 0; i < length; ++i) {
    const uint32_t byte = static_cast<uint8_t>(key[i]);
    if (byte == 0) return kNoPath;
    const uint32_t child = id ^ Offset(unit) ^ byte;
    if (!Unit(child, &unit) || Label(unit) != byte) return kNoPath;
    id = child;
  }
  if (!HasLeaf(unit)) {
    *node = id;
    return kNoLeaf;
  }
  uint32_t leaf = 0;
  if (!Unit(id ^ Offset(unit), &leaf)) return kNoPath;
  *node = id;
  return Value(leaf);
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
