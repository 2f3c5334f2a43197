#include "inputmethod/keyboard/lm/louds/marisa_pieces.h"

#include <cstring>

#include "base/stringprintf.h"

namespace keyboard {
namespace lm {
namespace louds {
namespace {

// marisa's rank index: per block of 512 bits the number of 1-bits before the
// block, and seven offsets inside the block packed into two words.
constexpr size_t kRankBlockBits = 512;
constexpr size_t kRankIndexBytes = 12;
constexpr size_t kSelectInterval = 512;

size_t PaddingTo8(uint64_t n) { return static_cast<size_t>((8 - (n % 8)) % 8); }

uint64_t Unit(const uint8_t* units, size_t i) {
  uint64_t unit = 0;
  LoadU64LE(units, (i + 1) * 8, i * 8, &unit);
  return unit;
}

// The 1-bits of [0, end) of the bits in `units`.
uint64_t UnitMasked(const uint8_t* units, size_t i, size_t size) {
  uint64_t unit = Unit(units, i);
  const size_t used = size - i * 64;
  if (used < 64) unit &= (uint64_t{1} << used) - 1;
  return unit;
}

// Position of the k-th (from 0) 1-bit of `unit`, which has more than k.
size_t SelectInUnit(uint64_t unit, size_t k) {
  for (size_t bit = 0;; ++bit) {
    if ((unit >> bit) & 1) {
      if (k == 0) return bit;
      --k;
    }
  }
}

// Recomputes marisa's select index of the 1-bits (ones) or 0-bits of the
// bits and compares it with the stored one.
bool SelectIndexMatches(const uint8_t* units, size_t size, bool ones, const uint8_t* stored,
                        size_t stored_count) {
  size_t entry = 0;
  size_t seen = 0;  // matching bits before the current unit
  const size_t num_units = (size + 63) / 64;
  for (size_t u = 0; u < num_units; ++u) {
    uint64_t unit = Unit(units, u);
    if (!ones) unit = ~unit;
    const size_t used = size - u * 64;
    if (used < 64) unit &= (uint64_t{1} << used) - 1;
    const size_t count = static_cast<size_t>(__builtin_popcountll(unit));
    // Every matching bit whose number is a multiple of the interval has an
    // entry holding its position.
    size_t next = (seen + kSelectInterval - 1) / kSelectInterval * kSelectInterval;
    while (next < seen + count) {
      uint32_t value = 0;
      if (entry >= stored_count || !LoadU32LE(stored, stored_count * 4, entry * 4, &value) ||
          value != u * 64 + SelectInUnit(unit, next - seen)) {
        return false;
      }
      ++entry;
      next += kSelectInterval;
    }
    seen += count;
  }
  // The last entry is the size.
  uint32_t last = 0;
  return entry + 1 == stored_count && LoadU32LE(stored, stored_count * 4, entry * 4, &last) &&
         last == size;
}

// Recomputes marisa's rank index and compares it with the stored one.
bool RankIndexMatches(const uint8_t* units, size_t size, size_t num_1s, const uint8_t* stored,
                      size_t stored_count) {
  const size_t blocks = (size + kRankBlockBits - 1) / kRankBlockBits;
  // An empty vector that was never indexed answers no rank query anyway.
  if (size == 0 && stored_count == 0) return true;
  if (stored_count != blocks + 1) return false;
  const size_t stored_bytes = stored_count * kRankIndexBytes;
  size_t before = 0;  // 1-bits before the block
  for (size_t b = 0; b <= blocks; ++b) {
    uint32_t rel[8] = {0};
    size_t in_block = 0;
    if (b < blocks) {
      for (size_t k = 0; k < 8; ++k) {
        rel[k] = static_cast<uint32_t>(in_block);
        const size_t u = b * 8 + k;
        if (u * 64 < size) {
          in_block += static_cast<size_t>(__builtin_popcountll(UnitMasked(units, u, size)));
        }
      }
    }
    const uint32_t abs = static_cast<uint32_t>(b < blocks ? before : num_1s);
    const uint32_t lo = (rel[1] & 0x7FU) | ((rel[2] & 0xFFU) << 7) | ((rel[3] & 0xFFU) << 15) |
                        ((rel[4] & 0x1FFU) << 23);
    const uint32_t hi = (rel[5] & 0x1FFU) | ((rel[6] & 0x1FFU) << 9) | ((rel[7] & 0x1FFU) << 18);
    uint32_t s_abs = 0, s_lo = 0, s_hi = 0;
    const size_t at = b * kRankIndexBytes;
    if (!LoadU32LE(stored, stored_bytes, at, &s_abs) ||
        !LoadU32LE(stored, stored_bytes, at + 4, &s_lo) ||
        !LoadU32LE(stored, stored_bytes, at + 8, &s_hi) || s_abs != abs || s_lo != lo ||
        s_hi != hi) {
      return false;
    }
    before += in_block;
  }
  return true;
}

}  // namespace

bool PieceReader::Fail(const std::string& what) {
  if (error_.empty()) error_ = what;
  return false;
}

bool PieceReader::ReadPaddedU32(const char* name, uint32_t* value) {
  if (!reader_.ReadU32LE(value) || !reader_.Skip(4)) {
    return Fail(std::string(name) + ": region ends inside the piece");
  }
  return true;
}

bool PieceReader::ReadPaddedU8(const char* name, uint8_t* value) {
  if (!reader_.ReadU8(value) || !reader_.Skip(7)) {
    return Fail(std::string(name) + ": region ends inside the piece");
  }
  return true;
}

bool PieceReader::ReadPaddedF32(const char* name, float* value) {
  uint32_t bits = 0;
  if (!ReadPaddedU32(name, &bits)) return false;
  std::memcpy(value, &bits, sizeof(bits));
  return true;
}

bool PieceReader::ReadU32(const char* name, uint32_t* value) {
  if (!reader_.ReadU32LE(value)) return Fail(std::string(name) + ": region ends inside the piece");
  return true;
}

bool PieceReader::ReadU64(const char* name, uint64_t* value) {
  if (!reader_.ReadU64LE(value)) return Fail(std::string(name) + ": region ends inside the piece");
  return true;
}

bool PieceReader::FindVector(const char* name, size_t element_size, uint64_t* bytes,
                             size_t* elements_at, size_t* end) {
  if (!reader_.ReadU64LE(bytes)) {
    return Fail(std::string(name) + ": region ends inside the piece");
  }
  // The count is read as 64 bits and compared with what is left before any
  // arithmetic, so no count can wrap an offset.
  if (*bytes > reader_.remaining()) {
    return Fail(StringPrintf("%s: %llu bytes claimed, %zu left in the region", name,
                             static_cast<unsigned long long>(*bytes), reader_.remaining()));
  }
  if (*bytes % element_size != 0) {
    return Fail(StringPrintf("%s: %llu bytes is not a whole number of %zu-byte elements", name,
                             static_cast<unsigned long long>(*bytes), element_size));
  }
  *elements_at = reader_.position();
  const size_t n = static_cast<size_t>(*bytes);
  if (!reader_.Skip(n) || !reader_.Skip(PaddingTo8(n))) {
    return Fail(std::string(name) + ": region ends inside the piece");
  }
  *end = reader_.position();
  return true;
}

bool PieceReader::ReadBitVector(const char* name, unsigned needs, MappedBitVector* out) {
  const size_t begin = reader_.position();
  const std::string units_name = std::string(name) + " units";
  uint64_t unit_bytes = 0;
  size_t units_at = 0;
  size_t after = 0;
  // Units are read as 64-bit words. A file written by a 32-bit build holds
  // 32-bit units in pairs, which on a little-endian machine are the same
  // bytes.
  if (!FindVector(units_name.c_str(), 8, &unit_bytes, &units_at, &after)) return false;
  uint32_t size = 0;
  uint32_t num_1s = 0;
  if (!reader_.ReadU32LE(&size) || !reader_.ReadU32LE(&num_1s)) {
    return Fail(std::string(name) + ": region ends inside the piece");
  }
  const std::string ranks_name = std::string(name) + " rank index";
  const std::string select0_name = std::string(name) + " select0 index";
  const std::string select1_name = std::string(name) + " select1 index";
  uint64_t rank_bytes = 0, select0_bytes = 0, select1_bytes = 0;
  size_t ranks_at = 0, select0_at = 0, select1_at = 0, end = 0;
  if (!FindVector(ranks_name.c_str(), kRankIndexBytes, &rank_bytes, &ranks_at, &end) ||
      !FindVector(select0_name.c_str(), 4, &select0_bytes, &select0_at, &end) ||
      !FindVector(select1_name.c_str(), 4, &select1_bytes, &select1_at, &end)) {
    return false;
  }

  const uint64_t expected_units = (uint64_t{size} + 63) / 64;
  if (unit_bytes != expected_units * 8) {
    return Fail(StringPrintf("%s: %llu unit bytes for %u bits", name,
                             static_cast<unsigned long long>(unit_bytes), size));
  }
  const uint8_t* units = data_ + units_at;
  size_t counted = 0;
  for (size_t u = 0; u < expected_units; ++u) {
    counted += static_cast<size_t>(__builtin_popcountll(UnitMasked(units, u, size)));
  }
  if (counted != num_1s) {
    return Fail(StringPrintf("%s: %u 1-bits recorded, %zu present", name, num_1s, counted));
  }
  const bool has_select0 = select0_bytes != 0;
  const bool has_select1 = select1_bytes != 0;
  // marisa's select starts from the rank index, so an unindexed vector
  // must have no select index either.
  const bool unindexed =
      (needs & kMayLackRankIndex) && rank_bytes == 0 && !has_select0 && !has_select1;
  if (!unindexed && !RankIndexMatches(units, size, num_1s, data_ + ranks_at,
                                      static_cast<size_t>(rank_bytes / kRankIndexBytes))) {
    return Fail(std::string(name) + ": rank index is missing or does not match the bits");
  }
  if ((needs & kNeedsSelect0) && !has_select0) {
    return Fail(std::string(name) + ": select0 index is missing");
  }
  if ((needs & kNeedsSelect1) && !has_select1) {
    return Fail(std::string(name) + ": select1 index is missing");
  }
  if (has_select0 && !SelectIndexMatches(units, size, false, data_ + select0_at,
                                         static_cast<size_t>(select0_bytes / 4))) {
    return Fail(std::string(name) + ": select0 index does not match the bits");
  }
  if (has_select1 && !SelectIndexMatches(units, size, true, data_ + select1_at,
                                         static_cast<size_t>(select1_bytes / 4))) {
    return Fail(std::string(name) + ": select1 index does not match the bits");
  }

  if (!MapPiece(name, begin, end, &out->bits_)) return false;
  out->size_ = size;
  out->num_1s_ = num_1s;
  out->has_rank_index_ = !unindexed;
  out->has_select0_ = has_select0;
  out->has_select1_ = has_select1;
  return reader_.Seek(end);
}

}  // namespace louds
}  // namespace lm
}  // namespace keyboard
