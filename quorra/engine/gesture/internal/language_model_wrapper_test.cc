#include "quorra/engine/gesture/internal/language_model_wrapper.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/gesture/internal/fake_ngram_reader.h"
#include "testing/log_capture.h"

namespace quorra {
namespace engine {
namespace gesture {
namespace {

constexpr int kError = 6;

class NotAModel : public hmm::DataModelInterface {};

class TableExpander : public TermExpanderInterface {
 public:
  std::map<std::string, std::vector<std::string>> forms;
  int calls = 0;
  std::vector<std::string> Expand(std::string_view term) override {
    ++calls;
    auto it = forms.find(std::string(term));
    return it == forms.end() ? std::vector<std::string>() : it->second;
  }
};

// Owns one holder reference for the test's lifetime.
struct Holder {
  explicit Holder(hmm::DataModelInterface* model) : holder(new hmm::RefCountedDataModel(model)) {}
  ~Holder() { hmm::RefCountedDataModel::Unref(holder); }
  hmm::RefCountedDataModel* holder;
};

float Score(const LanguageModelWrapper& lm, const std::vector<std::string_view>& terms) {
  return lm.NewScorerOrNull("<S>", "")->TermsLogProb(terms);
}

TEST(LanguageModelWrapperTest, WithoutAUsableModelEveryQueryIsMinusInfinity) {
  LanguageModelWrapper none(nullptr, nullptr);
  EXPECT_EQ(-INFINITY, Score(none, {"a"}));
  EXPECT_EQ(-INFINITY, Score(none, {"a", "b"}));
  EXPECT_FALSE(none.SupportsNextTermLogProbs());
  EXPECT_FALSE(none.ContainsTerm("a"));

  // A model of another kind is refused by its holder's checked cast.
  Holder other(new NotAModel);
  testing_util::ScopedLogCapture capture;
  LanguageModelWrapper wrong(other.holder, other.holder);
  EXPECT_EQ(2, capture.Count(kError, "The data model is not of the class its user expects."));
  EXPECT_EQ(-INFINITY, Score(wrong, {"a"}));
  // One reference per role, on top of the test's own.
  EXPECT_EQ(3, other.holder->ref_count_for_testing());
}

TEST(LanguageModelWrapperTest, ScoresTheLastTermGivenTheOrderMinusOnePrecedingOnes) {
  auto* reader = new FakeNgramReader({"a", "b", "c", "d"}, 3);
  reader->scores[{1, 2, 3}] = -1.5f;
  Holder model(reader);
  LanguageModelWrapper lm(model.holder, nullptr);
  EXPECT_FLOAT_EQ(-1.5f, Score(lm, {"a", "b", "c", "d"}));
  ASSERT_EQ(1u, reader->asked.size());
  EXPECT_EQ((std::vector<int>{1, 2, 3}), reader->asked[0]);
  // Fewer terms than the order: all of them.
  EXPECT_FLOAT_EQ(-50.0f, Score(lm, {"d"}));
  EXPECT_EQ((std::vector<int>{3}), reader->asked.back());
  // An unknown word has no id.
  EXPECT_EQ(-INFINITY, Score(lm, {"a", "zz"}));
  EXPECT_EQ(-INFINITY, Score(lm, {}));
}

TEST(LanguageModelWrapperTest, AJamoTermTheModelDoesNotKnowIsLookedUpComposed) {
  // A syllable model, as Korean gestures are scored: the lexicon's terms are
  // the jamo the keys type. A model may answer an unknown word with no id
  // or with its unknown-word id (5 here).
  for (int unknown : {-1, 5}) {
    SCOPED_TRACE(unknown);
    auto* reader = new FakeNgramReader({"한", "국", "환", "ㄱㅏ", "가", "<unk>"}, 3);
    reader->unknown_id = unknown;
    reader->scores[{0, 1}] = -1.0f;
    reader->scores[{2, 1}] = -7.0f;
    Holder model(reader);
    LanguageModelWrapper lm(model.holder, nullptr);
    EXPECT_FLOAT_EQ(-1.0f, Score(lm, {"ㅎㅏㄴ", "ㄱㅜㄱ"}));
    EXPECT_FLOAT_EQ(-7.0f, Score(lm, {"ㅎㅗㅏㄴ", "ㄱㅜㄱ"}));
    EXPECT_FLOAT_EQ(-1.0f, Score(lm, {"한", "국"}));
    // A spelling the model knows is taken as it is.
    reader->asked.clear();
    Score(lm, {"ㄱㅏ"});
    EXPECT_EQ((std::vector<std::vector<int>>{{3}}), reader->asked);
    // Neither the jamo nor their composition known, or no syllables
    // spelled: the look-up's own answer.
    reader->asked.clear();
    for (const char* term : {"ㄷㅏ", "ㄱ", "dog"}) Score(lm, {term});
    if (unknown < 0) {
      EXPECT_TRUE(reader->asked.empty());
    } else {
      EXPECT_EQ((std::vector<std::vector<int>>{{5}, {5}, {5}}), reader->asked);
    }
  }
}

TEST(LanguageModelWrapperTest, AnOrderBelowOneScoresNothing) {
  for (int order : {0, -3}) {
    auto* reader = new FakeNgramReader({"a"}, order);
    Holder model(reader);
    LanguageModelWrapper lm(model.holder, nullptr);
    EXPECT_EQ(-INFINITY, Score(lm, {"a"})) << order;
    EXPECT_TRUE(reader->asked.empty());
  }
}

TEST(LanguageModelWrapperTest, TheBestSpellingWinsAndAnUnexpandedTermHasNoIds) {
  auto* reader = new FakeNgramReader({"p", "x1", "x2", "q"}, 2);
  reader->scores[{0, 1}] = -5.0f;
  reader->scores[{0, 2}] = -2.0f;
  Holder model(reader);
  LanguageModelWrapper lm(model.holder, nullptr);
  auto expander = std::make_unique<TableExpander>();
  expander->forms["p"] = {"p"};
  expander->forms["x"] = {"x1", "x2"};
  TableExpander* forms = expander.get();
  lm.set_term_expander(std::move(expander));

  EXPECT_FLOAT_EQ(-2.0f, Score(lm, {"p", "x"}));
  EXPECT_EQ((std::vector<std::vector<int>>{{0, 1}, {0, 2}}), reader->asked);

  // "q" is a word of the model, but the expander gives it no form: the term
  // itself is never looked up.
  reader->looked_up.clear();
  EXPECT_EQ(-INFINITY, Score(lm, {"p", "q"}));
  EXPECT_EQ(-INFINITY, Score(lm, {"q", "p"}));
  for (const std::string& w : reader->looked_up) EXPECT_NE("q", w);

  // Forms come from the cache once a word was expanded.
  const int calls = forms->calls;
  EXPECT_FLOAT_EQ(-2.0f, Score(lm, {"p", "x"}));
  EXPECT_EQ(calls, forms->calls);
}

TEST(LanguageModelWrapperTest, TheWordCacheEvictsTheLeastRecentlyUsedWord) {
  std::vector<std::string> words;
  for (int i = 0; i <= LanguageModelWrapper::kCachedWords; ++i) {
    words.push_back("w" + std::to_string(i));
  }
  Holder model(new FakeNgramReader(words, 2));
  LanguageModelWrapper lm(model.holder, nullptr);
  auto scorer = lm.NewScorerOrNull("", "");
  for (const std::string& w : words) scorer->TermsLogProb({w});
  auto* cache = lm.word_id_cache_for_testing();
  auto cached = [&](const std::string& key) {
    std::vector<int>* v = cache->Lookup(key, false);
    if (v != nullptr) cache->Release(key, v, false);
    return v != nullptr;
  };
  EXPECT_FALSE(cached("w0"));
  EXPECT_TRUE(cached("w1"));
  EXPECT_TRUE(cached(words.back()));

  // A hit makes the word recent: w1 survives the next new word, w2 goes.
  scorer->TermsLogProb({"w1"});
  scorer->TermsLogProb({"w0"});
  EXPECT_TRUE(cached("w1"));
  EXPECT_FALSE(cached("w2"));
}

TEST(LanguageModelWrapperTest, DecodedTermsAreNotScored) {
  LanguageModelWrapper lm(nullptr, nullptr);
  testing_util::ScopedLogCapture capture;
  EXPECT_EQ(-INFINITY, lm.NewScorerOrNull("", "")->DecodedTermsLogProb({"a"}));
  EXPECT_EQ(1, capture.Count(kError, "DecodedTermsLogProb is not implemented."));
}

TEST(TermExpanderTest, WithoutATokenDictionaryNothingExpands) {
  Holder other(new NotAModel);
  for (hmm::RefCountedDataModel* holder : {static_cast<hmm::RefCountedDataModel*>(nullptr),
                                           other.holder}) {
    testing_util::ScopedLogCapture capture;
    TermExpander expander(holder, nullptr);
    EXPECT_EQ(1, capture.Count(kError, "The term expander has no token dictionary; terms are "
                                       "not expanded."));
    EXPECT_TRUE(expander.Expand("a").empty());
  }
  EXPECT_EQ(1, other.holder->ref_count_for_testing());
}

}  // namespace
}  // namespace gesture
}  // namespace engine
}  // namespace quorra
