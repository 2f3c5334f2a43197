/*
 * Pins the string hashes and MurmurHash64A to fixed values, so that a change in the result for a
 * covered input fails a test. Short literals are checked directly. The reference tables from the
 * included .inc file describe slices of one generated byte stream by offset and length, so
 * generator and tables belong together: another start value or shift in TestBytes would invalidate
 * the expected hashes.
 */
#include "util/hash/hash.h"

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "util/hash/murmur.h"

namespace {

struct Hash32ReferenceCase {
  size_t offset, length;
  uint32_t value;
};

struct MurmurReferenceCase {
  size_t offset, length;
  uint64_t seed, value;
};

#include "util/hash/testdata/hash_reference.inc"

// The byte stream of the reference generator (xorshift32, top byte).
std::vector<char> TestBytes(size_t n) {
  std::vector<char> out(n);
  // The state must not start at zero, because xorshift maps zero to itself.
  uint32_t x = 0x2545F491;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<char>(x >> 24);
  }
  return out;
}

TEST(HashTest, KnownValuesOfAbc) {
  EXPECT_EQ(Hash32("abc", 3), 0x2F635EC7u);
  // Only the low byte differs from Hash32: 0xC7 ^ 0x5B = 0x9C.
  EXPECT_EQ(HashStringPiece("abc", 3), 0x2F635E9Cu);
  EXPECT_EQ(StringHash()("abc"), 0x2F635E9Cu);
  EXPECT_EQ(HashStringSeeded("abc", 3, 314159265), 0x05664A1Eu);
  EXPECT_EQ(SeededStringHash()("abc"), 0x05664A1Eu);
  EXPECT_EQ(MurmurHash64A("abc", 3, 0), 0x9CC9C33498A95EFBULL);
}

TEST(HashTest, Hash32MatchesFarmHashFingerprint32) {
  // The 8 extra bytes leave room for a 1024-byte slice at an offset of up to 8.
  const std::vector<char> data = TestBytes(1024 + 8);
  for (const auto& c : kHash32ReferenceCases) {
    EXPECT_EQ(Hash32(data.data() + c.offset, c.length), c.value)
        << "offset " << c.offset << " length " << c.length;
  }
}

TEST(HashTest, MurmurHash64AMatchesThePublishedAlgorithm) {
  const std::vector<char> data = TestBytes(1024 + 8);
  for (const auto& c : kMurmurReferenceCases) {
    EXPECT_EQ(MurmurHash64A(data.data() + c.offset, c.length, c.seed), c.value)
        << "offset " << c.offset << " length " << c.length << " seed " << c.seed;
  }
}

TEST(HashTest, SeededHashOfNothingIsTheSeed) {
  EXPECT_EQ(HashStringSeeded("", 0, 314159265), 314159265u);
  // With length 0 the pointer must not be read, so null is accepted.
  EXPECT_EQ(HashStringSeeded(nullptr, 0, 7), 7u);
}

TEST(HashTest, SeededHashFoldsTwelveByteBlocks) {
  // Values of a separate model of the fold and mix. 12 bytes are one block;
  // 13 bytes one block and a one-byte block; 24 and 25 bytes likewise.
  struct {
    // The last input has bytes above 0x7F, which would fold differently if char were
    // sign-extended.
    std::string input;
    uint32_t seed, value;
  } cases[] = {
      {"a", 314159265, 0x8E0866A1},
      {"ab", 314159265, 0x5DD5E1F3},
      {"abcdefghijkl", 314159265, 0x17E8AB4E},
      {"abcdefghijklm", 314159265, 0x106EAF2D},
      {"abcdefghijklmnopqrstuvwx", 314159265, 0x5630DE1A},
      {"abcdefghijklmnopqrstuvwxy", 314159265, 0x38134663},
      {"abcdefghijklm", 0, 0xF67B3925},
      {"\x80\xff\x01", 314159265, 0x4E857EF3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HashStringSeeded(c.input.data(), c.input.size(), c.seed), c.value) << c.input;
  }
}

}  // namespace
