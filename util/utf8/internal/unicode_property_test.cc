#include "util/utf8/internal/unicode_property.h"

#include <string>

#include "gtest/gtest.h"
#include "util/utf8/internal/unilib.h"

namespace {

// A property given only by HasProperty(code point), so every other operation
// runs the generic code of UnicodeProperty.
class GreekLowerProperty : public UnicodeProperty {
 public:
  bool HasProperty(int32_t c) const override { return c >= 0x3B1 && c <= 0x3C9; }
  using UnicodeProperty::HasProperty;
};

// The generic and the table-driven code must agree; both are run on every
// case, the lower-case property standing in for Greek small letters where
// the text holds nothing else that is lower case.
class PropertyScanTest : public ::testing::TestWithParam<const UnicodeProperty*> {};

const GreekLowerProperty kGreekLower{};

INSTANTIATE_TEST_SUITE_P(GenericAndTable, PropertyScanTest,
                         ::testing::Values(&kGreekLower, UniLib::GetLowerProperty()));

TEST_P(PropertyScanTest, Spans) {
  const UnicodeProperty* p = GetParam();
  // "αβγ" "XY" "δ"
  const std::string text = "\xCE\xB1\xCE\xB2\xCE\xB3XY\xCE\xB4";
  const int n = static_cast<int>(text.size());
  EXPECT_EQ(p->Span(text.data(), n), 6);
  EXPECT_EQ(p->Span(text.data(), 5), 4);  // the third letter is cut
  EXPECT_EQ(p->Span(text.data() + 6, n - 6), 0);
  EXPECT_EQ(p->SpanNot(text.data(), n), 0);
  EXPECT_EQ(p->SpanNot(text.data() + 6, n - 6), 2);
  EXPECT_EQ(p->SpanBackward(text.data(), n), 2);
  EXPECT_EQ(p->SpanBackward(text.data(), 6), 6);
  EXPECT_EQ(p->SpanBackward(text.data(), 0), 0);

  // Bad bytes never have the property; SpanNot steps over them.
  const std::string bad = "\xCE\xB1\xCE\xFF\x80\xCE\xB2";
  const int m = static_cast<int>(bad.size());
  EXPECT_EQ(p->Span(bad.data(), m), 2);
  EXPECT_EQ(p->SpanNot(bad.data() + 2, m - 2), 3);
  EXPECT_EQ(p->SpanBackward(bad.data(), m), 2);
  // A suffix that starts inside a character ends the backward scan there.
  EXPECT_EQ(p->SpanBackward(bad.data() + 1, 1), 0);
  EXPECT_EQ(p->SpanBackward(text.data() + 1, 5), 4);

  EXPECT_TRUE(p->HasPropertyUtf8(text.data(), n));
  EXPECT_FALSE(p->HasPropertyUtf8(text.data(), 1));
  EXPECT_FALSE(p->HasPropertyUtf8(text.data(), 0));
  EXPECT_TRUE(p->HasPropertyAt(text.c_str() + 2));
  EXPECT_FALSE(p->HasPropertyAt(text.c_str() + 6));
  EXPECT_FALSE(p->HasPropertyAt("\xCE"));  // stops at the terminator
}

TEST_P(PropertyScanTest, Iterators) {
  const UnicodeProperty* p = GetParam();
  UnicodeText t;
  t.AssignUtf8("\xCE\xB1\xCE\xB2X\xCE\xB3", 7);
  UnicodeText::ConstIterator after = p->Span(t.begin(), t.End());
  EXPECT_EQ(after.utf8_data(), t.utf8_data() + 4);
  EXPECT_FALSE(p->HasProperty(after));
  EXPECT_TRUE(p->HasProperty(t.begin()));
  EXPECT_EQ(p->SpanNot(after, t.End()).utf8_data(), t.utf8_data() + 5);
  EXPECT_EQ(p->Span(t.End(), t.begin()), t.End());  // an empty range
}

TEST(UnicodePropertyTest, NamedPropertiesAreSingletons) {
  EXPECT_EQ(UniLib::GetLowerProperty(), LowerProperty::Get());
  EXPECT_EQ(UniLib::GetThaiLetterProperty(), ThaiLetterProperty::Get());
  EXPECT_NE(UniLib::GetLowerProperty(), UniLib::GetUpperProperty());
  EXPECT_TRUE(UniLib::GetHorizWhitespaceProperty()->HasProperty(0x3000));
  EXPECT_FALSE(UniLib::GetHorizWhitespaceProperty()->HasProperty('\n'));
  EXPECT_TRUE(UniLib::GetWhitespaceProperty()->HasProperty('\n'));
  // "สวัสดี" is all Thai letters; the Latin after it is not.
  const std::string thai = "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94"
                           "\xE0\xB8\xB5ok";
  EXPECT_EQ(UniLib::GetThaiLetterProperty()->Span(thai.data(), static_cast<int>(thai.size())),
            18);
  EXPECT_EQ(UniLib::GetJapaneseLetterProperty()->Span("\xE3\x81\x82\xE4\xB8\x80", 6), 3);
  EXPECT_EQ(UniLib::GetChineseLetterProperty()->Span("\xE4\xB8\x80\xE3\x81\x82", 6), 3);
}

}  // namespace
