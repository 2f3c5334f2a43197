// A map from 32-bit keys to values of up to 56 bits in which every key may
// own a nested map, its next level, so that one buffer holds a whole trie of
// keys. Within a level, keys sit in a hash trie of 32-way bitmap nodes that
// consume 5 bits of the key's hash per depth.
//
// Everything lives in one BufferWithExtendableBuffer as 7-byte entries
// (big-endian), after a 128-byte header of free-list heads:
//
//   bytes 0..95     for block size s = 1..32, a u24 at 3(s - 1): the first
//                   free block of s entries, 0 = none
//   bytes 96..127   zero
//   entry i         at 128 + 7i: a u32 field A, then a u24 field B
//
//   bitmap entry    A = bitmap of present slots, B = index of the first slot
//                   (the slots are consecutive entries, in bit order)
//   inline value    A = key, B = 0x400000 | value (value <= 0x3FFFFE)
//   value in block  A = key, B = 0x800000 | index of a 2-entry block: its
//                   entry 0 holds the value (A = bits 24..55, B = bits 0..23),
//                   entry 1 is the bitmap entry of the key's next level
//   removed         A = stale key, B = 0x7FFFFF
//
// Entry 0 is the top level's bitmap entry; a level is named by the index of
// its bitmap entry. A map can be saved and read back over the saved bytes,
// then updated in place.
//
// Saved bytes are outside input: every index read from them is checked, and
// damage (an index outside the buffer, a node below the deepest possible
// depth, a cycle) sets the buffer's error flag and fails the operation.
// Every operation terminates on any input; after the flag is set, Put, Remove
// and allocations refuse and iterators end.
#ifndef BYTEBUFFER_TRIE_MAP_H_
#define BYTEBUFFER_TRIE_MAP_H_

#include <cstdint>
#include <memory>

#include "bytebuffer/buffer_with_extendable_buffer.h"

class AtomicFileWriter;

class TrieMap {
 public:
  static constexpr int kHeaderSize = 128;
  static constexpr int kEntrySize = 7;
  static constexpr int kMaxFreeListBlockSize = 32;
  // Room to grow: a new map, and a map read back from saved bytes.
  static constexpr uint32_t kNewMapMaxAdditionalSize = 0x37FFFF9;
  static constexpr uint32_t kLoadedMapMaxAdditionalSize = 0x100000;
  static constexpr int32_t kDefaultIterationLimit = 1000000;
  static constexpr uint64_t kMaxValue = (uint64_t{1} << 56) - 1;
  // Next levels nest at most this deep for the operations that walk them.
  static constexpr int kMaxNestingDepth = 1000;

  struct Result {
    uint64_t mValue;
    bool mIsValid;
    // The key's next level, -1 when it has none.
    int32_t mNextLevelBitmapEntryIndex;
  };

  class Iterator;

  // A new, empty map (135 bytes: the header and the top level's entry).
  TrieMap();
  // A map over saved bytes (the saved form without its size prefix), used in
  // place as the buffer's base region: written in place through the first
  // form, never written through the second (an update that would change
  // them fails). Bytes that cannot be a saved map set the error flag.
  TrieMap(uint8_t* bytes, size_t size);
  TrieMap(const uint8_t* bytes, size_t size);

  TrieMap(const TrieMap&) = delete;
  TrieMap& operator=(const TrieMap&) = delete;

  Result Get(int32_t key, int32_t level) const;
  // False when the value has more than 56 bits, the flag is set or the
  // buffer is full.
  bool Put(int32_t key, uint64_t value, int32_t level);
  // Removes the key and frees its next level. False when it is absent.
  bool Remove(int32_t key, int32_t level);
  // The key's next level, created when missing; -1 when the key is absent or
  // the level cannot be created.
  int32_t GetNextLevelBitmapEntryIndex(int32_t key, int32_t level);

  // A new map holding the same keys, values and next levels in fresh, dense
  // entries; null when this map is damaged or the copy does not fit. Never a
  // partial copy: the iteration limit does not apply.
  std::unique_ptr<TrieMap> Compact() const;

  // Appends the saved form: a u32 big-endian total size, the base bytes, the
  // used additional bytes. False when the writer fails.
  bool Save(AtomicFileWriter* writer) const;

  const BufferWithExtendableBuffer& buffer() const { return buffer_; }
  bool has_error() const { return buffer_.has_error(); }
  int32_t iteration_limit() const { return iteration_limit_; }
  void set_iteration_limit(int32_t limit) { iteration_limit_ = limit; }

 private:
  struct Entry {
    uint32_t a;
    uint32_t b;
  };
  // Traversal state of one level, shared by Iterator and Compact.
  class LevelCursor;

  int64_t EntryCount() const;
  bool ReadEntry(int64_t index, Entry* entry) const;
  bool WriteEntry(int64_t index, uint32_t a, uint32_t b);
  // Reads the bitmap entry of a level; damage when it is no bitmap entry.
  bool ReadLevel(int32_t level, Entry* node) const;
  // Finds the valid terminal of `key` at a level.
  bool FindTerminal(uint32_t key, int32_t level, int64_t* slot, Entry* entry) const;
  bool ReadBlockValue(uint32_t b, uint64_t* value) const;

  int64_t Allocate(int n);
  // Allocates a slot table, refused when its index does not fit a bitmap
  // entry's 22 bits.
  int64_t AllocateTable(int n);
  void Free(int64_t index, int n);
  bool FreeSubtree(int64_t bitmap_entry);
  // B of a terminal holding `value`, allocating a block when it is large.
  bool EncodeValue(uint64_t value, uint32_t* b);
  bool InsertSlot(int64_t node_index, Entry node, uint32_t slot_index, uint32_t key,
                  uint64_t value);

  bool Damaged() const {
    buffer_.MarkError();
    return false;
  }

  BufferWithExtendableBuffer buffer_;
  int32_t iteration_limit_ = kDefaultIterationLimit;
};

// Walks the valid terminals of one level, depth first in slot order:
//
//   for (TrieMap::Iterator it(&map, level); !it.Done(); it.Next()) ...
//
// It ends after the map's iteration limit of slot visits (truncated() then
// tells), and at once on a damaged map (with the error flag set).
class TrieMap::Iterator {
 public:
  // A null map or level -1 gives an iterator that is already done.
  Iterator(const TrieMap* map, int32_t level);
  Iterator(const Iterator&) = delete;
  Iterator& operator=(const Iterator&) = delete;
  ~Iterator();

  bool Done() const { return done_; }
  void Next();

  int32_t key() const { return key_; }
  uint64_t value() const { return value_; }
  int32_t next_level() const { return next_level_; }
  // True when the iteration limit ended the walk early.
  bool truncated() const { return truncated_; }

 private:
  const TrieMap* map_;
  std::unique_ptr<LevelCursor> cursor_;
  int64_t budget_ = 0;  // structural bound on slot visits, see LevelCursor
  bool done_ = true;
  bool truncated_ = false;
  int32_t key_ = 0;
  uint64_t value_ = 0;
  int32_t next_level_ = -1;
};

#endif  // BYTEBUFFER_TRIE_MAP_H_
