/*
 * Tests the reader against images built by hand, so that an expected score can be traced to a
 * byte, and against one image from the model writer tool. Table and Data form a shared 72-byte
 * image that tests load whole, cut short or with a single byte changed. The cases cover scores and
 * orders, histories, next words, failing loads, rows out of order, class words, files and
 * registered names.
 */
#include "quorra/engine/hmm/internal/storage/bigram_model_reader.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/storage/language_model_test_util.h"
#include "quorra/engine/lib/public/storage_utils.h"
#include "base/file_util.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"
#include "tools/ngram/ngram_model_writer.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using lm_test::ChunkOf;
using lm_test::Hex;
using lm_test::Words;

// Expected score for a code, so 255 is -20. Sums go inside the call, as in Code(5 + 20), because
// the reader adds codes before scaling.
float Code(int c) { return -static_cast<float>(c * (20.0 / 255.0)); }

// Highest id 3, sentence start 1, sentence end 3 (no tables), no unknown
// word, excluded 2; N = 3 with bigrams (0, 2) and (2, 0).
std::string Table() { return Words({3, 1, 3, -1, 2, -1, 0, 0}); }
// Row ends 1, 1, 2 give row 0 entry 0, leave row 1 empty and give row 2 entry 1. Then come the
// defaults 255 and 0, unigrams 10, 20, 30, back-offs 5, 6, 7, second words 2 and 0, conditionals
// 40 and 50, and two zero bytes that move the magic from 30 to 32.
std::string Data() {
  return Words({3, 1, 1, 2}) + Hex({0xFF, 0, 10, 20, 30, 5, 6, 7, 2, 0, 0, 0, 40, 50, 0, 0}) +
         Hex({0x6D, 0x61, 0x72, 0x67, 0x69, 0x62, 0x00, 0x00});
}

TEST(BigramModelReaderTest, HandWrittenImage) {
  const std::string image = Table() + Data();
  ASSERT_EQ(Data().size(), 40u);
  BigramModelReader lm;
  util::StatusOr<size_t> loaded = lm.LoadFromMemoryChunk(ChunkOf(image), "");
  ASSERT_TRUE(loaded.ok()) << loaded.status().message();
  EXPECT_EQ(loaded.value(), image.size());
  EXPECT_EQ(lm.GetName(), "quorra.engine.hmm.BigramModelReader");
  // Ids run to 3, so the vocabulary has 4 words, while just 3 have tables; word 3 is the
  // difference.
  EXPECT_EQ(lm.GetVocabularySize(), 4);
  EXPECT_EQ(lm.num_words(), 3u);
  EXPECT_FALSE(lm.IsValidWord(2));
  EXPECT_TRUE(lm.IsValidWord(0));

  // Expected codes come from Data. For (0, 3), word 3 is the sentence end and has no tables, so
  // unigram 20 of word 1 is added to back-off 5. For (5, 0) the order is 0 though word 0 has
  // tables, because the order of a backed-off pair follows the first word.
  const struct {
    std::vector<int> words;
    float score;
    int order;
  } cases[] = {
      {{0, 2}, Code(40), 2},
      {{2, 0}, Code(50), 2},
      {{0, 1}, Code(5 + 20), 1},       // back-off of 0 plus unigram of 1
      {{1, 2}, Code(6 + 30), 1},       // an empty row
      {{0, 3}, Code(5 + 20), 1},       // sentence end: the unigram of sentence start
      {{5, 0}, Code(0 + 10), 0},       // no tables: the default back-off
      {{0, 7}, Code(5 + 255), 1},      // no tables: the default unigram
      {{-1, 0}, Code(0 + 10), 0},
      {{0, -2}, Code(5 + 255), 1},
      {{2}, Code(30), 1},
      {{9}, Code(255), 0},
      {{0, 1, 2}, 0.0f, 0},
      {{}, 0.0f, 0},
  };
  for (const auto& c : cases) {
    // Starts at -1 so that an expected 0 proves the lookup wrote it.
    int order = -1;
    uint64_t history = 0;
    EXPECT_FLOAT_EQ(lm.LookupNGram(c.words.data(), static_cast<int>(c.words.size()), &history,
                                   &order),
                    c.score)
        << testing::PrintToString(c.words);
    EXPECT_EQ(order, c.order) << testing::PrintToString(c.words);
  }
  int order = -1;
  // With back-off this pair scored Code(5 + 20) above.
  EXPECT_FLOAT_EQ(lm.ExactBigramScore(0, 1, &order), 0.0f);
  EXPECT_EQ(order, 0);
  const int w[] = {0, 1};
  EXPECT_FLOAT_EQ(lm.LookupExactNGram(w, 2, nullptr, &order), 0.0f);
}

TEST(BigramModelReaderTest, Histories) {
  BigramModelReader lm;
  ASSERT_TRUE(lm.LoadFromMemoryChunk(ChunkOf(Table() + Data()), "").ok());
  EXPECT_EQ(lm.GetEmptyHistory(), 0xFFFFFFFFu);
  EXPECT_EQ(lm.GetSentenceStartHistory(), 1u);
  uint64_t history = 0;
  EXPECT_FLOAT_EQ(lm.LookupNGramWithHistory(lm.GetEmptyHistory(), 0, &history, nullptr),
                  Code(10));
  EXPECT_EQ(history, 0u);
  // One variable is both input and output; this works because the history is passed by value. Word
  // 0, left by the unigram lookup, makes this the bigram (0, 2).
  EXPECT_FLOAT_EQ(lm.LookupNGramWithHistory(history, 2, &history, nullptr), Code(40));
  EXPECT_EQ(history, 2u);
  int words[2] = {-7, -7};
  int count = -1;
  EXPECT_TRUE(lm.FindHistory(0xFFFFFFFFu, words, &count));
  EXPECT_EQ(count, 0);
  // Word 3 has no tables but is the highest id, so it is still a valid history; 4 is one past it.
  EXPECT_TRUE(lm.FindHistory(3, words, &count));
  EXPECT_EQ(words[0], 3);
  EXPECT_FALSE(lm.FindHistory(4, words, &count));
  EXPECT_FALSE(lm.FindHistory(uint64_t{1} << 32, words, &count));
  const int ngram[] = {2, 0};
  EXPECT_EQ(lm.GetHistoryFromNGram(ngram, 2), 0u);
  EXPECT_EQ(lm.GetHistoryFromNGram(ngram, 0), 0xFFFFFFFFu);
  EXPECT_EQ(lm.HistoryToString(2), "[2]");
}

TEST(BigramModelReaderTest, NextWordsComeFromTheRowOnly) {
  ngram_tools::ArpaModel model = lm_test::TrigramModel();
  std::string image, error;
  ASSERT_TRUE(ngram_tools::WriteBigramModel(model, {}, &image, &error)) << error;
  BigramModelReader lm;
  ASSERT_TRUE(lm.LoadFromMemoryChunk(ChunkOf(image), "").ok());
  // "the" has the bigrams "the cat" and "the sat".
  const int the = lm.WordToId("the");
  int count = -1;
  std::vector<int> words;
  std::vector<float> scores;
  std::vector<int> orders;
  // Asking for 10 gives 2: the row is not topped up with backed-off words.
  lm.LookupNGramNextWordsContinuedBackoff(&the, 1, 10, &count, &words, &scores, &orders);
  EXPECT_EQ(count, 2);
  EXPECT_THAT(words, testing::ElementsAre(lm.WordToId("cat"), lm.WordToId("sat")));
  EXPECT_THAT(orders, testing::ElementsAre(2, 2));
  EXPECT_GT(scores[0], scores[1]);
  lm.LookupNGramNextWordsContinuedBackoff(&the, 1, 1, &count, &words, &scores, nullptr);
  EXPECT_EQ(count, 1);
  EXPECT_THAT(words, testing::ElementsAre(lm.WordToId("cat")));
  const int end = lm.WordToId("</s>");  // no bigrams start there
  lm.LookupNGramNextWordsContinuedBackoff(&end, 1, 10, &count, &words, &scores, nullptr);
  EXPECT_EQ(count, 0);
  const int unknown = 77;
  lm.LookupNGramNextWordsContinuedBackoff(&unknown, 1, 10, &count, &words, &scores, nullptr);
  EXPECT_EQ(count, 0);
}

TEST(BigramModelReaderTest, ShortOrDamagedImagesFail) {
  const std::string good = Table() + Data();
  // The cuts below count from the end of the word id table. The data part needs 4 bytes for N, 24
  // up to the back-off codes, 30 with the entries and 40 with the magic, so 3, 23, 29 and 39 are
  // each one byte short.
  const size_t t = Table().size();
  std::string magic = good;
  // Changes the last zero of the magic, which shows that all 8 bytes are compared.
  magic.back() = 1;
  const struct {
    std::string image;
    const char* message;
  } cases[] = {
      {"", "[BigramModelReader] Empty chunk."},
      {good.substr(0, t + 3), "[BigramModelReader] Insufficient data to load bigram num limit."},
      {good.substr(0, t + 23),
       "[BigramModelReader] Insufficient data to load offset, unigram and backoff tables."},
      {good.substr(0, t + 29),
       "[BigramModelReader] Insufficient data to load w2 index and conditional prob table."},
      {good.substr(0, t + 30), "[BigramModelReader] Insufficient data to load magic number."},
      {good.substr(0, t + 39), "[BigramModelReader] Insufficient data to load magic number."},
      {magic, "[BigramModelReader] Unexpected bigram model magic string."},
      // N words of tables beyond 32 bits of bytes.
      {Table() + Words({-1}) + std::string(12, '\0'),
       "[BigramModelReader] Insufficient data to load offset, unigram and backoff tables."},
  };
  // The last case has N = 4294967295 and so needs 25769803776 bytes; a 32-bit sum would wrap to 0
  // and pass.
  for (const auto& c : cases) {
    BigramModelReader lm;
    util::StatusOr<size_t> loaded = lm.LoadFromMemoryChunk(ChunkOf(c.image), "");
    ASSERT_FALSE(loaded.ok()) << c.message;
    EXPECT_EQ(loaded.status().message(), c.message);
  }
  // Created after the loop, so the errors logged there are not counted.
  testing_util::ScopedLogCapture log;
  BigramModelReader lm;
  EXPECT_FALSE(lm.LoadFromMemoryChunk(ChunkOf(good.substr(0, t + 3)), "").ok());
  EXPECT_EQ(log.Count(lm_test::kError, "chunk doesn't have enough data: 3 < 4"), 1);
}

// Row ends are checked as rows are read: a row whose ends are out of order
// finds no bigram and is logged once; the other rows still answer.
TEST(BigramModelReaderTest, RowOutOfOrderIsRefusedWhenRead) {
  const std::string good = Table() + Data();
  std::string decreasing = good;
  // Row 0 becomes [0, 2), row 1 [2, 1), and row 2 stays [1, 2). The last end is still 2, so M and
  // the sizes checked at load do not change.
  decreasing[Table().size() + 4] = 2;  // offsets 2, 1, 2: row 1 runs backwards
  testing_util::ScopedLogCapture log;
  BigramModelReader lm;
  ASSERT_TRUE(lm.LoadFromMemoryChunk(ChunkOf(decreasing), "").ok());
  EXPECT_EQ(log.Count(lm_test::kError, "[BigramModelReader] Row offsets are not in order."), 0);
  const int bad[] = {1, 0};
  int order = -1;
  // Four reads of the bad row, two by each method, must add up to one log line.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(lm.LookupExactNGram(bad, 2, nullptr, &order), 0.0f);
    EXPECT_EQ(order, 0);
    int count = -1;
    std::vector<int> words;
    std::vector<float> scores;
    lm.LookupNGramNextWordsContinuedBackoff(&bad[0], 1, 10, &count, &words, &scores, nullptr);
    EXPECT_EQ(count, 0);
  }
  EXPECT_EQ(log.Count(lm_test::kError, "[BigramModelReader] Row offsets are not in order."), 1);
  const int good_row[] = {2, 0};
  EXPECT_FLOAT_EQ(lm.LookupExactNGram(good_row, 2, nullptr, &order), Code(50));
  EXPECT_EQ(order, 2);
}

TEST(BigramModelReaderTest, NoWordsWithTables) {
  // N = 0: no row ends, no bigrams; every word takes the defaults.
  const std::string image =
      Table() + Words({0}) + Hex({200, 3, 0, 0}) + Hex({'m', 'a', 'r', 'g', 'i', 'b', 0, 0});
  // Four bytes of N, two defaults and two zero bytes put the magic at 8.
  BigramModelReader lm;
  ASSERT_TRUE(lm.LoadFromMemoryChunk(ChunkOf(image), "").ok());
  const int words[] = {0, 1};
  int order = -1;
  // Default back-off 3 plus default unigram 200, with order 0 since word 0 has no tables.
  EXPECT_FLOAT_EQ(lm.LookupNGram(words, 2, nullptr, &order), Code(3 + 200));
  EXPECT_EQ(order, 0);
  EXPECT_FLOAT_EQ(lm.LookupNGram(words, 1, nullptr, &order), Code(200));
  int count = -1;
  std::vector<int> next;
  std::vector<float> scores;
  lm.LookupNGramNextWordsContinuedBackoff(words, 1, 3, &count, &next, &scores, nullptr);
  EXPECT_EQ(count, 0);
}

TEST(BigramModelReaderTest, ClassReaderMapsClusterWords) {
  const std::string data = Data();
  BigramModelReader plain;
  ASSERT_TRUE(plain.LoadFromMemoryChunk(ChunkOf(Table() + data), "").ok());
  // This table has two more special ids, here 100 and 102, in front of the same data. They act as
  // the first and last cluster word: suffix 1 gives 100 + 1 = 101, while suffix 3 would be 103 and
  // gives -1.
  ClassBigramModelReader classes;
  ASSERT_TRUE(
      classes.LoadFromMemoryChunk(ChunkOf(Words({3, 1, 3, -1, 2, -1, 100, 102, 0, 0}) + data), "")
          .ok());
  EXPECT_EQ(classes.WordToId("!!!CLSTR_-0-1"), 101);
  EXPECT_EQ(classes.WordToId("!!!CLSTR_-0-3"), -1);
  EXPECT_EQ(plain.WordToId("!!!CLSTR_-0-1"), -1);
  EXPECT_EQ(classes.IdToWord(102), "!!!CLSTR_-0-2");
  EXPECT_EQ(classes.GetName(), "quorra.engine.hmm.BigramModelReader");
}

TEST(BigramModelReaderTest, LoadsFilesItMaps) {
  testing_util::ScopedTempDir dir;
  const std::string image = Table() + Data();
  ASSERT_TRUE(WriteFileAtomically(dir.File("bigram"), image.data(), image.size()));
  BigramModelReader lm;
  EXPECT_TRUE(lm.LoadFromFile(dir.File("bigram"), "").ok());
  EXPECT_EQ(lm.num_words(), 3u);
  EXPECT_EQ(BigramModelReader().LoadFromFile(dir.File("missing"), "").message(),
            "[BigramModelReader] Create memory chunk from file failed.");
  // 35 bytes are the 32-byte word id table and 3 bytes of data, one too few for N.
  ASSERT_TRUE(WriteFileAtomically(dir.File("short"), image.data(), 35));
  EXPECT_EQ(BigramModelReader().LoadFromFile(dir.File("short"), "").message(),
            "[BigramModelReader] Insufficient data to load bigram num limit.");
}

TEST(BigramModelReaderTest, NamesAndAliases) {
  for (const char* name : {"BigramModelReader", "BigramModel", "SimpleBigramModel"}) {
    std::unique_ptr<DataModelInterface> model(lib::CreateDataModel(name));
    EXPECT_NE(dynamic_cast<BigramModelReader*>(model.get()), nullptr) << name;
    // The class reader derives from BigramModelReader, so the cast above would accept it too; this
    // line tells them apart.
    EXPECT_EQ(dynamic_cast<ClassBigramModelReader*>(model.get()), nullptr) << name;
  }
  for (const char* name : {"ClassBigramModelReader", "ClassBigramModel"}) {
    std::unique_ptr<DataModelInterface> model(lib::CreateDataModel(name));
    EXPECT_NE(dynamic_cast<ClassBigramModelReader*>(model.get()), nullptr) << name;
  }
  testing_util::ScopedLogCapture log;
  EXPECT_EQ(lib::CreateDataModel("TrigramModel"), nullptr);
  EXPECT_EQ(log.Count(lm_test::kError, "Invalid type alias name: TrigramModel"), 1);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
