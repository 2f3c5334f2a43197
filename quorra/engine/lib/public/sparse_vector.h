// Records of one size for a sorted set of ids, read in place: a bit vector
// with a bit set for every id that has a record, and the records in id
// order. The record of id i is number rank1(i) (the set bits below i).
//
// Image: the bit vector's image (padded to 8), the records as a sized block
// (u64 length, bytes, padding to 8), u32 record size.
#ifndef QUORRA_ENGINE_LIB_PUBLIC_SPARSE_VECTOR_H_
#define QUORRA_ENGINE_LIB_PUBLIC_SPARSE_VECTOR_H_

#include <cstdint>
#include <utility>
#include <vector>

#include "quorra/engine/hmm/internal/storage/mapped_bit_vector.h"
#include "quorra/engine/lib/memory_chunk.h"

namespace quorra {
namespace engine {

class StoragePersisterInterface;

class SparseVector {
 public:
  SparseVector() = default;
  SparseVector(const SparseVector&) = delete;
  SparseVector& operator=(const SparseVector&) = delete;

  // Bytes consumed, 0 on failure (the vector then stays as it was). The
  // records must be exactly one per set bit.
  uint32_t Load(const MemoryChunk& chunk);
  // From (id, record) pairs in any order: every record must have the size of
  // the first (else an ERROR line) and no id may repeat. False, vector
  // unchanged, on failure.
  bool Build(std::vector<std::pair<uint64_t, MemoryChunk>> records);
  // The same with 2-byte little-endian records.
  bool Build(const std::vector<std::pair<uint64_t, uint16_t>>& values);
  bool Write(StoragePersisterInterface* persister) const;
  uint32_t GetSerializedSize() const;

  // *out becomes a view of id's record; false when id has none.
  bool Get(uint64_t id, MemoryChunk* out) const;
  // id's 2-byte record; false unless the records are 2 bytes.
  bool GetUint16(uint64_t id, uint16_t* out) const;

  uint32_t record_size() const { return record_size_; }
  size_t count() const { return bits_.num_1s(); }

 private:
  bool Locate(uint64_t id, uint32_t* offset) const;

  hmm::MappedBitVector bits_;
  MemoryChunk records_;
  uint32_t record_size_ = 0;
  bool loaded_ = false;
};

}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_LIB_PUBLIC_SPARSE_VECTOR_H_
