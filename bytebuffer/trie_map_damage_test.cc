// Saved maps are outside input: damaged and truncated bytes must end every
// operation (with the error flag set where the damage is seen), and nothing
// may be read or written outside the bytes. The maps here sit in vectors of
// exactly their size, so the sanitizer build catches any stray access.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bytebuffer/trie_map.h"
#include "bytebuffer/trie_map_test_util.h"
#include "gtest/gtest.h"

namespace {

using trie_map_test::MapBytes;
using trie_map_test::SavedBytes;
using trie_map_test::ScopedTempDir;

// Damaged maps log a line per refused read; thousands of runs would bury the
// test output, so the C library's standard error stream (which the log lines
// use) points at /dev/null meanwhile. Descriptor 2 stays open: sanitizer
// reports, written to it directly, still appear.
class ScopedMuteStderr {
 public:
  ScopedMuteStderr() : saved_(stderr), null_(fopen("/dev/null", "w")) {
    if (null_ != nullptr) stderr = null_;
  }
  ~ScopedMuteStderr() {
    stderr = saved_;
    if (null_ != nullptr) fclose(null_);
  }

 private:
  FILE* saved_;
  FILE* null_;
};

// One stored key, found by walking its parents' keys from the top level.
struct Stored {
  std::vector<int32_t> parents;
  int32_t key;
  uint64_t value;
};

// A small map of three levels with removed keys and freed blocks.
class Fixture {
 public:
  Fixture() {
    TrieMap map;
    const int32_t top[] = {0x41, 0x61, 0x01, 0x1001, 0x00, -2, 300, 0x7FFFFFFF, 0x40};
    for (int32_t key : top) Add(&map, {}, 0, key, static_cast<uint64_t>(key & 0xFFFF) * 3 + 1);
    const int32_t second = map.GetNextLevelBitmapEntryIndex(0x41, 0);
    for (int32_t key = 0; key < 40; key += 3) Add(&map, {0x41}, second, key, key + 1000);
    Add(&map, {0x41}, second, 0x400000, uint64_t{1} << 40);
    const int32_t third = map.GetNextLevelBitmapEntryIndex(9, second);
    for (int32_t key : {0x41, 0x61, 0x1001}) Add(&map, {0x41, 9}, third, key, 0x3FFFFF + key);
    EXPECT_TRUE(map.Remove(0x1001, 0));
    EXPECT_TRUE(map.Remove(12, second));
    EXPECT_TRUE(map.Remove(-2, 0));
    EraseStored({}, 0x1001);
    Add(&map, {}, 0, 0x1001, 77);  // into its removed slot
    EXPECT_FALSE(map.has_error());
    const std::string saved = SavedBytes(map, dir_.path());
    bytes_ = saved.substr(4);
    EraseStored({0x41}, 12);
    EraseStored({}, -2);
  }

  const std::string& bytes() const { return bytes_; }
  const std::vector<Stored>& stored() const { return stored_; }

  // True when every stored key reads back with its value.
  bool AllReadBack(const TrieMap& map) const {
    for (const Stored& s : stored_) {
      int32_t level = 0;
      for (int32_t parent : s.parents) level = map.Get(parent, level).mNextLevelBitmapEntryIndex;
      const TrieMap::Result result = map.Get(s.key, level);
      if (!result.mIsValid || result.mValue != s.value) return false;
    }
    return true;
  }

 private:
  void Add(TrieMap* map, std::vector<int32_t> parents, int32_t level, int32_t key,
           uint64_t value) {
    EXPECT_TRUE(map->Put(key, value, level));
    stored_.push_back({std::move(parents), key, value});
  }
  void EraseStored(const std::vector<int32_t>& parents, int32_t key) {
    for (auto it = stored_.begin(); it != stored_.end(); ++it) {
      if (it->parents == parents && it->key == key) {
        stored_.erase(it);
        return;
      }
    }
    ADD_FAILURE() << key;
  }

  ScopedTempDir dir_;
  std::string bytes_;
  std::vector<Stored> stored_;
};

// Every operation on a (possibly damaged) map; only termination and memory
// safety are asked of it here.
void Exercise(TrieMap* map) {
  // Every level reachable by iteration, at most 200 of them (a damaged map's
  // next levels may form a cycle).
  std::vector<int32_t> levels = {0};
  std::vector<std::pair<int32_t, int32_t>> keys;  // (level, key)
  for (size_t i = 0; i < levels.size() && levels.size() < 200; ++i) {
    for (TrieMap::Iterator it(map, levels[i]); !it.Done(); it.Next()) {
      keys.push_back({levels[i], it.key()});
      if (it.next_level() >= 0) levels.push_back(it.next_level());
    }
  }
  for (const auto& k : keys) map->Get(k.second, k.first);
  std::unique_ptr<TrieMap> copy = map->Compact();
  if (copy != nullptr) {
    EXPECT_FALSE(copy->has_error());
    for (TrieMap::Iterator it(copy.get(), 0); !it.Done(); it.Next()) copy->Get(it.key(), 0);
  }
  for (size_t i = 0; i < keys.size(); i += 2) {
    map->GetNextLevelBitmapEntryIndex(keys[i].second, keys[i].first);
    map->Put(static_cast<int32_t>(static_cast<uint32_t>(keys[i].second) + 1), 0x3FFFFF,
             keys[i].first);
    map->Remove(keys[i].second, keys[i].first);
  }
  for (int32_t level : levels) {
    map->Put(0x41, 1, level);
    map->Put(0x61, uint64_t{1} << 50, level);
    map->Remove(0x1001, level);
  }
  for (TrieMap::Iterator it(map, 0); !it.Done(); it.Next()) {
  }
}

TEST(TrieMapDamageTest, EveryTruncationIsNoticedOrHarmless) {
  const Fixture fixture;
  const std::string& bytes = fixture.bytes();
  {
    std::vector<uint8_t> whole(bytes.begin(), bytes.end());
    TrieMap map(whole.data(), whole.size());
    ASSERT_TRUE(fixture.AllReadBack(map));
    ASSERT_FALSE(map.has_error());
  }
  ScopedMuteStderr mute;
  for (size_t size = 0; size < bytes.size(); ++size) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + size);
    TrieMap map(static_cast<const uint8_t*>(cut.data()), cut.size());
    if ((size < 135 || (size - 128) % 7 != 0)) {
      EXPECT_TRUE(map.has_error()) << size;  // cannot be a saved map at all
    }
    // Whole entries cut off: a key that no longer reads back is noticed.
    EXPECT_TRUE(fixture.AllReadBack(map) || map.has_error()) << size;
    TrieMap writable(cut.data(), cut.size());
    Exercise(&writable);
  }
}

TEST(TrieMapDamageTest, DamagedBytesEndEveryOperation) {
  const Fixture fixture;
  const std::string& bytes = fixture.bytes();
  std::mt19937 rng(7);
  ScopedMuteStderr mute;
  for (size_t position = 0; position < bytes.size(); ++position) {
    for (uint8_t mask : {uint8_t{0xFF}, uint8_t{0x40}, static_cast<uint8_t>(rng() | 1)}) {
      std::vector<uint8_t> damaged(bytes.begin(), bytes.end());
      damaged[position] ^= mask;
      TrieMap map(damaged.data(), damaged.size());
      Exercise(&map);
    }
  }
  // Several random bytes at once.
  for (int run = 0; run < 2000; ++run) {
    std::vector<uint8_t> damaged(bytes.begin(), bytes.end());
    for (int i = 1 + run % 4; i > 0; --i) damaged[rng() % damaged.size()] = static_cast<uint8_t>(rng());
    TrieMap map(damaged.data(), damaged.size());
    Exercise(&map);
  }
}

// Hand-made damage; each must be seen and set the flag.
TEST(TrieMapDamageTest, StructuralDamageSetsTheFlag) {
  // Slot 0 of entry 1 is entry 1 itself: key 0 (hash 0) takes slot 0 at
  // every depth, so its descent would never end.
  std::vector<std::pair<uint32_t, uint32_t>> self_cycle = {{1, 1}, {0xFFFFFFFF, 1}};
  self_cycle.resize(34, {0, 0});
  using Operation = bool (*)(TrieMap*, int32_t key);
  const Operation get = [](TrieMap* map, int32_t key) { return map->Get(key, 0).mIsValid; };
  const Operation put = [](TrieMap* map, int32_t key) { return map->Put(key, 1, 0); };
  const Operation iterate = [](TrieMap* map, int32_t) {
    int count = 0;
    for (TrieMap::Iterator it(map, 0); !it.Done(); it.Next()) ++count;
    return count > 0;
  };
  const Operation compact = [](TrieMap* map, int32_t) { return map->Compact() != nullptr; };
  const Operation get_at_entry_1 = [](TrieMap* map, int32_t key) {
    return map->Get(key, 1).mIsValid;
  };
  struct Case {
    const char* name;
    std::string bytes;
    Operation operation;
    int32_t key;
  };
  const Case cases[] = {
      {"table past the end", MapBytes({}, {{2, 500}}), get, 0x41},
      {"table past the end, put", MapBytes({}, {{2, 500}}), put, 0x41},
      {"bitmap node cycle", MapBytes({}, self_cycle), get, 0},
      {"bitmap node cycle, put", MapBytes({}, self_cycle), put, 0},
      {"bitmap node cycle, iterate", MapBytes({}, self_cycle), iterate, 0},
      {"bitmap node cycle, compact", MapBytes({}, self_cycle), compact, 0},
      // 0x40 sits in 0x41's slot though its hash differs at depth 0 only: a
      // Put of 0x41 would split the slot for ever.
      {"misplaced key", MapBytes({}, {{2, 1}, {0x40, 0x400001}}), put, 0x41},
      {"free-list head past the end", MapBytes({{1, 0xFFFFFF}}, {{0, 0}}), put, 0x41},
      {"free-list successor too wide", MapBytes({{1, 1}}, {{0, 0}, {0x01000000, 0}}), put, 0x41},
      {"block past the end", MapBytes({}, {{2, 1}, {0x41, 0x807FFF}}), get, 0x41},
      {"level is a terminal", MapBytes({}, {{2, 1}, {0x41, 0x400005}}), get_at_entry_1, 0x41},
      // 0x41's next level holds 0x41 again, whose next level is the same one.
      {"next-level cycle, compact",
       MapBytes({}, {{2, 1}, {0x41, 0x800002}, {0, 5}, {2, 4}, {0x41, 0x800002}}), compact, 0},
  };
  ScopedMuteStderr mute;
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    TrieMap map(bytes.data(), bytes.size());
    ASSERT_FALSE(map.has_error()) << c.name;
    EXPECT_FALSE(c.operation(&map, c.key)) << c.name;
    EXPECT_TRUE(map.has_error()) << c.name;
    Exercise(&map);  // and everything else still ends
  }
}

TEST(TrieMapDamageTest, NestingDeeperThanTheLimitFails) {
  TrieMap map;
  int32_t level = 0;
  for (int depth = 0; depth <= TrieMap::kMaxNestingDepth + 1; ++depth) {
    ASSERT_TRUE(map.Put(1, depth, level));
    level = map.GetNextLevelBitmapEntryIndex(1, level);
    ASSERT_GE(level, 0);
  }
  EXPECT_EQ(map.Compact(), nullptr);
  EXPECT_TRUE(map.has_error());
}

// Bitmap entries keep a table index in 22 bits. A map whose entries reach
// index 0x400000 may still take value blocks (23 bits) but no more tables.
TEST(TrieMapLimitTest, TableIndexBeyondTwentyTwoBitsIsRefused) {
  const std::string head = MapBytes({}, {{2, 1}, {0x41, 0x400005}});
  std::vector<uint8_t> bytes(TrieMap::kHeaderSize + TrieMap::kEntrySize * size_t{0x400000}, 0);
  std::copy(head.begin(), head.end(), bytes.begin());
  const std::vector<uint8_t> original = bytes;
  {
    TrieMap map(bytes.data(), bytes.size());
    EXPECT_FALSE(map.Put(0x42, 1, 0));  // needs a two-slot table at 0x400000
    EXPECT_TRUE(map.has_error());
    EXPECT_TRUE(std::equal(original.begin(), original.end(), bytes.begin()));
    EXPECT_FALSE(map.Get(0x42, 0).mIsValid);
    EXPECT_EQ(map.Get(0x41, 0).mValue, 5u);
  }
  {
    TrieMap map(bytes.data(), bytes.size());
    const int32_t level = map.GetNextLevelBitmapEntryIndex(0x41, 0);
    EXPECT_EQ(level, 0x400001);  // a block at 0x400000 fits
    EXPECT_EQ(map.Get(0x41, 0).mValue, 5u);
    EXPECT_FALSE(map.Put(7, 1, level));
    EXPECT_TRUE(map.has_error());
    EXPECT_FALSE(map.Get(7, level).mIsValid);
  }
}

}  // namespace
