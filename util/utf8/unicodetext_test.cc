/*
 * Exercises UnicodeText through its public interface, checking contents together with ownership
 * and buffer addresses, since equal bytes alone would not tell an alias from a copy. A
 * ScopedLogCapture placed before the calls under test records the warnings, so the tests can
 * require an exact count for bad input and silence for good input. Expected byte strings are
 * written as escapes, independent of the encoder.
 */
#include "util/utf8/unicodetext.h"

#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/log_capture.h"

namespace {

using ::testing::ElementsAre;
using testing_util::ScopedLogCapture;

constexpr int kWarning = 5;
// Must match the text logged by CopyAndRepair.
const char kNotValid[] = "UTF-8 buffer is not interchange-valid.";

std::vector<int32_t> Codepoints(const UnicodeText& t) {
  return std::vector<int32_t>(t.begin(), t.end());
}

TEST(UnicodeTextTest, DefaultIsEmptyAndOwned) {
  UnicodeText t;
  EXPECT_TRUE(t.empty());
  EXPECT_TRUE(t.is_owned());
  EXPECT_EQ(t.CodepointCount(), 0);
  EXPECT_EQ(t.begin(), t.End());
}

TEST(UnicodeTextTest, AliasKeepsValidBytesInPlace) {
  // One character of each encoded length, 1 + 2 + 3 + 4 = 10 bytes, so each branch of the decoder
  // runs.
  const std::string bytes = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  ScopedLogCapture capture;
  UnicodeText t;
  t.AliasUtf8(bytes.data(), static_cast<int>(bytes.size()));
  EXPECT_FALSE(t.is_owned());
  // Equal addresses prove that nothing was copied.
  EXPECT_EQ(t.utf8_data(), bytes.data());
  EXPECT_EQ(t.utf8_length(), 10);
  EXPECT_EQ(t.CodepointCount(), 4);
  EXPECT_THAT(Codepoints(t), ElementsAre('a', 0xE9, 0x20AC, 0x1F600));
  EXPECT_TRUE(capture.lines().empty());

  // Appending makes the text its own.
  t.AppendCodepoint('!');
  EXPECT_TRUE(t.is_owned());
  EXPECT_NE(t.utf8_data(), bytes.data());
  EXPECT_EQ(t.ToUtf8String(), bytes + "!");
}

TEST(UnicodeTextTest, InvalidInputIsCopiedAndRepairedWithAWarning) {
  // 0x01 is well-formed UTF-8 but a control character that interchange validity excludes, so one
  // byte becomes one space.
  const char bytes[] = {0x61, 0x01, 0x62};
  ScopedLogCapture capture;
  UnicodeText assigned;
  assigned.AssignUtf8(bytes, 3);
  EXPECT_EQ(assigned.ToUtf8String(), "a b");
  UnicodeText aliased;
  // ED A0 80 would encode a surrogate and the final C3 lacks its continuation byte. The first
  // three bytes collapse into one space and the C3 becomes another, so six bytes shrink to four.
  aliased.AliasUtf8("x\xED\xA0\x80y\xC3", 6);
  EXPECT_TRUE(aliased.is_owned());
  EXPECT_EQ(aliased.ToUtf8String(), "x y ");
  // One warning from each entry point, AssignUtf8 and AliasUtf8.
  EXPECT_EQ(capture.Count(kWarning, kNotValid), 2);

  // Valid input is copied silently.
  capture.Clear();
  assigned.AssignUtf8("ok", 2);
  EXPECT_TRUE(assigned.is_owned());
  EXPECT_EQ(assigned.ToUtf8String(), "ok");
  EXPECT_TRUE(capture.lines().empty());
}

TEST(UnicodeTextTest, AssignFromItsOwnBytes) {
  UnicodeText t;
  t.AssignUtf8("hello world", 11);
  // The source lies inside the buffer being replaced, which works because the new contents are
  // complete before the old buffer is freed.
  t.AssignUtf8(t.utf8_data() + 6, 5);
  EXPECT_EQ(t.ToUtf8String(), "world");
  // Source and destination share a buffer here, the case Repr::Append detects by address.
  t.Append(t);
  EXPECT_EQ(t.ToUtf8String(), "worldworld");
}

TEST(UnicodeTextTest, AppendCodepoint) {
  ScopedLogCapture capture;
  UnicodeText t;
  // The last three sit beside forbidden ranges: U+FFFD just below U+FFFE, U+E000 just after the
  // surrogates, and U+10FFFD just below the final two noncharacters.
  for (int32_t c : {0x41, 0xE9, 0x20AC, 0x1F600, 0xFFFD, 0xE000, 0x10FFFD}) t.AppendCodepoint(c);
  EXPECT_EQ(t.ToUtf8String(),
            "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD\xEE\x80\x80\xF4\x8F\xBF\xBD");
  EXPECT_TRUE(capture.lines().empty());

  UnicodeText bad;
  // The first three can be encoded but fail the interchange check; the other three fail the range
  // test before encoding. Each path has its own message.
  for (int32_t c : {0x01, 0xFDD0, 0x1FFFE, 0xD800, 0x110000, -1}) bad.AppendCodepoint(c);
  EXPECT_EQ(bad.ToUtf8String(), "      ");
  EXPECT_EQ(capture.Count(kWarning, "Unicode value 0x1 is not valid for interchange"), 1);
  EXPECT_EQ(capture.Count(kWarning, "Unicode value 0xfdd0 is not valid for interchange"), 1);
  EXPECT_EQ(capture.Count(kWarning, "Unicode value 0x1fffe is not valid for interchange"), 1);
  EXPECT_EQ(capture.Count(kWarning, "Illegal Unicode value: 0xd800"), 1);
  EXPECT_EQ(capture.Count(kWarning, "Illegal Unicode value: 0x110000"), 1);
  // -1 is logged in its unsigned form.
  EXPECT_EQ(capture.Count(kWarning, "Illegal Unicode value: 0xffffffff"), 1);
}

TEST(UnicodeTextTest, CopiesAreOwnedAndMovesKeepTheBytes) {
  const std::string bytes = "caf\xC3\xA9";
  UnicodeText alias;
  alias.AliasUtf8(bytes.data(), static_cast<int>(bytes.size()));
  UnicodeText copy(alias);
  EXPECT_TRUE(copy.is_owned());
  EXPECT_NE(copy.utf8_data(), bytes.data());
  EXPECT_EQ(copy, alias);

  UnicodeText assigned;
  assigned.AssignUtf8("old", 3);
  assigned = alias;
  EXPECT_TRUE(assigned.is_owned());
  EXPECT_EQ(assigned.ToUtf8String(), bytes);

  UnicodeText moved(std::move(alias));
  // A move passes on the pointer and the owned flag, so the new text is still an alias.
  EXPECT_EQ(moved.utf8_data(), bytes.data());  // still the caller's bytes
  EXPECT_TRUE(alias.empty());                  // NOLINT(bugprone-use-after-move)

  UnicodeText appended;
  // The first source is borrowed and the second owned; the result owns its bytes either way.
  appended.Append(moved).Append(copy);
  EXPECT_EQ(appended.ToUtf8String(), bytes + bytes);
  EXPECT_NE(appended, copy);

  appended.Clear();
  EXPECT_TRUE(appended.empty());
  EXPECT_TRUE(appended.is_owned());
}

TEST(UnicodeTextTest, GrowsOverManyAppends) {
  UnicodeText t;
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    // Values run from U+0400 to U+04C7, all two bytes long, so the expected bytes can be built by
    // hand: U+0400 gives D0 80. The 10,000 bytes force repeated reallocation, with capacities
    // starting 20, 50, 95.
    const int32_t c = 0x400 + i % 200;
    t.AppendCodepoint(c);
    expected += static_cast<char>(0xC0 | (c >> 6));
    expected += static_cast<char>(0x80 | (c & 0x3F));
  }
  EXPECT_EQ(t.ToUtf8String(), expected);
  EXPECT_EQ(t.CodepointCount(), 5000);
}

TEST(UnicodeTextTest, Iterators) {
  UnicodeText t;
  t.AssignUtf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", 11);
  UnicodeText::ConstIterator it = t.begin();
  EXPECT_EQ(it.utf8_data(), t.utf8_data());
  EXPECT_EQ(*it, 'a');
  EXPECT_EQ(it.Utf8Length(), 1);
  ++it;
  EXPECT_EQ(*it, 0xE9);
  ++it;
  EXPECT_EQ(*it, 0x20AC);
  char buf[4];
  EXPECT_EQ(it.GetUtf8(buf), 3);
  EXPECT_EQ(std::string(buf, 3), "\xE2\x82\xAC");
  // A copy taken after the step, so it stays on this character while the original moves on.
  UnicodeText::ConstIterator emoji = ++it;
  EXPECT_EQ(*emoji, 0x1F600);
  EXPECT_EQ(emoji.Utf8Length(), 4);
  EXPECT_EQ(*it++, 0x1F600);
  EXPECT_EQ(*it, 'z');
  EXPECT_EQ(++it, t.End());

  // Backwards to the start.
  std::vector<int32_t> reversed;
  // Decrements before reading, because End() is not a readable position. From 'z' at offset 10 it
  // skips the continuation bytes at 9, 8 and 7 and stops on the lead byte at 6.
  for (UnicodeText::ConstIterator back = t.End(); back != t.begin();) reversed.push_back(*--back);
  EXPECT_THAT(reversed, ElementsAre('z', 0x1F600, 0x20AC, 0xE9, 'a'));

  EXPECT_EQ(UnicodeText::CodepointCount(t.begin(), t.End()), 5);
  EXPECT_EQ(UnicodeText::CodepointCount(emoji, t.End()), 2);
  // Reversed bounds fail the first comparison and give 0.
  EXPECT_EQ(UnicodeText::CodepointCount(t.End(), t.begin()), 0);
  // A bound inside a character counts the character it cuts.
  EXPECT_EQ(UnicodeText::CodepointCount(t.begin(),
                                        UnicodeText::ConstIterator(t.utf8_data() + 2)),
            2);
  EXPECT_LT(t.begin(), emoji);
}

}  // namespace
