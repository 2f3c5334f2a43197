/*
 * Builds composed images in memory with the ngram_tools writer and checks what
 * ComposedNGramModelReader makes of them, mostly against a plain BigramModelReader loaded from the
 * same bytes. BigramImage gives the sub-image, Composed wraps it with a header and range records,
 * and Load hands the result to a reader. The same bigram bytes serve as main and ancillary model,
 * so an expected score can be worked out with one plain reader. Other tests cover refused images,
 * the nesting limit, creation by name and the answer to file loading.
 */
#include "quorra/engine/hmm/internal/storage/composed_ngram_model_reader.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/storage/bigram_model_reader.h"
#include "quorra/engine/hmm/internal/storage/language_model_test_util.h"
#include "quorra/engine/lib/public/storage_utils.h"
#include "testing/log_capture.h"
#include "tools/ngram/ngram_model_writer.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using lm_test::ChunkOf;
using lm_test::Words;

// EXPECT is used because gtest's ASSERT macros need a function that returns void; after a failed
// write the caller goes on with whatever `image` holds.
std::string BigramImage() {
  std::string image, error;
  EXPECT_TRUE(ngram_tools::WriteBigramModel(lm_test::TrigramModel(), {}, &image, &error)) << error;
  return image;
}

std::string Composed(const std::string& main, const std::vector<ngram_tools::AncillaryModel>& a) {
  std::string image, error;
  EXPECT_TRUE(ngram_tools::WriteComposedModel(main, a, &image, &error)) << error;
  return image;
}

util::StatusOr<size_t> Load(ComposedNGramModelReader* lm, const std::string& image) {
  return lm->LoadFromMemoryChunk(ChunkOf(image), "");
}

TEST(ComposedNGramModelReaderTest, HeaderWithOneAncillaryModel) {
  const std::string main = BigramImage();
  // The offsets expected below assume that nothing is padded, which needs a size that is a
  // multiple of 8. The header takes 12 + 16 + 4 = 32 bytes, so the ancillary image starts at 32 +
  // main.size().
  ASSERT_EQ(main.size() % 8, 0u);
  const std::string image = Composed(main, {{main, 1000, 1999, 7}});
  // A, main offset and length, the record, its class token.
  EXPECT_EQ(image.substr(0, 32),
            Words({1, 32, static_cast<int32_t>(main.size()), 32 + static_cast<int32_t>(main.size()),
                   static_cast<int32_t>(main.size()), 1000, 1999, 7}));
  ComposedNGramModelReader lm;
  ASSERT_TRUE(Load(&lm, image).ok());
  ASSERT_EQ(lm.ranges().size(), 1u);
  EXPECT_EQ(lm.ranges()[0].class_token, 7);
  EXPECT_EQ(lm.GetName(), "quorra.engine.hmm.ComposedNGramModelReader");
}

TEST(ComposedNGramModelReaderTest, WithoutAncillaryModelsItIsItsMainModel) {
  const std::string main = BigramImage();
  BigramModelReader bigram;
  ASSERT_TRUE(bigram.LoadFromMemoryChunk(ChunkOf(main), "").ok());
  // Bare and self-describing main images read the same.
  for (const std::string& sub : {main, ngram_tools::WithHead("BigramModelReader", main)}) {
    ComposedNGramModelReader lm;
    ASSERT_TRUE(Load(&lm, Composed(sub, {})).ok());
    EXPECT_EQ(lm.GetVocabularySize(), bigram.GetVocabularySize());
    EXPECT_EQ(lm.GetSentenceStartId(), bigram.GetSentenceStartId());
    // Starts at -1 so that an id below zero is compared too; both readers must agree on the score
    // as well as on the order found.
    for (int w1 = -1; w1 <= 7; ++w1) {
      EXPECT_EQ(lm.WordToId(bigram.IdToWord(w1)), bigram.WordToId(bigram.IdToWord(w1)));
      EXPECT_EQ(lm.IdToWord(w1), bigram.IdToWord(w1));
      for (int w2 = -1; w2 <= 7; ++w2) {
        const int words[] = {w1, w2};
        int order_a = -1, order_b = -1;
        EXPECT_EQ(lm.LookupNGram(words, 2, nullptr, &order_a),
                  bigram.LookupNGram(words, 2, nullptr, &order_b));
        EXPECT_EQ(order_a, order_b);
      }
      int count_a = -1, count_b = -1;
      std::vector<int> words_a, words_b;
      std::vector<float> scores_a, scores_b;
      lm.LookupNGramNextWordsContinuedBackoff(&w1, 1, 5, &count_a, &words_a, &scores_a, nullptr);
      bigram.LookupNGramNextWordsContinuedBackoff(&w1, 1, 5, &count_b, &words_b, &scores_b,
                                                  nullptr);
      EXPECT_EQ(count_a, count_b);
      EXPECT_EQ(words_a, words_b);
    }
    const int word = 2;
    // The history 12345 must have no effect: the score is that of the one-word n-gram.
    EXPECT_EQ(lm.LookupNGramWithHistory(12345, word, nullptr, nullptr),
              bigram.LookupNGram(&word, 1, nullptr, nullptr));
    EXPECT_FALSE(lm.HasHistoryState());
  }
}

TEST(ComposedNGramModelReaderTest, AncillaryRangesAndClassTokens) {
  const std::string main = BigramImage();
  BigramModelReader bigram;
  ASSERT_TRUE(bigram.LoadFromMemoryChunk(ChunkOf(main), "").ok());
  const int the = bigram.WordToId("the");
  const int cat = bigram.WordToId("cat");
  // The class token is "cat": the main model's next words lose it.
  ComposedNGramModelReader lm;
  ASSERT_TRUE(Load(&lm, Composed(main, {{main, 1000, 1999, cat}})).ok());
  // 1500 lies in the range but stands in the context, while the predicted word is outside it, so
  // the main model's score comes back with no class term.
  const int in_context[] = {1500, the};
  EXPECT_EQ(lm.LookupNGram(in_context, 2, nullptr, nullptr),
            bigram.LookupNGram(in_context, 2, nullptr, nullptr));
  // Here 1500 is the predicted word, so two scores add up: the main model's for the class token in
  // its place, and the ancillary model's for the unchanged words. Both models hold the same image,
  // so `bigram` gives both terms.
  const int predicted[] = {the, 1500};
  const int classed[] = {the, cat};
  EXPECT_FLOAT_EQ(lm.LookupNGram(predicted, 2, nullptr, nullptr),
                  bigram.LookupNGram(classed, 2, nullptr, nullptr) +
                      bigram.LookupNGram(predicted, 2, nullptr, nullptr));
  int count = -1;
  std::vector<int> words;
  std::vector<float> scores;
  std::vector<int> orders;
  // Up to 5 words are asked for and one is left once the class token is dropped. Scores and orders
  // must lose the same entry, or the three vectors would no longer match by index.
  lm.LookupNGramNextWordsContinuedBackoff(&the, 1, 5, &count, &words, &scores, &orders);
  EXPECT_EQ(count, 1);
  EXPECT_THAT(words, testing::ElementsAre(bigram.WordToId("sat")));
  EXPECT_EQ(scores.size(), 1u);
  EXPECT_EQ(orders.size(), 1u);
  // A context word in the range asks the ancillary model (here no row).
  const int from_range = 1500;
  // `count` still holds 1 from the call above, so the 0 shows that it is written even when there
  // is no result.
  lm.LookupNGramNextWordsContinuedBackoff(&from_range, 1, 5, &count, &words, &scores, nullptr);
  EXPECT_EQ(count, 0);
}

TEST(ComposedNGramModelReaderTest, LaterAncillaryImagesSitAtTheClassTokens) {
  const std::string main = BigramImage();
  std::string image, error;
  // Record 0's class token and record 1's offset are the same word, so the token must be a place
  // where the second image can start. Token 8 would put it inside the 48-byte header (12 + 2 * 16
  // + 4), and the writer refuses.
  EXPECT_FALSE(ngram_tools::WriteComposedModel(main, {{main, 10, 19, 8}, {main, 20, 29, 3}},
                                               &image, &error));
  // Packed tightly, the second ancillary image would start at 48 + 2 * main.size(). This token
  // lies 56 bytes further on and is still a multiple of 8. The last record's token has a word of
  // its own, so 3 is fine there.
  const int32_t token = static_cast<int32_t>(40 + 2 * main.size() + 64);
  ASSERT_TRUE(ngram_tools::WriteComposedModel(main, {{main, 10, 19, token}, {main, 20, 29, 3}},
                                              &image, &error))
      << error;
  ComposedNGramModelReader lm;
  ASSERT_TRUE(Load(&lm, image).ok());
  ASSERT_EQ(lm.ranges().size(), 2u);
  EXPECT_EQ(lm.ranges()[0].class_token, token);
  EXPECT_EQ(lm.ranges()[1].class_token, 3);
  EXPECT_EQ(lm.ancillary_count(), 2u);
}

TEST(ComposedNGramModelReaderTest, BadImagesAreRefused) {
  const std::string main = BigramImage();
  const std::string good = Composed(main, {{main, 1000, 1999, 7}});
  // Overwrites one header word in a copy of the good image. With one record, byte 0 holds the
  // count, 4 and 8 the main offset and length, 12 and 16 the record's offset and length, 20 and 24
  // its first and last id. Read as unsigned, -8 becomes 4294967288.
  auto patched = [&good](size_t at, int32_t value) {
    std::string image = good;
    std::memcpy(&image[at], &value, 4);
    return image;
  };
  std::string table;
  std::string error;
  ASSERT_TRUE(ngram_tools::WriteWordIdTable({"a"}, {}, &table, nullptr, &error));
  // The outer modulo adds nothing to an aligned table: a size of 13 gets 3 bytes, a size of 16
  // gets none.
  table.append((8 - table.size() % 8) % 8, '\0');
  // The count 0x10000000 times 16 is 2^32, so a header size computed in 32 bits would wrap to 16
  // bytes and pass. The 0x7f image is tried as a bigram payload, and that reader's own message
  // comes through.
  const struct {
    std::string image;
    const char* message;
  } cases[] = {
      {"", "[ComposedNGramModelReader] Empty chunk."},
      {std::string(12, '\0'), "[ComposedNGramModelReader] Chunk size is not aligned by 8 bytes."},
      {std::string(8, '\0'), "[ComposedNGramModelReader] Chunk is too short for its header."},
      {patched(0, 0x10000000), "[ComposedNGramModelReader] Chunk is too short for its header."},
      {patched(0, -1), "[ComposedNGramModelReader] Chunk is too short for its header."},
      {patched(8, static_cast<int32_t>(good.size())),
       "[ComposedNGramModelReader] The main model's image is not inside the chunk."},
      {patched(4, -8), "[ComposedNGramModelReader] The main model's image is not inside the chunk."},
      {patched(16, -1),
       "[ComposedNGramModelReader] An ancillary model's image is not inside the chunk."},
      {patched(24, 999), "[ComposedNGramModelReader] An ancillary range ends before it starts."},
      {Composed(std::string(16, '\x7f'), {}), "[BigramModelReader] Empty chunk."},
      {Composed(ngram_tools::WithHead("WordIDTable", table), {}),
       "[ComposedNGramModelReader] Failed to create language model WordIDTable: the class is no "
       "language model reader."},
  };
  for (const auto& c : cases) {
    ComposedNGramModelReader lm;
    util::StatusOr<size_t> loaded = Load(&lm, c.image);
    ASSERT_FALSE(loaded.ok()) << c.message;
    EXPECT_EQ(loaded.status().message(), c.message);
  }
}

TEST(ComposedNGramModelReaderTest, NestingIsBounded) {
  std::string image = BigramImage();
  for (int depth = 1; depth <= LanguageModelReaderBase::kMaxNestingDepth + 1; ++depth) {
    // At each step the image holds `depth` composed layers around one bigram model; only the last
    // step, one past the limit, must fail.
    image = Composed(image, {});
    ComposedNGramModelReader lm;
    EXPECT_EQ(Load(&lm, image).ok(), depth <= LanguageModelReaderBase::kMaxNestingDepth) << depth;
    // Without this head the next layer would take the composed image for a bare BigramModelReader
    // payload.
    image = ngram_tools::WithHead("ComposedNGramModelReader", image);
  }
}

TEST(ComposedNGramModelReaderTest, NameAndFileLoading) {
  // The factory is given the short class name, not the qualified one that GetName returns.
  std::unique_ptr<DataModelInterface> model(lib::CreateDataModel("ComposedNGramModelReader"));
  EXPECT_NE(dynamic_cast<ComposedNGramModelReader*>(model.get()), nullptr);
  // The capture must exist before the call: the start message is logged once even though loading
  // from a file is then refused.
  testing_util::ScopedLogCapture log;
  EXPECT_EQ(model->LoadFromFile("/nonexistent", "").message(),
            "[ComposedNGramModelReader] LoadFromFile not implemented.");
  EXPECT_EQ(log.Count(lm_test::kInfo, "[ComposedNGramModelReader::LoadModelFromFile] Starting "
                                      "loading composed ngram model."),
            1);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
