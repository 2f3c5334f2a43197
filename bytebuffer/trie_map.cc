#include "bytebuffer/trie_map.h"

#include <limits>
#include <utility>

#include "base/byte_reader.h"
#include "base/file_util.h"
#include "base/logging.h"

namespace {

// Field B of a terminal.
constexpr uint32_t kInlineFlag = 0x400000;
constexpr uint32_t kBlockFlag = 0x800000;
constexpr uint32_t kTerminalMask = kInlineFlag | kBlockFlag;
constexpr uint32_t kInlineValueMask = 0x3FFFFF;
constexpr uint32_t kRemovedMarker = 0x7FFFFF;
constexpr uint32_t kBlockIndexMask = 0x7FFFFF;
constexpr uint64_t kMaxInlineValue = 0x3FFFFE;

// A bitmap entry's table index has 22 bits: above them lie the terminal flags.
constexpr int64_t kMaxTableIndex = 0x3FFFFF;
// A block index has the 23 bits below the block flag.
constexpr int64_t kMaxBlockIndex = 0x7FFFFF;
// Free-list heads are 24 bits wide.
constexpr int64_t kMaxFreeListIndex = 0xFFFFFF;

// The hash has 32 bits and each depth takes 5, so distinct keys part by
// depth 6: a bitmap node can sit at depths 0 to 6 only, and one deeper means
// the map is damaged.
constexpr int kMaxNodeDepth = 6;

constexpr bool IsBitmap(uint32_t b) { return (b & kTerminalMask) == 0; }
constexpr bool HasBlock(uint32_t b) { return (b & kBlockFlag) != 0; }
constexpr bool IsValidTerminal(uint32_t b) {
  return !IsBitmap(b) && (HasBlock(b) || (b & kInlineValueMask) != kInlineValueMask);
}
constexpr int64_t BlockIndex(uint32_t b) { return b & kBlockIndexMask; }

int PopCount(uint32_t bits) { return __builtin_popcount(bits); }

// The key hash is a fixed permutation of the key's bits: bit j = 4h + l of
// key byte i becomes bit 8l + 4h + i. kSpread holds the image of each byte
// value as byte 0; byte i's image is that shifted left by i.
struct SpreadTable {
  uint32_t value[256];
  constexpr SpreadTable() : value() {
    for (uint32_t byte = 0; byte < 256; ++byte) {
      uint32_t spread = 0;
      for (uint32_t j = 0; j < 8; ++j) {
        if ((byte >> j) & 1) spread |= uint32_t{1} << (8 * (j & 3) + 4 * (j >> 2));
      }
      value[byte] = spread;
    }
  }
};
constexpr SpreadTable kSpread;

uint32_t HashKey(uint32_t key) {
  return kSpread.value[key & 0xFF] | kSpread.value[(key >> 8) & 0xFF] << 1 |
         kSpread.value[(key >> 16) & 0xFF] << 2 | kSpread.value[key >> 24] << 3;
}

// Bits 5d .. 5d + 4 of the hash; 0 once they lie beyond its 32 bits (a shift
// by 32 or more would be undefined).
uint32_t SlotIndex(uint32_t hash, int depth) {
  const int shift = 5 * depth;
  return shift >= 32 ? 0 : (hash >> shift) & 31;
}

uint32_t RankMask(uint32_t slot_index) { return (uint32_t{1} << slot_index) - 1; }

int64_t EntryPosition(int64_t index) {
  return TrieMap::kHeaderSize + TrieMap::kEntrySize * index;
}

int64_t FreeListHeadPosition(int n) { return 3 * (n - 1); }

}  // namespace

// ---------------------------------------------------------------------------
// LevelCursor: the depth-first walk over one level's slots.

class TrieMap::LevelCursor {
 public:
  enum Status { kTerminal, kEnd, kLimit };
  struct Terminal {
    uint32_t key;
    uint64_t value;
    int32_t next_level;
  };

  // `limit` bounds the slot visits of this walk (an early end, kLimit);
  // `budget` bounds slot visits structurally: a sound map visits each entry
  // at most once, so exhausting it means shared or cyclic tables (damage).
  LevelCursor(const TrieMap* map, int32_t level, int64_t limit, int64_t* budget)
      : map_(map), limit_(limit), budget_(budget) {
    Entry node;
    if (map_->ReadLevel(level, &node)) stack_.push_back({node.b, PopCount(node.a), 0});
  }

  Status Next(Terminal* out) {
    for (;;) {
      if (map_->has_error() || stack_.empty()) return kEnd;
      Frame& frame = stack_.back();
      if (frame.position >= frame.count) {
        stack_.pop_back();
        continue;
      }
      if (visits_ >= limit_) return kLimit;
      ++visits_;
      if (--*budget_ < 0) {
        map_->Damaged();
        return kEnd;
      }
      Entry entry;
      if (!map_->ReadEntry(int64_t{frame.table} + frame.position++, &entry)) return kEnd;
      if (IsBitmap(entry.b)) {
        // The new node's depth is the current stack size.
        if (stack_.size() > static_cast<size_t>(kMaxNodeDepth)) {
          map_->Damaged();
          return kEnd;
        }
        stack_.push_back({entry.b, PopCount(entry.a), 0});
        continue;
      }
      if (!IsValidTerminal(entry.b)) continue;
      out->key = entry.a;
      if (HasBlock(entry.b)) {
        if (!map_->ReadBlockValue(entry.b, &out->value)) return kEnd;
        out->next_level = static_cast<int32_t>(BlockIndex(entry.b) + 1);
      } else {
        out->value = entry.b & kInlineValueMask;
        out->next_level = -1;
      }
      return kTerminal;
    }
  }

 private:
  struct Frame {
    uint32_t table;
    int count;
    int position;
  };

  const TrieMap* map_;
  std::vector<Frame> stack_;
  int64_t visits_ = 0;
  int64_t limit_;
  int64_t* budget_;
};

// ---------------------------------------------------------------------------
// Construction and entry access.

TrieMap::TrieMap() : buffer_(kNewMapMaxAdditionalSize) {
  // The header, then the empty bitmap entry of the top level.
  buffer_.Reserve(kHeaderSize);
  int64_t position = kHeaderSize;
  buffer_.writeUintAndAdvancePosition(0, 4, &position);
  buffer_.writeUintAndAdvancePosition(0, 3, &position);
}

namespace {

// A saved map is the header and at least the top level's entry, in whole
// entries; anything else was cut or damaged.
bool LooksLikeSavedMap(size_t size) {
  return size >= TrieMap::kHeaderSize + TrieMap::kEntrySize &&
         (size - TrieMap::kHeaderSize) % TrieMap::kEntrySize == 0;
}

}  // namespace

TrieMap::TrieMap(uint8_t* bytes, size_t size)
    : buffer_(bytes, size, kLoadedMapMaxAdditionalSize) {
  if (!LooksLikeSavedMap(size)) buffer_.MarkError();
}

TrieMap::TrieMap(const uint8_t* bytes, size_t size)
    : buffer_(bytes, size, kLoadedMapMaxAdditionalSize) {
  if (!LooksLikeSavedMap(size)) buffer_.MarkError();
}

int64_t TrieMap::EntryCount() const {
  const int64_t total = buffer_.total_size();
  return total < kHeaderSize ? 0 : (total - kHeaderSize) / kEntrySize;
}

bool TrieMap::ReadEntry(int64_t index, Entry* entry) const {
  // Indexes come from stored data; one outside the map's entries is damage.
  if (index < 0 || index >= EntryCount()) return Damaged();
  const int64_t position = EntryPosition(index);
  return buffer_.readUint(4, position, &entry->a) && buffer_.readUint(3, position + 4, &entry->b);
}

bool TrieMap::WriteEntry(int64_t index, uint32_t a, uint32_t b) {
  if (index < 0 || index >= EntryCount()) return Damaged();
  int64_t position = EntryPosition(index);
  return buffer_.writeUintAndAdvancePosition(a, 4, &position) &&
         buffer_.writeUintAndAdvancePosition(b, 3, &position);
}

bool TrieMap::ReadLevel(int32_t level, Entry* node) const {
  if (level < 0) return false;  // "no level" from the caller, not damage
  if (!ReadEntry(level, node)) return false;
  if (!IsBitmap(node->b)) return Damaged();
  return true;
}

bool TrieMap::ReadBlockValue(uint32_t b, uint64_t* value) const {
  Entry entry;
  if (!ReadEntry(BlockIndex(b), &entry)) return false;
  *value = (uint64_t{entry.a} << 24) | entry.b;
  return true;
}

bool TrieMap::FindTerminal(uint32_t key, int32_t level, int64_t* slot, Entry* entry) const {
  Entry node;
  if (!ReadLevel(level, &node)) return false;
  const uint32_t hash = HashKey(key);
  for (int depth = 0;; ++depth) {
    const uint32_t x = SlotIndex(hash, depth);
    if ((node.a & (uint32_t{1} << x)) == 0) return false;
    const int64_t index = int64_t{node.b} + PopCount(node.a & RankMask(x));
    Entry found;
    if (!ReadEntry(index, &found)) return false;
    if (IsBitmap(found.b)) {
      if (depth >= kMaxNodeDepth) return Damaged();
      node = found;
      continue;
    }
    if (!IsValidTerminal(found.b) || found.a != key) return false;
    *slot = index;
    *entry = found;
    return true;
  }
}

// ---------------------------------------------------------------------------
// Allocation.

int64_t TrieMap::Allocate(int n) {
  if (has_error() || n < 1) return -1;
  if (n <= kMaxFreeListBlockSize) {
    uint32_t head;
    if (!buffer_.readUint(3, FreeListHeadPosition(n), &head)) return -1;
    if (head != 0) {
      uint32_t next;
      if (!buffer_.readUint(4, EntryPosition(head), &next)) return -1;
      // A head must name n whole entries and its successor must fit a head.
      if (int64_t{head} + n > EntryCount() || next > kMaxFreeListIndex) {
        Damaged();
        return -1;
      }
      if (!buffer_.writeUint(next, 3, FreeListHeadPosition(n))) return -1;
      return head;
    }
  }
  const int64_t total = buffer_.total_size();
  if (!buffer_.Reserve(int64_t{kEntrySize} * n)) return -1;
  return (total - kHeaderSize) / kEntrySize;
}

int64_t TrieMap::AllocateTable(int n) {
  const int64_t table = Allocate(n);
  if (table > kMaxTableIndex) {
    // Written as B it would read back as a terminal: refuse the map's growth.
    Damaged();
    return -1;
  }
  return table;
}

void TrieMap::Free(int64_t index, int n) {
  // Entry 0 cannot be listed (it ends a list), nor can a block whose index a
  // 24-bit head cannot hold: those stay unused.
  if (n < 1 || n > kMaxFreeListBlockSize || index < 1 || index > kMaxFreeListIndex) return;
  uint32_t head;
  if (!buffer_.readUint(3, FreeListHeadPosition(n), &head)) return;
  if (!buffer_.writeUint(head, 4, EntryPosition(index))) return;
  buffer_.writeUint(static_cast<uint32_t>(index), 3, FreeListHeadPosition(n));
}

bool TrieMap::EncodeValue(uint64_t value, uint32_t* b) {
  if (value <= kMaxInlineValue) {
    *b = kInlineFlag | static_cast<uint32_t>(value);
    return true;
  }
  const int64_t block = Allocate(2);
  if (block < 0) return false;
  if (block > kMaxBlockIndex) return Damaged();
  if (!WriteEntry(block, static_cast<uint32_t>(value >> 24),
                  static_cast<uint32_t>(value & 0xFFFFFF)) ||
      !WriteEntry(block + 1, 0, 0)) {
    return false;
  }
  *b = kBlockFlag | static_cast<uint32_t>(block);
  return true;
}

// ---------------------------------------------------------------------------
// Lookup and update.

TrieMap::Result TrieMap::Get(int32_t key, int32_t level) const {
  const Result kAbsent = {0, false, -1};
  int64_t slot;
  Entry entry;
  if (!FindTerminal(static_cast<uint32_t>(key), level, &slot, &entry)) return kAbsent;
  if (!HasBlock(entry.b)) return {entry.b & kInlineValueMask, true, -1};
  uint64_t value;
  if (!ReadBlockValue(entry.b, &value)) return kAbsent;
  return {value, true, static_cast<int32_t>(BlockIndex(entry.b) + 1)};
}

bool TrieMap::InsertSlot(int64_t node_index, Entry node, uint32_t slot_index, uint32_t key,
                         uint64_t value) {
  const int count = PopCount(node.a);
  const int rank = PopCount(node.a & RankMask(slot_index));
  // Nothing reachable changes until the bitmap entry is rewritten, so a
  // failure on the way leaves the level as it was.
  const int64_t table = AllocateTable(count + 1);
  if (table < 0) return false;
  // The old slots, with a gap at the new slot's rank.
  for (int i = 0; i < count; ++i) {
    Entry old;
    if (!ReadEntry(int64_t{node.b} + i, &old) ||
        !WriteEntry(table + (i < rank ? i : i + 1), old.a, old.b)) {
      return false;
    }
  }
  uint32_t b;
  if (!EncodeValue(value, &b) || !WriteEntry(table + rank, key, b) ||
      !WriteEntry(node_index, node.a | (uint32_t{1} << slot_index),
                  static_cast<uint32_t>(table))) {
    return false;
  }
  if (count > 0) Free(node.b, count);
  return !has_error();
}

bool TrieMap::Put(int32_t signed_key, uint64_t value, int32_t level) {
  if (has_error() || value > kMaxValue) return false;
  const uint32_t key = static_cast<uint32_t>(signed_key);
  const uint32_t hash = HashKey(key);
  int64_t node_index = level;
  Entry node;
  if (!ReadLevel(level, &node)) return false;
  for (int depth = 0;; ++depth) {
    const uint32_t x = SlotIndex(hash, depth);
    if ((node.a & (uint32_t{1} << x)) == 0) {
      return InsertSlot(node_index, node, x, key, value);
    }
    const int64_t slot = int64_t{node.b} + PopCount(node.a & RankMask(x));
    Entry entry;
    if (!ReadEntry(slot, &entry)) return false;
    if (IsBitmap(entry.b)) {
      if (depth >= kMaxNodeDepth) return Damaged();
      node_index = slot;
      node = entry;
      continue;
    }
    if (!IsValidTerminal(entry.b)) {
      // A removed terminal: its place is free for this key.
      uint32_t b;
      return EncodeValue(value, &b) && WriteEntry(slot, key, b);
    }
    if (entry.a == key) {
      if (HasBlock(entry.b)) {
        // The value changes; the block and its next level stay.
        return WriteEntry(BlockIndex(entry.b), static_cast<uint32_t>(value >> 24),
                          static_cast<uint32_t>(value & 0xFFFFFF));
      }
      uint32_t b;
      return EncodeValue(value, &b) && WriteEntry(slot, key, b);
    }
    // Another key holds the slot: below the deepest depth that is damage,
    // since two keys sharing every slot index would be equal.
    if (depth >= kMaxNodeDepth) return Damaged();
    const uint32_t old_x = SlotIndex(HashKey(entry.a), depth + 1);
    const uint32_t new_x = SlotIndex(hash, depth + 1);
    if (old_x == new_x) {
      // Both go one depth down: the old terminal moves into a one-slot table
      // and the insertion goes on there.
      const int64_t table = AllocateTable(1);
      if (table < 0 || !WriteEntry(table, entry.a, entry.b)) return false;
      node = {uint32_t{1} << old_x, static_cast<uint32_t>(table)};
      if (!WriteEntry(slot, node.a, node.b)) return false;
      node_index = slot;
      continue;
    }
    const int64_t table = AllocateTable(2);
    uint32_t b;
    if (table < 0 || !EncodeValue(value, &b)) return false;
    const bool old_first = old_x < new_x;
    if (!WriteEntry(table, old_first ? entry.a : key, old_first ? entry.b : b) ||
        !WriteEntry(table + 1, old_first ? key : entry.a, old_first ? b : entry.b)) {
      return false;
    }
    return WriteEntry(slot, (uint32_t{1} << old_x) | (uint32_t{1} << new_x),
                      static_cast<uint32_t>(table));
  }
}

int32_t TrieMap::GetNextLevelBitmapEntryIndex(int32_t key, int32_t level) {
  int64_t slot;
  Entry entry;
  if (!FindTerminal(static_cast<uint32_t>(key), level, &slot, &entry)) return -1;
  if (HasBlock(entry.b)) return static_cast<int32_t>(BlockIndex(entry.b) + 1);
  // The inline value moves into a new block whose second entry is the empty
  // next level.
  const int64_t block = Allocate(2);
  if (block < 0) return -1;
  if (block > kMaxBlockIndex) {
    Damaged();
    return -1;
  }
  if (!WriteEntry(block, 0, entry.b & kInlineValueMask) || !WriteEntry(block + 1, 0, 0) ||
      !WriteEntry(slot, entry.a, kBlockFlag | static_cast<uint32_t>(block))) {
    return -1;
  }
  return static_cast<int32_t>(block + 1);
}

bool TrieMap::Remove(int32_t key, int32_t level) {
  if (has_error()) return false;
  int64_t slot;
  Entry entry;
  if (!FindTerminal(static_cast<uint32_t>(key), level, &slot, &entry)) return false;
  // The key and its bitmap bit stay; the slot is reused by a later Put.
  if (!buffer_.writeUint(kRemovedMarker, 3, EntryPosition(slot) + 4)) return false;
  if (HasBlock(entry.b)) {
    Free(BlockIndex(entry.b), 2);
    if (!FreeSubtree(BlockIndex(entry.b) + 1)) return false;
  }
  return !has_error();
}

bool TrieMap::FreeSubtree(int64_t bitmap_entry) {
  // Depth first, each node's table freed after its slots, without recursion:
  // levels may nest deeply. The budget of visits bounds the work on a map
  // whose tables are shared or cyclic.
  struct Frame {
    uint32_t table;
    int count;
    int position;
    int node_depth;  // bitmap depth inside its level
    int nesting;     // next levels above this one
  };
  int64_t budget = EntryCount();
  Entry node;
  if (!ReadEntry(bitmap_entry, &node)) return false;
  if (!IsBitmap(node.b)) return Damaged();
  std::vector<Frame> stack = {{node.b, PopCount(node.a), 0, 0, 0}};
  while (!stack.empty()) {
    if (has_error()) return false;
    Frame& frame = stack.back();
    if (frame.position >= frame.count) {
      // Tables at entries 0 and 1 are never put on a free list.
      if (frame.count > 0 && frame.table > 1) Free(frame.table, frame.count);
      stack.pop_back();
      continue;
    }
    if (--budget < 0) return Damaged();
    const int64_t index = int64_t{frame.table} + frame.position++;
    const Frame parent = frame;
    Entry entry;
    if (!ReadEntry(index, &entry)) return false;
    if (IsBitmap(entry.b)) {
      if (parent.node_depth >= kMaxNodeDepth) return Damaged();
      stack.push_back({entry.b, PopCount(entry.a), 0, parent.node_depth + 1, parent.nesting});
      continue;
    }
    if (!buffer_.writeUint(kRemovedMarker, 3, EntryPosition(index) + 4)) return false;
    if (!HasBlock(entry.b)) continue;
    if (parent.nesting >= kMaxNestingDepth) return Damaged();
    const int64_t block = BlockIndex(entry.b);
    Free(block, 2);
    Entry next;
    if (!ReadEntry(block + 1, &next)) return false;
    if (!IsBitmap(next.b)) return Damaged();
    stack.push_back({next.b, PopCount(next.a), 0, 0, parent.nesting + 1});
  }
  return !has_error();
}

// ---------------------------------------------------------------------------
// Iteration, compaction and saving.

TrieMap::Iterator::Iterator(const TrieMap* map, int32_t level) : map_(map) {
  if (map_ == nullptr || level < 0) return;
  budget_ = map_->EntryCount();
  cursor_.reset(new LevelCursor(map_, level, map_->iteration_limit(), &budget_));
  done_ = false;
  Next();
}

TrieMap::Iterator::~Iterator() = default;

void TrieMap::Iterator::Next() {
  if (done_) return;
  LevelCursor::Terminal terminal;
  switch (cursor_->Next(&terminal)) {
    case LevelCursor::kTerminal:
      key_ = static_cast<int32_t>(terminal.key);
      value_ = terminal.value;
      next_level_ = terminal.next_level;
      return;
    case LevelCursor::kLimit:
      truncated_ = true;
      break;
    case LevelCursor::kEnd:
      break;
  }
  done_ = true;
}

std::unique_ptr<TrieMap> TrieMap::Compact() const {
  if (has_error()) return nullptr;
  std::unique_ptr<TrieMap> copy(new TrieMap());
  // One walk per level, the walk of a next level entered as soon as its key
  // is copied. Every slot is visited once at most across the whole map.
  int64_t budget = EntryCount();
  struct Walk {
    std::unique_ptr<LevelCursor> cursor;
    int32_t copy_level;
  };
  std::vector<Walk> walks;
  walks.push_back({std::unique_ptr<LevelCursor>(new LevelCursor(
                       this, 0, std::numeric_limits<int64_t>::max(), &budget)),
                   0});
  while (!walks.empty()) {
    LevelCursor::Terminal terminal;
    if (walks.back().cursor->Next(&terminal) != LevelCursor::kTerminal) {
      walks.pop_back();
      continue;
    }
    const int32_t copy_level = walks.back().copy_level;
    const int32_t key = static_cast<int32_t>(terminal.key);
    if (!copy->Put(key, terminal.value, copy_level)) return nullptr;
    if (terminal.next_level < 0) continue;
    if (walks.size() > static_cast<size_t>(kMaxNestingDepth)) {
      Damaged();
      return nullptr;
    }
    const int32_t copy_next = copy->GetNextLevelBitmapEntryIndex(key, copy_level);
    if (copy_next < 0) return nullptr;
    walks.push_back({std::unique_ptr<LevelCursor>(new LevelCursor(
                         this, terminal.next_level, std::numeric_limits<int64_t>::max(),
                         &budget)),
                     copy_next});
  }
  // A walk that ended on damage ended early: no partial copy is returned.
  if (has_error() || copy->has_error()) return nullptr;
  return copy;
}

bool TrieMap::Save(AtomicFileWriter* writer) const {
  const int64_t total = buffer_.total_size();
  if (total > std::numeric_limits<uint32_t>::max()) {
    LOG(ERROR) << "Cannot save a map of " << total << " bytes.";
    return false;
  }
  uint8_t size[4];
  EncodeBigEndian(static_cast<uint32_t>(total), size);
  return writer->Append(size, sizeof(size)) &&
         writer->Append(buffer_.base_data(), static_cast<size_t>(buffer_.base_size())) &&
         writer->Append(buffer_.additional_data(),
                        static_cast<size_t>(buffer_.used_additional_size()));
}
