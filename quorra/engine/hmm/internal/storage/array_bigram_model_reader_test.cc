#include "quorra/engine/hmm/internal/storage/array_bigram_model_reader.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/storage/language_model_test_util.h"
#include "quorra/engine/lib/public/storage_utils.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using lm_test::ChunkOf;
using lm_test::Hex;
using lm_test::Words;

float Code(int c) { return -static_cast<float>(c * (20.0 / 255.0)); }

// H = 2, sentence start 0, end 1, unknown 2.
std::string Table(int32_t h = 2, int32_t unknown = 2) {
  return Words({h, 0, 1, unknown, -1, -1, 0, 0});
}
std::string Tables() {
  return Hex({255, 10, 255, 20, 255, 30, 40, 255, 255,  // bigram codes, row = previous word
              50, 60, 255,                              // unigram codes
              5, 255, 7});                              // back-off codes
}

TEST(ArrayBigramModelReaderTest, HandWrittenImage) {
  ASSERT_EQ(Tables().size(), 15u);
  ArrayBigramModelReader lm;
  util::StatusOr<size_t> loaded = lm.LoadFromMemoryChunk(ChunkOf(Table() + Tables() + "xx"), "");
  ASSERT_TRUE(loaded.ok()) << loaded.status().message();
  EXPECT_EQ(loaded.value(), 32u + 15u);
  EXPECT_EQ(lm.GetVocabularySize(), 3);
  EXPECT_EQ(lm.GetName(), "quorra.engine.hmm.ArrayBigramModelReader");
  const struct {
    std::vector<int> words;
    float score;
    int order;
  } cases[] = {
      {{0}, Code(50), 1},
      {{2}, -100.0f, 0},                // the unknown word, code 255
      {{7}, -100.0f, 0},                // above H: the unknown word
      {{0, 1}, Code(10), 2},
      {{1, 2}, Code(30), 0},            // second word unknown
      {{2, 0}, Code(40), 1},            // first word unknown
      {{-3, 0}, Code(40), 1},           // negative ids are unknown too
      {{0, 0}, Code(5) + Code(50), 1},  // back-off plus unigram
      {{1, 1}, Code(60), 1},            // no back-off code: the unigram alone
      {{0, 2}, Code(5) - 100.0f, 0},
      {{2, 1, 0, 1}, Code(10), 2},      // the last two words
      {{}, 0.0f, 0},
  };
  for (const auto& c : cases) {
    int order = -1;
    EXPECT_FLOAT_EQ(lm.LookupNGram(c.words.data(), static_cast<int>(c.words.size()), nullptr,
                                   &order),
                    c.score)
        << testing::PrintToString(c.words);
    EXPECT_EQ(order, c.order) << testing::PrintToString(c.words);
  }
  int count = -1;
  std::vector<int> words;
  std::vector<float> scores;
  const int context = 0;
  lm.LookupNGramNextWordsContinuedBackoff(&context, 1, 3, &count, &words, &scores, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(lm.HasHistoryState());
}

TEST(ArrayBigramModelReaderTest, BadImagesAreRefused) {
  const struct {
    std::string image;
    const char* message;
  } cases[] = {
      {Table().substr(0, 20), "[ArrayBigramModelReader] Failed to load word id table."},
      {Table() + Tables().substr(0, 14),
       "[ArrayBigramModelReader] Insufficient chunk to load language model. "},
      {Table(2, 3) + Tables(),
       "[ArrayBigramModelReader] The unknown-word id is not a word of the model."},
      {Table(2, -1) + Tables(),
       "[ArrayBigramModelReader] The unknown-word id is not a word of the model."},
      {Table(-1, 0) + Tables(),
       "[ArrayBigramModelReader] The unknown-word id is not a word of the model."},
      // V x V passes 32 bits.
      {Table(0x7fffffff, 0) + Tables(),
       "[ArrayBigramModelReader] Insufficient chunk to load language model. "},
      {Table(0x10000, 0) + Tables(),
       "[ArrayBigramModelReader] Insufficient chunk to load language model. "},
  };
  for (const auto& c : cases) {
    ArrayBigramModelReader lm;
    util::StatusOr<size_t> loaded = lm.LoadFromMemoryChunk(ChunkOf(c.image), "");
    ASSERT_FALSE(loaded.ok()) << c.message;
    EXPECT_EQ(loaded.status().message(), c.message);
  }
  for (const char* name : {"ArrayBigramModelReader", "ArrayBigramModel"}) {
    std::unique_ptr<DataModelInterface> model(lib::CreateDataModel(name));
    EXPECT_NE(dynamic_cast<ArrayBigramModelReader*>(model.get()), nullptr) << name;
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
