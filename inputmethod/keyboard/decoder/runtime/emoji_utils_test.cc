#include "inputmethod/keyboard/decoder/runtime/emoji_utils.h"

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/utf8/utf8.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

std::string Text(const std::vector<int32_t>& codepoints) {
  return utf8::CodepointsToString(codepoints.data(), static_cast<int>(codepoints.size()));
}

constexpr int32_t kSkinTone = 0x1F3FD;
constexpr int32_t kRegionalA = 0x1F1E6;
constexpr int32_t kMan = 0x1F468;
constexpr int32_t kWoman = 0x1F469;
constexpr int32_t kGirl = 0x1F467;
constexpr int32_t kGrin = 0x1F600;
constexpr int32_t kZwj = 0x200D;

TEST(EmojiTablesTest, AreSortedAndComplete) {
  EXPECT_EQ(167, emoji_tables::kNumEmojiCodepoints);
  EXPECT_EQ(83, emoji_tables::kNumModifierBases);
  EXPECT_EQ(257, emoji_tables::kNumFlagPairs);
  for (int i = 1; i < emoji_tables::kNumEmojiCodepoints; ++i) {
    EXPECT_LT(emoji_tables::kEmojiCodepoints[i - 1], emoji_tables::kEmojiCodepoints[i]) << i;
  }
  for (int i = 1; i < emoji_tables::kNumModifierBases; ++i) {
    EXPECT_LT(emoji_tables::kModifierBases[i - 1], emoji_tables::kModifierBases[i]) << i;
  }
  for (int i = 1; i < emoji_tables::kNumFlagPairs; ++i) {
    EXPECT_LT(std::string(emoji_tables::kFlagLetterPairs + 2 * (i - 1), 2),
              std::string(emoji_tables::kFlagLetterPairs + 2 * i, 2))
        << i;
  }
  // Every table entry is found by its lookup.
  for (int i = 0; i < emoji_tables::kNumEmojiCodepoints; ++i) {
    EXPECT_TRUE(IsEmojiCodepoint(emoji_tables::kEmojiCodepoints[i]));
  }
  for (int i = 0; i < emoji_tables::kNumModifierBases; ++i) {
    EXPECT_TRUE(IsEmojiModifierBase(emoji_tables::kModifierBases[i]));
  }
  for (int i = 0; i < emoji_tables::kNumFlagPairs; ++i) {
    EXPECT_TRUE(IsEmojiFlagPair(kRegionalA + emoji_tables::kFlagLetterPairs[2 * i] - 'A',
                                kRegionalA + emoji_tables::kFlagLetterPairs[2 * i + 1] - 'A'));
  }
}

TEST(EmojiUtilsTest, CodepointClasses) {
  struct Case {
    int32_t c;
    bool codepoint, base, component, modifier_base;
  };
  const Case cases[] = {
      {kGrin, true, true, false, false},         // by range, no table
      {0xA9, true, true, false, false},          // first table entry
      {0xFE0F, true, false, true, false},        // table member and component
      {0xFE0E, false, false, true, false},       // component only
      {kSkinTone, true, false, true, false},     // a lone skin tone
      {kRegionalA, true, false, false, false},   // a lone regional indicator
      {0x261D, true, true, false, true},         // modifier base below the range
      {kMan, true, true, false, true},
      {0x20E3, true, false, true, false},
      {'a', false, false, false, false},
      {0x1F000 - 1, false, false, false, false},
      {0x20000, false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.codepoint, IsEmojiCodepoint(c.c)) << std::hex << c.c;
    EXPECT_EQ(c.base, IsEmojiBase(c.c)) << std::hex << c.c;
    EXPECT_EQ(c.component, IsEmojiComponent(c.c)) << std::hex << c.c;
    EXPECT_EQ(c.modifier_base, IsEmojiModifierBase(c.c)) << std::hex << c.c;
  }
}

TEST(EmojiUtilsTest, FlagPairs) {
  auto flag = [](char a, char b) { return IsEmojiFlagPair(kRegionalA + a - 'A', kRegionalA + b - 'A'); };
  EXPECT_TRUE(flag('A', 'C'));
  EXPECT_TRUE(flag('Z', 'W'));
  EXPECT_TRUE(flag('U', 'S'));
  EXPECT_FALSE(flag('A', 'A'));
  EXPECT_FALSE(flag('Z', 'Z'));
  EXPECT_FALSE(IsEmojiFlagPair('U', 'S'));
}

TEST(EmojiUtilsTest, StartsWithEmojiAndKeycaps) {
  EXPECT_FALSE(StartsWithEmoji({}));
  EXPECT_TRUE(StartsWithEmoji({kGrin}));
  EXPECT_TRUE(StartsWithEmoji({'a', kGrin}));  // the second counts too
  EXPECT_FALSE(StartsWithEmoji({'a', 'b', kGrin}));

  EXPECT_TRUE(IsKeycapSequence({'1', 0x20E3}));
  EXPECT_TRUE(IsKeycapSequence({'#', 0xFE0F, 0x20E3}));
  EXPECT_TRUE(IsKeycapSequence({'*', 0x20E3}));
  EXPECT_FALSE(IsKeycapSequence({'a', 0x20E3}));
  EXPECT_FALSE(IsKeycapSequence({'1', 0xFE0E, 0x20E3}));
  EXPECT_FALSE(IsKeycapSequence({'1', 0xFE0F}));
  EXPECT_FALSE(IsKeycapSequence({'1'}));
}

TEST(EmojiUtilsTest, EmojiElements) {
  const std::vector<int32_t> c = {kMan, kSkinTone, kMan, 0xFE0F, kSkinTone, kGrin, 0xFE0F, 'a'};
  EXPECT_TRUE(IsEmojiElement(c, 0, 1));
  EXPECT_TRUE(IsEmojiElement(c, 0, 2));   // modifier base + skin tone
  EXPECT_TRUE(IsEmojiElement(c, 2, 5));   // with U+FE0F between
  EXPECT_TRUE(IsEmojiElement(c, 5, 7));   // base + U+FE0F
  EXPECT_FALSE(IsEmojiElement(c, 1, 2));  // a lone skin tone
  EXPECT_FALSE(IsEmojiElement(c, 5, 8));
  EXPECT_FALSE(IsEmojiElement(c, 0, 0));
  EXPECT_FALSE(IsEmojiElement(c, 0, 4));
  EXPECT_FALSE(IsEmojiElement(c, 7, 9));  // past the end
}

TEST(EmojiUtilsTest, TextTests) {
  struct Case {
    std::vector<int32_t> text;
    bool is_emoji, is_sequence;
  };
  const Case cases[] = {
      {{}, false, false},
      {{kGrin}, true, true},
      {{kSkinTone}, true, false},                  // a lone skin tone
      {{kRegionalA}, true, false},                 // a lone regional indicator
      {{kRegionalA, kRegionalA}, true, false},     // "AA" is no flag
      {{kRegionalA + 'U' - 'A', kRegionalA + 'S' - 'A'}, true, true},
      {{'1', 0x20E3}, true, true},                 // U+20E3 is a table member
      {{'a', kGrin}, true, false},                 // a letter then an emoji
      {{0x2764, 0xFE0E}, true, true},              // text presentation
      {{0x2764, 0xFE0F}, true, true},
      {{kMan, kSkinTone, kZwj, kWoman, kZwj, kGirl}, true, true},  // a family with a skin tone
      {{kMan, kZwj, kWoman, kZwj}, true, false},   // a trailing joiner
      {{kMan, kZwj, kZwj, kWoman}, true, false},
      {{kGrin, kGrin}, true, false},               // two emoji, not one
      {{kMan, 0xFE0F, kSkinTone, kZwj, kWoman}, true, true},
  };
  for (const Case& c : cases) {
    const std::string text = Text(c.text);
    EXPECT_EQ(c.is_emoji, IsEmoji(text)) << c.text.size() << " " << std::hex
                                          << (c.text.empty() ? 0 : c.text[0]);
    EXPECT_EQ(c.is_sequence, IsEmojiSequence(text))
        << c.text.size() << " " << std::hex << (c.text.empty() ? 0 : c.text[0]);
  }
  // Keycaps start with a digit; the second code point makes them emoji.
  EXPECT_TRUE(IsEmoji(Text({'1', 0xFE0F, 0x20E3})));
  EXPECT_TRUE(IsEmojiSequence(Text({'1', 0xFE0F, 0x20E3})));
  // Invalid bytes decode as U+FFFD, which is no emoji.
  EXPECT_FALSE(IsEmoji("\xF0\x9F"));
  EXPECT_TRUE(IsEmoji("\xF0\x9F\x98\x80tail"));
}

}  // namespace
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
