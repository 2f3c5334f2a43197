#include "quorra/engine/hmm/internal/storage/flat_vector.h"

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

MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

template <typename V>
std::string ImageOf(const V& vector) {
  MemoryChunk image;
  MemoryChunkStoragePersister persister(&image);
  EXPECT_TRUE(vector.Write(&persister));
  EXPECT_EQ(image.size(), vector.GetSerializedSize());
  return std::string(image.data(), image.size());
}

template <typename V>
void RoundTripAllWidths(uint32_t word_bits) {
  std::mt19937 rng(word_bits);
  for (uint32_t width = 0; width <= 32; ++width) {
    std::vector<uint32_t> values;
    const uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    for (int i = 0; i < 150; ++i) values.push_back(static_cast<uint32_t>(rng()) & mask);
    if (width > 0) values[7] = mask;  // the largest sets the width
    V built;
    ASSERT_TRUE(built.Build(values));
    EXPECT_EQ(built.bit_width(), width);
    const std::string image = ImageOf(built);
    const uint64_t words = (150ull * width + word_bits - 1) / word_bits * (word_bits / 8);
    EXPECT_EQ(image.size(), 8 + (words + 7) / 8 * 8) << width;
    V loaded;
    ASSERT_EQ(loaded.Load(ChunkOf(image)), image.size()) << width;
    for (uint32_t i = 0; i < values.size(); ++i) {
      uint32_t v = 0;
      ASSERT_TRUE(loaded.Get(i, &v));
      ASSERT_EQ(v, values[i]) << "width " << width << " index " << i;
      ASSERT_EQ(loaded.Get(i), values[i]);
    }
    uint32_t v = 0;
    EXPECT_FALSE(loaded.Get(150, &v));
    EXPECT_EQ(loaded.Get(150), 0u);
  }
}

TEST(FlatVectorTest, RoundTripEveryWidth64) { RoundTripAllWidths<FlatVector<64u>>(64); }
TEST(FlatVectorTest, RoundTripEveryWidth32) { RoundTripAllWidths<FlatVector<32u>>(32); }

TEST(FlatVectorTest, Fixtures) {
  // All zeros: width 0, no words, every element 0.
  FlatVector<64u> zeros;
  ASSERT_TRUE(zeros.Build({0, 0, 0}));
  EXPECT_EQ(zeros.bit_width(), 0u);
  EXPECT_EQ(ImageOf(zeros), std::string("\x03\0\0\0\0\0\0\0", 8));
  EXPECT_EQ(zeros.Get(2), 0u);

  // 32-bit elements: the second starts at bit 32 of the first word, the third
  // at bit 0 of the second; with width 31 the third straddles.
  FlatVector<64u> wide;
  ASSERT_TRUE(wide.Build({0xFFFFFFFFu, 0x12345678u, 1}));
  EXPECT_EQ(ImageOf(wide), std::string("\x03\0\0\0\x20\0\0\0"
                                       "\xff\xff\xff\xff\x78\x56\x34\x12"
                                       "\x01\0\0\0\0\0\0\0",
                                       24));
  FlatVector<64u> straddle;
  ASSERT_TRUE(straddle.Build({0, 0x7FFFFFFFu, 0x5555AAAAu}));
  EXPECT_EQ(straddle.bit_width(), 31u);
  EXPECT_EQ(straddle.Get(1), 0x7FFFFFFFu);
  EXPECT_EQ(straddle.Get(2), 0x5555AAAAu);

  // 3 bits in 32-bit words: 5 values use 15 bits of one word, padded to 8.
  FlatVector<32u> small;
  ASSERT_TRUE(small.Build({1, 2, 3, 4, 5}));
  EXPECT_EQ(ImageOf(small), std::string("\x05\0\0\0\x03\0\0\0\xd1\x58\0\0\0\0\0\0", 16));
}

TEST(FlatVectorTest, LoadRefusals) {
  struct {
    const char* name;
    std::string bytes;
  } const cases[] = {
      {"short head", std::string("\x01\0\0\0\x08\0\0", 7)},
      {"width 33", std::string("\x01\0\0\0\x21\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20)},
      {"words past the end", std::string("\x09\0\0\0\x08\0\0\0\x01\x02\x03\x04\x05\x06\x07\x08", 16)},
      // size x width is far past 32 bits; computed in 64 bits it is refused.
      {"size x width overflow", std::string("\xff\xff\xff\xff\x20\0\0\0\0\0\0\0\0\0\0\0", 16)},
  };
  for (const auto& c : cases) {
    FlatVector<64u> v;
    ASSERT_TRUE(v.Build({1, 2}));
    EXPECT_EQ(v.Load(ChunkOf(c.bytes)), 0u) << c.name;
    EXPECT_EQ(v.Get(1), 2u) << c.name;
  }
  // The padding may be missing at the end of a chunk.
  FlatVector<32u> v;
  EXPECT_EQ(v.Load(ChunkOf(std::string("\x01\0\0\0\x08\0\0\0\x2a\0\0\0", 12))), 12u);
  EXPECT_EQ(v.Get(0), 42u);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
