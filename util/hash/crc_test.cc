/*
 * Checks the CRC engines against stored reference values and against each other's equivalent
 * paths: split against whole input, zero runs against real zero bytes, rolling against
 * recomputing. Values are compared as both 64-bit words, so a stray write to the high word by an
 * engine of degree up to 64 also shows. The degrees are chosen around 32 and 64, where the
 * engine's word type changes. Shared engines come from CRC::Default() and are not deleted, while
 * those from CRC::New() are held in a unique_ptr.
 */
#include "util/hash/crc.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "util/hash/crc_digest.h"

namespace {

// One reference row: the unscrambled CRC, under the given polynomial, of `length` bytes starting
// at `offset` in the TestBytes() stream.
struct CrcReferenceCase {
  int degree;
  uint64_t poly_lo, poly_hi;
  size_t offset, length;
  uint64_t crc_lo, crc_hi;
};

// Holds low words only; the test supplies zero for the high word.
struct CrcScrambleCase {
  int degree;
  uint64_t value, scrambled;
};

#include "util/hash/testdata/crc_reference.inc"

// The byte stream of the reference generator (xorshift32, top byte).
std::vector<uint8_t> TestBytes(size_t n) {
  std::vector<uint8_t> out(n);
  // The seed must not be zero, since xorshift maps zero to itself. The reference rows depend on
  // this exact stream; a shorter request yields a prefix of a longer one.
  uint32_t x = 0x2545F491;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x >> 24);
  }
  return out;
}

struct Value {
  uint64_t lo = 0, hi = 0;
  bool operator==(const Value& o) const { return lo == o.lo && hi == o.hi; }
};

// Lets gtest print mismatches readably. It switches back to decimal so that degrees and lengths
// streamed afterwards are not shown in hex.
std::ostream& operator<<(std::ostream& os, const Value& v) {
  return os << std::hex << "{0x" << v.lo << ", 0x" << v.hi << "}" << std::dec;
}

// Computes the unscrambled value. Empty() has to come first because the register starts at the
// polynomial, not at zero.
Value CrcOf(const CRC* crc, const uint8_t* data, size_t n) {
  Value v;
  crc->Empty(&v.lo, &v.hi);
  crc->Extend(&v.lo, &v.hi, data, n);
  return v;
}

TEST(CrcTest, DefaultEnginesGiveTheStoredValuesOfAbc) {
  struct {
    int degree;
    uint64_t empty, abc, scrambled;
  } cases[] = {
      {16, 0x9F18, 0x298B, 0xD306},
      {32, 0xB9E50C1D, 0x546208AA, 0x7662C16C},
      {64, 0xAB0547580DAAC74EULL, 0xFB954136021648ABULL, 0x184696637AB1CFF3ULL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.degree);
    const CRC* crc = CRC::Default(c.degree, 0);
    Value v;
    crc->Empty(&v.lo, &v.hi);
    EXPECT_EQ(v, (Value{c.empty, 0}));
    crc->Extend(&v.lo, &v.hi, "abc", 3);
    EXPECT_EQ(v, (Value{c.abc, 0}));
    // For degree 16 the sum 0x298B + 0x2E76E41B is masked to 0x0DA6. Rotating that right by 16 / 2
    // + 1 = 9 bits gives 0xD306.
    crc->Scramble(&v.lo, &v.hi);
    EXPECT_EQ(v, (Value{c.scrambled, 0}));
  }
}

TEST(CrcTest, MatchesTheReferenceTable) {
  const std::vector<uint8_t> data = TestBytes(1024 + 8);
  std::map<std::pair<int, std::pair<uint64_t, uint64_t>>, std::unique_ptr<CRC>> engines;
  for (const auto& c : kCrcReferenceCases) {
    // Engines are reused across rows with the same degree and polynomial, since each New() builds
    // all its tables again.
    auto& crc = engines[{c.degree, {c.poly_lo, c.poly_hi}}];
    if (!crc) crc.reset(CRC::New(c.poly_lo, c.poly_hi, c.degree, 0));
    // Stops the test before a bad row could make Extend() read past the data.
    ASSERT_LE(c.offset + c.length, data.size());
    EXPECT_EQ(CrcOf(crc.get(), data.data() + c.offset, c.length), (Value{c.crc_lo, c.crc_hi}))
        << "degree " << c.degree << " offset " << c.offset << " length " << c.length;
  }
  // The default engines are the first three polynomials of the table.
  for (int degree : {16, 32, 64}) {
    const auto& c = *std::find_if(std::begin(kCrcReferenceCases), std::end(kCrcReferenceCases),
                                  [degree](const CrcReferenceCase& r) { return r.degree == degree; });
    Value v;
    // The value of no input is the polynomial itself, so Empty() reveals which polynomial a
    // default engine uses.
    CRC::Default(degree, 0)->Empty(&v.lo, &v.hi);
    EXPECT_EQ(v, (Value{c.poly_lo, c.poly_hi}));
  }
}

TEST(CrcTest, ScrambleMatchesTheReferenceAndUnscrambleUndoesIt) {
  for (const auto& c : kCrcScrambleCases) {
    const CRC* crc = CRC::Default(c.degree, 0);
    Value v{c.value, 0};
    crc->Scramble(&v.lo, &v.hi);
    EXPECT_EQ(v, (Value{c.scrambled, 0})) << c.degree;
  }
  // Every word size, including degrees that do not fill their word.
  const std::vector<uint8_t> data = TestBytes(64);
  for (int degree : {8, 13, 16, 31, 32, 33, 63, 64, 65, 100, 127, 128}) {
    const CRC* crc = CRC::Default(degree, 0);
    // The lengths 0, 7, ..., 63 include the empty input, whose value is the bare polynomial.
    for (size_t n = 0; n < data.size(); n += 7) {
      Value v = CrcOf(crc, data.data(), n);
      Value w = v;
      crc->Scramble(&w.lo, &w.hi);
      crc->Unscramble(&w.lo, &w.hi);
      EXPECT_EQ(w, v) << "degree " << degree << " length " << n;
    }
  }
}

// Covers all three word types and both sides of their boundaries: 32 and 33, 64 and 65.
const int kDegrees[] = {8, 16, 24, 32, 33, 40, 64, 65, 96, 128};

TEST(CrcTest, ExtendingInPiecesEqualsOneCall) {
  const std::vector<uint8_t> data = TestBytes(80 + 8);
  for (int degree : kDegrees) {
    const CRC* crc = CRC::Default(degree, 0);
    // Eight starting offsets give the eight-byte loads every alignment; the data has 8 spare bytes
    // for them.
    for (size_t offset = 0; offset < 8; ++offset) {
      const uint8_t* p = data.data() + offset;
      const size_t n = 80;
      const Value whole = CrcOf(crc, p, n);
      // Each split shifts the boundary between eight-byte groups and single steps. At 13 the first
      // call takes one group and 5 single bytes, the second 8 groups and 3 single bytes.
      for (size_t split = 0; split <= n; ++split) {
        Value v;
        crc->Empty(&v.lo, &v.hi);
        crc->Extend(&v.lo, &v.hi, p, split);
        crc->Extend(&v.lo, &v.hi, p + split, n - split);
        ASSERT_EQ(v, whole) << "degree " << degree << " offset " << offset << " split " << split;
      }
      // Byte by byte.
      Value v;
      crc->Empty(&v.lo, &v.hi);
      // One-byte calls never enter the eight-byte loop, so this compares the sliced tables with
      // the plain byte step.
      for (size_t i = 0; i < n; ++i) crc->Extend(&v.lo, &v.hi, p + i, 1);
      ASSERT_EQ(v, whole) << "degree " << degree << " offset " << offset;
    }
  }
}

TEST(CrcTest, ExtendWithNoBytesKeepsTheValue) {
  for (int degree : kDegrees) {
    const CRC* crc = CRC::Default(degree, 0);
    Value v = CrcOf(crc, reinterpret_cast<const uint8_t*>("xyz"), 3);
    Value w = v;
    // A null pointer is fine with length 0, as no byte is read.
    crc->Extend(&w.lo, &w.hi, nullptr, 0);
    crc->ExtendByZeroes(&w.lo, &w.hi, 0);
    EXPECT_EQ(w, v) << degree;
  }
}

TEST(CrcTest, ExtendByZeroesEqualsExtendOverZeroBytes) {
  const std::vector<uint8_t> zeros((1 << 20) + 300, 0);
  for (int degree : kDegrees) {
    const CRC* crc = CRC::Default(degree, 0);
    // ExtendByZeroes() steps through count % 256 bytes singly and multiplies by a stored power for
    // each non-zero hex digit of count / 256. So 255 uses steps alone, 4095 adds digit 15, 4096
    // moves to the second digit, and the last count is 0x1001 units plus 43 steps.
    for (uint64_t count : {1, 7, 255, 256, 257, 4095, 4096, 65536 + 3, (1 << 20) + 299}) {
      Value start = CrcOf(crc, reinterpret_cast<const uint8_t*>("abc"), 3);
      Value expected = start, actual = start;
      crc->Extend(&expected.lo, &expected.hi, zeros.data(), count);
      crc->ExtendByZeroes(&actual.lo, &actual.hi, count);
      EXPECT_EQ(actual, expected) << "degree " << degree << " count " << count;
    }
    // Counts too large to compare directly still compose.
    const uint64_t a = (uint64_t{1} << 40) + 12345, b = (uint64_t{3} << 52) + 999;
    Value once, twice;
    crc->Empty(&once.lo, &once.hi);
    twice = once;
    crc->ExtendByZeroes(&once.lo, &once.hi, a + b);
    crc->ExtendByZeroes(&twice.lo, &twice.hi, a);
    crc->ExtendByZeroes(&twice.lo, &twice.hi, b);
    EXPECT_EQ(once, twice) << degree;
  }
}

TEST(CrcTest, RollMovesTheWindowByOneByte) {
  const std::vector<uint8_t> data = TestBytes(64);
  for (int degree : {8, 16, 32, 40, 64, 96, 128}) {
    for (size_t window : {1, 4, 16, 33}) {
      // The engine's roll length must equal the window, because the roll table removes the
      // outgoing byte at exactly that distance.
      const CRC* crc = CRC::Default(degree, window);
      Value v = CrcOf(crc, data.data(), window);
      for (size_t i = 0; i + window < data.size(); ++i) {
        // The value is carried from one roll to the next, so an error at any position would
        // persist. After this call it covers bytes i + 1 to i + window.
        crc->Roll(&v.lo, &v.hi, data[i], data[i + window]);
        ASSERT_EQ(v, CrcOf(crc, data.data() + i + 1, window))
            << "degree " << degree << " window " << window << " at " << i;
      }
    }
  }
}

TEST(CrcTest, DefaultEnginesAreSharedPerDegreeAndRollLength) {
  CRC* a = CRC::Default(32, 0);
  EXPECT_EQ(CRC::Default(32, 0), a);
  EXPECT_NE(CRC::Default(32, 8), a);
  EXPECT_EQ(CRC::Default(32, 8), CRC::Default(32, 8));
  EXPECT_NE(CRC::Default(33, 0), a);

  // Racing first requests still agree on one engine.
  std::vector<CRC*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    // No other test here requests degree 77, so the threads compete to create the engine. Each
    // writes only its own element, and the results are read after the joins.
    threads.emplace_back([&seen, i] { seen[i] = CRC::Default(77, 5); });
  }
  for (auto& t : threads) t.join();
  for (CRC* crc : seen) EXPECT_EQ(crc, seen[0]);
}

TEST(CrcTest, NewEnginesAreIndependentOfTheDefaults) {
  // This is the default polynomial of degree 16, so the values must agree although the objects
  // differ.
  std::unique_ptr<CRC> crc(CRC::New(0x9F18, 0, 16, 0));
  EXPECT_NE(crc.get(), CRC::Default(16, 0));
  const std::vector<uint8_t> data = TestBytes(100);
  EXPECT_EQ(CrcOf(crc.get(), data.data(), data.size()),
            CrcOf(CRC::Default(16, 0), data.data(), data.size()));
}

TEST(CrcTest, DigestExtendsTheDefaultEngineWithoutScrambling) {
  const std::vector<uint8_t> data = TestBytes(50);
  CrcDigest digest(32);
  digest.Update(data.data(), 20);
  digest.Update(data.data() + 20, 30);
  const Value expected = CrcOf(CRC::Default(32, 0), data.data(), data.size());
  EXPECT_EQ(digest.lo(), expected.lo);
  // Engines of degree up to 64 leave the high word at the zero set by Empty().
  EXPECT_EQ(digest.hi(), 0u);
  CrcDigest empty(64);
  EXPECT_EQ(empty.lo(), 0xAB0547580DAAC74EULL);
}

TEST(CrcDeathTest, DegreeOutOfRangeIsFatal) {
  EXPECT_DEATH(CRC::Default(7, 0), "Check failed: 8 <= degree && degree <= 128 ");
  // The check must precede the cache lookup, whose array ends at index 128.
  EXPECT_DEATH(CRC::Default(129, 0), "Check failed: 8 <= degree && degree <= 128 ");
  EXPECT_DEATH(CRC::New(1, 0, 200, 0), "Check failed: 8 <= degree && degree <= 128 ");
}

TEST(CrcDeathTest, ZeroPolynomialIsFatal) {
  // A zero polynomial would make every table entry and the starting value zero, so all inputs
  // would get the value 0.
  EXPECT_DEATH(CRC::New(0, 0, 32, 0), "Check failed: lo != 0 \\|\\| hi != 0 ");
}

TEST(CrcDeathTest, DeletingADefaultEngineIsFatal) {
  // The cache still links to the engine, so its destructor refuses to run for a shared one.
  EXPECT_DEATH(delete CRC::Default(16, 0), "Check failed: !this->is_default_ ");
}

}  // namespace
