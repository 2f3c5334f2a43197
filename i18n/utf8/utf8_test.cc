/*
 * Checks the UTF-8 functions with tables of byte strings and expected results, plus one pass over
 * the whole code point range. Each decoding case runs through the bounded, validating and, unless
 * empty, unbounded decoders, so one row fixes how they agree on a malformed sequence. Encoding
 * cases pair the plain encoder with the one that replaces surrogates. The stepping test works
 * mainly on one string of characters one to four bytes long, and its expected pointers are offsets
 * into that string.
 */
#include "i18n/utf8/utf8.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr int32_t kBad = utf8::kReplacementChar;

struct DecodeCase {
  const char* name;
  // A std::string keeps an embedded NUL, which a char pointer measured by its terminator would
  // lose; the "nul" case depends on it.
  std::string bytes;  // decoded with n = bytes.size()
  int32_t codepoint;
  int length;
};

// The bounded decoder tells a cut-off sequence (length 0: more bytes might
// complete it) from a broken one (length 1).
TEST(Utf8Test, DecodeRuneN) {
  // The "A" after an escape stands in its own literal because a hex escape runs on through every
  // hex digit, and A is one.
  const DecodeCase kCases[] = {
      {"empty", "", kBad, 0},
      {"ascii", "A", 0x41, 1},
      {"nul", std::string(1, '\0'), 0, 1},
      {"two bytes", "\xC3\xA9", 0xE9, 2},
      {"three bytes", "\xE2\x82\xAC", 0x20AC, 3},
      {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
      {"real U+FFFD", "\xEF\xBF\xBD", 0xFFFD, 3},
      {"largest", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"only a two-byte lead", "\xC3", kBad, 0},
      {"cut three-byte", "\xE2\x82", kBad, 0},
      {"cut four-byte after two", "\xF0\x9F", kBad, 0},
      {"cut four-byte after three", "\xF0\x9F\x98", kBad, 0},
      {"lone continuation at the end", "\x80", kBad, 0},
      {"lone continuation", "\x80" "A", kBad, 1},
      {"two continuations", "\xBF\x80", kBad, 1},
      {"wrong second byte", "\xC3" "A", kBad, 1},
      {"wrong third byte", "\xE2\x82" "A", kBad, 1},
      {"wrong fourth byte", "\xF0\x9F\x98" "A", kBad, 1},
      {"overlong C0", "\xC0\x80", kBad, 1},
      {"overlong C1", "\xC1\xBF", kBad, 1},
      {"overlong three-byte", "\xE0\x9F\xBF", kBad, 1},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", kBad, 1},
      {"above U+10FFFF", "\xF4\x90\x80\x80", kBad, 1},
      {"lead F7", "\xF7\xBF\xBF\xBF", kBad, 1},
      {"lead F8", "\xF8\x88\x80\x80\x80", kBad, 1},
      {"high surrogate", "\xED\xA0\x80", 0xD800, 3},
      {"low surrogate", "\xED\xBF\xBF", 0xDFFF, 3},
  };
  for (const DecodeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    int32_t cp = -1;
    EXPECT_EQ(utf8::DecodeRuneN(&cp, c.bytes.data(), static_cast<int>(c.bytes.size())),
              c.length);
    EXPECT_EQ(cp, c.codepoint);
    // DecodeIfValid accepts exactly the real characters.
    int length = -1;
    EXPECT_EQ(utf8::DecodeIfValid(c.bytes.data(), static_cast<int>(c.bytes.size()), &cp,
                                  &length),
              c.codepoint != kBad || c.length == 3);
    EXPECT_EQ(length, c.length);
    // Unbounded, the NUL terminator of the string is a wrong continuation.
    if (!c.bytes.empty()) {
      const int unbounded = utf8::DecodeRune(&cp, c.bytes.c_str());
      // Cut-off cases turn from 0 to 1 here: after E2 82 the unbounded decoder reads the
      // terminator, and 00 is no continuation byte.
      EXPECT_EQ(unbounded, c.length == 0 ? 1 : c.length);
      EXPECT_EQ(cp, c.codepoint);
      EXPECT_EQ(utf8::DecodeChar(c.bytes.c_str(), &cp), unbounded);
    }
  }
  int32_t cp = 0;
  EXPECT_EQ(utf8::DecodeRuneN(&cp, "A", -1), 0);
  EXPECT_EQ(cp, kBad);
}

TEST(Utf8Test, EncodeRune) {
  // The rows sit on both sides of each change of length, such as 0x7F and 0x80. The two columns
  // differ only for the surrogates D800 and DFFF.
  struct {
    int32_t codepoint;
    std::string rune;         // EncodeRune
    std::string valid_bytes;  // EncodeValidCodepoint
  } const kCases[] = {
      {0x00, std::string(1, '\0'), std::string(1, '\0')},
      {0x7F, "\x7F", "\x7F"},
      {0x80, "\xC2\x80", "\xC2\x80"},
      {0x7FF, "\xDF\xBF", "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80", "\xE0\xA0\x80"},
      {0xD7FF, "\xED\x9F\xBF", "\xED\x9F\xBF"},
      {0xD800, "\xED\xA0\x80", "\xEF\xBF\xBD"},
      {0xDFFF, "\xED\xBF\xBF", "\xEF\xBF\xBD"},
      {0xE000, "\xEE\x80\x80", "\xEE\x80\x80"},
      {0xFFFF, "\xEF\xBF\xBF", "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {0x110000, "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {-1, "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.codepoint);
    char buf[utf8::kMaxBytesPerChar];
    EXPECT_EQ(std::string(buf, utf8::EncodeRune(buf, c.codepoint)), c.rune);
    EXPECT_EQ(std::string(buf, utf8::EncodeValidCodepoint(c.codepoint, buf)), c.valid_bytes);
  }
}

TEST(Utf8Test, EncodeDecodeRoundTripOfEveryCodepoint) {
  // Failures are counted so that a fault gives one message, not up to 1,114,112.
  int failures = 0;
  for (int32_t c = 0; c <= utf8::kMaxCodepoint; ++c) {
    char buf[utf8::kMaxBytesPerChar];
    const int n = utf8::EncodeRune(buf, c);
    int32_t back = -1;
    // Surrogates round-trip as well, since neither EncodeRune nor DecodeRuneN rejects them. U+FFFD
    // does too, with length 3.
    if (utf8::DecodeRuneN(&back, buf, n) != n || back != c) ++failures;
  }
  EXPECT_EQ(failures, 0);
}

TEST(Utf8Test, CodepointsToString) {
  const int32_t kCodepoints[] = {0x41, 0xD800, 0x110000, 0x20AC};
  EXPECT_EQ(utf8::CodepointsToString(kCodepoints, 4), "A\xEF\xBF\xBD\xEF\xBF\xBD\xE2\x82\xAC");
  EXPECT_EQ(utf8::CodepointsToString(kCodepoints, 0), "");
}

TEST(Utf8Test, DecodeToCodepoints) {
  std::vector<int32_t> out = {7, 7};
  utf8::DecodeToCodepoints("\xE2\x82", &out);
  // E2 82 is cut off, which gives one U+FFFD and a step of one byte; 82 alone is cut off too and
  // gives the second.
  EXPECT_THAT(out, ElementsAre(kBad, kBad));
  utf8::DecodeToCodepoints("\xEF\xBF\xBD", &out);
  EXPECT_THAT(out, ElementsAre(0xFFFD));
  // A broken sequence is one U+FFFD per byte, and decoding resumes right after
  // the lead byte, so the 'A' inside survives.
  const std::string mixed = "a\xC3\xA9\xF0\x9F\x98" "A\xE2\x82\xAC\xC0\xAFz";
  utf8::DecodeToCodepoints(mixed, &out);
  // F0 9F 98 41 fails at its fourth byte, then 9F and 98 fail as leads, which makes three U+FFFD
  // before 0x41; C0 AF gives two more.
  EXPECT_THAT(out, ElementsAreArray({0x61, 0xE9, kBad, kBad, kBad, 0x41, 0x20AC, kBad, kBad,
                                     0x7A}));
  utf8::DecodeToCodepoints(mixed.data(), 0, &out);
  EXPECT_TRUE(out.empty());
}

TEST(Utf8Test, IsFullRune) {
  EXPECT_FALSE(utf8::IsFullRune("A", 0));
  EXPECT_TRUE(utf8::IsFullRune("A", 1));
  EXPECT_FALSE(utf8::IsFullRune("\xC3", 1));
  EXPECT_TRUE(utf8::IsFullRune("\xC3\xA9", 2));
  EXPECT_FALSE(utf8::IsFullRune("\xE2\x82", 2));
  EXPECT_TRUE(utf8::IsFullRune("\xE2\x82\xAC", 3));
  EXPECT_FALSE(utf8::IsFullRune("\xF0\x9F\x98", 3));
  EXPECT_TRUE(utf8::IsFullRune("\xF0\x9F\x98\x80", 4));
  // Only the lead byte decides: a continuation byte as lead wants two bytes.
  EXPECT_FALSE(utf8::IsFullRune("\x80", 1));
  EXPECT_TRUE(utf8::IsFullRune("\x80\x80", 2));
}

TEST(Utf8Test, SteppingByLeadByte) {
  // Lead-byte lengths by high nibble.
  for (int b = 0; b < 256; ++b) {
    const int expected = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    EXPECT_EQ(utf8::LeadByteLength(static_cast<char>(b)), expected) << b;
    EXPECT_EQ(utf8::IsContinuationByte(static_cast<char>(b)), b >= 0x80 && b < 0xC0) << b;
  }

  const char text[] = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
  // The characters start at offsets 0, 1, 3, 6 and 10; subtracting one leaves out the terminator,
  // so length is 11.
  const int length = sizeof(text) - 1;
  EXPECT_EQ(utf8::CountChars(text, length), 5);
  // Ten bytes take both paths of CountChars: eight continuation bytes in the word loop, then the
  // ninth and the "a" in the tail, so 10 - 9 = 1.
  EXPECT_EQ(utf8::CountChars("\x80\x80\x80\x80\x80\x80\x80\x80\x80" "a", 10), 1);
  EXPECT_EQ(utf8::CountChars(text, 0), 0);

  EXPECT_EQ(utf8::NextCharStart(text + 1), text + 3);
  EXPECT_EQ(utf8::Advance(text, 3), text + 6);
  EXPECT_EQ(utf8::Advance(text, 100), text + length);  // stops at the NUL
  EXPECT_EQ(utf8::Advance(text, 0), text);
  // A lead byte that claims more bytes than there are before the NUL.
  const char truncated[] = "a\xF0" "b";
  // F0 claims four bytes, but the step stops at the NUL after "b", at offset 3, with three of the
  // five steps unused.
  EXPECT_EQ(utf8::Advance(truncated, 5), truncated + 3);

  EXPECT_EQ(utf8::PrevCharStart(text, text + length), text + length - 1);
  // From z the search passes the continuation bytes at offsets 9, 8 and 7 and stops on F0 at 6.
  EXPECT_EQ(utf8::PrevCharStart(text, text + length - 1), text + 6);
  EXPECT_EQ(utf8::PrevCharStart(text, text + 3), text + 1);
  EXPECT_EQ(utf8::PrevCharStart(text, text + 1), text);
  EXPECT_EQ(utf8::PrevCharStart(text, text), text);
  // Never before begin, even inside a character.
  EXPECT_EQ(utf8::PrevCharStart(text + 4, text + 6), text + 4);
}

}  // namespace
