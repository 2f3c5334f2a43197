#include "inputmethod/keyboard/lm/louds/louds_lm_adapter.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "inputmethod/keyboard/lm/louds/louds_test_util.h"

namespace keyboard {
namespace decoder {
namespace lm {
namespace {

using ::keyboard::lm::louds::BuildModel;
using ::keyboard::lm::louds::LoadedModel;
using ::keyboard::lm::louds::LoadModel;
using louds_tools::ModelOptions;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

constexpr float kInf = std::numeric_limits<float>::infinity();

constexpr char kArpa[] = R"(\data\
\1-grams:
-1.0 <S> -0.5
-3.0 </S>
-2.0 a -0.3
-2.5 b -0.2
-3.0 c -0.4
-4.0 d
-2.2 e
-3.5 Dog
-5.0 the
-1.5 été
\2-grams:
-0.9 <S> a
-0.7 a b -0.1
-1.1 a d
-0.5 a e
-2.0 a </S>
-1.2 b c
\3-grams:
-0.4 a b c
\end\
)";

float Q(float log_prob) {
  const EqualSizeBinQuantizer q(25.0f, 8);
  return -q.Decode(q.Encode(-log_prob));
}

// An adapter over a model built from `arpa`; keeps the model's bytes.
struct Fixture {
  explicit Fixture(const std::string& arpa, const ModelOptions& options = {}) {
    LoadedModel loaded = LoadModel(BuildModel(arpa, options));
    bytes = std::move(loaded.bytes);
    EXPECT_NE(loaded.model, nullptr);
    if (loaded.model != nullptr) adapter.reset(new LoudsLmAdapter(std::move(loaded.model)));
  }
  float Score(const std::string& context, const std::vector<std::string_view>& terms) {
    return adapter->NewScorerOrNull(context, "")->TermsLogProb(terms);
  }
  std::vector<std::pair<std::string, float>> Predict(const std::string& context, int limit) {
    std::vector<std::pair<std::string, float>> out = {{"stale", 0.0f}};
    adapter->NewScorerOrNull(context, "")->NextTermLogProbs({}, limit, &out);
    return out;
  }
  std::unique_ptr<std::string> bytes;
  std::unique_ptr<LoudsLmAdapter> adapter;
};

ModelOptions NoBackoffs(unsigned order = 0) {
  ModelOptions options;
  options.write_backoffs = false;
  options.order = order;
  options.params.set_non_lowercase_backoff_penalty(-1.5f);
  options.lexicon_only_words = {{"zed", -6.0f}};
  return options;
}

TEST(LoudsLmScorerTest, ScoringCases) {
  ModelOptions with_backoffs;
  with_backoffs.lexicon_only_words = {{"zed", -6.0f}};
  with_backoffs.params.set_non_lowercase_backoff_penalty(-1.5f);
  Fixture backoffs(kArpa, with_backoffs);
  Fixture defaults(kArpa, NoBackoffs());
  Fixture order4(kArpa, NoBackoffs(4));
  struct Case {
    const char* name;
    Fixture* model;
    const char* context;
    std::vector<std::string_view> terms;
    float expected;
  };
  const Case cases[] = {
      {"trigram found", &backoffs, "a b", {"c"}, Q(-0.4f)},
      {"terms of the call extend the context", &backoffs, "", {"a", "b", "c"}, Q(-0.4f)},
      {"backoff to the bigram", &backoffs, "<S> a", {"b"}, Q(-0.7f)},
      {"backoff steps to the unigram", &backoffs, "a b", {"d"}, Q(-0.1f) + Q(-0.2f) + Q(-4.0f)},
      {"no penalty without a backoff", &backoffs, "", {"Dog"}, Q(-3.5f)},
      {"non-lowercase penalty", &backoffs, "b", {"Dog"}, Q(-0.2f) - 1.5f + Q(-3.5f)},
      {"unknown last term from the lexicon", &backoffs, "a", {"zed"}, Q(-0.3f) + Q(-6.0f)},
      {"unknown everywhere", &backoffs, "a", {"qqq"}, -kInf},
      {"no terms at all", &backoffs, "", {}, -kInf},
      {"default backoff per missing order", &defaults, "a b", {"the"}, -2.0f + Q(-5.0f)},
      {"default backoff and penalty", &defaults, "a b", {"Dog"}, -2.0f - 1.5f + Q(-3.5f)},
      {"short context costs no backoff", &defaults, "", {"the"}, Q(-5.0f)},
      {"unknown context word cuts the n-gram", &order4, "a zzz b", {"c"}, -2.0f + Q(-1.2f)},
      {"unknown term cuts the n-gram", &backoffs, "", {"a", "zzz", "b"}, Q(-2.5f)},
      {"context of two spaces", &backoffs, "a  b", {"c"}, Q(-0.4f)},
      {"only order - 1 context words count", &backoffs, "zzz a b", {"c"}, Q(-0.4f)},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(c.model->Score(c.context, c.terms), c.expected) << c.name;
  }
}

TEST(LoudsLmScorerTest, ScorerContext) {
  Fixture model(kArpa);
  auto ids = [&](const char* context) {
    auto scorer = model.adapter->NewScorerOrNull(context, "ignored");
    return static_cast<LoudsLmScorer*>(scorer.get())->context_ids();
  };
  EXPECT_EQ(ids("a b"), ids("a  b"));
  EXPECT_EQ(ids(" a b "), ids("a b"));
  EXPECT_THAT(ids("c <S> a b"), ElementsAre(4, 5));  // order 3 keeps two
  EXPECT_THAT(ids("<S> zzz"), ElementsAre(0, 2));
  EXPECT_THAT(ids(""), IsEmpty());
  auto scorer = model.adapter->NewScorerOrNull("a", "");
  EXPECT_EQ(scorer->DecodedTermsLogProb({"b"}), -kInf);
  EXPECT_TRUE(model.adapter->SupportsNextTermLogProbs());
}

TEST(LoudsLmScorerTest, ContainsTerm) {
  ModelOptions options;
  options.lexicon_only_words = {{"zed", -6.0f}};
  Fixture model(kArpa, options);
  EXPECT_TRUE(model.adapter->ContainsTerm("<S>"));
  EXPECT_TRUE(model.adapter->ContainsTerm("<NONE>"));
  EXPECT_TRUE(model.adapter->ContainsTerm("a"));
  EXPECT_TRUE(model.adapter->ContainsTerm("été"));
  EXPECT_TRUE(model.adapter->ContainsTerm("zed"));
  EXPECT_FALSE(model.adapter->ContainsTerm("ét"));
  EXPECT_FALSE(model.adapter->ContainsTerm("qqq"));
  EXPECT_FALSE(model.adapter->ContainsTerm(""));
}

TEST(LoudsLmScorerTest, PredictionsComeInByteOrder) {
  Fixture model(kArpa);
  // By score e, b, d; reserved "</S>" is never a prediction.
  EXPECT_THAT(model.Predict("a", 10),
              ElementsAre(Pair("b", Q(-0.7f)), Pair("d", Q(-1.1f)), Pair("e", Q(-0.5f))));
  EXPECT_THAT(model.Predict("a", 1), ElementsAre(Pair("e", Q(-0.5f))));
  EXPECT_THAT(model.Predict("a", 0), IsEmpty());
  EXPECT_THAT(model.Predict("", 10), IsEmpty());
  EXPECT_THAT(model.Predict("zzz", 10), IsEmpty());
  // After "a b": the trigram, then what "b" alone predicts beyond it.
  EXPECT_THAT(model.Predict("a b", 10), ElementsAre(Pair("c", Q(-0.4f))));
}

TEST(LoudsLmScorerTest, PredictionUnigramThresholdAppliesToLongContexts) {
  ModelOptions options;
  options.params.set_prediction_unigram_threshold(-2.8f);
  Fixture model(kArpa, options);
  // "c" (unigram -3.0) is refused below "a b" but found below "b".
  EXPECT_THAT(model.Predict("a b", 10), ElementsAre(Pair("c", Q(-0.1f) + Q(-1.2f))));
  EXPECT_THAT(model.Predict("b", 10), ElementsAre(Pair("c", Q(-1.2f))));
}

// A node of the n-gram trie that only leads to longer n-grams is no
// prediction: "x" has no bigram after "a", only the trigram "a x y".
TEST(LoudsLmScorerTest, PredictionsSkipNodesThatAreNotNgrams) {
  Fixture model(R"(\data\
\1-grams:
-1.0 a
-2.0 x
-2.0 y
\2-grams:
-0.5 a y
\3-grams:
-0.3 a x y
\end\
)");
  EXPECT_THAT(model.Predict("a", 10), ElementsAre(Pair("y", Q(-0.5f))));
  EXPECT_THAT(model.Predict("a x", 10), ElementsAre(Pair("y", Q(-0.3f))));
  // Scoring backs off past it to the unigram.
  EXPECT_FLOAT_EQ(model.Score("a", {"x"}), -1.0f + Q(-2.0f));
}

TEST(LoudsLmScorerTest, UnigramCacheFillsPredictions) {
  ModelOptions options;
  options.params.set_use_unigram_cache(true);
  Fixture model(kArpa, options);
  // Without a context only the cache speaks, 100 below each unigram.
  EXPECT_THAT(model.Predict("", 3),
              ElementsAre(Pair("a", Q(-2.0f) - 100), Pair("e", Q(-2.2f) - 100),
                          Pair("été", Q(-1.5f) - 100)));
  EXPECT_EQ(model.Predict("", 100).size(), 8u);  // every ordinary word
  // After "a" the cache adds words that no n-gram predicted.
  EXPECT_THAT(model.Predict("a", 5),
              ElementsAre(Pair("a", Q(-2.0f) - 100), Pair("b", Q(-0.7f)), Pair("d", Q(-1.1f)),
                          Pair("e", Q(-0.5f)), Pair("été", Q(-1.5f) - 100)));
  EXPECT_THAT(model.Predict("a", 0), IsEmpty());
}

TEST(LoudsLexiconAdapterTest, WalksTheByteTrie) {
  ModelOptions options;
  options.prefix_log_probs = true;
  Fixture model(kArpa, options);
  const LexiconInterface& lexicon = *model.adapter->lexicon();
  const LexiconNode root = lexicon.GetRoot();
  EXPECT_EQ(root.label, 0);
  EXPECT_EQ(root.id, 0);
  EXPECT_EQ(lexicon.GetNodeString(root), "");
  EXPECT_FALSE(lexicon.HasCodepointLabels());
  EXPECT_TRUE(lexicon.HasPrefixLogProbs());

  std::vector<LexiconNode> children;
  lexicon.GetChildren(root, &children);
  std::vector<int32_t> labels;
  for (const LexiconNode& n : children) labels.push_back(n.label);
  EXPECT_THAT(labels, ElementsAre('D', 'a', 'b', 'c', 'd', 'e', 't', 0xC3));
  // Below the first byte of "é": its second byte, as 169, not negative.
  const LexiconNode lead = children.back();
  std::vector<LexiconNode> below;
  lexicon.GetChildren(lead, &below);
  ASSERT_EQ(below.size(), 1u);
  EXPECT_EQ(below[0].label, 0xA9);
  EXPECT_EQ(lexicon.GetNodeString(below[0]), "é");
  EXPECT_FALSE(lexicon.IsTerminal(below[0]));
  float value = 0;
  ASSERT_TRUE(lexicon.GetPrefixLogProb(below[0], &value));
  EXPECT_FLOAT_EQ(value, Q(-1.5f));  // the best word below: "été"

  // Down to the leaf "été".
  LexiconNode node = below[0];
  for (int label : {int{'t'}, 0xC3, 0xA9}) {
    std::vector<LexiconNode> next;
    lexicon.GetChildren(node, &next);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].label, label);
    node = next[0];
  }
  EXPECT_EQ(lexicon.GetNodeString(node), "été");
  ASSERT_TRUE(lexicon.GetTerminalValue(node, &value));
  EXPECT_FLOAT_EQ(value, Q(-1.5f));
  std::vector<LexiconNode> leaf_children = {LexiconNode{1, 1}};
  lexicon.GetChildren(node, &leaf_children);
  EXPECT_EQ(leaf_children.size(), 1u);  // a leaf appends nothing

  // Nodes that are not there.
  value = 7.0f;
  EXPECT_FALSE(lexicon.GetTerminalValue(root, &value));
  EXPECT_FALSE(lexicon.GetTerminalValue(LexiconNode{0, -1}, &value));
  EXPECT_FALSE(lexicon.GetTerminalValue(LexiconNode{0, 1 << 30}, &value));
  EXPECT_FALSE(lexicon.GetPrefixLogProb(LexiconNode{0, -5}, &value));
  EXPECT_EQ(value, 7.0f);
  EXPECT_EQ(lexicon.GetNodeString(LexiconNode{0, int64_t{1} << 40}), "");
  lexicon.GetChildren(LexiconNode{0, -1}, &leaf_children);
  EXPECT_EQ(leaf_children.size(), 1u);
}

TEST(LoudsLexiconAdapterTest, WithoutPrefixLogProbs) {
  Fixture model(kArpa);
  const LexiconInterface& lexicon = *model.adapter->lexicon();
  EXPECT_FALSE(lexicon.HasPrefixLogProbs());
  std::vector<LexiconNode> children;
  lexicon.GetChildren(lexicon.GetRoot(), &children);
  float value = 0;
  EXPECT_FALSE(lexicon.GetPrefixLogProb(children[0], &value));
}

}  // namespace
}  // namespace lm
}  // namespace decoder
}  // namespace keyboard
