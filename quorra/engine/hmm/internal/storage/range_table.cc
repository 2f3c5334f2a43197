/*
 * Keeps many short lists of non-negative integers in one array of 32-bit slots, each list a
 * contiguous range whose start and length the caller holds. Used slots carry bit 31; the others
 * form free runs, linked in ascending order through their own slots, with slots 0 and 1 as the
 * list head. Edits reserve memory before they change anything, then move slots between lists and
 * free runs, joining neighbouring runs as they go. Init or a successful Load must come first, and
 * Load checks the whole free list so that edits can rely on it.
 */
#include "quorra/engine/hmm/internal/storage/range_table.h"

#include <algorithm>
#include <cmath>

#include "quorra/engine/lib/storage_persister.h"
#include "util/hash/crc.h"

namespace quorra {
namespace engine {
namespace hmm {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "slots are read in place: the image's little-endian order is the host's");

namespace {

constexpr char kMagic[8] = {'P', '-', 'T', 'A', 'B', 'L', 'E', '\0'};
constexpr uint32_t kHeadSize = 24;
constexpr uint32_t kUsed = 0x80000000u;

uint32_t Load32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Covers the 8 header bytes and then the slots as one stream; the magic is not included.
uint64_t Checksum(const char* header, const char* slots, uint64_t slot_bytes) {
  const CRC* crc = CRC::Default(64, 0);
  uint64_t lo = 0, hi = 0;
  crc->Empty(&lo, &hi);
  crc->Extend(&lo, &hi, header, 8);
  crc->Extend(&lo, &hi, slots, slot_bytes);
  return lo;
}

uint64_t RoundEven(uint64_t n) { return (n + 1) & ~uint64_t{1}; }

}  // namespace

// The empty table has just the two head slots: slot 0 says no next run and size code 2, slot 1
// names no last run. Members change only once both chunks are ready.
bool RangeTable::Init() {
  MemoryChunk header, slots;
  if (!header.Resize(8) || !slots.Resize(8)) return false;
  char* h = header.mutable_data();
  char* s = slots.mutable_data();
  if (h == nullptr || s == nullptr) return false;
  const uint32_t words[2] = {0, 2};
  std::memcpy(h, words, 8);
  const uint32_t head[2] = {2, 0};
  std::memcpy(s, head, 8);
  header_chunk_ = std::move(header);
  slot_chunk_ = std::move(slots);
  slots_ = s;
  slot_count_ = 2;
  loaded_ = true;
  return true;
}

uint32_t RangeTable::Load(const MemoryChunk& chunk) {
  const char* data = chunk.data();
  const uint32_t size = chunk.size();
  if (data == nullptr || size < kHeadSize || std::memcmp(data, kMagic, 8) != 0) return 0;
  const uint32_t m = Load32(data + 20);
  if (m < 2 || m > kMaxSlots) return 0;
  // Computed in 64 bits so that a large M cannot wrap. Bytes after the image are allowed and not
  // counted.
  const uint64_t total = kHeadSize + uint64_t{m} * 4;
  if (total > size) return 0;
  uint64_t stored;
  std::memcpy(&stored, data + 8, 8);
  const char* slots = data + kHeadSize;
  if (stored != Checksum(data + 16, slots, uint64_t{m} * 4)) return 0;

  // The free list: runs inside [2, M), ascending and never adjacent, with
  // their sizes, back links and zero fill; slot 1 names the last run.
  auto slot = [slots](uint32_t i) { return Load32(slots + static_cast<size_t>(i) * 4); };
  if ((slot(0) & 3) != 2) return 0;
  uint32_t prev = 0;
  uint64_t prev_end = 2;
  uint32_t run = (slot(0) >> 2) & (kMaxSlots - 1);
  if ((slot(0) & kUsed) != 0) return 0;
  while (run != 0) {
    // The first run may start at slot 2, but a later one must leave at least one used slot after
    // the previous run. As starts only rise and stay below M, a damaged chain cannot loop.
    if (run < prev_end + (prev != 0 ? 1 : 0) || run >= m) return 0;
    const uint32_t first = slot(run);
    const uint32_t code = first & 3;
    if ((first & kUsed) != 0 || code == 0) return 0;
    uint64_t n = code;
    if (code == 3) {
      // Code 3 means that the size is in the run's third slot, which has to lie inside the table
      // before it is read.
      if (uint64_t{run} + 2 >= m) return 0;
      n = slot(run + 2);
      if (n < 3) return 0;
    }
    if (run + n > m) return 0;
    for (uint32_t i = 1; i < n; ++i) {
      // Second slot: the previous run. Third slot: the size. The rest must be zero.
      const uint32_t expected = i == 1 ? prev : (i == 2 && n >= 3 ? static_cast<uint32_t>(n) : 0);
      if (slot(run + i) != expected) return 0;
    }
    prev = run;
    prev_end = run + n;
    run = (first >> 2) & (kMaxSlots - 1);
  }
  if (slot(1) != prev) return 0;

  MemoryChunk header_chunk = chunk.GetSubChunk(16, 8);
  MemoryChunk slot_chunk = chunk.GetSubChunk(kHeadSize, m * 4);
  if (header_chunk.size() != 8 || slot_chunk.size() != m * 4) return 0;
  // Edits write the slots in place: take them writable now.
  char* writable = slot_chunk.mutable_data();
  if (writable == nullptr) return 0;
  header_chunk_ = std::move(header_chunk);
  slot_chunk_ = std::move(slot_chunk);
  slots_ = writable;
  slot_count_ = m;
  loaded_ = true;
  return static_cast<uint32_t>(total);
}

bool RangeTable::Write(StoragePersisterInterface* persister) {
  if (!loaded_ || persister == nullptr) return false;
  // Built from the live slot count, and only that many slots are written, so reserved but unused
  // memory never reaches the image.
  const uint32_t words[2] = {0, slot_count_};
  const uint64_t crc =
      Checksum(reinterpret_cast<const char*>(words), slots_, uint64_t{slot_count_} * 4);
  return persister->Write(kMagic, 8) && persister->Write(&crc, 8) && persister->Write(words, 8) &&
         persister->Write(slots_, static_cast<int32_t>(slot_count_ * 4));
}

uint32_t RangeTable::GetSerializedSize() const {
  return loaded_ ? kHeadSize + slot_count_ * 4 : 0;
}

// False for the head slots, for slots past the end and for free slots. `value` may be null.
bool RangeTable::Get(int slot, int* value) const {
  if (!loaded_ || slot < 2 || static_cast<uint32_t>(slot) >= slot_count_) return false;
  const uint32_t v = SlotAt(static_cast<uint32_t>(slot));
  if ((v & kUsed) == 0) return false;
  if (value != nullptr) *value = static_cast<int>(v & ~kUsed);
  return true;
}

// Run 0 stands for the two head slots, so the list functions need no special case for the head.
uint32_t RangeTable::RunSize(uint32_t run) const {
  if (run == 0) return 2;
  const uint32_t code = SlotAt(run) & 3;
  return code == 3 ? SlotAt(run + 2) : code;
}

// Writes a free run over whatever the slots held. For start 5, size 4, next 12 and prev 2, slot 5
// becomes 12 * 4 + 3 = 51, slot 6 is 2, slot 7 is 4 and slot 8 is 0. A one-slot run has no room
// for its back link.
void RangeTable::WriteRun(uint32_t start, uint32_t size, uint32_t next, uint32_t prev) {
  std::memset(slots_ + static_cast<size_t>(start) * 4, 0, static_cast<size_t>(size) * 4);
  SetSlot(start, next << 2 | std::min<uint32_t>(size, 3));
  if (size >= 2) SetSlot(start + 1, prev);
  if (size >= 3) SetSlot(start + 2, size);
}

bool RangeTable::ValidRange(const Range& range) const {
  if (range.start < 2 || range.length <= 0 ||
      static_cast<int64_t>(range.start) + range.length > slot_count_) {
    return false;
  }
  // A list's slots are all used; a range reaching into a free run would
  // corrupt the free list when freed.
  for (int32_t i = 0; i < range.length; ++i) {
    if ((SlotAt(static_cast<uint32_t>(range.start + i)) & kUsed) == 0) return false;
  }
  return true;
}

void RangeTable::SetHeaderSlotCount() {
  char* h = header_chunk_.mutable_data();
  if (h != nullptr) std::memcpy(h + 4, &slot_count_, 4);
}

// Makes room without changing the slot count, so a failure leaves the lists as they were. From 100
// full slots with n = 1, the candidates are 125 and 103; 125 rounds up to 126. The chunk may move,
// so slots_ is fetched again.
bool RangeTable::Reserve(uint32_t n) {
  // The most a growth adds is n rounded up to even.
  const uint64_t need = uint64_t{slot_count_} + RoundEven(n);
  if (need > kMaxSlots) return false;
  if (capacity() >= need) return true;
  uint64_t c = std::max<uint64_t>(static_cast<uint64_t>(std::floor(slot_count_ * 1.25)),
                                  uint64_t{slot_count_} + 3ull * n);
  c = std::min<uint64_t>(std::max(RoundEven(c), need), kMaxSlots);
  if (!slot_chunk_.Resize(static_cast<uint32_t>(c * 4))) return false;
  char* s = slot_chunk_.mutable_data();
  if (s == nullptr) return false;
  slots_ = s;
  return true;
}

// Call only after Reserve, and when no free run has n slots; a free run at the end is then shorter
// than n and `n - e` cannot wrap. With 10 slots, the last one free, and n = 4, 3 more are needed
// and 4 are added; Free joins them into a run of 5 at slot 9.
void RangeTable::Grow(uint32_t n) {
  const uint32_t last = SlotAt(1);
  const uint32_t e = last != 0 && last + RunSize(last) == slot_count_ ? RunSize(last) : 0;
  const uint32_t added = static_cast<uint32_t>(RoundEven(n - e));
  const uint32_t old = slot_count_;
  slot_count_ += added;
  for (uint32_t i = old; i < slot_count_; ++i) SetSlot(i, kUsed);
  uint32_t run, run_prev;
  Free(old, added, &run, &run_prev);
  SetHeaderSlotCount();
}

// Takes the first n slots of a free run. The rest keeps the run's place in the list, so no search
// is needed. Size and next are read first, because writing the rest can overwrite the slots that
// hold them.
void RangeTable::Split(uint32_t run, uint32_t prev, uint32_t n) {
  const uint32_t size = RunSize(run);
  const uint32_t next = RunNext(run);
  if (size == n) {
    SetNext(prev, next);
    SetPrev(next, prev);
  } else {
    const uint32_t rest = run + n;
    WriteRun(rest, size - n, next, prev);
    SetNext(prev, rest);
    SetPrev(next, rest);
  }
  for (uint32_t i = run; i < run + n; ++i) SetSlot(i, kUsed);
}

uint32_t RangeTable::Allocate(uint32_t n) {
  // Reserve() has made room, so one growth always suffices.
  for (;;) {
    uint32_t prev = 0;
    // First fit: the run with the lowest start that is large enough wins.
    for (uint32_t run = RunNext(0); run != 0; prev = run, run = RunNext(run)) {
      if (RunSize(run) >= n) {
        Split(run, prev, n);
        return run;
      }
    }
    Grow(n);
  }
}

// Puts slots back and joins them with the runs they touch. With free runs at 2 and 6, two slots
// each, freeing slots 4 and 5 gives one run of 6 at slot 2. A left join needs the run before
// `prev` as the new predecessor, hence `before_prev`. The two outputs let a caller split the
// joined run at once.
void RangeTable::Free(uint32_t start, uint32_t length, uint32_t* run, uint32_t* run_prev) {
  uint32_t before_prev = 0, prev = 0, next = RunNext(0);
  while (next != 0 && next < start) {
    before_prev = prev;
    prev = next;
    next = RunNext(next);
  }
  const bool left = prev != 0 && prev + RunSize(prev) == start;
  const bool right = next != 0 && next == start + length;
  const uint32_t begin = left ? prev : start;
  const uint32_t end = right ? next + RunSize(next) : start + length;
  const uint32_t list_prev = left ? before_prev : prev;
  const uint32_t list_next = right ? RunNext(next) : next;
  WriteRun(begin, end - begin, list_next, list_prev);
  SetNext(list_prev, begin);
  SetPrev(list_next, begin);
  *run = begin;
  *run_prev = list_prev;
}

// Negative values are refused because bit 31 marks a used slot.
bool RangeTable::Add(int value, Range* out) {
  if (!loaded_ || value < 0 || !Reserve(1)) return false;
  const uint32_t slot = Allocate(1);
  SetSlot(slot, kUsed | static_cast<uint32_t>(value));
  if (out != nullptr) {
    out->start = static_cast<int32_t>(slot);
    out->length = 1;
  }
  return true;
}

// The list may move, so the caller must keep the updated range. Everything that can fail is done
// before the old slots are freed.
bool RangeTable::InsertAt(int value, int position, Range* range) {
  if (!loaded_ || range == nullptr || value < 0 || !ValidRange(*range) || position < 0 ||
      position > range->length) {
    return false;
  }
  const uint32_t length = static_cast<uint32_t>(range->length);
  if (!Reserve(length + 1)) return false;
  // The values are copied out first because Free clears the slots.
  std::vector<uint32_t> values;
  values.reserve(length + 1);
  for (uint32_t i = 0; i < length; ++i) {
    if (i == static_cast<uint32_t>(position)) values.push_back(kUsed | static_cast<uint32_t>(value));
    values.push_back(SlotAt(static_cast<uint32_t>(range->start) + i));
  }
  if (static_cast<uint32_t>(position) == length) {
    values.push_back(kUsed | static_cast<uint32_t>(value));
  }
  uint32_t run, run_prev;
  Free(static_cast<uint32_t>(range->start), length, &run, &run_prev);
  uint32_t where;
  // The old slots with their free neighbours may already hold the longer list; otherwise another
  // run is taken and the old slots stay free.
  if (RunSize(run) > length) {
    Split(run, run_prev, length + 1);
    where = run;
  } else {
    where = Allocate(length + 1);
  }
  for (uint32_t i = 0; i <= length; ++i) SetSlot(where + i, values[i]);
  range->start = static_cast<int32_t>(where);
  range->length = static_cast<int32_t>(length + 1);
  return true;
}

bool RangeTable::RemoveAt(int position, Range* range) {
  if (!loaded_ || range == nullptr || !ValidRange(*range) || position < 0 ||
      position >= range->length) {
    return false;
  }
  const uint32_t start = static_cast<uint32_t>(range->start);
  const uint32_t length = static_cast<uint32_t>(range->length);
  uint32_t run, run_prev;
  if (length == 1) {
    Free(start, 1, &run, &run_prev);
    // `start` is left alone and means nothing once the length is 0.
    range->length = 0;
    return true;
  }
  // The free runs right before and right after the list.
  uint32_t prev = 0, next = RunNext(0);
  while (next != 0 && next < start) {
    prev = next;
    next = RunNext(next);
  }
  const uint32_t left = prev != 0 && prev + RunSize(prev) == start ? RunSize(prev) : 0;
  const uint32_t right = next != 0 && next == start + length ? RunSize(next) : 0;
  const uint32_t p = static_cast<uint32_t>(position);
  // Gives up the end slot that touches the larger free run; a tie gives up the last slot. With 10,
  // 11, 12 in slots 5 to 7, position 1 and free slots only on the left, 10 moves to slot 6, slot 5
  // is freed and the list is 10, 12 from slot 6. Values shift before Free, which clears the slot.
  if (start > 2 && left > 0 && left > right) {
    for (uint32_t i = p; i > 0; --i) SetSlot(start + i, SlotAt(start + i - 1));
    Free(start, 1, &run, &run_prev);
    range->start = static_cast<int32_t>(start + 1);
  } else {
    for (uint32_t i = p; i + 1 < length; ++i) SetSlot(start + i, SlotAt(start + i + 1));
    Free(start + length - 1, 1, &run, &run_prev);
  }
  range->length = static_cast<int32_t>(length - 1);
  return true;
}

std::vector<RangeTable::Range> RangeTable::FreeRuns() const {
  std::vector<Range> runs;
  if (!loaded_) return runs;
  // The bound on the number of runs ends the walk even if the links formed a loop.
  for (uint32_t run = RunNext(0); run != 0 && runs.size() < slot_count_; run = RunNext(run)) {
    runs.push_back(Range{static_cast<int32_t>(run), static_cast<int32_t>(RunSize(run))});
  }
  return runs;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
