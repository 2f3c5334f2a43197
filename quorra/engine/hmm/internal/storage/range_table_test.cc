/*
 * Checks RangeTable through its public calls and through the bytes it writes. One test pins the
 * exact image after a first add, one takes a list through edits and refusals, one replays random
 * edits against plain vectors, and one damages copies of a good image and expects Load to return
 * 0. The helpers turn a table into an image string and a string into a chunk, and patch the image
 * at fixed offsets: checksum at byte 8, header at 16, slots at 24.
 */
#include "quorra/engine/hmm/internal/storage/range_table.h"

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/storage_persister.h"
#include "util/hash/crc.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using Range = RangeTable::Range;

std::string ImageOf(RangeTable* table) {
  MemoryChunk image;
  MemoryChunkStoragePersister persister(&image);
  // EXPECT, not ASSERT: a fatal assertion needs a function that returns void.
  EXPECT_TRUE(table->Write(&persister));
  return std::string(image.data(), image.size());
}

MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(bytes.size()));
  // memcpy requires valid pointers even for zero bytes, so an empty image copies nothing.
  if (!bytes.empty()) std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

// The checksum covers header and slots, from byte 16 on, and only its low 64 bits are stored. Call
// it after the damage, since any later change makes the stamp stale again.
void Restamp(std::string* image) {
  const CRC* crc = CRC::Default(64, 0);
  uint64_t lo, hi;
  crc->Empty(&lo, &hi);
  crc->Extend(&lo, &hi, image->data() + 16, image->size() - 16);
  std::memcpy(&(*image)[8], &lo, 8);
}

// Slot 1, for example, is bytes 28 to 31.
void PutSlot(std::string* image, uint32_t slot, uint32_t v) {
  std::memcpy(&(*image)[24 + 4 * slot], &v, 4);
}

void PutM(std::string* image, uint32_t m) { std::memcpy(&(*image)[20], &m, 4); }

std::vector<int> Values(const RangeTable& table, const Range& range) {
  std::vector<int> values;
  for (int i = 0; i < range.length; ++i) {
    int v = -1;
    EXPECT_TRUE(table.Get(range.start + i, &v)) << range.start + i;
    values.push_back(v);
  }
  return values;
}

TEST(RangeTableTest, InitAndFirstAddImage) {
  RangeTable table;
  ASSERT_TRUE(table.Init());
  // 8 bytes of magic, 8 of checksum, 8 of header and two head slots of 4.
  EXPECT_EQ(table.GetSerializedSize(), 32u);
  Range range;
  ASSERT_TRUE(table.Add(7, &range));
  EXPECT_EQ(range.start, 2);
  EXPECT_EQ(range.length, 1);
  EXPECT_EQ(table.slot_count(), 4u);
  const std::string image = ImageOf(&table);
  // Magic, checksum, header {0, 4}, slots: head (first run 3, size 2), last
  // run 3, the used 7, a free run of one slot.
  const unsigned char expected_tail[] = {0, 0, 0, 0, 4, 0, 0, 0,   14, 0, 0, 0, 3, 0, 0, 0,
                                         7, 0, 0, 0x80, 1, 0, 0, 0};
  // The head's first slot is 3 << 2 | 2 = 14. The used slot is 7 with bit 31 set. The free slot is
  // 0 << 2 | 1: one slot, whose next run is the head again.
  ASSERT_EQ(image.size(), 40u);
  // The explicit length keeps the zero byte that ends the magic in the comparison.
  EXPECT_EQ(image.substr(0, 8), std::string("P-TABLE\0", 8));
  EXPECT_EQ(image.substr(16),
            std::string(reinterpret_cast<const char*>(expected_tail), sizeof(expected_tail)));
  const CRC* crc = CRC::Default(64, 0);
  uint64_t lo, hi, stored;
  crc->Empty(&lo, &hi);
  crc->Extend(&lo, &hi, image.data() + 16, 24);
  std::memcpy(&stored, image.data() + 8, 8);
  EXPECT_EQ(stored, lo);

  int v;
  // Slots 0 and 1 are the head, 3 is free, 4 equals M and -1 lies below the table.
  EXPECT_FALSE(table.Get(0, &v));
  EXPECT_FALSE(table.Get(1, &v));
  EXPECT_FALSE(table.Get(3, &v));
  EXPECT_FALSE(table.Get(4, &v));
  EXPECT_FALSE(table.Get(-1, &v));
}

TEST(RangeTableTest, ListCases) {
  RangeTable table;
  ASSERT_TRUE(table.Init());
  Range range;
  ASSERT_TRUE(table.Add(1, &range));
  ASSERT_TRUE(table.InsertAt(2, 0, &range));
  ASSERT_TRUE(table.InsertAt(3, 0, &range));
  EXPECT_THAT(Values(table, range), ::testing::ElementsAre(3, 2, 1));
  ASSERT_TRUE(table.InsertAt(4, 3, &range));
  EXPECT_THAT(Values(table, range), ::testing::ElementsAre(3, 2, 1, 4));
  ASSERT_TRUE(table.RemoveAt(1, &range));
  EXPECT_THAT(Values(table, range), ::testing::ElementsAre(3, 1, 4));
  // RemoveAt updates the range in place, so position 0 names the next remaining value each time.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(table.RemoveAt(0, &range));
  EXPECT_EQ(range.length, 0);
  // An emptied list is no longer a valid range.
  EXPECT_FALSE(table.InsertAt(5, 0, &range));
  EXPECT_FALSE(table.RemoveAt(0, &range));

  // Refusals change nothing.
  ASSERT_TRUE(table.Add(9, &range));
  // The image holds the header and every slot, so comparing it later exposes a write made by a
  // refused call.
  const std::string before = ImageOf(&table);
  Range bad[] = {{0, 1}, {1, 1}, {range.start, 0}, {range.start, 2}, {-1, 1},
                 {range.start, 1 << 30}, {1 << 30, 1}};
  for (Range r : bad) {
    EXPECT_FALSE(table.InsertAt(1, 0, &r)) << r.start << "," << r.length;
    EXPECT_FALSE(table.RemoveAt(0, &r)) << r.start << "," << r.length;
  }
  // The list holds one value: inserting at 1 would append, so 2 is the first position refused,
  // while removal already refuses 1.
  EXPECT_FALSE(table.InsertAt(1, 2, &range));
  EXPECT_FALSE(table.InsertAt(1, -1, &range));
  EXPECT_FALSE(table.InsertAt(-5, 0, &range));
  EXPECT_FALSE(table.RemoveAt(1, &range));
  EXPECT_FALSE(table.Add(-1, &range));
  EXPECT_EQ(ImageOf(&table), before);
  // Without Init there is no head to allocate from.
  EXPECT_FALSE(RangeTable().Add(1, &range));
}

// Checks the free list's invariants and that every slot is either in a
// free run or in exactly one model list.
void ExpectConsistent(const RangeTable& table, const std::vector<std::vector<int>>& lists,
                      const std::vector<Range>& ranges) {
  // -1 is a slot nobody has claimed yet, -2 a free one, 0 and up the index of the list holding it.
  std::vector<int> owner(table.slot_count(), -1);
  int32_t prev_end = 2;
  bool first = true;
  for (const Range& run : table.FreeRuns()) {
    // Free merges neighbours, so a used slot must separate two runs: after the run {2, 3} prev_end
    // is 5, and the next run starts at 6 or later.
    ASSERT_GE(run.start, first ? 2 : prev_end + 1) << "ascending, never adjacent";
    ASSERT_LE(static_cast<int64_t>(run.start) + run.length, table.slot_count());
    for (int i = 0; i < run.length; ++i) owner[run.start + i] = -2;
    prev_end = run.start + run.length;
    first = false;
  }
  for (size_t l = 0; l < lists.size(); ++l) {
    // An emptied list keeps its index in the model, but its range owns no slots.
    if (lists[l].empty()) continue;
    ASSERT_EQ(ranges[l].length, static_cast<int>(lists[l].size()));
    EXPECT_EQ(Values(table, ranges[l]), lists[l]);
    for (int i = 0; i < ranges[l].length; ++i) {
      ASSERT_EQ(owner[ranges[l].start + i], -1) << "slot shared";
      owner[ranges[l].start + i] = static_cast<int>(l);
    }
  }
  // A slot still at -1 is neither free nor in a list, so no later allocation could reach it.
  for (uint32_t s = 2; s < table.slot_count(); ++s) EXPECT_NE(owner[s], -1) << "slot lost " << s;
}

TEST(RangeTableTest, RandomEditsMatchAModel) {
  std::mt19937 rng(7);
  RangeTable table;
  ASSERT_TRUE(table.Init());
  std::vector<std::vector<int>> lists;
  std::vector<Range> ranges;
  for (int step = 0; step < 4000; ++step) {
    // 0 and 1 add a list, 2 to 6 insert, 7 to 9 remove: the lists tend to grow, yet removals and
    // moves keep leaving holes.
    const int op = static_cast<int>(rng() % 10);
    const int value = static_cast<int>(rng() & 0x7FFFFFFF);
    if (op < 2 || lists.empty()) {
      Range r;
      ASSERT_TRUE(table.Add(value, &r));
      lists.push_back({value});
      ranges.push_back(r);
    } else {
      const size_t l = rng() % lists.size();
      if (lists[l].empty()) continue;
      if (op < 7) {
        // One more than the size, so that appending is drawn too.
        const int at = static_cast<int>(rng() % (lists[l].size() + 1));
        ASSERT_TRUE(table.InsertAt(value, at, &ranges[l]));
        lists[l].insert(lists[l].begin() + at, value);
      } else {
        const int at = static_cast<int>(rng() % lists[l].size());
        ASSERT_TRUE(table.RemoveAt(at, &ranges[l]));
        lists[l].erase(lists[l].begin() + at);
      }
    }
    ExpectConsistent(table, lists, ranges);
    // A fatal failure returns only from the helper, so the loop has to stop itself.
    if (HasFatalFailure()) return;
    if (step % 400 == 399) {
      RangeTable loaded;
      const std::string image = ImageOf(&table);
      ASSERT_EQ(loaded.Load(ChunkOf(image)), image.size());
      // Ranges are slot indexes, which survive a save and load, so the same ranges must work on
      // the loaded table.
      ExpectConsistent(loaded, lists, ranges);
      EXPECT_EQ(ImageOf(&loaded), image);
    }
  }
  // Guards the test itself: with few free runs the edits would hardly have exercised splitting and
  // merging.
  EXPECT_GT(table.FreeRuns().size(), 5u);
}

TEST(RangeTableTest, LoadRefusals) {
  RangeTable table;
  ASSERT_TRUE(table.Init());
  Range a, b, c;
  ASSERT_TRUE(table.Add(1, &a));
  ASSERT_TRUE(table.Add(2, &b));
  ASSERT_TRUE(table.InsertAt(3, 1, &b));
  ASSERT_TRUE(table.InsertAt(4, 1, &b));
  ASSERT_TRUE(table.Add(5, &c));
  ASSERT_TRUE(table.RemoveAt(0, &a));
  const std::string good = ImageOf(&table);
  const std::vector<Range> runs = table.FreeRuns();
  // The damage below uses the first, second and last run, and the first must differ from the last.
  ASSERT_GE(runs.size(), 2u);
  const uint32_t m = table.slot_count();

  struct Case {
    const char* name;
    std::function<void(std::string*)> damage;
    // Recomputes the checksum after the damage, so that the refusal cannot come from a checksum
    // mismatch.
    bool restamp;
  };
  const Case cases[] = {
      {"magic", [](std::string* s) { (*s)[0] = 'Q'; }, true},
      {"short chunk", [](std::string* s) { s->resize(23); }, false},
      {"short slots", [](std::string* s) { s->resize(s->size() - 4); }, false},
      {"M 1", [](std::string* s) { PutM(s, 1); }, true},
      {"M past the slot indexes", [](std::string* s) { PutM(s, (1u << 29) + 2); }, true},
      {"changed slot byte", [](std::string* s) { (*s)[30] ^= 4; }, false},
      {"head run size", [](std::string* s) { PutSlot(s, 0, 3); }, true},
      {"first run outside", [m](std::string* s) { PutSlot(s, 0, m << 2 | 2); }, true},
      {"first run in the head", [](std::string* s) { PutSlot(s, 0, 1 << 2 | 2); }, true},
      {"run on a used slot", [c](std::string* s) { PutSlot(s, 0, uint32_t(c.start) << 2 | 2); },
       true},
      {"last run wrong", [](std::string* s) { PutSlot(s, 1, 0); }, true},
      {"descending runs",
       [runs](std::string* s) {
         // The last run points back at the first.
         const Range& last = runs.back();
         // The size bits stay as they were; only the link is wrong, as the last run must lead back
         // to the head at 0.
         PutSlot(s, last.start, uint32_t(runs.front().start) << 2 | std::min(last.length, 3));
       },
       true},
      {"run size past M",
       [runs, m](std::string* s) {
         const Range& r = runs.front();
         // Size bits of 3 make the third slot the run's size, whatever the run held before. The
         // link to the second run stays intact.
         PutSlot(s, r.start, (uint32_t(runs[1].start) << 2) | 3);
         // The run starts at 2 or later, so a size of M reaches past the end.
         PutSlot(s, r.start + 2, m);
       },
       true},
  };
  for (const Case& k : cases) {
    std::string image = good;
    k.damage(&image);
    if (k.restamp) Restamp(&image);
    RangeTable loaded;
    ASSERT_TRUE(loaded.Init());
    EXPECT_EQ(loaded.Load(ChunkOf(image)), 0u) << k.name;
    // Still the 2 slots from Init: a failed load leaves the table alone.
    EXPECT_EQ(loaded.slot_count(), 2u) << k.name;
  }
  RangeTable loaded;
  EXPECT_EQ(loaded.Load(ChunkOf(good)), good.size());
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
