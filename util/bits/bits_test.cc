/*
 * Checks floor and ceiling logarithms from one table, centred on powers of two, where the results
 * part: 512 gives 9 and 9, 513 gives 9 and 10.
 */
#include "util/bits/bits.h"

#include "gtest/gtest.h"

namespace {

TEST(BitsTest, Log2Ceiling) {
  struct {
    uint32_t n;
    int floor, ceiling;
  } cases[] = {
      {0, -1, -1}, {1, 0, 0}, {2, 1, 1}, {3, 1, 2}, {4, 2, 2}, {5, 2, 3},
      {511, 8, 9}, {512, 9, 9}, {513, 9, 10}, {0x7FFFFF, 22, 23},
      {0x80000000u, 31, 31}, {0x80000001u, 31, 32}, {0xFFFFFFFFu, 31, 32},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Bits::Log2Floor(c.n), c.floor) << c.n;
    EXPECT_EQ(Bits::Log2Ceiling(c.n), c.ceiling) << c.n;
  }
}

}  // namespace
