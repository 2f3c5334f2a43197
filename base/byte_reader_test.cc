/*
 * Checks the random-access loads and the cursor reader against one small array of ascending bytes,
 * so that each expected value shows which bytes were read and in what order. Failure cases also
 * check that the output or the cursor is unchanged.
 */
#include "base/byte_reader.h"

#include <cstdint>
#include <limits>

#include "gtest/gtest.h"

namespace {

// Nine bytes, one more than a 64-bit value, so an eight-byte load fits at offset 0 and at offset
// 1.
const uint8_t kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};

TEST(LoadTest, BothByteOrdersAndEveryBoundary) {
  uint16_t u16;
  uint32_t u32;
  uint64_t u64;
  ASSERT_TRUE(LoadU16LE(kBytes, sizeof(kBytes), 0, &u16));
  EXPECT_EQ(u16, 0x0201);
  ASSERT_TRUE(LoadU16BE(kBytes, sizeof(kBytes), 7, &u16));
  EXPECT_EQ(u16, 0x0809);
  ASSERT_TRUE(LoadU32LE(kBytes, sizeof(kBytes), 5, &u32));
  EXPECT_EQ(u32, 0x09080706u);
  ASSERT_TRUE(LoadU32BE(kBytes, sizeof(kBytes), 1, &u32));
  EXPECT_EQ(u32, 0x02030405u);
  ASSERT_TRUE(LoadU64LE(kBytes, sizeof(kBytes), 1, &u64));
  EXPECT_EQ(u64, 0x0908070605040302u);
  ASSERT_TRUE(LoadU64BE(kBytes, sizeof(kBytes), 0, &u64));
  EXPECT_EQ(u64, 0x0102030405060708u);

  // Past the end, straddling the end, and offsets that would overflow.
  u32 = 0xdeadbeef;
  const size_t kHuge = std::numeric_limits<size_t>::max();
  // Offset 6 leaves three bytes for a four-byte load. With kHuge - 2, offset + 4 wraps to 1, so a
  // check that added the two would wrongly accept it.
  for (size_t offset : {size_t{6}, size_t{9}, size_t{10}, kHuge, kHuge - 2}) {
    EXPECT_FALSE(LoadU32LE(kBytes, sizeof(kBytes), offset, &u32)) << offset;
    EXPECT_FALSE(LoadU32BE(kBytes, sizeof(kBytes), offset, &u32)) << offset;
  }
  EXPECT_EQ(u32, 0xdeadbeefu);
  EXPECT_FALSE(LoadU16LE(kBytes, 0, 0, &u16));
}

TEST(ByteReaderTest, SequentialReadsStopAtTheEnd) {
  ByteReader reader(kBytes, sizeof(kBytes));
  uint8_t u8;
  uint32_t u32;
  uint64_t u64;
  ASSERT_TRUE(reader.ReadU8(&u8));
  EXPECT_EQ(u8, 1);
  ASSERT_TRUE(reader.ReadU32BE(&u32));
  EXPECT_EQ(u32, 0x02030405u);
  EXPECT_FALSE(reader.ReadU64LE(&u64));  // only 4 left: nothing consumed
  EXPECT_EQ(reader.position(), 5u);
  const uint8_t* run;
  ASSERT_TRUE(reader.ReadBytes(3, &run));
  EXPECT_EQ(run[0], 6);
  EXPECT_FALSE(reader.ReadBytes(2, &run));
  EXPECT_TRUE(reader.Skip(1));
  EXPECT_EQ(reader.remaining(), 0u);
  EXPECT_FALSE(reader.ReadU8(&u8));
  EXPECT_FALSE(reader.Skip(1));
  EXPECT_FALSE(reader.Seek(10));
  ASSERT_TRUE(reader.Seek(3));
  // From position 3 the padding is (8 - 3) & 7 = 5, which lands on 8.
  ASSERT_TRUE(reader.Align(8));
  EXPECT_EQ(reader.position(), 8u);
  EXPECT_FALSE(reader.Skip(std::numeric_limits<size_t>::max()));
  // Position 8 needs 8 more bytes to reach 16, but one remains.
  EXPECT_FALSE(reader.Align(16));  // would pass the end
}

TEST(ByteReaderTest, NullDataIsEmpty) {
  ByteReader reader(nullptr, 100);
  uint8_t u8;
  EXPECT_EQ(reader.size(), 0u);
  EXPECT_FALSE(reader.ReadU8(&u8));
}

}  // namespace
