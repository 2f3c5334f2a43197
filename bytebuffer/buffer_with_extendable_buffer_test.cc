/*
 * Checks the big-endian array helpers first and then the two-region buffer built on them. The
 * fixture holds 8 base bytes and 8 appended ones, so position 8 is the boundary and 16 the total
 * size. Because the error flag stays set, loops over failing cases build a fresh buffer for each
 * case. Further tests cover growth up to the maximum, read-only and oversized bases, the checksum
 * and the fatal width checks.
 */
#include "bytebuffer/buffer_with_extendable_buffer.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "bytebuffer/byte_array_utils.h"
#include "gtest/gtest.h"
#include "testing/log_capture.h"

namespace {

constexpr int kError = 6;

TEST(ByteArrayUtilsTest, BigEndianWidthsAndBounds) {
  const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
  struct Case {
    int size;
    int64_t position;
    bool ok;
    uint32_t value;
  };
  // The array has 5 bytes, so 4 bytes at position 1 just fit (1 + 4 = 5) and 4 at position 2 do
  // not. The extreme positions show that the bounds check does not wrap.
  const Case cases[] = {
      {1, 0, true, 0x12},         {2, 3, true, 0x789A},       {3, 1, true, 0x345678},
      {4, 0, true, 0x12345678},   {4, 1, true, 0x3456789A},   {1, 4, true, 0x9A},
      {4, 2, false, 0},           {3, 3, false, 0},           {1, 5, false, 0},
      {1, -1, false, 0},          {4, std::numeric_limits<int64_t>::max(), false, 0},
      {2, std::numeric_limits<int64_t>::min(), false, 0},
  };
  for (const Case& c : cases) {
    // A marker value: a failed read must leave it as it was.
    uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(ByteArrayUtils::readUint(bytes, sizeof(bytes), c.size, c.position, &value), c.ok)
        << c.size << "@" << c.position;
    EXPECT_EQ(value, c.ok ? c.value : 0xDEADBEEF) << c.size << "@" << c.position;
  }
}

TEST(ByteArrayUtilsTest, WritesLowBytesAndRefusesPastTheEnd) {
  uint8_t bytes[6] = {};
  int64_t position = 0;
  // Only the low three bytes are stored, so 0xAA is dropped and BB CC DD go to positions 0 to 2.
  ASSERT_TRUE(ByteArrayUtils::writeUintAndAdvancePosition(bytes, 6, 0xAABBCCDD, 3, &position));
  ASSERT_TRUE(ByteArrayUtils::writeUintAndAdvancePosition(bytes, 6, 0x0102, 2, &position));
  EXPECT_EQ(position, 5);
  // Two bytes at position 5 would end at 7 in a 6-byte array. Nothing is written, not even the one
  // byte that fits, so the last byte is still 0 in the final comparison.
  EXPECT_FALSE(ByteArrayUtils::writeUintAndAdvancePosition(bytes, 6, 0xFFFF, 2, &position));
  EXPECT_EQ(position, 5);
  position = -1;
  EXPECT_FALSE(ByteArrayUtils::writeUintAndAdvancePosition(bytes, 6, 0xFF, 1, &position));
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6),
            (std::vector<uint8_t>{0xBB, 0xCC, 0xDD, 0x01, 0x02, 0x00}));
}

TEST(ByteArrayUtilsDeathTest, WidthOutsideOneToFour) {
  uint8_t bytes[8] = {};
  uint32_t value;
  int64_t position = 0;
  EXPECT_DEATH(ByteArrayUtils::readUint(bytes, 8, 5, 0, &value),
               "Check failed: size >= 1 && size <= 4 ");
  EXPECT_DEATH(ByteArrayUtils::writeUintAndAdvancePosition(bytes, 8, 1, 0, &position),
               "Check failed: size >= 1 && size <= 4 ");
}

// A buffer over an 8-byte writable base with 8 appended bytes.
class BufferTest : public ::testing::Test {
 protected:
  BufferTest() : buffer_(base_, sizeof(base_), 1 << 20) {
    // Position 8 is both the end of the base and the total size, so these writes are appends.
    int64_t position = 8;
    EXPECT_TRUE(buffer_.writeUintAndAdvancePosition(0x11223344, 4, &position));
    EXPECT_TRUE(buffer_.writeUintAndAdvancePosition(0x55667788, 4, &position));
    EXPECT_EQ(position, 16);
  }

  // The buffer uses this array in place, so the array has to live as long as buffer_.
  uint8_t base_[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  BufferWithExtendableBuffer buffer_;
};

TEST_F(BufferTest, ReadsBothRegionsThroughOnePosition) {
  EXPECT_EQ(buffer_.readUint(4, 0), 0x00010203u);
  EXPECT_EQ(buffer_.readUint(2, 6), 0x0607u);
  EXPECT_EQ(buffer_.readUint(4, 8), 0x11223344u);
  // Position 13 is offset 5 in the additional region, whose bytes are 11 22 33 44 55 66 77 88.
  EXPECT_EQ(buffer_.readUint(3, 13), 0x667788u);
  EXPECT_EQ(buffer_.total_size(), 16);
  EXPECT_FALSE(buffer_.has_error());
}

TEST_F(BufferTest, BadReadsGiveZeroLogAndSetTheFlag) {
  // Past the allocated bytes, before the start, and across the end of the
  // base region (which would read the base array's neighbours).
  struct Case {
    int size;
    int64_t position;
    const char* text;
  };
  // The first position past the allocated bytes, spare ones included. Reading 4 bytes at end - 3
  // overruns it by one byte.
  const int64_t end = 8 + buffer_.additional_capacity();
  const Case cases[] = {{4, end - 3, nullptr},
                        {1, -1, "Invalid readUint pos=-1 size=1"},
                        {4, -2, "Invalid readUint pos=-2 size=4"},
                        {4, 6, "Invalid readUint pos=6 size=4"},
                        {2, 7, "Invalid readUint pos=7 size=2"},
                        {4, std::numeric_limits<int64_t>::max() - 1, nullptr}};
  for (const Case& c : cases) {
    // A new buffer for each case, since a flag left over from an earlier case would hide a missing
    // one.
    BufferWithExtendableBuffer buffer(base_, sizeof(base_), 1 << 20);
    ASSERT_TRUE(buffer.Reserve(8));
    testing_util::ScopedLogCapture capture;
    EXPECT_EQ(buffer.readUint(c.size, c.position), 0u) << c.position;
    EXPECT_TRUE(buffer.has_error()) << c.position;
    // Cases without a text have long or computed positions, so only the start of the message is
    // matched.
    EXPECT_EQ(capture.Count(kError, c.text ? c.text : "Invalid readUint pos="), 1) << c.position;
  }
}

TEST(BufferEdgeTest, ReadOfTheLastThreeBaseBytesWithoutAdditionalBytes) {
  const uint8_t base[6] = {1, 2, 3, 4, 5, 6};
  BufferWithExtendableBuffer buffer(base, sizeof(base), 0);
  testing_util::ScopedLogCapture capture;
  // Position 3 lies in the base, but 3 + 4 = 7 passes its 6 bytes.
  EXPECT_EQ(buffer.readUint(4, 3), 0u);
  EXPECT_TRUE(buffer.has_error());
  EXPECT_EQ(capture.Count(kError, "Invalid readUint pos=3 size=4"), 1);
  EXPECT_EQ(buffer.readUint(3, 3), 0x040506u);  // the flag never clears, reads still work
  EXPECT_TRUE(buffer.has_error());
}

TEST_F(BufferTest, WritesInPlaceAppendOrFail) {
  // In place in both regions: nothing grows.
  const int64_t capacity = buffer_.additional_capacity();
  EXPECT_TRUE(buffer_.writeUint(0xA1A2, 2, 0));
  // Position 9 is offset 1 in the additional region, so its first byte, 0x11, stays in front of
  // the new three.
  EXPECT_TRUE(buffer_.writeUint(0xB1B2B3, 3, 9));
  EXPECT_EQ(buffer_.readUint(4, 0), 0xA1A20203u);
  EXPECT_EQ(buffer_.readUint(4, 8), 0x11B1B2B3u);
  EXPECT_EQ(buffer_.total_size(), 16);
  EXPECT_EQ(buffer_.additional_capacity(), capacity);
  EXPECT_FALSE(buffer_.has_error());

  // A gap, a straddle of the base end, a negative position: refused, unchanged.
  const int64_t refused[][2] = {{17, 1}, {6, 4}, {7, 2}, {-1, 1}, {14, 4}};
  for (const auto& r : refused) {
    BufferWithExtendableBuffer buffer(base_, sizeof(base_), 1 << 20);
    ASSERT_TRUE(buffer.Reserve(8));
    EXPECT_FALSE(buffer.writeUint(0xFFFFFFFF, static_cast<int>(r[1]), r[0])) << r[0];
    EXPECT_TRUE(buffer.has_error()) << r[0];
    EXPECT_EQ(buffer.total_size(), 16) << r[0];
  }
  // The buffers in the loop share base_ with the fixture's buffer, so this read shows that the
  // refused writes across the boundary changed no base byte.
  EXPECT_EQ(buffer_.readUint(4, 4), 0x04050607u);
}

TEST(BufferGrowthTest, ExtendsByTheStepOrExactlyUpToTheMaximum) {
  constexpr int64_t kStep = BufferWithExtendableBuffer::kExtendStep;
  BufferWithExtendableBuffer large(200000);
  // Four bytes are missing, but the region grows by the whole step of 131072.
  ASSERT_TRUE(large.Reserve(4));
  EXPECT_EQ(large.additional_capacity(), kStep);
  ASSERT_TRUE(large.Reserve(kStep - 4));  // fills the capacity, no growth
  EXPECT_EQ(large.additional_capacity(), kStep);
  // One byte is missing, and a second full step would give 262144, so growth stops at 200000.
  ASSERT_TRUE(large.writeUint(7, 1, kStep));  // the append that grows, cut at the maximum
  EXPECT_EQ(large.additional_capacity(), 200000);
  EXPECT_EQ(large.readUint(1, kStep), 7u);

  BufferWithExtendableBuffer small(100);
  // The maximum is below one step, so exactly 100 bytes are allocated.
  ASSERT_TRUE(small.Reserve(100));
  EXPECT_EQ(small.additional_capacity(), 100);
  EXPECT_FALSE(small.Reserve(1));
  EXPECT_TRUE(small.has_error());
  EXPECT_EQ(small.total_size(), 100);

  BufferWithExtendableBuffer none(0);
  // Position 0 equals the total size of an empty buffer, so this is a valid append that fails only
  // because the maximum is 0.
  EXPECT_FALSE(none.writeUint(1, 1, 0));
  EXPECT_TRUE(none.has_error());
}

TEST(BufferBaseTest, ReadOnlyAndOversizedBaseRegions) {
  const uint8_t base[4] = {9, 8, 7, 6};
  BufferWithExtendableBuffer read_only(base, sizeof(base), 64);
  EXPECT_FALSE(read_only.base_writable());
  EXPECT_FALSE(read_only.writeUint(0, 1, 0));
  EXPECT_TRUE(read_only.has_error());
  // The refused write left the base bytes unchanged, and reading goes on with the flag set.
  EXPECT_EQ(read_only.readUint(4, 0), 0x09080706u);

  testing_util::ScopedLogCapture capture;
  // The size is refused before any byte is read, so a 4-byte array is enough to stand behind the
  // oversized claim.
  BufferWithExtendableBuffer oversized(base, BufferWithExtendableBuffer::kMaxBaseSize + 1, 64);
  EXPECT_TRUE(oversized.has_error());
  EXPECT_EQ(oversized.base_size(), 0);
  EXPECT_EQ(capture.Count(kError, "Cannot use a base region"), 1);
}

TEST(BufferChecksumTest, ScrambledCrcOfTheWholeContentHoweverSplit) {
  // The degree-32 engine's value for "abc", scrambled.
  constexpr uint32_t kAbc = 0x7662C16C;
  const uint8_t abc[] = {'a', 'b', 'c'};
  // Split 0 puts all three bytes in the additional region, and split 3 puts all of them in the
  // base, so nothing is appended and the capacity stays 0.
  for (size_t split = 0; split <= 3; ++split) {
    // The additional region allocates 16 bytes: its spare zeros are no content.
    BufferWithExtendableBuffer buffer(abc, split, 16);
    for (size_t i = split; i < 3; ++i) {
      ASSERT_TRUE(buffer.writeUint(abc[i], 1, static_cast<int64_t>(i)));
    }
    EXPECT_EQ(buffer.ComputeChecksum(), kAbc) << split;
    EXPECT_EQ(buffer.additional_capacity(), split < 3 ? 16 : 0);
  }
}

TEST(BufferDeathTest, WriteWidthOutsideOneToFour) {
  BufferWithExtendableBuffer buffer(64);
  // The message with the size is logged before the fatal check, and the pattern allows other
  // output between the two.
  EXPECT_DEATH(buffer.writeUint(1, 5, 0),
               "writeUintAndAdvancePosition\\(\\) is called with invalid size: 5\n"
               "(.|\n)*Check failed: false ");
  // The check sits in the overload that reports success, which this shorter form calls.
  EXPECT_DEATH(buffer.readUint(0, 0), "Check failed: size >= 1 && size <= 4 ");
}

}  // namespace
