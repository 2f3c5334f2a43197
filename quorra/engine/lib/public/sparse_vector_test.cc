/*
 * Builds vectors from unsorted records, writes them to an image and loads that into a fresh
 * vector, where ids with and without a record are looked up. The remaining tests pass Build
 * unusable input and Load images whose tail was altered or cut. The image helper also checks that
 * GetSerializedSize agrees with the bytes written.
 */
#include "quorra/engine/lib/public/sparse_vector.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/storage_persister.h"
#include "testing/log_capture.h"

namespace quorra {
namespace engine {
namespace {

constexpr int kError = 6;

MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

std::string ImageOf(const SparseVector& v) {
  MemoryChunk image;
  MemoryChunkStoragePersister persister(&image);
  EXPECT_TRUE(v.Write(&persister));
  EXPECT_EQ(image.size(), v.GetSerializedSize());
  return std::string(image.data(), image.size());
}

std::string Str(const MemoryChunk& c) { return std::string(c.data(), c.size()); }

TEST(SparseVectorTest, BuildWriteLoadGet) {
  SparseVector built;
  // The ids are out of order on purpose; the stored records must become "aaabbbccc".
  ASSERT_TRUE(built.Build({{9, ChunkOf("ccc")}, {2, ChunkOf("aaa")}, {5, ChunkOf("bbb")}}));
  EXPECT_EQ(built.record_size(), 3u);
  const std::string image = ImageOf(built);
  SparseVector loaded;
  // The return value is the number of bytes consumed, so nothing may be left over.
  ASSERT_EQ(loaded.Load(ChunkOf(image)), image.size());
  struct {
    uint64_t id;
    const char* record;
  } const cases[] = {{0, nullptr}, {2, "aaa"}, {3, nullptr}, {5, "bbb"},
                     {9, "ccc"},   {10, nullptr}, {1ull << 40, nullptr}};
  // Id 10 is the first past the bit vector, whose length is the largest id plus one. 1 << 40 would
  // become 0 if it were cut to 32 bits before the range check.
  for (const auto& c : cases) {
    MemoryChunk out;
    EXPECT_EQ(loaded.Get(c.id, &out), c.record != nullptr) << c.id;
    if (c.record != nullptr) {
      EXPECT_EQ(Str(out), c.record);
    }
  }
  uint16_t v;
  EXPECT_FALSE(loaded.GetUint16(2, &v));  // 3-byte records

  SparseVector fingerprints;
  // The vector type is spelled out to select the 16-bit overload of Build.
  ASSERT_TRUE(fingerprints.Build(std::vector<std::pair<uint64_t, uint16_t>>{{4, 0xBEEF}, {1, 7}}));
  SparseVector again;
  ASSERT_NE(again.Load(ChunkOf(ImageOf(fingerprints))), 0u);
  ASSERT_TRUE(again.GetUint16(4, &v));
  EXPECT_EQ(v, 0xBEEF);
  ASSERT_TRUE(again.GetUint16(1, &v));
  EXPECT_EQ(v, 7);
  EXPECT_FALSE(again.GetUint16(5, &v));
}

TEST(SparseVectorTest, BuildRefusals) {
  testing_util::ScopedLogCapture capture;
  SparseVector v;
  EXPECT_FALSE(v.Build({{1, ChunkOf("ab")}, {2, ChunkOf("abc")}}));
  EXPECT_EQ(capture.Count(kError, "The size of all memory chunk objects must be identical"), 1);
  EXPECT_FALSE(v.Build({{1, ChunkOf("ab")}, {1, ChunkOf("cd")}}));
  // Both builds failed, so the vector still counts as not loaded and finds nothing.
  EXPECT_FALSE(v.Get(1, nullptr));
  // An empty set is valid: it builds a bit vector of length 0, and every id is out of range.
  ASSERT_TRUE(v.Build(std::vector<std::pair<uint64_t, MemoryChunk>>()));
  EXPECT_FALSE(v.Get(0, nullptr));
}

TEST(SparseVectorTest, LoadRefusals) {
  SparseVector built;
  ASSERT_TRUE(built.Build({{1, ChunkOf("xy")}, {3, ChunkOf("zw")}}));
  const std::string good = ImageOf(built);
  // The tail: u64 record bytes (4), the records padded to 8, u32 size 2.
  const size_t tail = good.size() - 4 - 8 - 8;
  // The length is passed explicitly because the string contains zero bytes, at which it would
  // otherwise end.
  ASSERT_EQ(good.substr(tail, 8), std::string("\x04\0\0\0\0\0\0\0", 8));
  struct {
    const char* name;
    std::string image;
  } const cases[] = {
      {"record size not matching the records",
       good.substr(0, good.size() - 4) + std::string("\x03\0\0\0", 4)},
      {"record size 0", good.substr(0, good.size() - 4) + std::string("\0\0\0\0", 4)},
      {"fewer record bytes than set bits",
       good.substr(0, tail) + std::string("\x02\0\0\0\0\0\0\0xy\0\0\0\0\0\0\x02\0\0\0", 20)},
      {"missing record size", good.substr(0, good.size() - 1)},
      {"no records", good.substr(0, tail)},
  };
  // Two bits are set, so the block must hold twice the record size. Size 3 asks for 6 bytes and
  // size 0 for none, but 4 are there; the shortened block has 2 where size 2 asks for 4. The last
  // two images end before the record size can be read in full.
  for (const auto& c : cases) {
    SparseVector v;
    EXPECT_EQ(v.Load(ChunkOf(c.image)), 0u) << c.name;
  }
}

}  // namespace
}  // namespace engine
}  // namespace quorra
