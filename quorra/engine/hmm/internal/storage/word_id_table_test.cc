/*
 * Builds table images as byte strings and checks how WordIDTable loads them and maps words to ids
 * and back. Small images are laid out by hand with Bytes, images with a trie come from the ngram
 * writer through TableImage, and FlatVectorImage makes the tables that can follow a trie. ChunkOf
 * turns an image into the chunk that LoadFromMemoryChunk reads. An image holds six or eight int32
 * special ids, an int32 trie flag and an int32 policy; with a trie, an int64 starting id and the
 * padded trie follow, then two id tables under policy 1. Special id 3 is the answer for unknown
 * words.
 */
#include "quorra/engine/hmm/internal/storage/word_id_table.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/storage/flat_vector.h"
#include "quorra/engine/hmm/internal/storage/language_model_test_util.h"
#include "quorra/engine/lib/public/storage_utils.h"
#include "quorra/engine/lib/storage_persister.h"
#include "testing/log_capture.h"
#include "tools/ngram/ngram_model_writer.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// An empty string leaves the chunk as constructed, without Resize or memcpy; the length-0 case of
// the prefix test takes this path.
MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  if (!bytes.empty()) {
    chunk.Resize(static_cast<uint32_t>(bytes.size()));
    std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  }
  return chunk;
}

// The explicit length of 4 keeps zero bytes, which a plain C string append would stop at. The
// bytes are in host order.
std::string Bytes(std::initializer_list<int32_t> words) {
  std::string out;
  for (int32_t w : words) out.append(reinterpret_cast<const char*>(&w), 4);
  return out;
}

// The check is EXPECT, not ASSERT, because gtest's fatal assertions need a function that returns
// void; after a writer failure the caller goes on with whatever `image` holds. `ids`, when given,
// receives the word ids in the order of `words`.
std::string TableImage(const std::vector<std::string>& words, ngram_tools::WordIdTableOptions options,
                       std::vector<int>* ids = nullptr) {
  std::string image, error;
  EXPECT_TRUE(ngram_tools::WriteWordIdTable(words, options, &image, ids, &error)) << error;
  return image;
}

std::string FlatVectorImage(const std::vector<uint32_t>& values) {
  FlatVector<32u> vector;
  EXPECT_TRUE(vector.Build(values));
  MemoryChunk chunk;
  MemoryChunkStoragePersister persister(&chunk);
  EXPECT_TRUE(vector.Write(&persister));
  std::string out(chunk.data(), chunk.size());
  // Pads to a multiple of 8 so that another table can be appended directly. 12 bytes get 4 zeros;
  // at 16 the outer % 8 turns 8 into 0, so nothing is added.
  out.append((8 - out.size() % 8) % 8, '\0');
  return out;
}

TEST(WordIDTableTest, SixIdsWithoutTrieIs32Bytes) {
  // The ids take bytes 0 to 23, the flag 24 to 27 and the policy 28 to 31. Flag 0 means no trie,
  // so no starting id follows either.
  const std::string image = Bytes({7, 1, 2, 3, -1, 5, 0, 0});
  ASSERT_EQ(image.size(), 32u);
  WordIDTable table;
  // Eight more bytes follow the table; the returned size must count just the 32 that belong to it.
  util::StatusOr<size_t> loaded = table.LoadFromMemoryChunk(ChunkOf(image + "trailing"), "");
  ASSERT_TRUE(loaded.ok()) << loaded.status().message();
  EXPECT_EQ(loaded.value(), 32u);
  EXPECT_EQ(table.GetSpecialId(0), 7);
  EXPECT_EQ(table.GetSpecialId(5), 5);
  // Indexes on either side of the six ids give -1, which is also what a stored id may be, as with
  // id 4 here.
  EXPECT_EQ(table.GetSpecialId(6), -1);
  EXPECT_EQ(table.GetSpecialId(-1), -1);
  EXPECT_EQ(table.WordToId("cat", 3), 3);
  std::string word;
  EXPECT_FALSE(table.IdToWord(1, &word));
}

TEST(WordIDTableTest, ShorterPrefixesFailWithTheirMessages) {
  const std::string image = Bytes({7, 1, 2, 3, -1, 5, 1, 1}) + std::string(8, '\0');
  // Lengths 23, 27, 31 and 39 each stop one byte before a field is complete: the ids end at 24,
  // the flag at 28, the policy at 32, the starting id at 40. At 40 the header is whole and nothing
  // is left for the trie. The message shows which read failed.
  const struct {
    size_t length;
    const char* message;
  } cases[] = {
      {0, "[WordIDTable] chunk doesn't have enough data."},
      {23, "[WordIDTable] chunk doesn't have enough data."},
      {27, "[WordIDTable] Failed to read in the has_word_trie flag."},
      {31, "[WordIDTable] Failed to read in the word_id_policy."},
      {39, "[WordIDTable] Failed to read in the starting_word_id."},
      {40, "[WordIDTable] Failed to load the word string trie."},
  };
  for (const auto& c : cases) {
    WordIDTable table;
    util::StatusOr<size_t> loaded = table.LoadFromMemoryChunk(ChunkOf(image.substr(0, c.length)), "");
    ASSERT_FALSE(loaded.ok()) << c.length;
    EXPECT_EQ(loaded.status().message(), c.message) << c.length;
  }
}

TEST(WordIDTableTest, PolicyOneTablesFollowThePaddedTrie) {
  ngram_tools::WordIdTableOptions options;
  // Word ids follow the input order here, so special id 0 coincides with mango (2) and special id
  // 3 with apple (1). A lookup of apple and a failed lookup therefore both give 1.
  options.special_ids[0] = 2;
  options.special_ids[3] = 1;
  std::vector<int> ids;
  const std::string image = TableImage({"zebra", "apple", "mango"}, options, &ids);
  EXPECT_EQ(ids, (std::vector<int>{0, 1, 2}));
  // The trie starts at 40: u64 size S, u64 value size, S bytes, zeros to 8.
  uint64_t s = 0;
  std::memcpy(&s, image.data() + 40, 8);
  const size_t trie_end = 56 + s;
  // Rounds up to a multiple of 8: a trie_end of 69 gives 76 / 8 * 8 = 72, and 72 stays 72.
  const size_t tables = (trie_end + 7) / 8 * 8;
  ASSERT_LT(tables, image.size());
  EXPECT_EQ(image.substr(trie_end, tables - trie_end), std::string(tables - trie_end, '\0'));
  uint32_t head[2];
  std::memcpy(head, image.data() + tables, 8);
  EXPECT_EQ(head[0], 3u);  // the word-id table counts the keys

  WordIDTable table;
  util::StatusOr<size_t> loaded = table.LoadFromMemoryChunk(ChunkOf(image), "");
  ASSERT_TRUE(loaded.ok()) << loaded.status().message();
  EXPECT_EQ(loaded.value(), image.size());
  EXPECT_EQ(table.WordToId("zebra", 5), 0);
  EXPECT_EQ(table.WordToId("mango", 5), 2);
  EXPECT_EQ(table.WordToId("kiwi", 4), 1);  // the unknown-word id
  std::string word;
  EXPECT_TRUE(table.IdToWord(0, &word));
  EXPECT_EQ(word, "zebra");
  // Special ids give no word under policy 1; nor do ids past the table.
  EXPECT_FALSE(table.IdToWord(1, &word));
  EXPECT_FALSE(table.IdToWord(3, &word));
  EXPECT_FALSE(table.IdToWord(-5, &word));
}

TEST(WordIDTableTest, PolicyZeroCountsFromTheStartingId) {
  ngram_tools::WordIdTableOptions options;
  options.policy = 0;
  options.starting_word_id = 10;
  std::vector<int> ids;
  const std::string image = TableImage({"b", "a", "c"}, options, &ids);
  WordIDTable table;
  ASSERT_TRUE(table.LoadFromMemoryChunk(ChunkOf(image), "").ok());
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_GE(ids[i], 10);
  EXPECT_EQ(table.WordToId("a", 1), ids[1]);
  std::string word;
  // Which word has key 0 is up to the trie, so the word read back is looked up again instead of
  // being compared with a literal.
  ASSERT_TRUE(table.IdToWord(10, &word));  // key id 0
  EXPECT_EQ(table.WordToId(word.data(), static_cast<int>(word.size())), 10);
  // Three keys counted from 10 use ids 10, 11 and 12, so 9 and 13 are the nearest ids outside.
  EXPECT_FALSE(table.IdToWord(9, &word));
  EXPECT_FALSE(table.IdToWord(13, &word));
}

TEST(WordIDTableTest, ClusterWordsMapIntoTheirRange) {
  ngram_tools::WordIdTableOptions options;
  options.eight_special_ids = true;
  // Special ids 6 and 7 are the first and last cluster id, both inclusive.
  options.special_ids[3] = 5;
  options.special_ids[6] = 1000;
  options.special_ids[7] = 1009;
  const std::string image = TableImage({"!!!CLSTR_-0-10", "word"}, options);
  // The argument must agree with eight_special_ids, since the image has no field that says how
  // many ids it starts with.
  WordIDTable table(true);
  ASSERT_TRUE(table.LoadFromMemoryChunk(ChunkOf(image), "").ok());
  auto id = [&table](const std::string& w) {
    return table.WordToId(w.data(), static_cast<int>(w.size()));
  };
  // The id is the first cluster id plus the number after the prefix: 1000 + 9 = 1009 is the last
  // in range, while 10 would give 1010.
  EXPECT_EQ(id("!!!CLSTR_-0-9"), 1009);
  EXPECT_EQ(id("!!!CLSTR_-0-0"), 1000);
  // Out of range or not strictly a number: looked up as a word.
  EXPECT_EQ(id("!!!CLSTR_-0-10"), 0);  // the trie's key 0
  EXPECT_EQ(id("!!!CLSTR_-0--1"), 5);
  EXPECT_EQ(id("!!!CLSTR_-0-3x"), 5);
  EXPECT_EQ(id("!!!CLSTR_-0- 3"), 5);
  EXPECT_EQ(id("!!!CLSTR_-0-"), 5);
  std::string word;
  ASSERT_TRUE(table.IdToWord(1003, &word));
  EXPECT_EQ(word, "!!!CLSTR_-0-3");

  // Six ids: the prefix means nothing.
  options.eight_special_ids = false;
  // Now the stored name is found as an ordinary word with id 0, and the other name gets the
  // unknown-word id, -1.
  options.special_ids[3] = -1;
  WordIDTable six;
  ASSERT_TRUE(six.LoadFromMemoryChunk(ChunkOf(TableImage({"!!!CLSTR_-0-1"}, options)), "").ok());
  EXPECT_EQ(six.WordToId("!!!CLSTR_-0-1", 13), 0);
  EXPECT_EQ(six.WordToId("!!!CLSTR_-0-2", 13), -1);
  EXPECT_FALSE(six.IdToWord(1003, &word));
}

TEST(WordIDTableTest, ClusterRangeSumsDoNotOverflow) {
  std::string image = Bytes({0, 0, 0, 7, 0, 0, INT32_MAX - 1, INT32_MAX, 0, 0});
  WordIDTable table(true);
  ASSERT_TRUE(table.LoadFromMemoryChunk(ChunkOf(image), "").ok());
  // INT32_MAX - 1 + 1 just fits. Adding 2 would pass INT32_MAX, and 99999999999 does not even fit
  // in 32 bits; both must end as the unknown-word id 7.
  EXPECT_EQ(table.WordToId("!!!CLSTR_-0-1", 13), INT32_MAX);
  EXPECT_EQ(table.WordToId("!!!CLSTR_-0-2", 13), 7);
  EXPECT_EQ(table.WordToId("!!!CLSTR_-0-99999999999", 23), 7);
  // The widest possible range: INT32_MAX - INT32_MIN is 4294967295, which needs more than an
  // int32. Loading into the same table replaces the earlier range.
  image = Bytes({0, 0, 0, 7, 0, 0, INT32_MIN, INT32_MAX, 0, 0});
  ASSERT_TRUE(table.LoadFromMemoryChunk(ChunkOf(image), "").ok());
  std::string word;
  ASSERT_TRUE(table.IdToWord(INT32_MAX, &word));
  EXPECT_EQ(word, "!!!CLSTR_-0-4294967295");
}

TEST(WordIDTableTest, InconsistentImagesAreRefused) {
  ngram_tools::WordIdTableOptions options;
  options.policy = 0;
  const std::string policy0 = TableImage({"a", "b", "c"}, options);
  const std::string trie = policy0.substr(40);  // the padded trie
  // Puts a new header before a valid trie of three keys, so that a case differs only in its
  // policy, starting id or tables.
  auto with = [&](int32_t policy, int64_t start, const std::string& tables) {
    std::string image = Bytes({2, -1, -1, 0, -1, -1, 1, policy});
    image.append(reinterpret_cast<const char*>(&start), 8);
    return image + trie + tables;
  };
  // The first case has no trie, so the policy is checked even then. A start of 2^31 - 2 would give
  // the third key the id 2^31, one past INT32_MAX. A word id table of two entries does not match
  // three keys; with three entries, loading gets as far as the absent trie id table.
  const struct {
    std::string image;
    const char* message;
  } cases[] = {
      {Bytes({2, -1, -1, 0, -1, -1, 0, 2}), "[WordIDTable] Unsupported word_id_policy."},
      {with(-1, 0, ""), "[WordIDTable] Unsupported word_id_policy."},
      {with(0, -1, ""), "[WordIDTable] Word ids of the trie are out of range."},
      {with(0, (int64_t{1} << 31) - 2, ""), "[WordIDTable] Word ids of the trie are out of range."},
      {with(1, 0, ""), "[WordIDTable] Failed to load word id table."},
      {with(1, 0, FlatVectorImage({0, 1})), "[WordIDTable] Failed to load word id table."},
      {with(1, 0, FlatVectorImage({0, 1, 2})), "[WordIDTable] Failed to load trie id table."},
  };
  for (const auto& c : cases) {
    WordIDTable table;
    util::StatusOr<size_t> loaded = table.LoadFromMemoryChunk(ChunkOf(c.image), "");
    ASSERT_FALSE(loaded.ok()) << c.message;
    EXPECT_EQ(loaded.status().message(), c.message);
    // Holds also for the cases whose trie bytes are valid: a refused load must not leave a trie in
    // use.
    EXPECT_FALSE(table.has_word_trie());
  }
  // The last id of a range that just fits.
  WordIDTable table;
  ASSERT_TRUE(table.LoadFromMemoryChunk(ChunkOf(with(0, (int64_t{1} << 31) - 3, "")), "").ok());
  EXPECT_EQ(table.WordToId("c", 1), INT32_MAX);
  // The trie id table, unlike the word id table, may have a length other than the number of keys:
  // two entries load here.
  ASSERT_TRUE(
      table.LoadFromMemoryChunk(ChunkOf(with(1, 0, FlatVectorImage({0, 1, 2}) + FlatVectorImage({2, 2}))), "")
          .ok());
  // Entries of width 0 are all key 0, however many the table counts.
  ASSERT_TRUE(table
                  .LoadFromMemoryChunk(
                      ChunkOf(with(1, 0, FlatVectorImage({0, 1, 2}) + Bytes({-1, 0}))), "")
                  .ok());
  std::string word, first;
  // Bytes({-1, 0}) is a table head with count 0xffffffff and width 0, so this large id still lies
  // within the count.
  ASSERT_TRUE(table.IdToWord(0x7ffffff0, &word));
  ASSERT_TRUE(table.IdToWord(1, &first));  // 0 is the unknown-word id
  EXPECT_EQ(word, first);
  // Trie ids are checked as they are read: one that is no key id names no
  // word and is logged once.
  testing_util::ScopedLogCapture log;
  ASSERT_TRUE(
      table.LoadFromMemoryChunk(ChunkOf(with(1, 0, FlatVectorImage({0, 1, 2}) + FlatVectorImage({0, 3}))), "")
          .ok());
  // Entry 1 names key 3, but the keys are 0 to 2. The image loads all the same; the lookups fail,
  // and the two together log one line.
  EXPECT_FALSE(table.IdToWord(1, &word));
  EXPECT_FALSE(table.IdToWord(1, &word));
  EXPECT_EQ(log.Count(lm_test::kError,
                      "[WordIDTable] The trie id table names a key the trie does not have."),
            1);
}

TEST(WordIDTableTest, IsCreatedByName) {
  std::unique_ptr<DataModelInterface> model(lib::CreateDataModel("WordIDTable"));
  // The cast gives null for a null model as well as for one of another type, so one check covers
  // both.
  EXPECT_NE(dynamic_cast<WordIDTable*>(model.get()), nullptr);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
