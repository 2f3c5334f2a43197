#include "inputmethod/keyboard/lm/louds/marisa_pieces.h"

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "marisa/grimoire/io/writer.h"

namespace keyboard {
namespace lm {
namespace louds {
namespace {

using ::testing::HasSubstr;

// marisa's own serialization of a bit vector (the 64-bit build here).
std::string MarisaBitVector(const std::vector<bool>& bits, bool select0, bool select1) {
  marisa::grimoire::vector::BitVector vector;
  for (bool b : bits) vector.push_back(b);
  vector.build(select0, select1);
  std::ostringstream out;
  marisa::grimoire::io::Writer writer;
  writer.open(out);
  vector.write(writer);
  return out.str();
}

void PutU32(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>(v >> (8 * i)));
}
void PutU64(std::string* s, uint64_t v) {
  for (int i = 0; i < 8; ++i) s->push_back(static_cast<char>(v >> (8 * i)));
}

// The bit vector of 70 bits with 1-bits at 0, 2, 3, 40 and 66, written by
// hand in the layout of marisa's 32-bit build: 32-bit units (in pairs),
// size, 1-bit count, rank index, select0 and select1 indexes.
std::string ThirtyTwoBitLayout() {
  std::string s;
  PutU64(&s, 16);          // four 32-bit units
  PutU32(&s, 0x0000000D);  // bits 0, 2, 3
  PutU32(&s, 0x00000100);  // bit 40
  PutU32(&s, 0x00000004);  // bit 66
  PutU32(&s, 0);
  PutU32(&s, 70);                                     // size
  PutU32(&s, 5);                                      // 1-bits
  PutU64(&s, 24);                                     // two rank entries
  PutU32(&s, 0);                                      // block 0: none before it,
  PutU32(&s, 4 | (5 << 7) | (5 << 15) | (5u << 23));  // 4 in [0, 64), 5 in all
  PutU32(&s, 5 | (5 << 9) | (5 << 18));
  PutU32(&s, 5);  // the closing entry
  PutU32(&s, 0);
  PutU32(&s, 0);
  PutU64(&s, 8);  // select0: 0-bit #0 at 1, then the size
  PutU32(&s, 1);
  PutU32(&s, 70);
  PutU64(&s, 8);  // select1: 1-bit #0 at 0, then the size
  PutU32(&s, 0);
  PutU32(&s, 70);
  return s;
}

std::vector<bool> SeventyBits() {
  std::vector<bool> bits(70, false);
  for (int i : {0, 2, 3, 40, 66}) bits[i] = true;
  return bits;
}

// Reads one bit vector from `bytes` (copied to aligned storage).
bool Read(const std::string& bytes, unsigned needs, MappedBitVector* out, std::string* error,
          std::vector<uint64_t>* storage) {
  storage->assign(bytes.size() / 8 + 1, 0);
  std::memcpy(storage->data(), bytes.data(), bytes.size());
  PieceReader reader(reinterpret_cast<const uint8_t*>(storage->data()), bytes.size());
  const bool ok = reader.ReadBitVector("bits", needs, out);
  *error = reader.error();
  return ok;
}

TEST(MarisaPiecesTest, SameBytesAsThe32BitLayout) {
  const std::string layout = ThirtyTwoBitLayout();
  EXPECT_EQ(MarisaBitVector(SeventyBits(), true, true), layout);

  std::vector<uint64_t> storage;
  std::string error;
  MappedBitVector bits;
  ASSERT_TRUE(Read(layout, kNeedsSelect0 | kNeedsSelect1, &bits, &error, &storage)) << error;
  EXPECT_EQ(bits.size(), 70u);
  EXPECT_EQ(bits.num_1s(), 5u);
  EXPECT_TRUE(bits.Get(40));
  EXPECT_FALSE(bits.Get(41));
  EXPECT_FALSE(bits.Get(70));  // past the end
  EXPECT_EQ(bits.Rank1(41), 5u - 1);
  EXPECT_EQ(bits.Rank1(70), 5u);
  EXPECT_EQ(bits.Rank1(1000), 5u);
  EXPECT_EQ(bits.Select1(4), 66u);
  EXPECT_EQ(bits.Select0(1), 4u);
  EXPECT_EQ(bits.Select1(5), MappedBitVector::kNotFound);
  EXPECT_EQ(bits.Select0(65), MappedBitVector::kNotFound);
}

// A stored index that disagrees with the bits, or a missing piece, fails
// the read instead of steering marisa's rank and select outside the piece.
TEST(MarisaPiecesTest, RefusesDamagedBitVectors) {
  const std::string good = ThirtyTwoBitLayout();
  struct Case {
    const char* name;
    size_t offset;
    uint32_t value;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"fewer bits", 24, 30, "16 unit bytes for 30 bits"},
      {"one bit more", 8, 0x0000000F, "5 1-bits recorded, 6 present"},
      {"size", 24, 200, "unit bytes for 200 bits"},
      {"1-bit count", 28, 4, "4 1-bits recorded, 5 present"},
      {"rank abs", 52, 9, "rank index is missing or does not match"},
      {"rank entries", 32, 12, "rank index is missing or does not match"},
      {"select0 entry", 72, 2, "select0 index does not match"},
      {"select1 entry", 88, 40, "select1 index does not match"},
      {"byte count past the end", 80, 1000, "1000 bytes claimed"},
      {"odd element size", 32, 13, "not a whole number of 12-byte elements"},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    for (int i = 0; i < 4; ++i) bad[c.offset + i] = static_cast<char>(c.value >> (8 * i));
    std::vector<uint64_t> storage;
    std::string error;
    MappedBitVector bits;
    EXPECT_FALSE(Read(bad, kNeedsNoSelect, &bits, &error, &storage)) << c.name;
    EXPECT_THAT(error, HasSubstr(c.message)) << c.name;
  }
  for (size_t length = 0; length < good.size(); ++length) {
    std::vector<uint64_t> storage;
    std::string error;
    MappedBitVector bits;
    EXPECT_FALSE(Read(good.substr(0, length), kNeedsNoSelect, &bits, &error, &storage)) << length;
    EXPECT_FALSE(error.empty());
  }
}

TEST(MarisaPiecesTest, MissingSelectIndexIsRefusedWhereNeeded) {
  const std::string bytes = MarisaBitVector(SeventyBits(), false, false);
  std::vector<uint64_t> storage;
  std::string error;
  MappedBitVector bits;
  EXPECT_TRUE(Read(bytes, kNeedsNoSelect, &bits, &error, &storage)) << error;
  EXPECT_EQ(bits.Select1(0), MappedBitVector::kNotFound);
  EXPECT_FALSE(Read(bytes, kNeedsSelect1, &bits, &error, &storage));
  EXPECT_THAT(error, HasSubstr("select1 index is missing"));
  EXPECT_FALSE(Read(bytes, kNeedsSelect0, &bits, &error, &storage));
  EXPECT_THAT(error, HasSubstr("select0 index is missing"));
}

// marisa writes some flags (a binary tail's end flags) without building any
// index; such a vector is read only where the caller allows it, and only bit
// by bit.
TEST(MarisaPiecesTest, UnindexedVectorOnlyWhereAllowed) {
  marisa::grimoire::vector::BitVector unbuilt;
  for (bool b : SeventyBits()) unbuilt.push_back(b);
  std::ostringstream out;
  marisa::grimoire::io::Writer writer;
  writer.open(out);
  unbuilt.write(writer);
  const std::string bytes = out.str();
  std::vector<uint64_t> storage;
  std::string error;
  MappedBitVector bits;
  EXPECT_FALSE(Read(bytes, kNeedsNoSelect, &bits, &error, &storage));
  EXPECT_THAT(error, HasSubstr("rank index is missing"));
  ASSERT_TRUE(Read(bytes, kMayLackRankIndex, &bits, &error, &storage)) << error;
  EXPECT_FALSE(bits.has_rank_index());
  EXPECT_TRUE(bits.Get(66));
  EXPECT_FALSE(bits.Get(67));
  EXPECT_EQ(bits.num_1s(), 5u);
  EXPECT_DEATH(bits.Rank1(3), "has_rank_index_");
  // Select would start from the missing rank index.
  EXPECT_FALSE(Read(bytes, kMayLackRankIndex | kNeedsSelect1, &bits, &error, &storage));
  // A vector that has its index is still checked against it.
  ASSERT_TRUE(Read(MarisaBitVector(SeventyBits(), false, false), kMayLackRankIndex, &bits, &error,
                   &storage))
      << error;
  EXPECT_TRUE(bits.has_rank_index());
  EXPECT_EQ(bits.Rank1(41), 4u);
}

// Across block and index boundaries, what marisa writes passes the checks
// and answers like a plain count.
TEST(MarisaPiecesTest, RankAndSelectMatchPlainCounts) {
  std::mt19937 random(7);
  for (size_t size : {0, 1, 63, 64, 65, 511, 512, 513, 1024, 5000}) {
    for (int density : {2, 50, 98}) {
      std::vector<bool> plain(size);
      for (size_t i = 0; i < size; ++i) plain[i] = static_cast<int>(random() % 100) < density;
      std::vector<uint64_t> storage;
      std::string error;
      MappedBitVector bits;
      ASSERT_TRUE(Read(MarisaBitVector(plain, true, true), kNeedsSelect0 | kNeedsSelect1, &bits,
                       &error, &storage))
          << size << " " << density << ": " << error;
      size_t ones = 0, zeros = 0;
      for (size_t i = 0; i < size; ++i) {
        ASSERT_EQ(bits.Rank1(i), ones) << i;
        ASSERT_EQ(bits.Get(i), plain[i]) << i;
        if (plain[i]) {
          ASSERT_EQ(bits.Select1(ones++), i);
        } else {
          ASSERT_EQ(bits.Select0(zeros++), i);
        }
      }
      EXPECT_EQ(bits.Rank1(size), ones);
      EXPECT_EQ(bits.num_1s(), ones);
    }
  }
}

}  // namespace
}  // namespace louds
}  // namespace lm
}  // namespace keyboard
