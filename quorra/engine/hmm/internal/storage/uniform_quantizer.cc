/*
 * Builds a table of evenly spaced levels and finds the level nearest to a score. Init fills the
 * table, and Encode searches only its first levels_ entries, even where a range multiplier makes
 * the table longer.
 */
#include "quorra/engine/hmm/internal/storage/uniform_quantizer.h"

#include <cmath>
#include <new>
#include <stdexcept>

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr uint64_t kMaxTableSize = uint64_t{1} << 26;

}  // namespace

UniformQuantizer::UniformQuantizer() : UniformQuantizer(1) {}

UniformQuantizer::UniformQuantizer(uint32_t range_multiplier)
    : range_multiplier_(range_multiplier == 0 ? 1 : range_multiplier) {
  Init(20.0f, 8);
}

bool UniformQuantizer::Init(float max_value, int bits) {
  // Without a level Encode would read before the table.
  if (bits < 1 || bits > 31) return false;
  const uint64_t levels = uint64_t{1} << bits;
  // With multiplier 2 and 8 bits this is 2 x 255 = 510, so the table has 511 entries.
  const uint64_t last = uint64_t{range_multiplier_} * (levels - 1);
  // The level count is an int32, and the table is filled at once.
  if (levels > INT32_MAX || last >= kMaxTableSize) return false;
  std::vector<float> table;
  try {
    table.resize(static_cast<size_t>(last) + 1);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  const double step = static_cast<double>(max_value) / static_cast<double>(levels - 1);
  for (uint64_t i = 0; i <= last; ++i) table[i] = static_cast<float>(step * static_cast<double>(i));
  table_.swap(table);
  max_value_ = max_value;
  bits_ = bits;
  levels_ = static_cast<int32_t>(levels);
  last_index_ = static_cast<uint32_t>(last);
  return true;
}

int UniformQuantizer::Encode(float x) const {
  if (std::isnan(x)) return 0;
  const int top = levels_ - 1;
  if (x >= table_[top]) return top;
  // The test above ensures x < table_[top], so the scan stops by i + 1 = top. A negative x or one
  // below the first step stays at i = 0.
  int i = 0;
  while (table_[i + 1] < x) ++i;
  return x - table_[i] <= table_[i + 1] - x ? i : i + 1;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
