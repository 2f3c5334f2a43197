// The casers against ICU, on random words of letters and marks assigned by
// Unicode 8.0. Left out: digits (cased here, not in ICU) and code points
// whose simple mappings changed after 9.0 (ICU carries a later Unicode).
// U+03A3 appears only in words of Greek letters and marks, where the
// final-sigma contexts of both agree.
#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/ustring.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "i18n/utf8/utf8.h"
#include "inputmethod/keyboard/decoder/runtime/caser.h"
#include "inputmethod/keyboard/decoder/runtime/caser_tables.h"
#include "util/utf8/internal/unilib.h"

namespace keyboard {
namespace decoder {
namespace {

bool AssignedBy8(UChar32 c) {
  if (u_charType(c) == U_UNASSIGNED) return false;
  UVersionInfo age;
  // The age starts with the major and minor version, so 8.0 passes and 9.0 does not.
  u_charAge(c, age);
  return age[0] < 8 || (age[0] == 8 && age[1] == 0);
}

bool IsLetterOrMark(UChar32 c) {
  const int32_t mask = U_GET_GC_MASK(c);
  return (mask & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

// Keeps only code points whose simple mappings agree, so that a mismatch in Compare points to the
// full mappings or the context rules.
bool SameSimpleMappings(UChar32 c) {
  return UniLib::ToLowerCodepoint(c) == u_tolower(c) &&
         UniLib::ToUpperCodepoint(c) == u_toupper(c) &&
         UniLib::ToTitleCodepoint(c) == u_totitle(c);
}

std::u16string ToUtf16(const std::string& s) {
  // UTF-16 never needs more units than UTF-8 has bytes, so there is room to spare, and the extra 2
  // leaves an element to point at when the text is empty. The final resize cuts to the length ICU
  // reports.
  std::u16string out(s.size() * 2 + 2, u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(reinterpret_cast<UChar*>(&out[0]), static_cast<int32_t>(out.size()), &length,
                s.data(), static_cast<int32_t>(s.size()), &status);
  EXPECT_TRUE(U_SUCCESS(status));
  out.resize(length);
  return out;
}

std::string ToUtf8(const std::u16string& s) {
  // One UTF-16 unit takes at most three bytes, and a surrogate pair takes four for its two units.
  std::string out(s.size() * 3 + 4, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8(&out[0], static_cast<int32_t>(out.size()), &length,
              reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()), &status);
  EXPECT_TRUE(U_SUCCESS(status));
  out.resize(length);
  return out;
}

std::string IcuCase(const std::string& text, const char* locale, bool upper) {
  const std::u16string src = ToUtf16(text);
  // Case mapping can triple the length: U+FB03 is one unit and upper-cases to the three of "FFI",
  // for which 1 * 3 + 8 = 11 units are reserved.
  std::u16string dst(src.size() * 3 + 8, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  auto* d = reinterpret_cast<UChar*>(&dst[0]);
  auto* s = reinterpret_cast<const UChar*>(src.data());
  const int32_t cap = static_cast<int32_t>(dst.size());
  const int32_t n = static_cast<int32_t>(src.size());
  const int32_t length = upper ? u_strToUpper(d, cap, s, n, locale, &status)
                               : u_strToLower(d, cap, s, n, locale, &status);
  EXPECT_TRUE(U_SUCCESS(status));
  dst.resize(length);
  return ToUtf8(dst);
}

// Fills the pools of code points anew before each test, since googletest makes a fresh fixture per
// test. Random words drawn from them then go through the casers and ICU side by side.
class CaserIcuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
      if (!AssignedBy8(c) || !IsLetterOrMark(c) || !SameSimpleMappings(c)) continue;
      const bool greek = (c >= 0x370 && c <= 0x3FF) || (c >= 0x1F00 && c <= 0x1FFF);
      const int32_t gc = U_GET_GC_MASK(c);
      // Non-spacing marks only: ICU's final-sigma context skips just those.
      const bool mark = (gc & (U_GC_MN_MASK | U_GC_ME_MASK)) != 0;
      const bool cased_letter = (gc & (U_GC_LU_MASK | U_GC_LL_MASK | U_GC_LT_MASK)) != 0;
      // U+03A3 enters greek_ here but is kept out of all_ below, so only the Greek words exercise
      // the final sigma.
      if ((greek && cased_letter) || (mark && c >= 0x300 && c <= 0x36F)) greek_.push_back(c);
      if (c != 0x3A3) all_.push_back(c);
      if (mark) marks_.push_back(c);
    }
  }

  // Words that mix the pool with marks and the letters that the language
  // rules look at.
  std::string RandomWord(const std::vector<UChar32>& pool, std::mt19937* rng) const {
    static const UChar32 kInteresting[] = {0x49, 0x4A, 0x69, 0x130, 0x131, 0x12E, 0xCC, 0xCD,
                                           0x128, 0x307, 0x301, 0x316, 0xDF};
    std::uniform_int_distribution<int> length(1, 8);
    std::uniform_int_distribution<int> kind(0, 9);
    std::string word;
    const int n = length(*rng);
    for (int i = 0; i < n; ++i) {
      const int k = kind(*rng);
      UChar32 c;
      // Of ten equally likely values two pick from kInteresting, two pick a mark and six pick from
      // the pool, so marks often land next to the letters with language rules.
      if (k < 2) {
        c = kInteresting[std::uniform_int_distribution<size_t>(0, std::size(kInteresting) - 1)(*rng)];
      } else if (k < 4) {
        c = marks_[std::uniform_int_distribution<size_t>(0, marks_.size() - 1)(*rng)];
      } else {
        c = pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(*rng)];
      }
      char buffer[4];
      // EncodeRune fills the buffer while the arguments are evaluated, before append copies from
      // it. Four bytes hold the longest UTF-8 form.
      word.append(buffer, utf8::EncodeRune(buffer, c));
    }
    return word;
  }

  void Compare(const std::vector<UChar32>& pool, uint32_t seed) {
    // A fixed seed gives the same words on each run with the same standard library, so a failure
    // can be repeated.
    std::mt19937 rng(seed);
    const auto base = NewCaserForLanguage("en");
    const auto turkish = NewCaserForLanguage("tr");
    const auto lithuanian = NewCaserForLanguage("lt");
    int failures = 0;
    // The limit is tested once per word: after nine failures one more word can add five, so at
    // most 14 are reported.
    for (int i = 0; i < 20000 && failures < 10; ++i) {
      const std::string word = RandomWord(pool, &rng);
      const std::pair<std::string, std::string> pairs[] = {
          {base->ToLower(word), IcuCase(word, "", false)},
          {turkish->ToLower(word), IcuCase(word, "tr", false)},
          {lithuanian->ToLower(word), IcuCase(word, "lt", false)},
          {base->ToUpper(word), IcuCase(word, "", true)},
          {turkish->ToUpper(word), IcuCase(word, "tr", true)},
      };
      for (const auto& [ours, icu] : pairs) {
        if (ours != icu) {
          ++failures;
          ADD_FAILURE() << "word " << word << ": " << ours << " vs ICU " << icu;
        }
      }
    }
  }

  std::vector<UChar32> all_, greek_, marks_;
};

TEST_F(CaserIcuTest, RandomWordsMatchIcu) { Compare(all_, 1); }

TEST_F(CaserIcuTest, RandomGreekWordsMatchIcu) { Compare(greek_, 2); }

// The committed tables are what ICU gives for the Unicode versions they pin.
TEST(CaserTablesIcuTest, CombiningClassesMatchIcu) {
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    const bool in8 = AssignedBy8(c);
    const uint8_t cc = u_getCombiningClass(c);
    // A code point assigned after 8.0 must be in neither table, whatever its class: U+08D4 has
    // class 230 but came with 9.0, so false is expected. Together the two assertions also keep
    // class 0 out of both tables.
    ASSERT_EQ(in8 && cc == 230, BaseCaser::IsCombiningAbove(c)) << std::hex << c;
    ASSERT_EQ(in8 && cc != 0 && cc != 230, BaseCaser::IsOtherCombining(c)) << std::hex << c;
  }
}

}  // namespace
}  // namespace decoder
}  // namespace keyboard
