/*
 * Checks validity, repair, case mapping and character properties, first on small hand-written
 * inputs and then on the whole code-point range. The table tests send each row through several
 * functions and compare every answer with values stored in that row. The exhaustive test first
 * loads expected categories and mappings from a data file, then compares the code-point functions
 * with it and gathers the same code points into one text for the string case functions. Tests
 * share only constants and small helpers, so they can run in any order.
 */
#include "util/utf8/internal/unilib.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/utf8/utf8.h"
#include "testing/log_capture.h"
#include "util/utf8/internal/unicode_property.h"

namespace {

using testing_util::ScopedLogCapture;

// Severity handed to capture.Count to find the lines that MapCase writes with LOG(ERROR).
constexpr int kError = 6;
// Expected from the decoder for each byte that starts no decodable character. A genuine U+FFFD
// decodes to the same value, so only the validity flags tell the two apart.
constexpr int32_t kBad = utf8::kReplacementChar;

// EncodeRune returns the number of bytes written and the buffer gets no terminator, so the string
// is built from pointer and length. U+0000 thus gives a string of one byte.
std::string Utf8(int32_t c) {
  char buf[utf8::kMaxBytesPerChar];
  return std::string(buf, utf8::EncodeRune(buf, c));
}

// Takes its argument by value because RepairInPlace overwrites the buffer. The result is never
// longer than the input, so the resize only cuts off the leftover tail.
std::string Repaired(std::string s) {
  s.resize(UniLib::RepairInPlace(&s[0], static_cast<int>(s.size())));
  return s;
}

// ---- Validity and repair ----

struct RepairCase {
  const char* name;
  // A std::string rather than a char pointer, so that a row can hold a NUL; such a row passes its
  // length explicitly.
  std::string bytes;
  std::vector<int32_t> codepoints;  // utf8::DecodeToCodepoints
  // False for surrogates even though the decoder yields a value for them, so this can't be derived
  // from codepoints.
  bool structurally_valid;
  bool interchange_valid;
  std::string coerced;   // CoerceToStructurallyValid with '?'
  // Can be shorter than bytes, since a decodable character that is not interchange-valid shrinks
  // to one space: ED A0 80 becomes " ", while the undecodable E2 82 becomes two spaces.
  std::string repaired;  // RepairInPlace
};

TEST(UniLibTest, DecodeAndRepairTable) {
  // Literals such as "a\xFF" "b" are split on purpose: a hex escape takes in every hex digit that
  // follows, so an unsplit \xFFb would be read as one escape.
  const RepairCase kCases[] = {
      {"ascii and more", "h\xC3\xA9llo \xE2\x82\xAC\xF0\x9F\x98\x80",
       {'h', 0xE9, 'l', 'l', 'o', ' ', 0x20AC, 0x1F600}, true, true,
       "h\xC3\xA9llo \xE2\x82\xAC\xF0\x9F\x98\x80", "h\xC3\xA9llo \xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"empty", "", {}, true, true, "", ""},
      {"real U+FFFD", "\xEF\xBF\xBD", {0xFFFD}, true, true, "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"TAB LF FF CR", "\t\n\f\r", {9, 10, 12, 13}, true, true, "\t\n\f\r", "\t\n\f\r"},
      {"private use", "\xEE\x80\x80\xF3\xB0\x80\x80", {0xE000, 0xF0000}, true, true,
       "\xEE\x80\x80\xF3\xB0\x80\x80", "\xEE\x80\x80\xF3\xB0\x80\x80"},
      // Truncated sequences: every byte is bad on its own.
      {"truncated three-byte at the end", "a\xE2\x82", {'a', kBad, kBad}, false, false, "a??",
       "a  "},
      {"truncated three-byte inside", "\xE2\x82z", {kBad, kBad, 'z'}, false, false, "??z",
       "  z"},
      {"truncated four-byte", "\xF0\x9F\x98", {kBad, kBad, kBad}, false, false, "???", "   "},
      {"lead only", "x\xC3", {'x', kBad}, false, false, "x?", "x "},
      // Overlong forms.
      {"overlong two-byte", "\xC0\xAF", {kBad, kBad}, false, false, "??", "  "},
      {"overlong three-byte", "\xE0\x80\xAF", {kBad, kBad, kBad}, false, false, "???", "   "},
      {"overlong four-byte", "\xF0\x80\x80\xAF", {kBad, kBad, kBad, kBad}, false, false, "????",
       "    "},
      // Surrogates decode, but are not valid; repair takes each as a whole.
      {"lone surrogate", "\xED\xA0\x80", {0xD800}, false, false, "???", " "},
      {"surrogate pair", "\xED\xA0\xBD\xED\xB8\x80", {0xD83D, 0xDE00}, false, false, "??????",
       "  "},
      // Values above U+10FFFF.
      {"U+110000", "\xF4\x90\x80\x80", {kBad, kBad, kBad, kBad}, false, false, "????", "    "},
      {"lead F5", "\xF5\x80\x80\x80", {kBad, kBad, kBad, kBad}, false, false, "????", "    "},
      {"lead FF", "a\xFF" "b", {'a', kBad, 'b'}, false, false, "a?b", "a b"},
      // Lone continuation bytes.
      {"lone continuation", "a\x80" "b", {'a', kBad, 'b'}, false, false, "a?b", "a b"},
      {"continuation at the end", "\xC3\xA9\xBF", {0xE9, kBad}, false, false, "\xC3\xA9?",
       "\xC3\xA9 "},
      {"continuation run", "\x80\x81\x82", {kBad, kBad, kBad}, false, false, "???", "   "},
      // Structurally valid, but not for interchange: one space per character.
      {"control", "a\x01" "b", {'a', 1, 'b'}, true, false, "a\x01" "b", "a b"},
      {"NUL", std::string("a\0b", 3), {'a', 0, 'b'}, true, false, std::string("a\0b", 3), "a b"},
      {"VT", "\x0B", {0x0B}, true, false, "\x0B", " "},
      {"DEL", "\x7F", {0x7F}, true, false, "\x7F", " "},
      {"C1 control", "x\xC2\x85y", {'x', 0x85, 'y'}, true, false, "x\xC2\x85y", "x y"},
      {"U+FDD0", "\xEF\xB7\x90", {0xFDD0}, true, false, "\xEF\xB7\x90", " "},
      {"U+FFFE", "\xEF\xBF\xBE", {0xFFFE}, true, false, "\xEF\xBF\xBE", " "},
      {"U+1FFFF", "\xF0\x9F\xBF\xBF", {0x1FFFF}, true, false, "\xF0\x9F\xBF\xBF", " "},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", {0x10FFFF}, true, false, "\xF4\x8F\xBF\xBF", " "},
      {"mixed", "ok\x01\xED\xA0\x80\xC0z\xE2\x82\xAC", {'o', 'k', 1, 0xD800, kBad, 'z', 0x20AC},
       false, false, "ok\x01????z\xE2\x82\xAC", "ok   z\xE2\x82\xAC"},
  };
  for (const RepairCase& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> decoded;
    utf8::DecodeToCodepoints(c.bytes, &decoded);
    EXPECT_EQ(decoded, c.codepoints);
    EXPECT_EQ(UniLib::IsStructurallyValid(c.bytes), c.structurally_valid);
    EXPECT_EQ(UniLib::IsValidUtf8String(c.bytes), c.structurally_valid);
    EXPECT_EQ(UniLib::IsInterchangeValid(c.bytes), c.interchange_valid);
    EXPECT_EQ(UniLib::CoerceToStructurallyValid(c.bytes, '?'), c.coerced);
    // Tests the expected value itself, which the line above has tied to the real output. Only
    // structural validity can be asked for here, because coercion keeps controls such as \x01.
    EXPECT_TRUE(UniLib::IsStructurallyValid(c.coerced));
    EXPECT_EQ(Repaired(c.bytes), c.repaired);
    // Repair promises more than coercion: controls and noncharacters must be gone too.
    EXPECT_TRUE(UniLib::IsInterchangeValid(c.repaired));
    // In a buffer of exactly its size (no terminator), so that a read past
    // the end shows under AddressSanitizer.
    const int n = static_cast<int>(c.bytes.size());
    // The empty row gets an array of one byte, but the calls below still receive n = 0.
    std::unique_ptr<char[]> exact(new char[n > 0 ? n : 1]);
    std::memcpy(exact.get(), c.bytes.data(), n);
    // Reuses the vector filled above, so this also expects DecodeToCodepoints to replace old
    // contents instead of appending to them.
    utf8::DecodeToCodepoints(exact.get(), n, &decoded);
    EXPECT_EQ(decoded, c.codepoints);
    EXPECT_EQ(UniLib::IsInterchangeValid(exact.get(), n), c.interchange_valid);
    // For a bad row ToLower coerces with ' ' by itself, so mapping the text as it is and mapping a
    // copy coerced beforehand must agree.
    EXPECT_EQ(UniLib::ToLower(exact.get(), n),
              UniLib::ToLower(UniLib::CoerceToStructurallyValid(c.bytes, ' ')));
    // Has to be the last use of the buffer, because it overwrites it. The repair runs while the
    // constructor's arguments are evaluated, so the string is built from the repaired bytes.
    EXPECT_EQ(std::string(exact.get(), UniLib::RepairInPlace(exact.get(), n)), c.repaired);
    // The same answers after a run of ASCII long enough for the word-wise
    // fast scan, and with the case inside a longer text.
    const std::string pad = "0123456789abcdef";
    // The pad is 16 bytes, two full words for the scan. The trailing pad also changes what ends a
    // truncated sequence: it is now cut by the digit '0' instead of by the end of the input, and
    // the answer must stay the same.
    EXPECT_EQ(UniLib::IsStructurallyValid(pad + c.bytes + pad), c.structurally_valid);
    EXPECT_EQ(UniLib::IsInterchangeValid(pad + c.bytes + pad), c.interchange_valid);
    EXPECT_EQ(Repaired(pad + c.bytes + pad), pad + c.repaired + pad);
  }
}

TEST(UniLibTest, ValidPrefixSpans) {
  const std::string text = "abcdefghij\xC3\xA9\x01\xC3";
  // The text is 10 letters, the two bytes of U+00E9, the control \x01 and a lone lead byte, 14
  // bytes in all. The control at offset 12 ends the interchange-valid prefix, but the structural
  // one runs on to the lead byte at offset 13.
  EXPECT_EQ(UniLib::SpanInterchangeValid(text.data(), static_cast<int>(text.size())), 12);
  EXPECT_EQ(UniLib::SpanStructurallyValid(text.data(), static_cast<int>(text.size())), 13);
  EXPECT_EQ(UniLib::SpanInterchangeValid(text.data(), 0), 0);
  // A length that cuts a character leaves it out.
  EXPECT_EQ(UniLib::SpanStructurallyValid(text.data(), 11), 10);
  // The span is 10 and the length 11, and validity means that the two are equal.
  EXPECT_FALSE(UniLib::IsStructurallyValid(text.data(), 11));
}

TEST(UniLibTest, CoerceInPlaceAndIntoALargerBuffer) {
  char buf[8] = "a\xFF" "b\xE2\x82";
  // With src equal to dst nothing is copied and the bytes are replaced where they lie. The scan
  // resumes after each replacement, so FF gives one space and the cut E2 82 gives two.
  UniLib::CoerceToStructurallyValid(buf, 5, ' ', buf, 5);
  EXPECT_EQ(std::string(buf, 5), "a b  ");
  // Zeroed because the function writes only src_bytes bytes and no terminator, while the check
  // below reads dst as a C string.
  char dst[16] = {};
  UniLib::CoerceToStructurallyValid("\xC0x", 2, '~', dst, sizeof(dst));
  EXPECT_EQ(std::string(dst), "~x");
}

TEST(UniLibDeathTest, CoerceChecksItsArguments) {
  char dst[4];
  // The size check comes before any copying, so the five bytes are never written into the array of
  // four.
  EXPECT_DEATH(UniLib::CoerceToStructurallyValid("abcde", 5, ' ', dst, 4),
               "Check failed: dst_bytes >= src_bytes ");
  // 0x7F is the first value above the permitted range, and the buffer is large enough here, so
  // only the second check can fail.
  EXPECT_DEATH(UniLib::CoerceToStructurallyValid("abc", 3, '\x7F', dst, 4),
               "Check failed: replace_char >= 0x20 && replace_char <= 0x7E ");
  // The string overload passes its own size for both lengths, which leaves replace_char as the
  // only argument that can be refused.
  EXPECT_DEATH(UniLib::CoerceToStructurallyValid("abc", '\n'),
               "Check failed: replace_char >= 0x20 && replace_char <= 0x7E ");
}

// ---- Case mapping ----

TEST(UniLibTest, CaseMappingExamples) {
  // Title case maps every character, not just the first of a word, so "Hello" becomes "HELLO". The
  // expected title and upper columns differ only in the row of dz digraphs, which have a titlecase
  // form of their own.
  struct {
    const char* name;
    std::string text, lower, upper, title;
  } const kCases[] = {
      {"ascii", "Hello, World 123!", "hello, world 123!", "HELLO, WORLD 123!",
       "HELLO, WORLD 123!"},
      {"dotted capital I", "\xC4\xB0", "i", "\xC4\xB0", "\xC4\xB0"},
      {"sharp s keeps its case", "stra\xC3\x9F" "e", "stra\xC3\x9F" "e", "STRA\xC3\x9F" "E",
       "STRA\xC3\x9F" "E"},
      {"sigma, no final form", "\xCE\xA3\xCE\xA3\xCE\xA3", "\xCF\x83\xCF\x83\xCF\x83",
       "\xCE\xA3\xCE\xA3\xCE\xA3", "\xCE\xA3\xCE\xA3\xCE\xA3"},
      {"dz digraphs", "\xC7\x84\xC7\x85\xC7\x86", "\xC7\x86\xC7\x86\xC7\x86",
       "\xC7\x84\xC7\x84\xC7\x84", "\xC7\x85\xC7\x85\xC7\x85"},
      {"Kelvin sign shrinks", "\xE2\x84\xAA", "k", "\xE2\x84\xAA", "\xE2\x84\xAA"},
      {"two bytes grow to three", "\xC8\xBA\xC9\x90", "\xE2\xB1\xA5\xC9\x90",
       "\xC8\xBA\xE2\xB1\xAF", "\xC8\xBA\xE2\xB1\xAF"},
      {"Cyrillic and Deseret", "\xD0\x9F\xD0\xB8\xF0\x90\x90\x80",
       "\xD0\xBF\xD0\xB8\xF0\x90\x90\xA8", "\xD0\x9F\xD0\x98\xF0\x90\x90\x80",
       "\xD0\x9F\xD0\x98\xF0\x90\x90\x80"},
      {"uncased scripts", "\xE4\xB8\xAD\xED\x95\x9C", "\xE4\xB8\xAD\xED\x95\x9C",
       "\xE4\xB8\xAD\xED\x95\x9C", "\xE4\xB8\xAD\xED\x95\x9C"},
      {"empty", "", "", "", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UniLib::ToLower(c.text), c.lower);
    EXPECT_EQ(UniLib::ToUpper(c.text), c.upper);
    EXPECT_EQ(UniLib::ToTitle(c.text), c.title);
  }
  // Growth over a long text: every character gains a byte.
  std::string many;
  // 2000 input bytes become 3000, but MapCase starts with room for 2000 + 32. MapInto therefore
  // stops early, and the mapping has to resume at the right input offset with a larger buffer,
  // without losing or doubling a character.
  for (int i = 0; i < 1000; ++i) many += "\xC8\xBA";
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += "\xE2\xB1\xA5";
  EXPECT_EQ(UniLib::ToLower(many.data(), static_cast<int>(many.size())), expected);
}

// Cases where later Unicode versions answer differently.
TEST(UniLibTest, AnswersAreThoseOfUnicode9) {
  // Georgian Mkhedruli got capitals (U+1C90..) only in Unicode 11.
  EXPECT_EQ(UniLib::ToUpper(Utf8(0x10D0)), Utf8(0x10D0));
  EXPECT_EQ(UniLib::ToTitle(Utf8(0x10D0)), Utf8(0x10D0));
  // A letter without case: no lowercase bit, yet a word character through its general category.
  EXPECT_TRUE(UniLib::IsLower(0x10D0) == false && UniLib::IsWordChar(0x10D0));
  // Unassigned in 9.0, so it has no category and no mapping, and ToLower must hand it back
  // unchanged.
  EXPECT_FALSE(UniLib::IsUpper(0x1C90));
  EXPECT_FALSE(UniLib::IsWordChar(0x1C90));
  EXPECT_EQ(UniLib::ToLower(Utf8(0x1C90)), Utf8(0x1C90));
  // CJK ideographs end at U+9FD5 in 9.0.
  EXPECT_TRUE(UniLib::IsWordChar(0x9FD5));
  EXPECT_TRUE(UniLib::IsCjkChar(0x9FD5));
  // The first code point after the ideograph range, to catch an end that is off by one.
  EXPECT_FALSE(UniLib::IsWordChar(0x9FD6));
  EXPECT_FALSE(UniLib::IsCjkChar(0x9FD6));
  // Cherokee small letters (U+AB70..) arrived in 8.0 and are present.
  EXPECT_EQ(UniLib::ToLower(Utf8(0x13A0)), Utf8(0xAB70));
}

TEST(UniLibTest, InvalidInputToCaseFunctionsIsLoggedWithoutItsText) {
  // 13 bytes, with the bad one at offset 8 after the eight letters of "MySecret"; the log lines
  // expected below carry these two numbers.
  const std::string typed = "MySecret\xFFPass";
  ScopedLogCapture capture;
  EXPECT_EQ(UniLib::ToLower(typed), "mysecret pass");
  EXPECT_EQ(UniLib::ToUpper(typed), "MYSECRET PASS");
  EXPECT_EQ(UniLib::ToTitle(std::string("\xC3")), " ");
  // One line each from ToLower and ToUpper. A call logs only once, because the text it maps after
  // coercion is valid.
  EXPECT_EQ(capture.Count(kError, "Invalid UTF-8: length 13, first bad byte at offset 8"), 2);
  EXPECT_EQ(capture.Count(kError, "Invalid UTF-8: length 1, first bad byte at offset 0"), 1);
  // Looks for pieces of the input as typed, lowercased and uppercased, so that neither the
  // original nor a mapped copy can slip into the log.
  for (const auto& line : capture.lines()) {
    EXPECT_EQ(line.text.find("ecret"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("ECRET"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("Pass"), std::string::npos) << line.text;
  }
  // Valid input logs nothing.
  capture.Clear();
  // The result is dropped on purpose; only the silence of the log matters. The text includes a
  // non-ASCII character so that it does not pass on ASCII alone.
  UniLib::ToLower(std::string("fine \xC3\xA9"));
  EXPECT_TRUE(capture.lines().empty());
}

// ---- Every code point against the Unicode 9.0 data ----

// The general categories and simple case mappings of every code point, read
// from the file that the table generator writes from the Unicode data.
struct ExpectedData {
  // Indexed by code point. The values are sets of bits, so one entry can carry both kLl and kLMN.
  std::vector<uint8_t> category;  // bits below
  // Indexed by code point as well; each entry is the mapped code point itself, not a difference.
  std::vector<int32_t> lower, upper, title;
  enum { kLl = 1, kLu = 2, kLt = 4, kLMN = 8 };
};

// Reads lines of the form "kind first last", followed by "step delta" for mappings. Blank lines
// and lines starting with '#' are skipped, and any malformed record fails the whole load instead
// of being passed over.
bool LoadExpected(ExpectedData* data) {
  const int n = utf8::kMaxCodepoint + 1;
  data->category.assign(n, 0);
  for (auto* map : {&data->lower, &data->upper, &data->title}) {
    map->resize(n);
    // Starts every mapping as the identity, so the file needs records only for characters that
    // change.
    for (int c = 0; c < n; ++c) (*map)[c] = c;
  }
  std::ifstream in(KE_UNICODE9_EXPECTED);
  if (!in) return false;
  std::string line;
  int records = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string kind;
    unsigned first, last;
    // The bounds are hexadecimal, but step and delta are decimal. Without the switch back, a delta
    // written as 32 would be read as 50.
    fields >> kind >> std::hex >> first >> last >> std::dec;
    // Also guards the loops below, which index the vectors with first to last unchecked.
    if (!fields || first > last || last >= static_cast<unsigned>(n)) return false;
    if (kind == "Ll" || kind == "Lu" || kind == "Lt" || kind == "LMN") {
      const uint8_t bit = kind == "Ll"   ? ExpectedData::kLl
                          : kind == "Lu" ? ExpectedData::kLu
                          : kind == "Lt" ? ExpectedData::kLt
                                         : ExpectedData::kLMN;
      // Adds the bit instead of assigning it, since the ranges of different kinds may overlap.
      for (unsigned c = first; c <= last; ++c) data->category[c] |= bit;
    } else {
      std::vector<int32_t>* map = kind == "lower"   ? &data->lower
                                  : kind == "upper" ? &data->upper
                                  : kind == "title" ? &data->title
                                                    : nullptr;
      int step = 0, delta = 0;
      fields >> step >> delta;
      // An unknown kind ends here with a null map. A step of 0 would keep the loop below from ever
      // ending.
      if (map == nullptr || !fields || step < 1) return false;
      // The step covers alternating alphabets: a record with first 100, last 102, step 2 and delta
      // 1 maps U+0100 to U+0101 and U+0102 to U+0103, and leaves U+0101 alone.
      for (unsigned c = first; c <= last; c += step) (*map)[c] = static_cast<int32_t>(c) + delta;
    }
    ++records;
  }
  // Refuses a file that opens but holds too little, which would otherwise pass for a complete set
  // of expectations.
  return records > 1000;
}

// Both ends of a range are included, and the ranges may come in any order.
bool InRanges(int32_t c, std::initializer_list<std::pair<int32_t, int32_t>> ranges) {
  for (const auto& r : ranges) {
    if (c >= r.first && c <= r.second) return true;
  }
  return false;
}

TEST(UniLibTest, EveryCodepointMatchesTheUnicodeData) {
  ExpectedData data;
  // Stops the test on failure, since comparing against missing data would mean nothing.
  ASSERT_TRUE(LoadExpected(&data)) << KE_UNICODE9_EXPECTED;

  std::vector<std::string> mismatches;
  // Keeps only the first 20 mismatches, so one wrong table does not flood the report with
  // thousands of lines.
  auto check = [&mismatches](bool ok, const char* what, int32_t c) {
    if (!ok && mismatches.size() < 20) {
      char buf[64];
      std::snprintf(buf, sizeof(buf), "%s U+%04X", what, static_cast<unsigned>(c));
      mismatches.push_back(buf);
    }
  };
  const UnicodeProperty* thai = UniLib::GetThaiLetterProperty();
  const UnicodeProperty* japanese = UniLib::GetJapaneseLetterProperty();
  const UnicodeProperty* chinese = UniLib::GetChineseLetterProperty();
  const UnicodeProperty* title = UniLib::GetTitleProperty();

  // Every code point but the surrogates, in one text for the case functions.
  std::vector<int32_t> all, lower, upper, titled;
  // Surrogates are included here: the functions that take a code point must answer for them too.
  for (int32_t c = 0; c <= utf8::kMaxCodepoint; ++c) {
    const uint8_t cat = data.category[c];
    check(UniLib::IsLower(c) == ((cat & ExpectedData::kLl) != 0), "IsLower", c);
    check(UniLib::IsUpper(c) == ((cat & ExpectedData::kLu) != 0), "IsUpper", c);
    check(UniLib::IsTitle(c) == ((cat & ExpectedData::kLt) != 0), "IsTitle", c);
    const bool word = (cat & ExpectedData::kLMN) != 0 ||
                      InRanges(c, {{0x2B, 0x2B}, {0x5F, 0x5F}, {0x200C, 0x200D}, {0x309B, 0x309C},
                                   {0x30A0, 0x30A0}, {0xFF06, 0xFF06}, {0xFF0B, 0xFF0B},
                                   {0xFF3F, 0xFF3F}});
    check(UniLib::IsWordChar(c) == word, "IsWordChar", c);
    check(UniLib::IsHorizWhitespace(c) ==
              InRanges(c, {{0x09, 0x09}, {0x20, 0x20}, {0xA0, 0xA0}, {0x1680, 0x1680},
                           {0x2000, 0x200A}, {0x202F, 0x202F}, {0x205F, 0x205F},
                           {0x3000, 0x3000}}),
          "IsHorizWhitespace", c);
    // Written out as ranges because the loaded data holds only categories and case mappings, not
    // scripts.
    check(UniLib::IsCjkChar(c) ==
              InRanges(c, {{0x1100, 0x11FF},   {0x3005, 0x3007},   {0x3021, 0x302F},
                           {0x3031, 0x3035},   {0x3038, 0x303C},   {0x3041, 0x3096},
                           {0x3099, 0x30FA},   {0x30FC, 0x30FF},   {0x3105, 0x312D},
                           {0x3131, 0x318E},   {0x31A0, 0x31BA},   {0x31F0, 0x31FF},
                           {0x3400, 0x4DB5},   {0x4E00, 0x9FD5},   {0xA960, 0xA97C},
                           {0xAC00, 0xD7A3},   {0xD7B0, 0xD7C6},   {0xD7CB, 0xD7FB},
                           {0xF900, 0xFA6D},   {0xFA70, 0xFAD9},   {0xFF66, 0xFFBE},
                           {0xFFC2, 0xFFC7},   {0xFFCA, 0xFFCF},   {0xFFD2, 0xFFD7},
                           {0xFFDA, 0xFFDC},   {0x1B000, 0x1B001}, {0x20000, 0x2A6D6},
                           {0x2A700, 0x2B734}, {0x2B740, 0x2B81D}, {0x2B820, 0x2CEA1},
                           {0x2F800, 0x2FA1D}}),
          "IsCjkChar", c);
    check(thai->HasProperty(c) == InRanges(c, {{0x0E01, 0x0E3A}, {0x0E40, 0x0E4E}}), "Thai", c);
    check(japanese->HasProperty(c) ==
              InRanges(c, {{0x3005, 0x3006}, {0x3031, 0x3035}, {0x303C, 0x303C},
                           {0x3041, 0x3096}, {0x3099, 0x30FA}, {0x30FC, 0x30FF},
                           {0x31F0, 0x31FF}, {0xFF66, 0xFF9F}, {0x1B000, 0x1B001}}),
          "Japanese", c);
    // The letter sets are not exclusive: U+3005 belongs to both the Japanese and the Chinese one.
    check(chinese->HasProperty(c) ==
              InRanges(c, {{0x3005, 0x3005},   {0x3007, 0x3007},   {0x3021, 0x302D},
                           {0x3038, 0x303B},   {0x3105, 0x312D},   {0x31A0, 0x31BA},
                           {0x3400, 0x4DB5},   {0x4E00, 0x9FD5},   {0xF900, 0xFA6D},
                           {0xFA70, 0xFAD9},   {0x20000, 0x2A6D6}, {0x2A700, 0x2B734},
                           {0x2B740, 0x2B81D}, {0x2B820, 0x2CEA1}, {0x2F800, 0x2FA1D}}),
          "Chinese", c);
    check(UniLib::ToLowerCodepoint(c) == data.lower[c], "ToLowerCodepoint", c);
    check(UniLib::ToUpperCodepoint(c) == data.upper[c], "ToUpperCodepoint", c);
    check(UniLib::ToTitleCodepoint(c) == data.title[c], "ToTitleCodepoint", c);

    // A surrogate has no valid UTF-8 form. In the joined text it would fail the validity assertion
    // below and be coerced to spaces by the case functions.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    // The UTF-8 forms of the tests agree with the code-point forms.
    const std::string bytes = Utf8(c);
    const int n = static_cast<int>(bytes.size());
    check(UniLib::IsLowerUtf8(bytes.data(), n) == UniLib::IsLower(c), "IsLowerUtf8", c);
    check(UniLib::IsUpperUtf8(bytes.data(), n) == UniLib::IsUpper(c), "IsUpperUtf8", c);
    check(title->HasPropertyUtf8(bytes.data(), n) == UniLib::IsTitle(c), "Title utf8", c);
    // HasPropertyAt is given no length, so it gets c_str(), whose terminator bounds the read.
    check(thai->HasPropertyAt(bytes.c_str()) == thai->HasProperty(c), "Thai utf8", c);
    // The horizontal list above plus U+000A-000D, U+0085, U+2028 and U+2029.
    check(UniLib::IsWhitespaceUtf8(bytes.c_str()) ==
              InRanges(c, {{0x09, 0x0D}, {0x20, 0x20}, {0x85, 0x85}, {0xA0, 0xA0},
                           {0x1680, 0x1680}, {0x2000, 0x200A}, {0x2028, 0x2029},
                           {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000}}),
          "IsWhitespaceUtf8", c);
    // The four vectors grow together, so entry i of each mapped vector belongs to entry i of all.
    all.push_back(c);
    lower.push_back(data.lower[c]);
    upper.push_back(data.upper[c]);
    titled.push_back(data.title[c]);
  }
  EXPECT_THAT(mismatches, ::testing::IsEmpty());

  const std::string text = utf8::CodepointsToString(all.data(), static_cast<int>(all.size()));
  ASSERT_TRUE(UniLib::IsStructurallyValid(text));
  std::vector<int32_t> decoded;
  // Mapping one huge text exercises what single characters cannot: words of ASCII, output that
  // changes length along the way, and characters that must not affect their neighbours.
  utf8::DecodeToCodepoints(UniLib::ToLower(text), &decoded);
  EXPECT_TRUE(decoded == lower) << "ToLower of the text of all code points";
  utf8::DecodeToCodepoints(UniLib::ToUpper(text), &decoded);
  EXPECT_TRUE(decoded == upper) << "ToUpper of the text of all code points";
  utf8::DecodeToCodepoints(UniLib::ToTitle(text), &decoded);
  EXPECT_TRUE(decoded == titled) << "ToTitle of the text of all code points";
}

// ---- Properties on UTF-8 ----

TEST(UniLibTest, PropertiesOnBytes) {
  EXPECT_TRUE(UniLib::IsWordChar('+'));
  // Only the fullwidth ampersand U+FF06 is on the list of extra word characters, not the ASCII
  // one.
  EXPECT_FALSE(UniLib::IsWordChar('&'));
  EXPECT_TRUE(UniLib::IsCjkChar(0xAC00));
  EXPECT_FALSE(UniLib::IsCjkChar(-1));
  // Lies above U+10FFFF, but its low 16 bits are those of 'a', so a lookup that dropped the high
  // bits would wrongly say yes.
  EXPECT_FALSE(UniLib::IsLower(0x110061));

  // Only the first character, U+00C9, decides; the lowercase letters after it do not count.
  EXPECT_TRUE(UniLib::IsUpperUtf8("\xC3\x89t\xC3\xA9", 6));
  EXPECT_FALSE(UniLib::IsUpperUtf8("\xC3\x89", 1));  // cut character
  EXPECT_FALSE(UniLib::IsLowerUtf8("", 0));
  EXPECT_FALSE(UniLib::IsLowerUtf8("\xED\xA0\x80", 3));  // surrogate

  EXPECT_TRUE(UniLib::IsWhitespaceUtf8(" x"));
  EXPECT_TRUE(UniLib::IsWhitespaceUtf8("\xE3\x80\x80"));
  EXPECT_FALSE(UniLib::IsWhitespaceUtf8("\xE3\x80"));  // stops at the terminator
  // The first byte is the terminator itself, and U+0000 is not white space.
  EXPECT_FALSE(UniLib::IsWhitespaceUtf8(""));

  const std::string ws = " \t\xE3\x80\x80\xC2\x85" "a ";
  // One byte each for space and TAB, three for U+3000 and two for U+0085 make 7; the 'a' ends the
  // run, so the last space is not counted.
  EXPECT_EQ(UniLib::SpanWhitespace(ws.data(), static_cast<int>(ws.size())), 7);
  EXPECT_EQ(UniLib::SpanWhitespace(ws.data(), 3), 2);  // U+3000 cut off
  EXPECT_EQ(UniLib::SpanWhitespace(ws.data(), 0), 0);
}

}  // namespace
