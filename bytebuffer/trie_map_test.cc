/*
 * Checks the trie map in three ways: exact saved bytes for small maps worked out by hand, direct
 * checks of single operations, and long random runs against a model built from std::map. The byte
 * tests save a map, compare it with a hand-laid image and read it back through LoadedMap. The
 * random runs make the same change to map and model, and at intervals replace the map with its
 * reloaded or compacted form. A level is named by the entry index of its root, 0 being the top
 * one, so a deeper level has to be asked for through its parent key first.
 */
#include "bytebuffer/trie_map.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bytebuffer/trie_map_test_util.h"
#include "gtest/gtest.h"

namespace {

using trie_map_test::SavedBytes;
using trie_map_test::ScopedTempDir;

std::string ToHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  // The unsigned type keeps c >> 4 within 0 to 15; a byte of 0x80 or more in a signed char would
  // index before the table.
  for (unsigned char c : bytes) {
    hex.push_back(kDigits[c >> 4]);
    hex.push_back(kDigits[c & 15]);
  }
  return hex;
}

// The saved form of a map laid out by hand: the size prefix, then the bytes.
std::string ExpectedSaved(const std::map<int, uint32_t>& heads,
                          const std::vector<std::pair<uint32_t, uint32_t>>& entries) {
  const std::string bytes = trie_map_test::MapBytes(heads, entries);
  std::string prefix;
  // Big-endian in four bytes: a size of 135 becomes 00 00 00 87. The cast keeps the low eight bits
  // of each shifted size.
  for (int shift = 24; shift >= 0; shift -= 8) {
    prefix.push_back(static_cast<char>(bytes.size() >> shift));
  }
  return prefix + bytes;
}

// A map read back over a copy of saved bytes, which it may change in place.
struct LoadedMap {
  // The first four bytes are the size prefix, which is not part of the map, so saved must hold at
  // least four bytes.
  explicit LoadedMap(const std::string& saved)
      : bytes(saved.begin() + 4, saved.end()), map(bytes.data(), bytes.size()) {}
  // Declared before map: members are initialized in this order and destroyed in reverse, and map
  // works on a pointer into these bytes for its whole life.
  std::vector<uint8_t> bytes;
  TrieMap map;
};

TEST(TrieMapFormatTest, NewMapIsTheHeaderAndAnEmptyRoot) {
  ScopedTempDir dir;
  TrieMap map;
  // 128 header bytes plus one entry of seven bytes, the root with no slot in use.
  EXPECT_EQ(map.buffer().total_size(), 135);
  EXPECT_EQ(ToHex(SavedBytes(map, dir.path())), "00000087" + std::string(2 * 135, '0'));
}

TEST(TrieMapFormatTest, EqualHashBranchGoldenBytes) {
  // 0x41 and 0x61 hash to 0x100001 and 0x101001: the same slot at depths 0
  // and 1, parting at depth 2 (slot indexes 0 and 4).
  ScopedTempDir dir;
  TrieMap map;
  ASSERT_TRUE(map.Put(0x41, 5, 0));
  ASSERT_TRUE(map.Put(0x61, 7, 0));
  // The prefix 0xa3 is 163: the header's 128 bytes and five entries of seven. An entry is field A
  // in four bytes, then field B in three. For a table A is the slot bitmap and B the index of its
  // first entry; for a key A is the key itself, and 0x400000 in B marks a value held inline, so
  // 0x400005 is the value 5.
  const std::string expected =
      "000000a3" + std::string(256, '0') +
      "00000002000001"    // root: slot 1 -> table at entry 1
      "00000001000002"    // depth 1: slot 0 -> table at entry 2
      "00000011000003"    // depth 2: slots 0 and 4 -> table at entry 3
      "00000041400005"    // 0x41 -> 5
      "00000061400007";   // 0x61 -> 7
  const std::string saved = SavedBytes(map, dir.path());
  EXPECT_EQ(ToHex(saved), expected);

  LoadedMap loaded(saved);
  EXPECT_FALSE(loaded.map.has_error());
  EXPECT_EQ(loaded.map.Get(0x41, 0).mValue, 5u);
  EXPECT_EQ(loaded.map.Get(0x61, 0).mValue, 7u);
  // 0x21 hashes to 0x1001, which leads through slots 1, 0 and 4 to the entry of 0x61. The lookup
  // has to compare the stored key, not just find a used slot.
  EXPECT_FALSE(loaded.map.Get(0x21, 0).mIsValid);
}

TEST(TrieMapFormatTest, DifferentHashBranchBlocksAndFreeListsGoldenBytes) {
  ScopedTempDir dir;
  TrieMap map;
  // 0x01 hashes to 0x01 and 0x1001 to 0x21: one slot at depth 0, slots 0 and 1
  // at depth 1. A value of 0x3FFFFF needs a block.
  ASSERT_TRUE(map.Put(0x01, 0x3FFFFF, 0));
  // Until now 0x01 sits in entry 1, with its block in entries 2 and 3. The clash turns entry 1
  // into a depth 1 table whose two slots are entries 4 and 5.
  ASSERT_TRUE(map.Put(0x1001, 9, 0));
  // Slots are packed in bitmap order, so slot 0 goes in front of slot 1: the new root table has
  // 0x00 at entry 6 and the depth 1 table, moved from entry 1, at entry 7.
  ASSERT_TRUE(map.Put(0x00, 4, 0));  // slot 0 at the root: the old one-slot table is freed
  EXPECT_EQ(SavedBytes(map, dir.path()),
            ExpectedSaved({{1, 1}}, {{3, 6},
                                     {0, 4},  // freed: A links to the next free block
                                     {0, 0x3FFFFF},
                                     {0, 0},
                                     {0x01, 0x800002},
                                     {0x1001, 0x400009},
                                     {0x00, 0x400004},
                                     {3, 4}}));

  ASSERT_TRUE(map.Remove(0x1001, 0));
  // The inline 4 has to move into a block to make room for a next level. The block takes entries 8
  // and 9, the value first and the new level's root second, hence 9.
  const int32_t level = map.GetNextLevelBitmapEntryIndex(0x00, 0);
  EXPECT_EQ(level, 9);
  ASSERT_TRUE(map.Put(0x41, 6, level));  // reuses the freed one-entry block
  ASSERT_TRUE(map.Remove(0x00, 0));      // frees its block and its level
  // Removed keys keep their slots, with 0x7FFFFF in field B. The key 0x41 of the dropped level is
  // marked the same way, and its table at entry 1 does not return to a free list; the one list in
  // use is that of two-entry blocks, headed by entry 8.
  EXPECT_EQ(SavedBytes(map, dir.path()),
            ExpectedSaved({{2, 8}}, {{3, 6},
                                     {0x41, 0x7FFFFF},
                                     {0, 0x3FFFFF},
                                     {0, 0},
                                     {0x01, 0x800002},
                                     {0x1001, 0x7FFFFF},
                                     {0x00, 0x7FFFFF},
                                     {3, 4},
                                     {0, 4},
                                     {2, 1}}));

  // A new key in a removed slot, with a 56-bit value: the freed block is reused.
  ASSERT_TRUE(map.Put(0x1001, 0x123456789ABCDE, 0));
  const std::string saved = SavedBytes(map, dir.path());
  // The value is split over the block's first entry, the upper 32 bits in field A and the lower 24
  // in field B. Entry 9 must be zero again: with the old root {2, 1} left there, the new key would
  // start with the removed level's table.
  EXPECT_EQ(saved, ExpectedSaved({}, {{3, 6},
                                      {0x41, 0x7FFFFF},
                                      {0, 0x3FFFFF},
                                      {0, 0},
                                      {0x01, 0x800002},
                                      {0x1001, 0x800008},
                                      {0x00, 0x7FFFFF},
                                      {3, 4},
                                      {0x12345678, 0x9ABCDE},
                                      {0, 0}}));

  LoadedMap loaded(saved);
  const TrieMap::Result one = loaded.map.Get(0x01, 0);
  EXPECT_TRUE(one.mIsValid);
  EXPECT_EQ(one.mValue, 0x3FFFFFu);
  // The block of 0x01 starts at entry 2, so its next level is the entry after it.
  EXPECT_EQ(one.mNextLevelBitmapEntryIndex, 3);
  const TrieMap::Result big = loaded.map.Get(0x1001, 0);
  EXPECT_EQ(big.mValue, 0x123456789ABCDEu);
  EXPECT_EQ(big.mNextLevelBitmapEntryIndex, 9);
  EXPECT_FALSE(loaded.map.Get(0x00, 0).mIsValid);
  EXPECT_FALSE(loaded.map.has_error());
}

// An inline value shares field B with the 0x400000 mark, which leaves 22 bits. 0x3FFFFF would fit,
// but with the mark it reads 0x7FFFFF, the sign of a removed key, so 0x3FFFFE is the largest
// inline value.
TEST(TrieMapTest, ValuesInlineInABlockOrRefused) {
  struct Case {
    uint64_t value;
    bool stored;
    bool in_block;
  };
  const Case cases[] = {
      {0, true, false},
      {0x3FFFFE, true, false},
      {0x3FFFFF, true, true},
      {uint64_t{1} << 32, true, true},
      {TrieMap::kMaxValue, true, true},
      {TrieMap::kMaxValue + 1, false, false},
      {~uint64_t{0}, false, false},
  };
  for (const Case& c : cases) {
    TrieMap map;
    EXPECT_EQ(map.Put(-2, c.value, 0), c.stored) << c.value;
    const TrieMap::Result result = map.Get(-2, 0);
    EXPECT_EQ(result.mIsValid, c.stored) << c.value;
    if (c.stored) {
      EXPECT_EQ(result.mValue, c.value);
    }
    // A block brings a next-level root with it, so the index shows from outside whether one was
    // used. A refused value leaves the key absent, with no index and no error flag.
    EXPECT_EQ(result.mNextLevelBitmapEntryIndex >= 0, c.in_block) << c.value;
    EXPECT_FALSE(map.has_error());
  }
}

TEST(TrieMapTest, NextLevelsAndRemoval) {
  TrieMap map;
  EXPECT_EQ(map.GetNextLevelBitmapEntryIndex(7, 0), -1);  // absent
  ASSERT_TRUE(map.Put(7, 1234, 0));
  const int32_t level = map.GetNextLevelBitmapEntryIndex(7, 0);
  ASSERT_GE(level, 0);
  EXPECT_EQ(map.GetNextLevelBitmapEntryIndex(7, 0), level);  // created once
  const TrieMap::Result moved = map.Get(7, 0);
  EXPECT_EQ(moved.mValue, 1234u);  // the value moved into the block unchanged
  EXPECT_EQ(moved.mNextLevelBitmapEntryIndex, level);

  // Keys of the next level are their own; updating the parent keeps them.
  ASSERT_TRUE(map.Put(7, 99, level));
  // The value 5 would fit inline, but the key stays in its block, since going back would lose the
  // next level.
  ASSERT_TRUE(map.Put(7, 5, 0));
  EXPECT_EQ(map.Get(7, level).mValue, 99u);
  EXPECT_EQ(map.Get(7, 0).mNextLevelBitmapEntryIndex, level);

  // Removal takes the next level with it; the key can come back without one.
  EXPECT_TRUE(map.Remove(7, 0));
  EXPECT_FALSE(map.Remove(7, 0));
  EXPECT_FALSE(map.Get(7, 0).mIsValid);
  ASSERT_TRUE(map.Put(7, 3, 0));
  EXPECT_EQ(map.Get(7, 0).mNextLevelBitmapEntryIndex, -1);

  // Level -1 (what a key without a next level reports) is no level.
  EXPECT_FALSE(map.Get(7, -1).mIsValid);
  EXPECT_FALSE(map.Put(7, 1, -1));
  EXPECT_FALSE(map.has_error());
}

TEST(TrieMapTest, IteratorEndsOnEmptyLevelsAndAtTheLimit) {
  TrieMap map;
  EXPECT_TRUE(TrieMap::Iterator(&map, 0).Done());
  EXPECT_TRUE(TrieMap::Iterator(nullptr, 0).Done());
  EXPECT_TRUE(TrieMap::Iterator(&map, -1).Done());
  for (int key = 0; key < 100; ++key) ASSERT_TRUE(map.Put(key, key, 0));
  // The limit is far below the 100 keys stored, so the walk must stop early.
  map.set_iteration_limit(10);
  int count = 0;
  // Declared outside the loop so that truncated() can be asked after the walk; it tells a walk cut
  // short from one that reached the end, as Done() is true for both.
  TrieMap::Iterator it(&map, 0);
  for (; !it.Done(); it.Next()) ++count;
  EXPECT_LE(count, 10);
  EXPECT_GT(count, 0);
  EXPECT_TRUE(it.truncated());
  // Reaching the limit is not damage, so the flag stays clear.
  EXPECT_FALSE(map.has_error());
}

TEST(TrieMapTest, CompactCopiesEverythingWhateverTheIterationLimit) {
  TrieMap map;
  for (int key = 0; key < 3000; ++key) {
    ASSERT_TRUE(map.Put(key * 7919, key, 0));
    if (key % 3 == 0) {
      // Multiples of 3 get a next level with one key. Removing the even keys below leaves 1
      // without a level, 3 with one, and drops 6 together with its level.
      const int32_t level = map.GetNextLevelBitmapEntryIndex(key * 7919, 0);
      ASSERT_TRUE(map.Put(key, key + 1, level));
    }
  }
  for (int key = 0; key < 3000; key += 2) ASSERT_TRUE(map.Remove(key * 7919, 0));
  // A copy that stopped at this limit would lose most of the 1500 keys left.
  map.set_iteration_limit(10);  // as an owner may set it
  std::unique_ptr<TrieMap> copy = map.Compact();
  ASSERT_NE(copy, nullptr);
  EXPECT_LT(copy->buffer().total_size(), map.buffer().total_size());
  for (int key = 0; key < 3000; ++key) {
    const TrieMap::Result result = copy->Get(key * 7919, 0);
    ASSERT_EQ(result.mIsValid, key % 2 == 1) << key;
    if (!result.mIsValid) continue;
    EXPECT_EQ(result.mValue, static_cast<uint64_t>(key));
    ASSERT_EQ(result.mNextLevelBitmapEntryIndex >= 0, key % 3 == 0);
    if (key % 3 == 0) {
      EXPECT_EQ(copy->Get(key, result.mNextLevelBitmapEntryIndex).mValue,
                static_cast<uint64_t>(key + 1));
    }
  }
}

TEST(TrieMapTest, LoadedMapsUpdateInPlaceOrRefuse) {
  ScopedTempDir dir;
  TrieMap map;
  ASSERT_TRUE(map.Put(0x41, 5, 0));
  const std::string saved = SavedBytes(map, dir.path());

  // A writable base is changed in place; new entries go to the growable part.
  LoadedMap loaded(saved);
  ASSERT_TRUE(loaded.map.Put(0x41, 6, 0));
  // The low byte of field B in entry 1, past the header and the root: 0x400005 has become 0x400006
  // in the caller's own bytes.
  EXPECT_EQ(loaded.bytes[128 + 7 + 6], 6);
  ASSERT_TRUE(loaded.map.Put(0x42, 1, 0));
  // 0x42 takes slot 0 beside 0x41's slot 1, so a two-slot table of 14 bytes is added. The old
  // one-slot table stays counted, as freed entries do not shrink the map.
  EXPECT_EQ(loaded.map.buffer().total_size(), 135 + 7 + 14);
  EXPECT_EQ(loaded.map.Get(0x42, 0).mValue, 1u);

  // A read-only base refuses any update that would change it.
  const std::vector<uint8_t> bytes(saved.begin() + 4, saved.end());
  TrieMap read_only(static_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(read_only.Get(0x41, 0).mValue, 5u);
  // Even a value of the same inline size needs a write to the base, so the update fails and,
  // unlike a value that is too large, sets the error flag.
  EXPECT_FALSE(read_only.Put(0x41, 6, 0));
  EXPECT_TRUE(read_only.has_error());
}

// ---------------------------------------------------------------------------
// Randomized comparison with a model built of std::map.

struct ModelLevel;
// A null next means the key has no next level; a level without keys is a non-null, empty one.
// Erasing a key destroys the levels below it, as Remove does in the map.
struct ModelValue {
  uint64_t value = 0;
  std::unique_ptr<ModelLevel> next;
};
struct ModelLevel {
  std::map<int32_t, ModelValue> keys;
};

// The key hash by its definition, and the iteration order it implies.
uint32_t DefinedHash(uint32_t key) {
  uint32_t hash = 0;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 8; ++j) {
      // Bits 0 and 6 of the key 0x41 go to hash bits 0 and 8 * 2 + 4 = 20, giving 0x100001.
      if ((key >> (8 * i + j)) & 1) hash |= uint32_t{1} << (8 * (j % 4) + 4 * (j / 4) + i);
    }
  }
  return hash;
}

// Puts the slot index of depth 0 in the highest bits, so comparing ranks compares slots from the
// top table down. Seven depths of five bits need 35 bits, hence the 64-bit type. For example 0x00,
// 0x01 and 0x1001 come out in this order: slot 0, then slot 1 parted by slots 0 and 1 at depth 1.
uint64_t IterationRank(int32_t key) {
  const uint32_t hash = DefinedHash(static_cast<uint32_t>(key));
  uint64_t rank = 0;
  for (int depth = 0; depth < 7; ++depth) rank = (rank << 5) | ((uint64_t{hash} >> (5 * depth)) & 31);
  return rank;
}

TEST(TrieMapHashTest, DefinitionMatchesTheExamples) {
  EXPECT_EQ(DefinedHash(0x41), 0x100001u);
  EXPECT_EQ(DefinedHash(0x61), 0x101001u);
}

// Draws the keys, values and choices from one generator seeded with the test parameter, so a
// failing seed fails the same way when run again.
class TrieMapRandomTest : public ::testing::TestWithParam<int> {
 protected:
  int32_t RandomKey() {
    const int kind = Uniform(10);
    // So few keys that many operations meet one already present or removed.
    if (kind < 4) return Uniform(48);
    if (kind < 7) {
      // Keys that differ only in the bits hashed to depths 4 to 6.
      return static_cast<int32_t>(0x41 | (static_cast<uint32_t>(rng_()) & 0x88888888u));
    }
    if (kind < 9) return static_cast<int32_t>(rng_());
    const int32_t special[] = {-2, -1, INT32_MIN, INT32_MAX};
    return special[Uniform(4)];
  }
  uint64_t RandomValue() {
    const int kind = Uniform(10);
    // Both choices stay inline: the remainder is at most 0x3FFFFE.
    if (kind < 4) return Uniform(2) ? Uniform(100) : rng_() % 0x3FFFFF;
    if (kind < 5) {
      const uint64_t special[] = {0x3FFFFE, 0x3FFFFF, 0x400000, 0xFFFFFFFF, uint64_t{1} << 32,
                                  TrieMap::kMaxValue};
      return special[Uniform(6)];
    }
    if (kind < 9) return rng_() & TrieMap::kMaxValue;
    // Above the maximum, so Put must refuse it.
    return TrieMap::kMaxValue + 1 + (rng_() >> 8);
  }
  // Gives 0 to n - 1; n must be above zero.
  int Uniform(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }

  // Compares one level with the model and calls itself for the levels below. The walk must give
  // the model's keys in rank order, so a missing, repeated or misplaced key fails, and then each
  // key is looked up by Get as well. A fatal check ends just the current call, which is why the
  // test wraps its calls in ASSERT_NO_FATAL_FAILURE.
  void Verify(const TrieMap& map, const ModelLevel& model, int32_t level) {
    std::vector<int32_t> seen;
    TrieMap::Iterator it(&map, level);
    for (; !it.Done(); it.Next()) {
      seen.push_back(it.key());
      const auto found = model.keys.find(it.key());
      ASSERT_NE(found, model.keys.end()) << it.key();
      EXPECT_EQ(it.value(), found->second.value);
      ASSERT_EQ(it.next_level() >= 0, found->second.next != nullptr) << it.key();
      if (found->second.next) Verify(map, *found->second.next, it.next_level());
    }
    EXPECT_FALSE(it.truncated());
    std::vector<int32_t> expected;
    for (const auto& entry : model.keys) expected.push_back(entry.first);
    std::sort(expected.begin(), expected.end(),
              [](int32_t a, int32_t b) { return IterationRank(a) < IterationRank(b); });
    ASSERT_EQ(seen, expected);
    for (const auto& entry : model.keys) {
      const TrieMap::Result result = map.Get(entry.first, level);
      ASSERT_TRUE(result.mIsValid);
      EXPECT_EQ(result.mValue, entry.second.value);
    }
  }

  std::mt19937_64 rng_{static_cast<uint64_t>(GetParam())};
};

TEST_P(TrieMapRandomTest, AgreesWithAModel) {
  ScopedTempDir dir;
  ModelLevel root;
  // Holds the bytes under a reloaded map. Declared before map, it is destroyed after it.
  std::unique_ptr<std::vector<uint8_t>> storage;
  std::unique_ptr<TrieMap> map(new TrieMap());
  for (int step = 1; step <= 6000; ++step) {
    // Pick a level: the top one, or a next level some keys down.
    ModelLevel* node = &root;
    int32_t level = 0;
    while (Uniform(2) == 0) {
      std::vector<int32_t> parents;
      for (const auto& entry : node->keys) {
        if (entry.second.next) parents.push_back(entry.first);
      }
      // Uniform must not be called with zero.
      if (parents.empty()) break;
      const int32_t parent = parents[Uniform(static_cast<int>(parents.size()))];
      // Read from the map at each step, not kept in the model, because compaction may give a level
      // another index.
      level = map->Get(parent, level).mNextLevelBitmapEntryIndex;
      ASSERT_GE(level, 0);
      node = node->keys[parent].next.get();
    }

    const int32_t key = RandomKey();
    const auto found = node->keys.find(key);
    const bool present = found != node->keys.end();
    const int op = Uniform(100);
    if (op < 45) {
      const uint64_t value = RandomValue();
      const bool fits = value <= TrieMap::kMaxValue;
      ASSERT_EQ(map->Put(key, value, level), fits) << step;
      if (fits) {
        ModelValue& stored = node->keys[key];
        stored.value = value;
        // Mirrors the block that a value beyond the inline range needs. An existing level is kept,
        // and a small value does not take it away.
        if (value > 0x3FFFFE && !stored.next) stored.next.reset(new ModelLevel());
      }
    } else if (op < 60) {
      ASSERT_EQ(map->Remove(key, level), present) << step;
      if (present) node->keys.erase(found);
    } else if (op < 72) {
      const int32_t next = map->GetNextLevelBitmapEntryIndex(key, level);
      ASSERT_EQ(next >= 0, present) << step;
      if (present && !found->second.next) found->second.next.reset(new ModelLevel());
    } else {
      const TrieMap::Result result = map->Get(key, level);
      ASSERT_EQ(result.mIsValid, present) << step;
      if (present) {
        EXPECT_EQ(result.mValue, found->second.value);
        EXPECT_EQ(result.mNextLevelBitmapEntryIndex >= 0, found->second.next != nullptr);
      }
    }
    ASSERT_FALSE(map->has_error()) << step;

    if (step % 500 == 0) {
      ASSERT_NO_FATAL_FAILURE(Verify(*map, root, 0)) << step;
    }
    if (step % 1500 == 0) {
      const std::string saved = SavedBytes(*map, dir.path());
      ASSERT_GE(saved.size(), 4u);
      std::unique_ptr<std::vector<uint8_t>> bytes(
          new std::vector<uint8_t>(saved.begin() + 4, saved.end()));
      std::unique_ptr<TrieMap> loaded(new TrieMap(bytes->data(), bytes->size()));
      ASSERT_EQ(loaded->buffer().total_size(), map->buffer().total_size());
      // The order matters: the old map goes first, then the bytes it may still point into. Moving
      // the pointer to the vector leaves the new bytes where the loaded map expects them.
      map = std::move(loaded);
      storage = std::move(bytes);
      ASSERT_NO_FATAL_FAILURE(Verify(*map, root, 0)) << step;
    }
    if (step % 2500 == 0) {
      std::unique_ptr<TrieMap> compacted = map->Compact();
      ASSERT_NE(compacted, nullptr);
      EXPECT_LE(compacted->buffer().total_size(), map->buffer().total_size());
      ASSERT_NO_FATAL_FAILURE(Verify(*compacted, root, 0)) << step;
      // Compaction is stable: a compact map compacts to the same bytes.
      std::unique_ptr<TrieMap> again = compacted->Compact();
      ASSERT_NE(again, nullptr);
      EXPECT_EQ(SavedBytes(*again, dir.path()), SavedBytes(*compacted, dir.path()));
      map = std::move(compacted);
    }
  }
  ASSERT_NO_FATAL_FAILURE(Verify(*map, root, 0));
}

INSTANTIATE_TEST_SUITE_P(Seeds, TrieMapRandomTest, ::testing::Values(1, 2, 3));

}  // namespace
