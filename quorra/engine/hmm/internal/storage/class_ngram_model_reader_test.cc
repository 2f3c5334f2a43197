#include "quorra/engine/hmm/internal/storage/class_ngram_model_reader.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/storage/language_model_test_util.h"
#include "quorra/engine/lib/public/storage_utils.h"
#include "tools/ngram/ngram_model_writer.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using lm_test::ChunkOf;

constexpr char kClassArpa[] = R"(
\data\
ngram 1=6
ngram 2=4

\1-grams:
-1.0	<s>	-0.5
-0.7	the	-0.3
-0.9	cat
-0.6	!!!CLSTR_-0-0
-0.8	!!!CLSTR_-0-1
-1.5	</s>

\2-grams:
-0.3	<s> the
-0.25	the cat
-0.6	the !!!CLSTR_-0-0
-0.4	<s> !!!CLSTR_-0-1

\end\
)";

float Ln(double log10) { return static_cast<float>(log10 * std::log(10.0)); }
// A stored score: its 8-bit code read back.
float Stored(float score) { return -ngram_tools::ScoreCode(score) * (20.0f / 255.0f); }

std::string Image() {
  ngram_tools::ArpaModel classes;
  std::string error, image;
  EXPECT_TRUE(ngram_tools::ParseArpa(kClassArpa, &classes, &error)) << error;
  EXPECT_TRUE(ngram_tools::WriteClassNGramModel(
      classes, {{"cat", 0, Ln(-0.5)}, {"dog", 0, Ln(-0.3)}, {"red", 1, Ln(-0.2)}}, &image,
      &error))
      << error;
  return image;
}

TEST(ClassNGramModelReaderTest, WordsScoreThroughTheirClasses) {
  ClassNGramModelReader lm;
  const std::string image = Image();
  util::StatusOr<size_t> loaded = lm.LoadFromMemoryChunk(ChunkOf(image), "");
  ASSERT_TRUE(loaded.ok()) << loaded.status().message();
  EXPECT_EQ(loaded.value(), image.size());
  EXPECT_EQ(lm.GetName(), "quorra.engine.hmm.ClassNgramModelReader");
  const int s = lm.WordToId("<s>"), the = lm.WordToId("the"), cat = lm.WordToId("cat");
  const int dog = lm.WordToId("dog"), red = lm.WordToId("red"), unk = lm.GetUnknownWordId();
  const int class0 = lm.WordToId("!!!CLSTR_-0-0");
  ASSERT_GT(class0, lm.GetMaxWordId());
  EXPECT_EQ(lm.WordToId("!!!CLSTR_-0-1"), class0 + 1);
  const struct {
    std::vector<int> words;
    float score;
  } cases[] = {
      {{the, cat}, Stored(Ln(-0.25))},                     // its own bigram alone
      {{the, dog}, Stored(Ln(-0.6)) + Stored(Ln(-0.3))},   // class bigram + in class
      {{s, red}, Stored(Ln(-0.4)) + Stored(Ln(-0.2))},
      {{the, unk}, Stored(Ln(-0.6)) - 20.0f},              // the unknown word: -20 in class
      // An id above W carries class 0 and the in-class code 10.
      {{the, 0x800000 | (0 << 8) | 10}, Stored(Ln(-0.6)) - 10 * (20.0f / 255.0f)},
      // Class 1 after "the": no bigram, so back-off + unigram.
      {{the, 0x800000 | (1 << 8) | 10}, -(ngram_tools::ScoreCode(Ln(-0.3)) + 255) * (20.0f / 255.0f)},
      {{the, 5000}, Stored(Ln(-0.6)) + 0.0f},              // no bit 23: class 0, code 0
      {{}, 0.0f},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(lm.LookupNGram(c.words.data(), static_cast<int>(c.words.size()), nullptr,
                                   nullptr),
                    c.score)
        << testing::PrintToString(c.words);
  }
  int found = -1;
  EXPECT_FLOAT_EQ(lm.LookupNGram(&cat, 1, nullptr, &found), Stored(Ln(-0.9)));
  EXPECT_EQ(found, 1);
  // Next words lose the class ids.
  int count = -1;
  std::vector<int> words;
  std::vector<float> scores;
  lm.LookupNGramNextWordsContinuedBackoff(&the, 1, 5, &count, &words, &scores, nullptr);
  EXPECT_EQ(count, 1);
  EXPECT_THAT(words, testing::ElementsAre(cat));
  lm.LookupNGramNextWordsContinuedBackoff(&s, 1, 5, &count, &words, &scores, nullptr);
  EXPECT_THAT(words, testing::ElementsAre(the));
}

TEST(ClassNGramModelReaderTest, BadImagesAreRefused) {
  const std::string good = Image();
  uint32_t meta_length = 0;
  std::memcpy(&meta_length, good.data(), 4);
  const size_t map = (4 + meta_length + 7) / 8 * 8;
  auto with_v = [&](uint32_t v) {
    std::string image = good;
    std::memcpy(&image[map], &v, 4);
    return image;
  };
  uint32_t v = 0;
  std::memcpy(&v, good.data() + map, 4);
  const std::string inner = good.substr(map + (12 + 3 * (v + 1) + 7) / 8 * 8);
  // A map of `entries` zero entries before the same inner model.
  auto with_map = [&](uint32_t entries) {
    std::string image = good.substr(0, map);
    const uint32_t head[3] = {entries - 1, v + 1, 2};
    image.append(reinterpret_cast<const char*>(head), 12);
    image.append(3 * entries, '\0');
    image.append((8 - image.size() % 8) % 8, '\0');
    return image + inner;
  };
  auto with_type = [&](const std::string& type) {
    std::string meta;
    meta.push_back(0x0a);
    meta.push_back(static_cast<char>(type.size()));
    meta += type;
    std::string image;
    const uint32_t length = static_cast<uint32_t>(meta.size());
    image.append(reinterpret_cast<const char*>(&length), 4);
    image += meta;
    image.append((8 - image.size() % 8) % 8, '\0');
    return image + good.substr(map);
  };
  const struct {
    std::string image;
    const char* message;
  } cases[] = {
      {"", "[ClassNGramModelReader] Can't read meta data string."},
      {std::string("\x02\0\0\0\xff\xff\0\0", 8), "[ClassNGramModelReader] Can't parse meta data."},
      {good.substr(0, map + 8), "[ClassNGramModelReader] Load word to class map failed."},
      {with_v(0xFFFFFFFF), "[ClassNGramModelReader] Load word to class map failed."},
      {with_type("ClassBigramModelX"), "[ClassNGramModelReader] Incorrect internal model type."},
      {with_type("ClassBigram"), "[ClassNGramModelReader] Incorrect internal model type."},
      {with_map(v), "[ClassNGramModelReader] The word to class map does not cover the vocabulary."},
      {good.substr(0, good.size() - 1),
       "[BigramModelReader] Insufficient data to load magic number."},
  };
  for (const auto& c : cases) {
    ClassNGramModelReader lm;
    util::StatusOr<size_t> loaded = lm.LoadFromMemoryChunk(ChunkOf(c.image), "");
    ASSERT_FALSE(loaded.ok()) << c.message;
    EXPECT_EQ(loaded.status().message(), c.message);
  }
  ClassNGramModelReader lm;
  EXPECT_TRUE(lm.LoadFromMemoryChunk(ChunkOf(with_type("ClassBigramModel")), "").ok());
  EXPECT_TRUE(lm.LoadFromMemoryChunk(ChunkOf(with_map(v + 1)), "").ok());
  for (const char* name : {"ClassNGramModelReader", "ClassNGramModel"}) {
    std::unique_ptr<DataModelInterface> model(lib::CreateDataModel(name));
    EXPECT_NE(dynamic_cast<ClassNGramModelReader*>(model.get()), nullptr) << name;
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
