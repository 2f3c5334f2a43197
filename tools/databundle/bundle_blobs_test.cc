/*
 * Checks the jamo and UTF-8 helpers on their own, then runs the whole blob builder on a tiny word
 * list. The helper tests use hand-picked code points and, where libhangul is available, compare
 * every modern syllable with that library. The builder tests look at which blobs come out, whether
 * two runs agree byte for byte, and the error for an unusable word list; they do not look inside
 * the images.
 */
#include "tools/databundle/bundle_blobs.h"

#include <map>
#include <string>

#include "gtest/gtest.h"
#include "tools/databundle/jamo_recomposer.h"

#ifdef KE_HAVE_LIBHANGUL
#include <hangul.h>
#endif

namespace databundle {
namespace {

TEST(JamoRecomposerTest, ModernJamoFormSyllablesOthersStay) {
  EXPECT_EQ(JamoToSyllable(0x1100, 0x1161, 0), 0xAC00u);        // 가
  EXPECT_EQ(JamoToSyllable(0x1112, 0x1175, 0x11C2), 0xD7A3u);   // 힣
  EXPECT_EQ(JamoToSyllable(0x1113, 0x1161, 0), 0u);             // archaic leading
  EXPECT_EQ(JamoToSyllable(0x1100, 0x1176, 0), 0u);             // archaic vowel
  // U+11A7 is the code point just before the first trailing consonant. An absent trailing
  // consonant is passed as 0 instead.
  EXPECT_EQ(JamoToSyllable(0x1100, 0x1161, 0x11A7), 0u);        // not a trailing consonant
  EXPECT_EQ(JamoToSyllable(0x1100, 0x1161, 0x11C3), 0u);        // archaic trailing
  // 한국 + a lone leading consonant + ASCII.
  const std::u32string in = {0x1112, 0x1161, 0x11AB, 0x1100, 0x116E, 0x11A8, 0x1100, 'x'};
  // By the Unicode formula the first syllable is 0xAC00 + (18 * 21 + 0) * 28 + 4 = 0xD55C. The
  // last leading consonant has no vowel after it and stays as it is.
  EXPECT_EQ(RecomposeJamo(in), (std::u32string{0xD55C, 0xAD6D, 0x1100, 'x'}));
  // A trailing consonant followed by a vowel stays with its syllable.
  const std::u32string ta = {0x1100, 0x1161, 0x11A8, 0x1161};
  EXPECT_EQ(RecomposeJamo(ta), (std::u32string{0xAC01, 0x1161}));
}

#ifdef KE_HAVE_LIBHANGUL
// 19 x 21 x 28 = 11172 combinations, the whole syllable block.
TEST(JamoRecomposerTest, MatchesLibhangulForEveryModernSyllable) {
  for (uint32_t l = 0x1100; l <= 0x1112; ++l) {
    for (uint32_t v = 0x1161; v <= 0x1175; ++v) {
      for (uint32_t t = 0x11A7; t <= 0x11C2; ++t) {
        // The loop's first value, 0x11A7, serves as the slot for no trailing consonant.
        const uint32_t trailing = t == 0x11A7 ? 0 : t;
        ASSERT_EQ(JamoToSyllable(l, v, trailing), hangul_jamo_to_syllable(l, v, trailing))
            << std::hex << l << " " << v << " " << t;
        const std::u32string jamo = trailing == 0 ? std::u32string{l, v}
                                                  : std::u32string{l, v, trailing};
        ASSERT_EQ(RecomposeJamo(jamo),
                  std::u32string(1, static_cast<char32_t>(hangul_jamo_to_syllable(l, v, trailing))));
      }
    }
  }
}
#endif

TEST(JamoRecomposerTest, Utf8RoundTripAndMalformedInput) {
  std::u32string chars;
  // Sequences of one, three and four bytes.
  ASSERT_TRUE(Utf8ToUtf32("a\xED\x95\x9C\xF0\x9F\x98\x80", &chars));
  EXPECT_EQ(chars, (std::u32string{'a', 0xD55C, 0x1F600}));
  EXPECT_EQ(Utf32ToUtf8(chars), "a\xED\x95\x9C\xF0\x9F\x98\x80");
  EXPECT_FALSE(Utf8ToUtf32("\xED\x95", &chars));   // truncated
  EXPECT_FALSE(Utf8ToUtf32("\xED\x41\x9C", &chars));  // bad continuation
  // 0xFF cannot occur in UTF-8 at all.
  EXPECT_FALSE(Utf8ToUtf32("\xFF", &chars));
}

std::string Jamo(const std::u32string& s) { return Utf32ToUtf8(s); }

TEST(BundleBlobsTest, SmallInputGivesEveryBlobAndTheSameBytesTwice) {
  // 한국 (jamo), 국어 (jamo), a word with Latin letters (dropped), 어.
  const std::string dictionary =
      "4\n" + Jamo({0x1112, 0x1161, 0x11AB, 0x1100, 0x116E, 0x11A8}) + "/25\n" +
      Jamo({0x1100, 0x116E, 0x11A8, 0x110B, 0x1165}) + "\nabc\n" + Jamo({0x110B, 0x1165}) + "\n";
  // Cut at the full stop, this gives 한국 + 어, 한국 and then 국어, 한국; the syllables 는, 의 and 말 start no
  // listed word and are skipped. The counts are 한국 3, 어 1 and 국어 1.
  const std::string text = "한국어 한국. 국어는 한국의 말!";
  std::map<std::string, std::string> first, second;
  std::string error;
  ASSERT_TRUE(MakeBundleBlobs(dictionary, text, &first, &error)) << error;
  ASSERT_TRUE(MakeBundleBlobs(dictionary, text, &second, &error)) << error;
  // Together with the lookups below, this proves that the map holds the listed stems and nothing
  // else.
  ASSERT_EQ(first.size(), static_cast<size_t>(kModelStemCount));
  for (int i = 0; i < kModelStemCount; ++i) {
    ASSERT_EQ(first.count(kModelStems[i]), 1u) << kModelStems[i];
    EXPECT_FALSE(first[kModelStems[i]].empty()) << kModelStems[i];
  }
  // The bundle's blobs are made on 64-bit build hosts; on 32-bit ones the
  // marisa images (from libmarisa) carry unset bytes, so there only the
  // trie-free expander is compared.
  for (const auto& blob : first) {
    if (sizeof(void*) < 8 && blob.first != "reconversion_expansion") continue;
    const std::string& again = second[blob.first];
    // Finds the first differing byte for the failure message only; the comparison itself is of the
    // whole strings.
    size_t at = 0;
    while (at < blob.second.size() && at < again.size() && blob.second[at] == again[at]) ++at;
    EXPECT_TRUE(blob.second == again) << blob.first << " differs between runs from byte " << at;
  }
  EXPECT_EQ(first["tokens"], first["forward_tokens"]);
}

// The first line is skipped as the entry count and "abc" has no syllable, so the vocabulary is
// empty and the text is never read.
TEST(BundleBlobsTest, AWordListWithoutSyllableWordsFails) {
  std::map<std::string, std::string> blobs;
  std::string error;
  EXPECT_FALSE(MakeBundleBlobs("1\nabc\n", "text", &blobs, &error));
  EXPECT_EQ(error, "the word list has no all-syllable word");
}

}  // namespace
}  // namespace databundle
