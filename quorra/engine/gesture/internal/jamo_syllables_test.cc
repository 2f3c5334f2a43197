#include "quorra/engine/gesture/internal/jamo_syllables.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace quorra {
namespace engine {
namespace gesture {
namespace {

TEST(JamoSyllablesTest, WordsCutAtTheirSyllables) {
  struct Case {
    const char* word;
    std::vector<std::string> syllables;
  } cases[] = {
      {"ㅅㅏㄹㅏㅁ", {"ㅅㅏ", "ㄹㅏㅁ"}},                 // 사람: a lone final goes to the next vowel
      {"ㄷㅔㅂㅣㅇㅏㄴ", {"ㄷㅔ", "ㅂㅣ", "ㅇㅏㄴ"}},     // 데비안
      {"ㄷㅏㄹㄱ", {"ㄷㅏㄹㄱ"}},                        // 닭: two finals that combine
      {"ㄷㅏㄹㄱㅇㅣ", {"ㄷㅏㄹㄱ", "ㅇㅣ"}},             // 닭이
      {"ㅇㅓㅂㅅㄷㅏ", {"ㅇㅓㅂㅅ", "ㄷㅏ"}},             // 없다
      {"ㄱㅗㅏㅇㅣㄹ", {"ㄱㅗㅏ", "ㅇㅣㄹ"}},             // 과일: two vowels that combine
      {"ㅇㅡㅣㅅㅏ", {"ㅇㅡㅣ", "ㅅㅏ"}},                 // 의사
      {"ㄱㅘㄴㄷㅏㄳ", {"ㄱㅘㄴ", "ㄷㅏㄳ"}},             // one-character compounds
      {"ㄲㅗㅊ", {"ㄲㅗㅊ"}},                            // 꽃
  };
  for (const Case& c : cases) {
    std::vector<std::string> out = {"kept"};
    EXPECT_TRUE(SplitJamoSyllables(c.word, &out)) << c.word;
    std::vector<std::string> expected = {"kept"};
    expected.insert(expected.end(), c.syllables.begin(), c.syllables.end());
    EXPECT_EQ(out, expected) << c.word;
  }
}

TEST(JamoSyllablesTest, TextThatSpellsNoSyllablesIsRefusedUntouched) {
  for (const char* word : {
           "",                 // nothing
           "dog",              // not jamo
           "사람",             // syllables already
           "ㅅㅏa",            // jamo and more
           "ㅏㄴ",             // a vowel without an initial
           "ㄱ",               // a lone consonant
           "ㄱㅏㅏ",           // vowels that do not combine
           "ㄱㅗㅏㅣ",         // a third vowel
           "ㄱㅏㄸ",           // ㄸ cannot end a syllable
           "ㄱㅏㄱㄱ",         // finals that do not combine
           "ㄱㅏㄹㄱㅅ",       // three finals
           "ㄳㅏ",             // a compound consonant as an initial
           "\xE3\x85",         // cut UTF-8
           "\xE3\x85\x85\xFF"  // a stray byte after ㅅ
       }) {
    std::vector<std::string> out = {"kept"};
    EXPECT_FALSE(SplitJamoSyllables(word, &out)) << word;
    EXPECT_EQ(out, std::vector<std::string>{"kept"}) << word;
  }
}

TEST(JamoSyllablesTest, WordsComposeIntoPrecomposedSyllables) {
  struct Case {
    const char* word;
    const char* composed;
  } cases[] = {
      {"ㅅㅏㄹㅏㅁ", "사람"},
      {"ㄱㅏ", "가"},              // the first syllable
      {"ㅎㅣㅎ", "힣"},            // the last
      {"ㅎㅗㅏㄴㄱㅜㄱ", "환국"},  // a vowel typed as two keys
      {"ㅇㅡㅣㅅㅏ", "의사"},
      {"ㄷㅏㄹㄱㅇㅣ", "닭이"},    // finals typed as two keys
      {"ㅇㅓㅂㅅㄷㅏ", "없다"},
      {"ㄱㅘㄴㄷㅏㄳ", "관닧"},    // one-character compounds
      {"ㄲㅗㅊ", "꽃"},
  };
  for (const Case& c : cases) {
    std::string out = "replaced";
    EXPECT_TRUE(ComposeJamoSyllables(c.word, &out)) << c.word;
    EXPECT_EQ(out, c.composed) << c.word;
  }
}

TEST(JamoSyllablesTest, TextThatSpellsNoSyllablesComposesNothing) {
  for (const char* word : {"", "사람", "ㅏㄴ", "ㄱ", "ㄱㅏㄸ", "dog"}) {
    std::string out = "kept";
    EXPECT_FALSE(ComposeJamoSyllables(word, &out)) << word;
    EXPECT_EQ(out, "kept") << word;
  }
}

}  // namespace
}  // namespace gesture
}  // namespace engine
}  // namespace quorra
