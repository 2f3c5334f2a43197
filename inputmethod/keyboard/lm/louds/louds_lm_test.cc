#include "inputmethod/keyboard/lm/louds/louds_lm.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "inputmethod/keyboard/lm/louds/louds_test_util.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace lm {
namespace louds {
namespace {

using louds_tools::ModelOptions;
using ::testing::ElementsAre;
using ::testing::Pair;

constexpr int kError = 6;

constexpr char kArpa[] = R"(\data\
ngram 1=6
ngram 2=2
ngram 3=1

\1-grams:
-1.0 <S> -0.5
-3.0 </S>
-2.0 a -0.3
-2.5 b -0.2
-3.0 c
-1.5 été

\2-grams:
-0.7 a b -0.1
-1.2 b c

\3-grams:
-0.4 a b c
\end\
)";

// What a log-probability reads back as through an 8-bit quantizer.
float Quantized(float log_prob, float max = 25.0f) {
  const EqualSizeBinQuantizer q(max, 8);
  return -q.Decode(q.Encode(-log_prob));
}

std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "louds_lm_" + std::to_string(getpid()) + "_" + name;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Loads `bytes` and expects a failure with exactly one ERROR line that
// contains `message`.
void ExpectLoadFails(const std::string& bytes, const std::string& message,
                     const std::string& what = "") {
  testing_util::ScopedLogCapture capture;
  EXPECT_EQ(LoadModel(bytes).model, nullptr) << what;
  EXPECT_EQ(capture.Count(kError, message), 1) << what << ": " << message;
  EXPECT_EQ(capture.lines().size(), 1u) << what;
}

TEST(LoudsLmTest, LoadsAModel) {
  LoadedModel loaded = LoadModel(BuildModel(kArpa));
  ASSERT_NE(loaded.model, nullptr);
  const LoudsLm& lm = *loaded.model;
  EXPECT_EQ(lm.order(), 3u);
  EXPECT_TRUE(lm.has_backoffs());
  EXPECT_EQ(lm.params().format_version(), kLoudsLmFormatVersion);
  // Words: the lexicon's level order gives a, b, c, then "été".
  EXPECT_EQ(lm.lexicon().TermId("a"), 4);
  EXPECT_EQ(lm.lexicon().TermId("c"), 6);
  EXPECT_EQ(lm.lexicon().TermId("été"), 7);
  EXPECT_EQ(lm.lexicon().TermId("<S>"), 0);
  EXPECT_EQ(lm.lexicon().TermId("zebra"), 2);
  EXPECT_EQ(lm.lexicon().TermId("ét"), 2);  // a prefix, not a word
  EXPECT_EQ(lm.lexicon().Word(7), "été");
  EXPECT_EQ(lm.lexicon().Word(1), "</S>");
  EXPECT_EQ(lm.lexicon().Word(8), "");
  float value = 0;
  ASSERT_TRUE(lm.UnigramLogProb(5, &value));
  EXPECT_FLOAT_EQ(value, Quantized(-2.5f));
  ASSERT_TRUE(lm.UnigramLogProb(3, &value));  // "<NONE>": not in the list
  EXPECT_FLOAT_EQ(value, -25.0f);
  EXPECT_FALSE(lm.UnigramLogProb(8, &value));
  const uint16_t a_b[] = {4, 5};
  ASSERT_TRUE(lm.NgramLogProb(lm.trie().FindNode(a_b, 2), &value));
  EXPECT_FLOAT_EQ(value, Quantized(-0.7f));
  EXPECT_FLOAT_EQ(lm.Backoff(a_b, 2), Quantized(-0.1f));
  EXPECT_FLOAT_EQ(lm.Backoff(a_b, 1), Quantized(-0.3f));
  const uint16_t b_c[] = {5, 6};
  EXPECT_FLOAT_EQ(lm.Backoff(b_c, 2), 0.0f);  // no backoff stored
  const uint16_t c_a[] = {6, 4};
  EXPECT_FLOAT_EQ(lm.Backoff(c_a, 2), 0.0f);  // not an n-gram
}

TEST(LoudsLmTest, EmptyParametersGiveTheDefaults) {
  ModelOptions options;
  options.write_backoffs = false;
  const std::string bytes = BuildModel(kArpa, options);
  // Magic, then a parameter vector of length 0.
  EXPECT_EQ(bytes.substr(0, 16), std::string("\xB9\x1C\xA3\xEF\0\0\0\0\0\0\0\0\0\0\0\0", 16));
  LoadedModel loaded = LoadModel(bytes);
  ASSERT_NE(loaded.model, nullptr);
  EXPECT_EQ(loaded.model->params().format_version(), kLoudsLmFormatVersion);
  EXPECT_EQ(loaded.model->params().quantizer_max(), 25.0f);
  EXPECT_FALSE(loaded.model->has_backoffs());
  EXPECT_EQ(loaded.model->params().default_backoff(), -1.0f);
  // Without backoffs the region ends after the order.
  uint32_t order = 0;
  std::memcpy(&order, bytes.data() + bytes.size() - 8, 4);
  EXPECT_EQ(order, 3u);
  // Bytes after the last piece are ignored.
  EXPECT_NE(LoadModel(bytes + std::string(13, '\x55')).model, nullptr);
}

TEST(LoudsLmTest, MagicIsLittleEndian) {
  std::string bytes = BuildModel(kArpa);
  std::string big_endian = bytes;
  big_endian.replace(0, 4, "\xEF\xA3\x1C\xB9", 4);
  ExpectLoadFails(big_endian, "Map failed: invalid magic number 3105661935");
}

TEST(LoudsLmTest, ParametersAreCheckedAndKept) {
  struct Case {
    const char* name;
    void (*set)(LoudsLmParams*);
    const char* message;
  };
  const Case cases[] = {
      {"format version 0",
       [](LoudsLmParams* p) { p->set_format_version(LoudsLmParams::FORMAT_VERSION_UNKNOWN); },
       "Map failed: invalid format version 0"},
      {"negative quantizer maximum", [](LoudsLmParams* p) { p->set_quantizer_max(-1.0f); },
       "Map failed: invalid quantizer maximum -1"},
      {"NaN quantizer maximum",
       [](LoudsLmParams* p) { p->set_quantizer_max(std::numeric_limits<float>::quiet_NaN()); },
       "Map failed: invalid quantizer maximum"},
      {"positive dynamic prefix_logp",
       [](LoudsLmParams* p) { p->mutable_dynamic_lm_params()->set_prefix_logp(0.5f); },
       "Map failed: invalid dynamic_lm_params: prefix_logp 0.5 is not <= 0"},
      {"zero min_denominator",
       [](LoudsLmParams* p) { p->mutable_dynamic_lm_params()->set_min_denominator(0); },
       "min_denominator 0 is below 1"},
      {"zero ngram_min_denominator",
       [](LoudsLmParams* p) { p->mutable_dynamic_lm_params()->set_ngram_min_denominator(0); },
       "ngram_min_denominator 0 is below 1"},
      {"zero max_ngram_order",
       [](LoudsLmParams* p) { p->mutable_dynamic_lm_params()->set_max_ngram_order(0); },
       "max_ngram_order 0 is below 1"},
      {"negative unlearning_rate",
       [](LoudsLmParams* p) { p->mutable_dynamic_lm_params()->set_unlearning_rate(-1); },
       "unlearning_rate -1 is negative"},
  };
  for (const Case& c : cases) {
    ModelOptions options;
    c.set(&options.params);
    ExpectLoadFails(BuildModel(kArpa, options), c.message, c.name);
  }

  // Unknown fields survive the load and are written back after field 22.
  ModelOptions options;
  options.params.set_content_version(20170101);
  options.params.add_badwords("darn");
  std::string with_unknown;
  options.params.SerializeToString(&with_unknown);
  with_unknown += std::string("\xB8\x06\x2A", 3);  // field 103, varint 42
  ASSERT_TRUE(options.params.ParseFromString(with_unknown));
  LoadedModel loaded = LoadModel(BuildModel(kArpa, options));
  ASSERT_NE(loaded.model, nullptr);
  EXPECT_EQ(loaded.model->params().content_version(), 20170101);
  EXPECT_THAT(loaded.model->params().badwords(), ElementsAre("darn"));
  const std::string reserialized = loaded.model->params().SerializeAsString();
  EXPECT_EQ(reserialized.substr(reserialized.size() - 3), std::string("\xB8\x06\x2A", 3));

  // A parameter vector that is not a message.
  std::string bytes = BuildModel(kArpa);
  bytes[16] = '\xFF';
  ExpectLoadFails(bytes, "Cannot parse params string as protobuf");
}

// Every truncated copy fails with one ERROR line, and no corrupted copy
// makes the loader or the lookups read outside the region (checked under
// AddressSanitizer).
TEST(LoudsLmTest, TruncatedAndCorruptedCopiesFailCleanly) {
  ModelOptions options;
  options.prefix_log_probs = true;
  options.lexicon_only_words = {{"zz", -6.0f}};
  options.params.set_use_unigram_cache(true);
  const std::string good = BuildModel(kArpa, options);
  ASSERT_NE(LoadModel(good).model, nullptr);
  for (size_t length = 0; length < good.size(); ++length) {
    testing_util::ScopedLogCapture capture;
    EXPECT_EQ(LoadModel(good.substr(0, length)).model, nullptr) << length;
    EXPECT_EQ(capture.Count(kError, ""), 1) << length;
  }
  for (size_t i = 0; i < good.size(); ++i) {
    for (int bit : {0, 3, 7}) {
      std::string bad = good;
      bad[i] = static_cast<char>(bad[i] ^ (1 << bit));
      testing_util::ScopedLogCapture capture;
      LoadedModel loaded = LoadModel(bad);
      if (loaded.model == nullptr) {
        EXPECT_EQ(capture.Count(kError, ""), 1) << i;
        continue;
      }
      // A copy that still loads answers lookups within its pieces.
      const LoudsLm& lm = *loaded.model;
      float value;
      for (const char* word : {"a", "b", "c", "été", "zz", "x"}) {
        const int32_t node = lm.lexicon().FindNode(word);
        lm.lexicon().TerminalValue(node, &value);
        lm.lexicon().PrefixLogProb(node, &value);
        lm.lexicon().NodeString(node);
        lm.lexicon().Word(lm.lexicon().TermId(word));
      }
      for (uint32_t id = 0; id < 12; ++id) {
        lm.UnigramLogProb(id, &value);
        const uint16_t ids[] = {static_cast<uint16_t>(id), 5, 6};
        lm.Backoff(ids, 1);
        lm.Backoff(ids, 3);
        lm.NgramLogProb(lm.trie().FindNode(ids, 2), &value);
      }
    }
  }
}

TEST(LoudsLmTest, StructuralMismatchesFailTheLoad) {
  // A lexicon word that starts with a continuation byte, and one that ends
  // inside a character: the decoding core would stop on either.
  ModelOptions options;
  options.lexicon_only_words = {{"\x80x", -3.0f}};
  ExpectLoadFails(BuildModel(kArpa, options), "starts a character with byte 0x80");
  options.lexicon_only_words = {{"ab\xC3", -3.0f}};
  ExpectLoadFails(BuildModel(kArpa, options), "ends inside a UTF-8 character");

  // One label too many, one value too few: the counts are written just
  // before their elements. The lexicon's labels follow its louds bits.
  const std::string good = BuildModel(kArpa);
  LoadedModel loaded = LoadModel(good);
  ASSERT_NE(loaded.model, nullptr);
  // Find the labels piece: the count 12 (nodes) followed by "\0abcé...".
  const size_t nodes = static_cast<size_t>(loaded.model->lexicon().trie().num_nodes());
  std::string count(8, '\0');
  count[0] = static_cast<char>(nodes);
  const size_t labels_at = good.find(count + std::string("\0abc", 4));
  ASSERT_NE(labels_at, std::string::npos);
  std::string bad = good;
  bad[labels_at] = static_cast<char>(nodes - 1);
  ExpectLoadFails(bad, "Map failed:");
}

TEST(LoudsLmTest, MapFromFileRegions) {
  const std::string model = BuildModel(kArpa);
  // A region at an unaligned offset inside a larger file, past a page.
  const std::string path = TempPath("region.bin");
  const int32_t offset = 4099;
  WriteFile(path, std::string(offset, 'x') + model + std::string(5, 'y'));
  {
    LoudsLm lm;
    ASSERT_TRUE(lm.MapFromFile(path, offset, static_cast<int32_t>(model.size())));
    EXPECT_EQ(lm.lexicon().Word(7), "été");
    float value = 0;
    const uint16_t a_b_c[] = {4, 5, 6};
    ASSERT_TRUE(lm.NgramLogProb(lm.trie().FindNode(a_b_c, 3), &value));
    EXPECT_FLOAT_EQ(value, Quantized(-0.4f));
  }
  const int32_t file_size = offset + static_cast<int32_t>(model.size()) + 5;
  struct Case {
    const char* name;
    std::string path;
    int32_t offset, length;
    const char* message;
  };
  const Case cases[] = {
      {"7 bytes", "/nonexistent/file", 0, 7, "Cannot map file: length too small to contain header"},
      {"missing file", "/nonexistent/file", 0, 8,
       "Can't open file descriptor. path = /nonexistent/file"},
      {"one byte past the end", path, offset, file_size - offset + 1,
       "Cannot map file: (offset + length) greater than file size"},
      {"past 2^31", path, 0x7FFFFFF0, 0x7FFFFFF0,
       "Cannot map file: (offset + length) greater than file size"},
      {"negative offset", path, -8, 100, "Cannot map file: negative offset -8"},
      {"region cut short", path, offset, static_cast<int32_t>(model.size()) - 1, "Map failed:"},
  };
  for (const Case& c : cases) {
    testing_util::ScopedLogCapture capture;
    LoudsLm lm;
    EXPECT_FALSE(lm.MapFromFile(c.path, c.offset, c.length)) << c.name;
    EXPECT_EQ(capture.Count(kError, c.message), 1) << c.name;
  }
  unlink(path.c_str());
}

TEST(LoudsLmTest, MapRefusesShortRegions) {
  testing_util::ScopedLogCapture capture;
  LoudsLm lm;
  EXPECT_FALSE(lm.Map("\xB9\x1C\xA3\xEF\0\0\0", 7));
  EXPECT_EQ(capture.Count(kError, "Cannot map file: length too small to contain header"), 1);
}

TEST(LoudsLmTest, UnigramCacheHoldsTheBestTenOrdinaryWords) {
  std::string arpa = "\\data\\\n\\1-grams:\n-0.1 <S>\n";
  for (int i = 0; i < 14; ++i) {
    arpa +=
        std::to_string(-1.0 - i * 0.5) + " w" + std::string(1, static_cast<char>('a' + i)) + "\n";
  }
  arpa += "\\end\\\n";
  ModelOptions options;
  options.params.set_use_unigram_cache(true);
  LoadedModel loaded = LoadModel(BuildModel(arpa, options));
  ASSERT_NE(loaded.model, nullptr);
  const LoudsLm::UnigramCache& cache = loaded.model->unigram_cache();
  ASSERT_EQ(cache.size(), kUnigramCacheSize);
  for (size_t i = 0; i < cache.size(); ++i) {
    EXPECT_EQ(loaded.model->lexicon().Word(cache[i].first),
              "w" + std::string(1, static_cast<char>('a' + i)));
    EXPECT_FLOAT_EQ(cache[i].second, Quantized(-1.0f - i * 0.5f));
  }
  options.params.set_use_unigram_cache(false);
  loaded = LoadModel(BuildModel(arpa, options));
  ASSERT_NE(loaded.model, nullptr);
  EXPECT_TRUE(loaded.model->unigram_cache().empty());
}

// The command-line writer: an ARPA file in log10, a model region at an
// offset, read back from the file.
TEST(LoudsLmTest, WriterToolMakesLoadableFiles) {
  const std::string arpa_path = TempPath("tool.arpa");
  const std::string lexicon_path = TempPath("tool.words");
  const std::string model_path = TempPath("tool.lm");
  WriteFile(arpa_path,
            "\\data\\\nngram 1=3\nngram 2=1\n\n\\1-grams:\n-1 <s> -0.5\n"
            "-2 hello -0.25\n-3 world\n\n\\2-grams:\n-0.5 hello world\n\\end\\\n");
  WriteFile(lexicon_path, "worlds\t-4\n");
  const std::string command = std::string(KE_LOUDS_WRITER) + " lm --arpa=" + arpa_path +
                              " --out=" + model_path + " --lexicon-words=" + lexicon_path +
                              " --offset=100 --trailing=3 --content-version=20170103";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[128] = {0};
  ASSERT_NE(fgets(line, sizeof(line), pipe), nullptr);
  ASSERT_EQ(pclose(pipe), 0);
  unsigned offset = 0, length = 0;
  ASSERT_EQ(std::sscanf(line, "offset=%u length=%u", &offset, &length), 2) << line;
  EXPECT_EQ(offset, 100u);

  LoudsLm lm;
  ASSERT_TRUE(
      lm.MapFromFile(model_path, static_cast<int32_t>(offset), static_cast<int32_t>(length)));
  EXPECT_EQ(lm.params().content_version(), 20170103);
  EXPECT_EQ(lm.order(), 2u);
  const float ln10 = std::log(10.0f);
  float value = 0;
  ASSERT_TRUE(lm.UnigramLogProb(lm.lexicon().TermId("hello"), &value));
  EXPECT_FLOAT_EQ(value, Quantized(-2 * ln10));
  EXPECT_EQ(lm.lexicon().TermId("worlds"), 2);  // only the lexicon knows it
  ASSERT_TRUE(lm.lexicon().TerminalValue(lm.lexicon().FindNode("worlds"), &value));
  EXPECT_FLOAT_EQ(value, Quantized(-4 * ln10));
  const uint16_t hello = lm.lexicon().TermId("hello");
  EXPECT_FLOAT_EQ(lm.Backoff(&hello, 1), Quantized(-0.25f * ln10));
  unlink(arpa_path.c_str());
  unlink(lexicon_path.c_str());
  unlink(model_path.c_str());
}

}  // namespace
}  // namespace louds
}  // namespace lm
}  // namespace keyboard
