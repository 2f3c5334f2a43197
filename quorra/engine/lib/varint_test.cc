/*
 * Checks the encoder and the three decoders against fixed byte strings, bad input, a walk over
 * joined varints and seeded random lists. Encoded builds the input for the walk and for part of
 * the list test, so those rely on the encoder that the fixed cases pin down.
 */
#include "quorra/engine/lib/varint.h"

#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace quorra {
namespace engine {
namespace {

std::string Encoded(uint32_t value) {
  std::string s;
  AppendVarint32(&s, value);
  return s;
}

TEST(VarintTest, EncodingsAndTheirLengths) {
  struct Case {
    uint32_t value;
    std::string bytes;
  };
  // The values sit on both sides of a length change, such as 127 and 128 or 16383 and 16384. Zero
  // needs an explicit length, since a plain literal would stop at its NUL and give an empty
  // string.
  const Case cases[] = {
      {0, std::string("\x00", 1)},  {127, "\x7F"},           {128, "\x80\x01"},
      {300, "\xAC\x02"},            {16383, "\xFF\x7F"},     {16384, "\x80\x80\x01"},
      {(1u << 28) - 1, "\xFF\xFF\xFF\x7F"},                  {1u << 28, "\x80\x80\x80\x80\x01"},
      {0xFFFFFFFFu, "\xFF\xFF\xFF\xFF\x0F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.bytes, Encoded(c.value));
    char buffer[kMaxVarint32Bytes];
    EXPECT_EQ(buffer + c.bytes.size(), EncodeVarint32(buffer, c.value));
    uint32_t decoded = 0;
    const char* end = c.bytes.data() + c.bytes.size();
    // Only the five-byte cases reach Decode's unchecked path here; the shorter strings go through
    // its bounded loop.
    EXPECT_EQ(end, DecodeVarint32(c.bytes.data(), end, &decoded));
    EXPECT_EQ(c.value, decoded);
  }
}

TEST(VarintTest, MalformedAndTruncatedVarintsFail) {
  // In turn: a fifth byte with bit 32 set, a fifth byte that asks for a sixth, and two strings
  // that end while a continuation bit is still set.
  for (const std::string& bad :
       {std::string("\xFF\xFF\xFF\xFF\x10"), std::string("\x80\x80\x80\x80\x80\x01"),
        std::string("\x80"), std::string("\xFF\xFF\xFF\xFF")}) {
    SCOPED_TRACE(bad.size());
    // 7 is a marker that must survive the failing calls.
    uint32_t value = 7;
    EXPECT_EQ(nullptr, DecodeVarint32(bad.data(), bad.data() + bad.size(), &value));
    uint32_t position = 0;
    EXPECT_FALSE(ReadVarint32At(bad, &position, &value));
    EXPECT_EQ(0u, position);
    EXPECT_EQ(7u, value);
    EXPECT_FALSE(DecodeVarint32List(bad, nullptr));
  }
  // The end bounds the read even inside a longer buffer.
  const std::string bytes("\xAC\x02", 2);
  uint32_t value;
  uint32_t position = 0;
  EXPECT_FALSE(ReadVarint32At(absl::string_view(bytes.data(), 0), &position, &value));
  EXPECT_EQ(nullptr, DecodeVarint32(bytes.data(), bytes.data() + 1, &value));
}

TEST(VarintTest, ReadAtWalksAString) {
  // The varints take 1, 2 and 5 bytes, so the positions run 1, 3, 8. Five or more bytes remain
  // before each read, which puts short varints through the unchecked path too.
  const std::string bytes = Encoded(1) + Encoded(300) + Encoded(0xFFFFFFFFu);
  uint32_t position = 0;
  uint32_t value = 0;
  ASSERT_TRUE(ReadVarint32At(bytes, &position, &value));
  EXPECT_EQ(1u, value);
  ASSERT_TRUE(ReadVarint32At(bytes, &position, &value));
  EXPECT_EQ(300u, value);
  EXPECT_EQ(3u, position);
  ASSERT_TRUE(ReadVarint32At(bytes, &position, &value));
  EXPECT_EQ(0xFFFFFFFFu, value);
  EXPECT_EQ(8u, position);
  EXPECT_FALSE(ReadVarint32At(bytes, &position, &value));
  // Beyond the end, not just at it.
  position = 100;
  EXPECT_FALSE(ReadVarint32At(bytes, &position, &value));
}

TEST(VarintTest, Lists) {
  // The leftover 9 shows that the list is cleared even for empty input.
  std::vector<uint32_t> values = {9};
  EXPECT_TRUE(DecodeVarint32List("", &values));
  EXPECT_TRUE(values.empty());
  EXPECT_FALSE(DecodeVarint32List("\x80", &values));
  EXPECT_TRUE(values.empty());
  // A bad varint keeps the values before it.
  EXPECT_FALSE(DecodeVarint32List(Encoded(5) + Encoded(300) + "\x80", &values));
  EXPECT_EQ((std::vector<uint32_t>{5, 300}), values);

  std::mt19937 random(7);
  for (int round = 0; round < 100; ++round) {
    std::vector<uint32_t> expected(random() % 20);
    std::string bytes;
    for (uint32_t& v : expected) {
      // The random shift varies the encoded lengths; unshifted, about 15 of 16 values would take
      // five bytes.
      v = static_cast<uint32_t>(random()) >> (random() % 32);
      AppendVarint32(&bytes, v);
    }
    ASSERT_TRUE(DecodeVarint32List(bytes, &values));
    EXPECT_EQ(expected, values);
    EXPECT_TRUE(DecodeVarint32List(bytes, nullptr));
  }
}

}  // namespace
}  // namespace engine
}  // namespace quorra
