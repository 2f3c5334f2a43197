#include "quorra/engine/hmm/internal/storage/double_level_language_model_reader.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/storage/bigram_model_reader.h"
#include "quorra/engine/hmm/internal/storage/language_model_test_util.h"
#include "quorra/engine/hmm/internal/storage/louds_ngram_model_reader.h"
#include "quorra/engine/lib/public/storage_utils.h"
#include "testing/log_capture.h"
#include "tools/ngram/ngram_model_writer.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using lm_test::ChunkOf;

// Units that spell words: ids <s> 0, c 1, a 2, t 3, </s> 4, <unk> 5.
constexpr char kUnitArpa[] = R"(
\data\
ngram 1=5
ngram 2=4

\1-grams:
-1.0	<s>	-0.2
-0.6	c	-0.3
-0.5	a	-0.1
-0.7	t	-0.4
-0.9	</s>

\2-grams:
-0.2	<s> c
-0.3	c a
-0.1	a t
-0.4	t </s>

\end\
)";

struct Images {
  std::string high;  // Louds16 over the words
  std::string low;   // a bigram model over the units
};

Images Levels() {
  Images images;
  std::string error;
  EXPECT_TRUE(ngram_tools::WriteLoudsModel(lm_test::TrigramModel(), 16, false, &images.high,
                                           &error))
      << error;
  ngram_tools::ArpaModel units;
  EXPECT_TRUE(ngram_tools::ParseArpa(kUnitArpa, &units, &error)) << error;
  EXPECT_TRUE(ngram_tools::WriteBigramModel(units, {}, &images.low, &error)) << error;
  return images;
}

std::string Image(const ngram_tools::DoubleLevelOptions& options, const Images& images) {
  std::string image, error;
  EXPECT_TRUE(
      ngram_tools::WriteDoubleLevelModel(options, images.high, images.low, &image, &error))
      << error;
  return image;
}

ngram_tools::DoubleLevelOptions Options() {
  ngram_tools::DoubleLevelOptions options;
  options.high_class = "Louds16NgramModel";
  options.low_class = "BigramModelReader";
  options.high_bits = 24;
  options.low_bits = 40;
  options.sentence_start_history = true;
  return options;
}

TEST(DoubleLevelLanguageModelReaderTest, EqualsItsModelsOnOddAndEvenIds) {
  const Images images = Levels();
  DoubleLevelLanguageModelReader lm;
  util::StatusOr<size_t> loaded = lm.LoadFromMemoryChunk(ChunkOf(Image(Options(), images)), "");
  ASSERT_TRUE(loaded.ok()) << loaded.status().message();
  Louds16NgramModelReader high;
  BigramModelReader low;
  ASSERT_TRUE(high.LoadFromMemoryChunk(ChunkOf(images.high), "").ok());
  ASSERT_TRUE(low.LoadFromMemoryChunk(ChunkOf(images.low), "").ok());
  EXPECT_EQ(lm.GetName(), "quorra.engine.hmm.DoubleLevelLanguageModelReader");

  EXPECT_EQ(lm.WordToId("cat"), 2 * 2 + 1);
  EXPECT_EQ(lm.WordToId("<s>"), 1);  // known to both: the high level's
  EXPECT_EQ(lm.WordToId("a"), 2 * 2);
  EXPECT_EQ(lm.WordToId("zz"), lm.GetUnknownWordId());
  EXPECT_EQ(lm.GetUnknownWordId(), 2 * high.GetUnknownWordId() + 1);
  EXPECT_EQ(lm.IdToWord(5), "cat");
  EXPECT_EQ(lm.IdToWord(6), "t");
  EXPECT_EQ(lm.GetMaxOrder(), 3);

  // Words, then units of an unknown word, then words again.
  const std::vector<int> ids = {lm.WordToId("the"), lm.WordToId("<s>") - 1, lm.WordToId("c"),
                                lm.WordToId("a"),   lm.WordToId("t"),       lm.WordToId("</s>") - 1,
                                lm.WordToId("sat")};
  uint64_t history = lm.GetSentenceStartHistory();
  uint64_t high_history = high.GetSentenceStartHistory();
  uint64_t low_history = low.GetEmptyHistory();
  EXPECT_EQ(history, (high_history << 40) | low_history);
  for (int id : ids) {
    const int k = id >> 1;
    float expected;
    if (id % 2 == 1) {
      expected = high.LookupNGramWithHistory(high_history, k, &high_history, nullptr);
      low_history = low.GetEmptyHistory();
    } else if (k == low.GetSentenceStartId()) {
      expected = high.LookupNGramWithHistory(high_history, high.GetUnknownWordId(),
                                             &high_history, nullptr);
      low_history = low.GetSentenceStartHistory();
    } else {
      expected = low.LookupNGramWithHistory(low_history, k, &low_history, nullptr);
      if (k == low.GetSentenceEndId()) low_history = low.GetEmptyHistory();
    }
    EXPECT_FLOAT_EQ(lm.LookupNGramWithHistory(history, id, &history, nullptr), expected) << id;
    EXPECT_EQ(history >> 40, high_history) << id;
    EXPECT_EQ(history & ((uint64_t{1} << 40) - 1), low_history) << id;
  }

  // Sequences of high-level words only.
  const int words[] = {lm.WordToId("the"), lm.WordToId("cat")};
  const int halved[] = {words[0] >> 1, words[1] >> 1};
  EXPECT_EQ(lm.LookupNGram(words, 2, nullptr, nullptr), high.LookupNGram(halved, 2, nullptr, nullptr));
  testing_util::ScopedLogCapture log;
  const int mixed[] = {5, 4};
  EXPECT_EQ(lm.LookupNGram(mixed, 2, nullptr, nullptr), 0.0f);
  EXPECT_EQ(log.Count(lm_test::kWarning,
                      "DoubleLevelLanguageModelReader::LookupNGram only supports lookup for a "
                      "sequence high level words: 5,4"),
            1);

  int count = -1;
  std::vector<int> next;
  std::vector<float> scores;
  lm.LookupNGramNextWordsContinuedBackoff(words, 1, 5, &count, &next, &scores, nullptr);
  EXPECT_EQ(count, 2);
  for (int w : next) EXPECT_EQ(w % 2, 1);
  lm.LookupNGramNextWordsContinuedBackoff(mixed, 2, 5, &count, &next, &scores, nullptr);
  EXPECT_EQ(count, 0);
}

TEST(DoubleLevelLanguageModelReaderTest, SentenceStartHistoryNeedsTheFlag) {
  ngram_tools::DoubleLevelOptions options = Options();
  options.sentence_start_history = false;
  DoubleLevelLanguageModelReader lm;
  ASSERT_TRUE(lm.LoadFromMemoryChunk(ChunkOf(Image(options, Levels())), "").ok());
  EXPECT_EQ(lm.GetSentenceStartHistory(), lm.GetEmptyHistory());
}

TEST(DoubleLevelLanguageModelReaderTest, BadImagesAreRefused) {
  const Images images = Levels();
  auto with = [&images](void (*change)(ngram_tools::DoubleLevelOptions*)) {
    ngram_tools::DoubleLevelOptions options = Options();
    change(&options);
    proto::DoubleLevelLanguageModelParams params;
    params.set_string_2(options.high_class);
    params.set_string_3(options.low_class);
    params.set_int_4(options.high_bits);
    params.set_int_5(options.low_bits);
    std::string image;
    const std::string bytes = params.SerializeAsString();
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    image.append(reinterpret_cast<const char*>(&length), 4);
    image += bytes;
    image.append((8 - image.size() % 8) % 8, '\0');
    for (const std::string* part : {&images.high, &images.low}) {
      const uint64_t n = part->size();
      image.append(reinterpret_cast<const char*>(&n), 8);
      image += *part;
      image.append((8 - image.size() % 8) % 8, '\0');
    }
    return image;
  };
  const std::string good = Image(Options(), images);
  uint32_t meta_length = 0;
  std::memcpy(&meta_length, good.data(), 4);
  const size_t high_at = (4 + meta_length + 7) / 8 * 8;
  const size_t low_at = high_at + 8 + (images.high.size() + 7) / 8 * 8;
  const struct {
    std::string image;
    std::string message;
  } cases[] = {
      {"", "[DoubleLevelLanguageModelReader] Can't read meta data string."},
      {std::string("\x02\0\0\0\xff\xff\0\0", 8),
       "[DoubleLevelLanguageModelReader] Can't parse meta data."},
      {with([](ngram_tools::DoubleLevelOptions* o) { o->low_bits = 31; }),
       "[DoubleLevelLanguageModelReader] The history bits of the two levels do not add up to 64."},
      {with([](ngram_tools::DoubleLevelOptions* o) { o->high_bits = 0; o->low_bits = 64; }),
       "[DoubleLevelLanguageModelReader] The history bits of the two levels do not add up to 64."},
      {with([](ngram_tools::DoubleLevelOptions* o) { o->high_bits = 96; o->low_bits = -32; }),
       "[DoubleLevelLanguageModelReader] The history bits of the two levels do not add up to 64."},
      {with([](ngram_tools::DoubleLevelOptions* o) { o->high_class = "NoSuchModel"; }),
       "[DoubleLevelLanguageModelReader] Failed to create high level model NoSuchModel"},
      {with([](ngram_tools::DoubleLevelOptions* o) { o->low_class = "WordIDTable"; }),
       "[DoubleLevelLanguageModelReader] Failed to create low level model WordIDTable"},
      {with([](ngram_tools::DoubleLevelOptions* o) { o->high_class = "BigramModel"; }),
       "[DoubleLevelLanguageModelReader] Failed to load high level model:\n[BigramModelReader] "},
      {good.substr(0, high_at + 4),
       "[DoubleLevelLanguageModelReader] Failed to load high level model chunk."},
      {good.substr(0, low_at + 12),
       "[DoubleLevelLanguageModelReader] Failed to load low level model."},
  };
  for (const auto& c : cases) {
    DoubleLevelLanguageModelReader lm;
    util::StatusOr<size_t> loaded = lm.LoadFromMemoryChunk(ChunkOf(c.image), "");
    ASSERT_FALSE(loaded.ok()) << c.message;
    // The inner model's own message follows some.
    EXPECT_THAT(std::string(loaded.status().message()), testing::StartsWith(c.message));
  }
  // Levels must keep history states: a composed model keeps none.
  ngram_tools::DoubleLevelOptions options = Options();
  options.low_class = "ComposedNGramModelReader";
  std::string composed, image, error;
  ASSERT_TRUE(ngram_tools::WriteComposedModel(images.low, {}, &composed, &error));
  ASSERT_TRUE(ngram_tools::WriteDoubleLevelModel(options, images.high, composed, &image, &error));
  DoubleLevelLanguageModelReader lm;
  util::StatusOr<size_t> loaded = lm.LoadFromMemoryChunk(ChunkOf(image), "");
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.status().message(),
            "[DoubleLevelLanguageModelReader] The low level model ComposedNGramModelReader keeps "
            "no history states.");
  for (const char* name : {"DoubleLevelLanguageModelReader", "DoubleLevelLanguageModel"}) {
    std::unique_ptr<DataModelInterface> model(lib::CreateDataModel(name));
    EXPECT_NE(dynamic_cast<DoubleLevelLanguageModelReader*>(model.get()), nullptr) << name;
  }
}

TEST(DoubleLevelLanguageModelReaderTest, NestingIsBounded) {
  const Images images = Levels();
  ngram_tools::DoubleLevelOptions options = Options();
  std::string image = Image(options, images);
  options.high_class = "DoubleLevelLanguageModel";
  for (int depth = 2; depth <= LanguageModelReaderBase::kMaxNestingDepth + 1; ++depth) {
    std::string outer, error;
    ASSERT_TRUE(ngram_tools::WriteDoubleLevelModel(options, image, images.low, &outer, &error));
    image = outer;
    DoubleLevelLanguageModelReader lm;
    util::StatusOr<size_t> loaded = lm.LoadFromMemoryChunk(ChunkOf(image), "");
    EXPECT_EQ(loaded.ok(), depth <= LanguageModelReaderBase::kMaxNestingDepth) << depth;
    if (!loaded.ok()) {
      EXPECT_THAT(std::string(loaded.status().message()),
                  testing::HasSubstr("[DoubleLevelLanguageModelReader] Models nest too deeply."));
    }
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
