#include "quorra/engine/hmm/internal/storage/fixed_phrase_table.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "quorra/engine/lib/storage_persister.h"
#include "quorra/engine/lib/storage_stream.h"

namespace quorra {
namespace engine {

bool FixedPhraseTable::Init() {
  if (record_size_ == 0) return false;
  count_ = 0;
  used_ = 0;
  loaded_ = true;
  return true;
}

uint32_t FixedPhraseTable::Load(const MemoryChunk& chunk) {
  uint32_t cursor = 0;
  uint32_t head[2];
  if (!ReadFromBufferAligned(chunk, 8, 8, &cursor, head)) return 0;
  const uint32_t count = head[0];
  const uint32_t size = head[1];
  // Offsets are tested by dividing by the record size.
  if (size == 0) return 0;
  const uint64_t bytes = uint64_t{count} * size;
  if (bytes > chunk.size() - cursor) return 0;
  MemoryChunk records;
  if (!ReadMemoryChunk(chunk, static_cast<uint32_t>(bytes), &cursor, &records)) return 0;
  // The padding may be cut off by the end of the chunk.
  const uint64_t end = std::min<uint64_t>(cursor + PaddingOf(bytes, 8), chunk.size());
  count_ = count;
  record_size_ = size;
  records_ = records;
  used_ = static_cast<uint32_t>(bytes);
  loaded_ = true;
  return static_cast<uint32_t>(end);
}

bool FixedPhraseTable::Write(StoragePersisterInterface* persister) {
  if (!loaded_ || persister == nullptr) return false;
  const uint32_t head[2] = {count_, record_size_};
  if (!WriteAligned(head, 8, 8, persister)) return false;
  return WriteMemoryChunkAligned(used_ == 0 ? MemoryChunk() : records_.GetSubChunk(0, used_), 8,
                                 persister);
}

uint32_t FixedPhraseTable::GetSerializedSize() {
  if (!loaded_) return 0;
  return static_cast<uint32_t>(8 + used_ + PaddingOf(used_, 8));
}

bool FixedPhraseTable::Locate(uint32_t offset) const {
  return loaded_ && record_size_ != 0 && offset % record_size_ == 0 &&
         uint64_t{offset} + record_size_ <= used_;
}

bool FixedPhraseTable::Get(uint32_t offset, const char** data, int* size) {
  if (!Locate(offset)) return false;
  if (data != nullptr) *data = records_.data() + offset;
  if (size != nullptr) *size = static_cast<int>(record_size_);
  return true;
}

bool FixedPhraseTable::GetMutable(uint32_t offset, char** data, int* size) {
  if (!Locate(offset)) return false;
  char* bytes = records_.mutable_data();
  if (bytes == nullptr) return false;
  if (data != nullptr) *data = bytes + offset;
  if (size != nullptr) *size = static_cast<int>(record_size_);
  return true;
}

bool FixedPhraseTable::Append(const char* data, int size, int* offset) {
  if (!loaded_ || data == nullptr || size <= 0 || static_cast<uint32_t>(size) != record_size_) {
    return false;
  }
  // Offsets are reported as int.
  const uint64_t needed = uint64_t{used_} + record_size_;
  if (needed > INT_MAX) return false;
  if (records_.size() < needed) {
    const uint64_t grown = std::max<uint64_t>(
        static_cast<uint64_t>(std::floor(records_.size() * 1.25)), needed);
    if (!records_.Resize(static_cast<uint32_t>(std::min<uint64_t>(grown, INT_MAX)))) return false;
  }
  char* bytes = records_.mutable_data();
  if (bytes == nullptr) return false;
  std::memcpy(bytes + used_, data, record_size_);
  if (offset != nullptr) *offset = static_cast<int>(used_);
  used_ = static_cast<uint32_t>(needed);
  ++count_;
  return true;
}

void FixedPhraseTable::Clear() {
  records_.FillZero();
  count_ = 0;
  used_ = 0;
}

PhraseTableInterface* CreatePhraseTable(const std::string& type_name) {
  if (type_name == "FixedPhraseTable") return new FixedPhraseTable();
  return nullptr;
}

}  // namespace engine
}  // namespace quorra
