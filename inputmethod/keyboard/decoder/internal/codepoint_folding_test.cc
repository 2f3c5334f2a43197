#include "inputmethod/keyboard/decoder/internal/codepoint_folding.h"

#include <cstdint>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/internal/codepoint_folding_tables.h"

namespace keyboard {
namespace decoder {
namespace {

namespace tables = folding_tables;

TEST(FoldingTablesTest, Counts) {
  EXPECT_EQ(972u, tables::kNumLowerCasePairs);
  EXPECT_EQ(1280u, tables::kNumBaseCharacters0000);
  EXPECT_EQ(256u, tables::kNumBaseCharacters1E00);
}

TEST(FoldingTablesTest, PairTablesAreSortedAndInRange) {
  for (size_t i = 0; i < tables::kNumLowerCasePairs; ++i) {
    const tables::CodepointPair& p = tables::kLowerCasePairs[i];
    EXPECT_GE(p.from, 0x00C0);
    EXPECT_LE(p.from, 0xFF3A);
    EXPECT_NE(p.from, p.to);
    if (i > 0) {
      EXPECT_LT(tables::kLowerCasePairs[i - 1].from, p.from);
    }
  }
  for (size_t i = 1; i < tables::kNumScriptBasePairs; ++i) {
    EXPECT_LT(tables::kScriptBasePairs[i - 1].from,
              tables::kScriptBasePairs[i].from);
  }
}

struct FoldCase {
  int32_t c;
  int32_t lower;  // ToLowerCodepoint
  int32_t base;   // BaseCharacter
  int32_t fold;   // FoldCodepoint
};

TEST(CodepointFoldingTest, Table) {
  const FoldCase kCases[] = {
      // ASCII.
      {'A', 'a', 'A', 'a'},
      {'z', 'z', 'z', 'z'},
      {'\'', '\'', '\'', '\''},
      {0x7F, 0x7F, 0x7F, 0x7F},
      // Latin-1 and Latin Extended: decompositions and the letters without.
      {0x00C9, 0x00E9, 'E', 'e'},  // É
      {0x00E4, 0x00E4, 'a', 'a'},  // ä
      {0x00C6, 0x00E6, 'A', 'a'},  // Æ
      {0x00DF, 0x00DF, 's', 's'},  // ß
      {0x00D8, 0x00F8, 'O', 'o'},  // Ø
      {0x0130, 'i', 'I', 'i'},     // İ lower-cases to plain i
      {0x0131, 0x0131, 'i', 'i'},  // ı
      {0x0141, 0x0142, 'L', 'l'},  // Ł
      {0x01D5, 0x01D6, 'U', 'u'},  // Ǖ: the whole decomposition, not one step
      {0x01FE, 0x01FF, 'O', 'o'},  // Ǿ: Ø with acute
      {0x0259, 0x0259, 'e', 'e'},  // ə
      {0x00BD, 0x00BD, '1', '1'},  // ½: compatibility decomposition
      {0x00A0, 0x00A0, ' ', ' '},  // no-break space
      // Greek.
      {0x0386, 0x03AC, 0x0391, 0x03B1},  // Ά
      {0x0390, 0x0390, 0x03CA, 0x03CA},  // ΐ keeps its dialytika
      {0x03A3, 0x03C3, 0x03A3, 0x03C3},  // Σ
      // Cyrillic.
      {0x0419, 0x0439, 0x0419, 0x0439},  // Й stays a letter of its own
      {0x0401, 0x0451, 0x0415, 0x0435},  // Ё
      {0x0429, 0x0449, 0x0428, 0x0448},  // Щ
      {0x04D8, 0x04D9, 0x0410, 0x0430},  // Ә
      {0x04FF, 0x04FF, 0x04FF, 0x04FF},  // last entry of the first table
      {0x0500, 0x0501, 0x0500, 0x0501},  // first code point past it
      // Latin Extended Additional.
      {0x1E00, 0x1E01, 'A', 'a'},
      {0x1EA0, 0x1EA1, 'A', 'a'},  // Ạ
      {0x1E9E, 0x00DF, 'S', 's'},  // ẞ
      {0x1EFF, 0x1EFF, 'y', 'y'},
      // Other scripts.
      {0x05F0, 0x05F0, 0x05D5, 0x05D5},  // Hebrew double vav
      {0xFB2E, 0xFB2E, 0x05D0, 0x05D0},  // alef with patah
      {0xFB50, 0xFB50, 0xFB50, 0xFB50},  // past the Hebrew forms
      {0x0623, 0x0623, 0x0627, 0x0627},  // Arabic alef with hamza above
      {0x093F, 0x093F, 0x0907, 0x0907},  // Devanagari vowel sign i
      {0x0B63, 0x0B63, 0x0B0B, 0x0B0B},  // Oriya
      {0x0E05, 0x0E05, 0x0E03, 0x0E03},  // Thai
      {0x0E01, 0x0E01, 0x0E01, 0x0E01},
      {0x10D7, 0x10D7, 0x10E2, 0x10E2},  // Georgian
      {0x10A0, 0x2D00, 0x10A0, 0x2D00},  // Georgian capital
      // Beyond every base table.
      {0xFF21, 0xFF41, 0xFF21, 0xFF41},      // fullwidth A
      {0xFF3A, 0xFF5A, 0xFF3A, 0xFF5A},      // fullwidth Z, the last pair
      {0x10400, 0x10400, 0x10400, 0x10400},  // Deseret: outside 16 bits
      {0x1F600, 0x1F600, 0x1F600, 0x1F600},
      {-1, -1, -1, -1},
  };
  for (const FoldCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << c.c);
    EXPECT_EQ(c.lower, ToLowerCodepoint(c.c));
    EXPECT_EQ(c.base, BaseCharacter(c.c));
    EXPECT_EQ(c.fold, FoldCodepoint(c.c));
  }
}

TEST(CodepointFoldingTest, LookupLowerCaseLeavesAsciiToTheCaller) {
  EXPECT_EQ('A', LookupLowerCase('A'));
  EXPECT_EQ(0x0069, LookupLowerCase(0x0130));
  EXPECT_EQ(0x1F600, LookupLowerCase(0x1F600));
  EXPECT_EQ(0x00E0, LookupLowerCase(0x00C0));  // the first pair
}

TEST(CodepointFoldingTest, AlternateSpellings) {
  const struct {
    int32_t c;
    int32_t first;
    int32_t second;
  } kCases[] = {
      {0x00E4, 'a', 'e'},
      {0x00F6, 'o', 'e'},
      {0x00FC, 'u', 'e'},
      {0x0153, 'o', 'e'},
  };
  for (const auto& c : kCases) {
    const AlternateSpelling* a = FindAlternateSpelling(c.c);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(c.first, a->first);
    EXPECT_EQ(c.second, a->second);
  }
  EXPECT_EQ(nullptr, FindAlternateSpelling(0x00C4));  // capital: lower it first
  EXPECT_EQ(nullptr, FindAlternateSpelling('a'));
  EXPECT_EQ(nullptr, FindAlternateSpelling(0x00E9));
}

}  // namespace
}  // namespace decoder
}  // namespace keyboard
