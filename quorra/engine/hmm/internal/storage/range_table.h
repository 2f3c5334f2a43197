// Many short lists of 31-bit values in one array of 32-bit slots: each list
// lives in a run of consecutive slots (a range), and the unused runs form a
// circular, ascending list of free runs.
//
// A used slot has bit 31 set and the value in bits 0..30. The first slot of
// a free run of n slots holds min(n, 3) in bits 0..1 and the index of the
// next free run in bits 2..30; for n >= 2 the second slot holds the index of
// the previous free run, for n >= 3 the third slot holds n. Slots 0 and 1
// are the head of the list (a run of 2: the first and the last free run).
//
// Image: "P-TABLE\0", a CRC-64 of what follows, the header {0, M}, the M
// slots.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_RANGE_TABLE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_RANGE_TABLE_H_

#include <cstdint>
#include <cstring>
#include <vector>

#include "quorra/engine/lib/memory_chunk.h"

namespace quorra {
namespace engine {

class StoragePersisterInterface;

namespace hmm {

class RangeTable {
 public:
  // A list's slots: valid when start >= 0, length > 0 and start + length
  // <= M.
  struct Range {
    int32_t start = 0;
    int32_t length = 0;
  };

  // Slot indexes are kept in 29 bits of a slot.
  static constexpr uint32_t kMaxSlots = 1u << 29;

  RangeTable() = default;
  RangeTable(const RangeTable&) = delete;
  RangeTable& operator=(const RangeTable&) = delete;

  // An empty table: M = 2, no free runs.
  bool Init();
  // Bytes consumed, 0 on failure (the table then stays as it was). The
  // free list is checked, since every allocation walks and splits it.
  uint32_t Load(const MemoryChunk& chunk);
  bool Write(StoragePersisterInterface* persister);
  uint32_t GetSerializedSize() const;
  uint32_t slot_count() const { return slot_count_; }

  // True when 2 <= slot < M and the slot is used.
  bool Get(int slot, int* value) const;
  // A new list holding the value. Values are 0..2^31-1.
  bool Add(int value, Range* out);
  // Inserts the value before `position` (length appends); the list may move.
  bool InsertAt(int value, int position, Range* range);
  // Removes the value at `position`; the list may move by one slot.
  bool RemoveAt(int position, Range* range);

  // The free runs as (start, size), in list order. For tests and checks.
  std::vector<Range> FreeRuns() const;

 private:
  uint32_t SlotAt(uint32_t i) const {
    uint32_t v;
    std::memcpy(&v, slots_ + static_cast<size_t>(i) * 4, 4);
    return v;
  }
  void SetSlot(uint32_t i, uint32_t v) { std::memcpy(slots_ + static_cast<size_t>(i) * 4, &v, 4); }
  uint32_t capacity() const { return slot_chunk_.size() / 4; }
  uint32_t RunSize(uint32_t run) const;
  uint32_t RunNext(uint32_t run) const { return (SlotAt(run) >> 2) & (kMaxSlots - 1); }
  void SetNext(uint32_t run, uint32_t next) { SetSlot(run, next << 2 | (SlotAt(run) & 3)); }
  // The previous run's index lives in the second slot (for the head: the
  // last run); a run of one slot keeps none.
  void SetPrev(uint32_t run, uint32_t prev) {
    if (run == 0 || RunSize(run) >= 2) SetSlot(run + 1, prev);
  }
  void WriteRun(uint32_t start, uint32_t size, uint32_t next, uint32_t prev);
  bool ValidRange(const Range& range) const;
  // Makes room for n more slots at the end, so that no later step of the
  // operation can fail.
  bool Reserve(uint32_t n);
  void Grow(uint32_t n);
  // Takes the first n slots of `run` (list neighbour `prev`); they become
  // used with value 0.
  void Split(uint32_t run, uint32_t prev, uint32_t n);
  // First fit, growing when no run is large enough.
  uint32_t Allocate(uint32_t n);
  // Frees [start, start + length) and merges it with its free neighbours;
  // the merged run and its list neighbour before it are returned.
  void Free(uint32_t start, uint32_t length, uint32_t* run, uint32_t* run_prev);
  void SetHeaderSlotCount();

  MemoryChunk header_chunk_;
  MemoryChunk slot_chunk_;
  char* slots_ = nullptr;
  uint32_t slot_count_ = 0;
  bool loaded_ = false;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_RANGE_TABLE_H_
