// Read-only view of a darts-clone double array: 32-bit little-endian units
// used in place.
//
// A unit holds, for an inner node, its label (bits 0-7), a has-leaf flag
// (bit 8) and the offset of its children (bits 10-31, shifted left by 8 more
// when bit 9 is set); for a leaf, bit 31 set and a 31-bit value. The child of
// node `id` for byte b lies at id ^ offset ^ b and its leaf at id ^ offset.
//
// darts-clone trusts its array. Here every unit index is checked: a jump
// outside the array is no path, so a damaged array can answer wrongly but
// never reads past its units.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DARTS_DOUBLE_ARRAY_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DARTS_DOUBLE_ARRAY_H_

#include <cstddef>
#include <cstdint>

namespace quorra {
namespace engine {
namespace hmm {

class DartsDoubleArray {
 public:
  // Results of Traverse besides a leaf's value (which is never negative).
  static constexpr int kNoPath = -2;
  static constexpr int kNoLeaf = -1;

  static uint32_t Offset(uint32_t unit) { return (unit >> 10) << ((unit & (1U << 9)) >> 6); }
  static bool HasLeaf(uint32_t unit) { return ((unit >> 8) & 1) != 0; }
  static uint32_t Label(uint32_t unit) { return unit & ((1U << 31) | 0xFF); }
  static int Value(uint32_t unit) { return static_cast<int>(unit & 0x7FFFFFFF); }

  DartsDoubleArray() = default;

  // `units` points at `num_units` 4-byte units that must outlive the view.
  void Set(const uint8_t* units, size_t num_units) {
    units_ = units;
    num_units_ = units != nullptr ? num_units : 0;
  }
  size_t size() const { return num_units_; }

  // Follows the `length` bytes of `key` from *node (0 is the root). Returns
  // kNoPath when a byte has no child (or is 0, which no key holds) and
  // leaves *node as it was; otherwise moves *node to the node reached and
  // returns the value of its leaf, or kNoLeaf when it has none. No bytes
  // read only the leaf of *node.
  int Traverse(const char* key, size_t length, uint32_t* node) const;

 private:
  // Unit at `id`; false when `id` lies outside the array.
  bool Unit(uint64_t id, uint32_t* unit) const;

  const uint8_t* units_ = nullptr;
  size_t num_units_ = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DARTS_DOUBLE_ARRAY_H_
