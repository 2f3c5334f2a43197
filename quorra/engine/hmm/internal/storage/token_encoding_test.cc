/*
 * Turns short texts into encoded bytes and back through two block encodings, and checks both the
 * exact bytes and the refusals. The later test stores an initialised encoding behind a class-name
 * head and has LoadTokenEncoding rebuild it from those bytes alone. An encoding refuses all work
 * until Init has accepted a language, so each test calls Init before it expects any output.
 */
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/utf8/utf8.h"
#include "quorra/engine/hmm/internal/storage/token_encoding_interface.h"
#include "quorra/engine/hmm/internal/storage/unicode_block_encoding.h"
#include "quorra/engine/hmm/internal/storage/unicode_block_size256_encoding.h"
#include "quorra/engine/lib/storage_persister.h"
#include "quorra/engine/lib/storage_stream.h"
#include "platform/android/log.h"
#include "testing/log_capture.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// Builds the UTF-8 text of the given code points; four bytes are enough for the longest UTF-8
// sequence.
std::string U(std::initializer_list<int32_t> codepoints) {
  std::string s;
  for (int32_t c : codepoints) {
    char b[4];
    s.append(b, utf8::EncodeRune(b, c));
  }
  return s;
}

// Uses EXPECT rather than ASSERT because a fatal assertion can't be used in a function that
// returns a value. After a failure the caller goes on with whatever is in the output.
std::string Encoded(TokenEncodingInterface* e, const std::string& text) {
  std::string out;
  EXPECT_TRUE(e->Encode(text.data(), text.size(), &out)) << text;
  return out;
}

TEST(UnicodeBlockEncodingTest, JamoWithoutSeparators) {
  UnicodeBlockEncoding e(false);
  std::string out;
  EXPECT_FALSE(e.Encode("a", 1, &out));  // not initialised
  ASSERT_TRUE(e.Init(9));
  // Jamo keep their offset in the block starting at U+3130, with 0x80 added: 0x3131 - 0x3130 +
  // 0x80 = 0x81. ASCII keeps its own byte.
  EXPECT_EQ(Encoded(&e, U({0x3131})), "\x81");
  EXPECT_EQ(Encoded(&e, "ab" + U({0x3131})), "ab\x81");
  ASSERT_TRUE(e.Decode("\x81", 1, &out));
  EXPECT_EQ(out, U({0x3131}));
  // A composed syllable lies outside the jamo block, so there is no byte for it.
  const std::string syllable = U({0xAC00});
  EXPECT_FALSE(e.Encode(syllable.data(), syllable.size(), &out));
  EXPECT_FALSE(e.Encode("\xff", 1, &out));  // invalid UTF-8
  // Without separators a tab is text.
  ASSERT_TRUE(e.Decode("a\tb", 3, &out));
  EXPECT_EQ(out, "a\tb");
  // Built without separators, the encoding has no way to tell where one text ends, so lists are
  // refused.
  std::vector<std::string> list;
  EXPECT_FALSE(e.DecodeList("\x81", 1, &list));
}

TEST(UnicodeBlockEncodingTest, SeparatorsAndLists) {
  UnicodeBlockEncoding e;
  ASSERT_TRUE(e.Init(9));
  // With separators on, a tab stands between the characters of one text; 0x314F gives 0x1F + 0x80
  // = 0x9f.
  EXPECT_EQ(Encoded(&e, U({0x3131, 0x314F})), "\x81\x09\x9f");
  std::string out;
  EXPECT_FALSE(e.Encode("a\tb", 3, &out));  // the separator itself
  std::vector<std::string> list;
  // A character that follows another without a tab starts a new text: 0x9f still belongs to the
  // first one, the last 0x81 opens the second.
  ASSERT_TRUE(e.DecodeList("\x81\x09\x9f\x81", 4, &list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], U({0x3131, 0x314F}));
  EXPECT_EQ(list[1], U({0x3131}));
  // A separator must stand between two characters, so a leading, a trailing and a doubled one are
  // refused.
  for (const std::string bad : {"\x09\x81", "\x81\x09", "\x81\x09\x09\x81"}) {
    EXPECT_FALSE(e.DecodeList(bad.data(), bad.size(), &list));
  }
  ASSERT_TRUE(e.Decode("\x81\x09\x9f", 3, &out));
  EXPECT_EQ(out, U({0x3131, 0x314F}));
}

TEST(UnicodeBlockEncodingTest, JoinersOfIndicLanguagesAndEveryBlockCode) {
  UnicodeBlockEncoding e(false);
  ASSERT_TRUE(e.Init(37));  // U+0980..U+09FF
  // The two joiners lie outside the block and take the low bytes 1 and 2.
  EXPECT_EQ(Encoded(&e, U({0x0995, 0x200C, 0x200D})), "\x95\x01\x02");
  std::string out;
  // Byte 1 already means U+200C here, so a literal U+0001 would decode to something else.
  EXPECT_FALSE(e.Encode("\x01", 1, &out));  // a special byte's own text
  ASSERT_TRUE(e.Decode("\x95\x01", 2, &out));
  EXPECT_EQ(out, U({0x0995, 0x200C}));
  // One object is set up again for each language, so Init must replace the earlier block
  // completely. Decoding each high byte and encoding the result must give the same byte back,
  // which also shows that no two bytes share a character.
  for (int language : {9, 35, 37, 60, 52, 110, 46, 44, 59, 41, 69, 150}) {
    ASSERT_TRUE(e.Init(language));
    for (int byte = 0x80; byte <= 0xff; ++byte) {
      std::string decoded;
      const char b = static_cast<char>(byte);
      ASSERT_TRUE(e.Decode(&b, 1, &decoded));
      EXPECT_EQ(Encoded(&e, decoded), std::string(1, b)) << language << " " << byte;
    }
  }
}

TEST(UnicodeBlockEncodingTest, UnsupportedLanguage) {
  testing_util::ScopedLogCapture log;
  UnicodeBlockEncoding e;
  EXPECT_FALSE(e.Init(1));
  EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "Unsupported language : 1"), 1);
  std::string out;
  EXPECT_FALSE(e.Encode("a", 1, &out));
  EXPECT_FALSE(e.Decode("a", 1, &out));
}

TEST(UnicodeBlock256EncodingTest, Groups) {
  UnicodeBlock256Encoding e;
  ASSERT_TRUE(e.Init(50));
  std::string nine;
  for (int i = 0; i < 9; ++i) nine += U({0x0628 + i});
  const std::string encoded = Encoded(&e, nine);
  // Each group is a flag byte and up to eight bytes, bit i describing byte i. A clear bit means
  // the low byte of a U+06xx character, a set bit ASCII or the 0xff terminator. The ninth
  // character opens a second group, where flag 0x02 marks the byte after 0x30 as the terminator.
  EXPECT_EQ(encoded, std::string("\x00\x28\x29\x2a\x2b\x2c\x2d\x2e\x2f\x02\x30\xff", 12));
  std::string out;
  ASSERT_TRUE(e.Decode(encoded.data(), encoded.size(), &out));
  EXPECT_EQ(out, nine);
  // A full last group takes the terminator in a group of its own.
  std::string eight = nine.substr(0, 16);
  // The first group takes nine bytes, its flag and eight characters, so the rest is a group with
  // the terminator alone.
  EXPECT_EQ(Encoded(&e, eight).substr(9), std::string("\x01\xff", 2));
  // Bits 0 and 2 are set, for the letter and the terminator: 1 + 4 = 5. The literal is split
  // because "\x05a" would read as one hex escape.
  EXPECT_EQ(Encoded(&e, "a" + U({0x0628})), std::string("\x05" "a\x28\xff", 4));
  // Concatenated texts decode as one text or as a list.
  const std::string two = Encoded(&e, "ab") + Encoded(&e, U({0x06ff}));
  ASSERT_TRUE(e.Decode(two.data(), two.size(), &out));
  EXPECT_EQ(out, "ab" + U({0x06ff}));
  std::vector<std::string> list;
  ASSERT_TRUE(e.DecodeList(two.data(), two.size(), &list));
  EXPECT_EQ(list, (std::vector<std::string>{"ab", U({0x06ff})}));
  // Every code of the block.
  for (int32_t c = 0x0600; c <= 0x06ff; ++c) {
    const std::string text = U({c});
    // The two temporaries live until the whole expression ends, and equal input gives equal bytes,
    // so one's pointer fits the other's size.
    ASSERT_TRUE(e.Decode(Encoded(&e, text).data(), Encoded(&e, text).size(), &out));
    EXPECT_EQ(out, text) << c;
  }
}

TEST(UnicodeBlock256EncodingTest, Refusals) {
  testing_util::ScopedLogCapture log;
  UnicodeBlock256Encoding e;
  EXPECT_FALSE(e.Init(9));
  EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "Unsupported language : 9"), 1);
  std::string out;
  EXPECT_FALSE(e.Encode("a", 1, &out));
  ASSERT_TRUE(e.Init(50));
  EXPECT_FALSE(e.Encode("", 0, &out));
  const std::string outside = "a" + U({0x0700});
  EXPECT_FALSE(e.Encode(outside.data(), outside.size(), &out));
  // The message shows the code point in decimal: 0x0700 is 1792.
  EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "Unicode is out of range: 1792"), 1);
  std::vector<std::string> list;
  // A flagged high byte that is not the terminator; cut groups.
  for (const std::string bad : {std::string("\x01\x90", 2), std::string("\x00\x28", 2),
                                std::string("\x00", 1),
                                std::string("\x00\x28\x29\x2a\x2b\x2c\x2d\x2e\x2f", 9)}) {
    EXPECT_FALSE(e.Decode(bad.data(), bad.size(), &out));
    EXPECT_FALSE(e.DecodeList(bad.data(), bad.size(), &list));
  }
  EXPECT_GE(log.Count(ANDROID_LOG_ERROR, "Wrong encoding string: "), 2);
}

// Lays out what LoadTokenEncoding reads: the class name padded to a multiple of 8, then the
// payload.
MemoryChunk Image(TokenEncodingInterface* e) {
  MemoryChunk chunk;
  MemoryChunkStoragePersister persister(&chunk);
  const std::string name = e->GetClassName();
  EXPECT_TRUE(WriteLengthPrefixedString(name.data(), name.size(), 8, &persister));
  EXPECT_TRUE(e->Save(&persister));
  return chunk;
}

TEST(LoadTokenEncodingTest, LoadsBothAndRefusesUnknownNames) {
  UnicodeBlockEncoding block(false);
  ASSERT_TRUE(block.Init(9));
  MemoryChunk image = Image(&block);
  ASSERT_EQ(image.size(), 24u + 24u);
  EXPECT_EQ(std::string(image.data() + 24, 16), std::string("\x09\0\0\0\0\0\0\0\x09\0\0\0\0\0\0\0", 16));
  size_t cursor = 0;
  std::unique_ptr<TokenEncodingInterface> loaded(LoadTokenEncoding(image, 8, &cursor));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(cursor, 48u);
  // No tab appears between the characters, so the separator choice came from the image and not
  // from the default.
  EXPECT_EQ(Encoded(loaded.get(), U({0x3131, 0x314F})), "\x81\x9f");

  UnicodeBlock256Encoding arabic;
  ASSERT_TRUE(arabic.Init(50));
  image = Image(&arabic);
  cursor = 0;
  loaded.reset(LoadTokenEncoding(image, 8, &cursor));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(cursor, 32u + 16u);

  testing_util::ScopedLogCapture log;
  MemoryChunk unknown;
  MemoryChunkStoragePersister persister(&unknown);
  // The payload behind the unknown name is a valid one, so the name alone causes the refusal.
  ASSERT_TRUE(WriteLengthPrefixedString("NoSuchEncoding", 14, 8, &persister));
  ASSERT_TRUE(block.Save(&persister));
  cursor = 0;
  EXPECT_EQ(LoadTokenEncoding(unknown, 8, &cursor), nullptr);
  EXPECT_EQ(cursor, 0u);
  // Cut images: the head only, a short payload, an unsupported language.
  MemoryChunk whole = Image(&block);
  // 8 ends inside the head, 24 right after it, and 47 is one byte short of the whole image.
  for (uint32_t cut : {8u, 24u, 40u, 47u}) {
    cursor = 0;
    EXPECT_EQ(LoadTokenEncoding(whole.GetSubChunk(0, cut), 8, &cursor), nullptr) << cut;
  }
  // Offset 24 is the first payload byte, the language id; 1 is a language Init refuses.
  whole.mutable_data()[24] = 1;
  cursor = 0;
  EXPECT_EQ(LoadTokenEncoding(whole, 8, &cursor), nullptr);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
