#include "inputmethod/keyboard/decoder/runtime/caser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "inputmethod/keyboard/decoder/runtime/caser_tables.h"

namespace keyboard {
namespace decoder {
namespace {

struct Case {
  const char* language;
  const char* input;
  const char* expected;
};

TEST(CaserTest, LowerCase) {
  const Case cases[] = {
      {"en", "ΑΣ", "ας"},           // final sigma
      {"en", "ΑΣΑ", "ασα"},         // a capital follows
      {"en", "ΑΣ Β", "ασ β"},       // a cased letter after the space still counts
      {"en", "Σ", "σ"},             // nothing cased before
      {"en", "ΑΣ.", "ας."},         // punctuation is skipped
      {"en", "İ", "i\u0307"},       // SpecialCasing keeps the dot
      {"en", "I", "i"},
      {"en", "A\xff", "a\uFFFD"},   // invalid bytes read as U+FFFD
      {"tr", "I", "ı"},
      {"tr", "İ", "i"},
      {"tr", "I\u0307", "i"},             // the dot joins the i
      {"tr", "I\u0316\u0307", "i\u0316"},  // a class-220 mark may stand between
      {"tr", "I\u0301\u0307", "ı\u0301\u0307"},  // a class-230 mark may not
      {"az", "IŞIK", "ışık"},
      {"lt", "I\u0301", "i\u0307\u0301"},
      {"lt", "J\u0316\u0300", "j\u0307\u0316\u0300"},
      {"lt", "Į\u0303", "į\u0307\u0303"},
      {"lt", "I", "i"},
      {"lt", "Ì", "i\u0307\u0300"},
      {"lt", "Í", "i\u0307\u0301"},
      {"lt", "Ĩ", "i\u0307\u0303"},
      {"TR", "I", "i"},  // codes compare exactly
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, NewCaserForLanguage(c.language)->ToLower(c.input))
        << c.language << " " << c.input;
  }
}

TEST(CaserTest, UpperCaseAndCapitalize) {
  const Case upper[] = {
      {"en", "straße", "STRASSE"}, {"en", "ŉ", "ʼN"},     {"en", "i", "I"},
      {"tr", "i", "İ"},            {"az", "ıi", "Iİ"},    {"lt", "i\u0307", "I\u0307"},
      {"en", "ﬃ", "FFI"},
  };
  for (const Case& c : upper) {
    EXPECT_EQ(c.expected, NewCaserForLanguage(c.language)->ToUpper(c.input))
        << c.language << " " << c.input;
  }
  const Case capitalize[] = {
      {"en", "ßa", "Ssa"},
      {"en", "1abc", "1abc"},      // the digit is the first cased code point
      {"en", " hello", " Hello"},  // spaces are not
      {"en", "ǆemal", "ǅemal"},
      {"en", "hELLO", "HELLO"},    // only the first is touched
      {"en", "\xff" "ab", "\xff" "Ab"},  // the rest is copied byte for byte
      {"en", "", ""},
      {"tr", "istanbul", "İstanbul"},
      {"lt", "ilgas", "Ilgas"},
  };
  for (const Case& c : capitalize) {
    EXPECT_EQ(c.expected, NewCaserForLanguage(c.language)->Capitalize(c.input))
        << c.language << " " << c.input;
  }
}

TEST(CaserTest, Tables) {
  EXPECT_EQ(103, caser_tables::kSpecialCasingSize);
  EXPECT_EQ(402, caser_tables::kCombiningAboveSize);
  EXPECT_EQ(349, caser_tables::kCombiningOtherSize);
  EXPECT_TRUE(BaseCaser::IsCombiningAbove(0x0301));
  EXPECT_FALSE(BaseCaser::IsCombiningAbove(0x08D4));  // assigned in 9.0
  EXPECT_TRUE(BaseCaser::IsOtherCombining(0x0316));
  EXPECT_FALSE(BaseCaser::IsOtherCombining(0x0301));
  EXPECT_FALSE(BaseCaser::IsCombiningAbove('a'));
  for (int i = 1; i < caser_tables::kSpecialCasingSize; ++i) {
    ASSERT_LT(caser_tables::kSpecialCasing[i - 1].codepoint,
              caser_tables::kSpecialCasing[i].codepoint);
  }
}

TEST(CaserTest, CasedCodepoints) {
  for (int32_t c : {0x61, 0x5A, 0x30, 0x39, 0x01C5, 0x02B0, 0x0345, 0x2160, 0x24E9}) {
    EXPECT_TRUE(BaseCaser::IsCased(c)) << std::hex << c;
  }
  for (int32_t c : {0x20, 0x2E, 0x05D0, 0x0301, 0x4E00, 0x0660}) {
    EXPECT_FALSE(BaseCaser::IsCased(c)) << std::hex << c;
  }
}

}  // namespace
}  // namespace decoder
}  // namespace keyboard
