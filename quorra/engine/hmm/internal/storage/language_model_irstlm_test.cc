// The readers against Debian's irstlm: irstlm builds 2- and 3-gram ARPA
// models from a text, the writers turn them into bigram and LOUDS images,
// and every in-vocabulary n-gram must score as `irstlm compile-lm --score`
// prints it, within half a quantization step per summed term. compile-lm
// prints natural logarithms as hexadecimal floats (its "p= -0x1.a7fdb3de4355cp+0"
// for an ARPA entry of -0.719285 is -0.719285 x ln 10). Host-only: it runs
// the host's irstlm.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/storage/bigram_model_reader.h"
#include "quorra/engine/hmm/internal/storage/composed_ngram_model_reader.h"
#include "quorra/engine/hmm/internal/storage/language_model_test_util.h"
#include "quorra/engine/hmm/internal/storage/louds_ngram_model_reader.h"
#include "testing/temp_dir.h"
#include "tools/ngram/ngram_model_writer.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr char kIrstlm[] = KE_IRSTLM;
constexpr float kHalfStep = 10.0f / 255.0f;

// Sentences over a small vocabulary with a preferred successor per word,
// so that most bigrams and many trigrams recur.
std::string Corpus(uint32_t seed, int sentences) {
  static const char* const kWords[] = {"the", "a",   "cat", "dog",  "sat", "ran", "on",  "mat",
                                       "log", "big", "red", "fish", "ate", "and", "saw", "my"};
  constexpr int kCount = sizeof(kWords) / sizeof(kWords[0]);
  std::mt19937 random(seed);
  std::string text;
  for (int s = 0; s < sentences; ++s) {
    text += "<s>";
    int w = static_cast<int>(random() % kCount);
    const int length = 3 + static_cast<int>(random() % 6);
    for (int i = 0; i < length; ++i) {
      text += " ";
      text += kWords[w];
      w = random() % 3 == 0 ? static_cast<int>(random() % kCount) : (w * 5 + 3) % kCount;
    }
    text += " </s>\n";
  }
  return text;
}

bool RunCommand(const std::string& command) { return std::system(command.c_str()) == 0; }

struct Scored {
  std::vector<std::string> words;
  double ln;
};

// compile-lm's "> w1 .. wn<TAB>1 p= <hex> bo= k" lines with a score.
std::vector<Scored> ScoreWithIrstlm(const std::string& model, const std::string& eval) {
  std::vector<Scored> scored;
  const std::string command =
      std::string(kIrstlm) + " compile-lm " + model + " --score=yes < " + eval + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return scored;
  char line[4096];
  while (std::fgets(line, sizeof(line), pipe) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.compare(0, 2, "> ") != 0) continue;
    const size_t tab = text.find('\t');
    const size_t p = text.find("p= ");
    if (tab == std::string::npos || p == std::string::npos) continue;
    const size_t end = text.find(' ', p + 3);
    const std::string value =
        text.substr(p + 3, end == std::string::npos ? std::string::npos : end - (p + 3));
    if (value == "NULL") continue;
    Scored s;
    std::istringstream words(text.substr(2, tab - 2));
    std::string word;
    while (words >> word) s.words.push_back(word);
    s.ln = std::strtod(value.c_str(), nullptr);
    scored.push_back(s);
  }
  pclose(pipe);
  return scored;
}

class IrstlmTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(kIrstlm).empty()) GTEST_SKIP() << "irstlm is not installed";
    ASSERT_TRUE(WriteFileAtomically(dir_.File("train.txt"), Corpus(1, 400).data(),
                                    Corpus(1, 400).size()));
    const std::string eval = Corpus(2, 60);
    ASSERT_TRUE(WriteFileAtomically(dir_.File("eval.txt"), eval.data(), eval.size()));
  }

  // The ARPA model of `order`, parsed.
  ngram_tools::ArpaModel Train(int order) {
    const std::string arpa = dir_.File("model" + std::to_string(order) + ".arpa");
    EXPECT_TRUE(RunCommand(std::string(kIrstlm) + " tlm -tr=" + dir_.File("train.txt") +
                    " -n=" + std::to_string(order) + " -lm=wb -o=" + arpa + " >/dev/null 2>&1"));
    std::string text, error;
    EXPECT_TRUE(ReadFileToString(arpa, &text));
    ngram_tools::ArpaModel model;
    EXPECT_TRUE(ngram_tools::ParseArpa(text, &model, &error)) << error;
    return model;
  }

  // Compares every scored in-vocabulary window; the number compared.
  int Compare(const LMBase& lm, int order) {
    const std::vector<Scored> scored = ScoreWithIrstlm(
        dir_.File("model" + std::to_string(order) + ".arpa"), dir_.File("eval.txt"));
    int compared = 0;
    for (const Scored& s : scored) {
      std::vector<int> ids;
      for (const std::string& word : s.words) ids.push_back(lm.WordToId(word));
      bool known = true;
      for (int id : ids) known = known && id != lm.GetUnknownWordId();
      if (!known) continue;
      const float expected = static_cast<float>(s.ln);
      const float actual = lm.LookupNGram(ids.data(), static_cast<int>(ids.size()), nullptr,
                                          nullptr);
      // At most one quantized back-off per shorter context, plus the score.
      EXPECT_NEAR(actual, expected, static_cast<float>(ids.size()) * kHalfStep + 1e-4f)
          << testing::PrintToString(s.words);
      ++compared;
    }
    return compared;
  }

  testing_util::ScopedTempDir dir_;
};

TEST_F(IrstlmTest, BigramReaderScoresAsIrstlm) {
  const ngram_tools::ArpaModel model = Train(2);
  std::string image, error;
  ASSERT_TRUE(ngram_tools::WriteBigramModel(model, {}, &image, &error)) << error;
  BigramModelReader lm;
  ASSERT_TRUE(lm.LoadFromMemoryChunk(lm_test::ChunkOf(image), "").ok());
  EXPECT_GT(Compare(lm, 2), 100);
  // The data bundle's form: composed over the bigram model.
  std::string composed;
  ASSERT_TRUE(ngram_tools::WriteComposedModel(ngram_tools::WithHead("BigramModelReader", image),
                                              {}, &composed, &error));
  ComposedNGramModelReader bundled;
  ASSERT_TRUE(bundled.LoadFromMemoryChunk(lm_test::ChunkOf(composed), "").ok());
  EXPECT_GT(Compare(bundled, 2), 100);
}

TEST_F(IrstlmTest, LoudsReadersScoreAsIrstlm) {
  const ngram_tools::ArpaModel model = Train(3);
  for (int bits : {8, 16, 32}) {
    std::string image, error;
    ASSERT_TRUE(ngram_tools::WriteLoudsModel(model, bits, false, &image, &error)) << error;
    std::unique_ptr<LanguageModelReaderBase> lm;
    if (bits == 8) lm.reset(new Louds8NgramModelReader);
    if (bits == 16) lm.reset(new Louds16NgramModelReader);
    if (bits == 32) lm.reset(new CompactLoudsNgramModelReader);
    ASSERT_TRUE(lm->LoadFromMemoryChunk(lm_test::ChunkOf(image), "").ok()) << bits;
    EXPECT_GT(Compare(*lm, 3), 100) << bits;
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
