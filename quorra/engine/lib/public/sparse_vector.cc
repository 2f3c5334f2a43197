/*
 * Stores equal-sized records behind a bit vector and finds a record by counting the set bits below
 * its id. Build and Load both work on local objects and fill the members last, so a failure leaves
 * the old contents in place. Every lookup goes through Locate, which relies on the records lying
 * in id order, one per set bit. Until a Build or Load has succeeded, lookups and Write fail.
 */
#include "quorra/engine/lib/public/sparse_vector.h"

#include <algorithm>
#include <cstring>

#include "base/logging.h"
#include "quorra/engine/lib/storage_persister.h"
#include "quorra/engine/lib/storage_stream.h"

namespace quorra {
namespace engine {

uint32_t SparseVector::Load(const MemoryChunk& chunk) {
  uint32_t cursor = 0;
  hmm::MappedBitVector bits;
  MemoryChunk records;
  uint32_t record_size = 0;
  if (bits.Load(chunk, &cursor) == 0 || !ReadSizedMemoryChunkAligned(chunk, 8, &cursor, &records) ||
      !ReadFromBuffer(chunk, 4, &cursor, &record_size)) {
    return 0;
  }
  // One record per set bit, so that every lookup lands inside the records.
  if (uint64_t{bits.num_1s()} * record_size != records.size()) return 0;
  // With size 0 and an empty block the product test above holds for any number of bits, so this
  // case needs its own check.
  if (bits.num_1s() > 0 && record_size == 0) return 0;
  bits_.Swap(&bits);
  records_ = records;
  record_size_ = record_size;
  loaded_ = true;
  return cursor;
}

bool SparseVector::Build(std::vector<std::pair<uint64_t, MemoryChunk>> records) {
  // Sorting makes a record's position equal the rank of its id, and puts repeated ids next to each
  // other for the check below.
  std::sort(records.begin(), records.end(),
            [](const std::pair<uint64_t, MemoryChunk>& a,
               const std::pair<uint64_t, MemoryChunk>& b) { return a.first < b.first; });
  const uint32_t size = records.empty() ? 0 : records.front().second.size();
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].second.size() != size) {
      LOG(ERROR) << "The size of all memory chunk objects must be identical";
      return false;
    }
    if (i > 0 && records[i].first == records[i - 1].first) return false;
  }
  // The bit vector's length is a 32-bit count.
  if (!records.empty() && records.back().first >= UINT32_MAX - 1) return false;
  const uint64_t bytes = uint64_t{size} * records.size();
  if (bytes > UINT32_MAX - 64) return false;
  // The flags run up to the largest id, so memory follows that id and not the record count: ids 2,
  // 5 and 9 need 10 flags.
  std::vector<bool> flags(records.empty() ? 0 : records.back().first + 1, false);
  for (const auto& r : records) flags[r.first] = true;
  hmm::MappedBitVector bits;
  if (!bits.Build(flags)) return false;
  MemoryChunk all;
  if (bytes > 0) {
    if (!all.Resize(static_cast<uint32_t>(bytes))) return false;
    char* out = all.mutable_data();
    if (out == nullptr) return false;
    for (size_t i = 0; i < records.size(); ++i) {
      if (size > 0) std::memcpy(out + i * size, records[i].second.data(), size);
    }
  }
  bits_.Swap(&bits);
  records_ = std::move(all);
  record_size_ = size;
  loaded_ = true;
  return true;
}

bool SparseVector::Build(const std::vector<std::pair<uint64_t, uint16_t>>& values) {
  std::vector<std::pair<uint64_t, MemoryChunk>> records;
  records.reserve(values.size());
  for (const auto& v : values) {
    MemoryChunk record;
    if (!record.Resize(2)) return false;
    char* out = record.mutable_data();
    if (out == nullptr) return false;
    // Low byte first, as GetUint16 reads it: 0xBEEF is stored as EF BE.
    out[0] = static_cast<char>(v.second & 0xFF);
    out[1] = static_cast<char>(v.second >> 8);
    records.emplace_back(v.first, std::move(record));
  }
  return Build(std::move(records));
}

bool SparseVector::Write(StoragePersisterInterface* persister) const {
  if (!loaded_ || persister == nullptr) return false;
  return bits_.Write(persister) && WriteSizedMemoryChunk(records_, 8, persister) &&
         persister->Write(&record_size_, 4);
}

uint32_t SparseVector::GetSerializedSize() const {
  if (!loaded_) return 0;
  // The 8 is the block's length field and the 4 the record size. Two 2-byte records add 8 + 4 + 4
  // + 4 = 20 bytes to the bit vector.
  return static_cast<uint32_t>(bits_.GetSerializedSize() + 8 + records_.size() +
                               PaddingOf(records_.size(), 8) + 4);
}

bool SparseVector::Locate(uint64_t id, uint32_t* offset) const {
  if (!loaded_ || id >= bits_.size() || !bits_.Get(static_cast<size_t>(id))) return false;
  // With 3-byte records for ids 2, 5 and 9, id 9 has two set bits below it and starts at byte 6.
  const uint64_t at = uint64_t{record_size_} * bits_.Rank1(static_cast<size_t>(id));
  // Load checked that the records hold one per set bit.
  if (at + record_size_ > records_.size()) return false;
  *offset = static_cast<uint32_t>(at);
  return true;
}

bool SparseVector::Get(uint64_t id, MemoryChunk* out) const {
  uint32_t offset;
  if (!Locate(id, &offset)) return false;
  // A null `out` turns the call into a test for whether id has a record.
  if (out == nullptr) return true;
  return records_.GetSubChunkInto(offset, record_size_, out);
}

bool SparseVector::GetUint16(uint64_t id, uint16_t* out) const {
  uint32_t offset;
  if (record_size_ != 2 || !Locate(id, &offset)) return false;
  // Unsigned bytes, because a plain char of 0x80 or more may be negative and would spoil the upper
  // bits.
  const uint8_t* p = reinterpret_cast<const uint8_t*>(records_.data() + offset);
  if (out != nullptr) *out = static_cast<uint16_t>(p[0] | p[1] << 8);
  return true;
}

}  // namespace engine
}  // namespace quorra
