/*
 * Builds bit vectors, writes them to an image and loads them back, then compares the answers with
 * counts taken from the plain bits. ImageOf turns a vector into bytes, and ChunkOf turns bytes,
 * whole or altered, into a chunk for Load. The second test changes or cuts a good image and
 * expects Load to return 0 with the cursor unmoved.
 */
#include "quorra/engine/hmm/internal/storage/mapped_bit_vector.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/storage_persister.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

std::string ImageOf(const MappedBitVector& v) {
  MemoryChunk image;
  MemoryChunkStoragePersister persister(&image);
  EXPECT_TRUE(v.Write(&persister));
  EXPECT_EQ(image.size(), v.GetSerializedSize());
  return std::string(image.data(), image.size());
}

MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(bytes.size()));
  // An empty string skips the copy, so memcpy is not handed the data pointer of a zero-sized
  // chunk.
  if (!bytes.empty()) std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

TEST(MappedBitVectorTest, BuildWriteLoadQueries) {
  std::mt19937 rng(3);
  std::vector<bool> bits(2000);
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = rng() % 3 == 0;
  MappedBitVector built;
  ASSERT_TRUE(built.Build(bits));
  const std::string image = ImageOf(built);
  ASSERT_EQ(image.size() % 8, 0u);
  uint64_t length;
  std::memcpy(&length, image.data(), 8);
  // The eight length bytes are not counted in the length, and the body is padded: a length of 13
  // gives 8 + 16 = 24 bytes.
  EXPECT_EQ(image.size(), 8 + (length + 7) / 8 * 8);

  // Placed after 4 bytes of something else: the cursor is rounded up to 8.
  const std::string placed = std::string("abcd\0\0\0\0", 8) + image + "tail";
  MappedBitVector loaded;
  uint32_t cursor = 4;
  ASSERT_EQ(loaded.Load(ChunkOf(placed), &cursor), image.size());
  EXPECT_EQ(cursor, 8 + image.size());
  ASSERT_EQ(loaded.size(), bits.size());
  size_t ones = 0, zeros = 0;
  for (size_t i = 0; i < bits.size(); ++i) {
    ASSERT_EQ(loaded.Get(i), bits[i]);
    // Rank1(i) counts the ones before i, without bit i, so it is compared before the count goes
    // up. Select1 and Select0 number their bits from zero.
    ASSERT_EQ(loaded.Rank1(i), ones);
    if (bits[i]) {
      ASSERT_EQ(loaded.Select1(ones), i);
      ++ones;
    } else {
      ASSERT_EQ(loaded.Select0(zeros), i);
      ++zeros;
    }
  }
  EXPECT_EQ(loaded.num_1s(), ones);
  EXPECT_EQ(loaded.Rank1(5000), ones);
  EXPECT_FALSE(loaded.Get(5000));
  EXPECT_EQ(loaded.Select1(ones), MappedBitVector::kNotFound);
  EXPECT_EQ(MappedBitVector().Rank1(3), 0u);
}

TEST(MappedBitVectorTest, DamagedImagesFailToLoad) {
  MappedBitVector built;
  ASSERT_TRUE(built.Build(std::vector<bool>(1500, true)));
  const std::string good = ImageOf(built);
  struct {
    const char* name;
    size_t at;
    char value;
    size_t cut;
  } const cases[] = {
      {"length past the end", 0, '\x7f', 0},
      {"cut short", 0, 0, good.size() - 8},
      {"unit bits changed (count no longer matches)", 16, '\0', 0},
      {"rank index changed", good.size() - 40, '\x33', 0},
  };
  for (const auto& c : cases) {
    std::string image = good;
    if (c.cut != 0) image.resize(c.cut);
    // A case with both fields zero changes no byte. The third case has value 0 but a nonzero
    // position, so its byte is still cleared.
    if (c.value != 0 || c.at != 0) image[c.at] = c.value;
    MappedBitVector v;
    uint32_t cursor = 0;
    EXPECT_EQ(v.Load(ChunkOf(image), &cursor), 0u) << c.name;
    EXPECT_EQ(cursor, 0u) << c.name;
  }
  MappedBitVector v;
  uint32_t cursor = 0;
  EXPECT_EQ(v.Load(MemoryChunk(), &cursor), 0u);
  EXPECT_EQ(v.Load(ChunkOf(good), nullptr), 0u);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
