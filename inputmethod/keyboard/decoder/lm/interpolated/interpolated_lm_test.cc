/*
 * Tests the mixture against fake models whose probabilities are set by hand, so each expected
 * score can be worked out on paper. The fakes also record the contexts, limits and term sequences
 * they are given and count their live scorers. The tests use these records to check which
 * components were asked, in what way, and that partly built scorers are released. Unusable
 * weights, refusing components and null models are covered too.
 */
#include "inputmethod/keyboard/decoder/lm/interpolated/interpolated_lm.h"

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace decoder {
namespace lm {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int kError = 6;

using Terms = std::vector<std::string_view>;
using NextTerms = std::vector<std::pair<std::string, float>>;

// A model with fixed probabilities of single terms, whatever the context.
// Its next terms are given as they are, so that the mixture's own clearing
// and limits show; `dirty_next_terms` makes the scorer append without
// clearing, as a careless component might.
class FakeModel : public LanguageModelInterface {
 public:
  FakeModel(std::map<std::string, float> probs, bool next_terms = true)
      : probs_(std::move(probs)), next_terms_(next_terms) {}

  std::unique_ptr<LanguageModelScorerInterface> NewScorerOrNull(
      std::string_view context,
      std::string_view second_context) const override {
    // Recorded before the refusal check, so a test can tell a model that refused from one that was
    // never asked.
    last_context = std::string(context);
    last_second_context = std::string(second_context);
    if (refuse) return nullptr;
    // Balanced by the Scorer destructor; zero means every scorer handed out has been destroyed.
    ++live_scorers;
    return std::make_unique<Scorer>(this);
  }
  bool SupportsNextTermLogProbs() const override { return next_terms_; }
  bool ContainsTerm(std::string_view term) const override {
    return probs_.count(std::string(term)) > 0;
  }

  bool refuse = false;
  bool dirty_next_terms = false;
  NextTerms next;  // what NextTermLogProbs proposes
  // These records are mutable because NewScorerOrNull is const and the scorers hold a const
  // pointer to the model.
  mutable int live_scorers = 0;
  // Stays -1 until some scorer is asked for next terms.
  mutable int limit_seen = -1;
  mutable std::string last_context, last_second_context;
  mutable std::vector<std::string> terms_log_prob_calls;

 private:
  class Scorer : public LanguageModelScorerInterface {
   public:
    explicit Scorer(const FakeModel* model) : model_(model) {}
    ~Scorer() override { --model_->live_scorers; }

    // Subtracting 1 from the log divides the probability by e; -infinity stays -infinity. The call
    // is recorded in terms_log_prob_calls as well.
    float DecodedTermsLogProb(const Terms& terms) override {
      // Distinct from TermsLogProb so that the two slots cannot be mixed up.
      return TermsLogProb(terms) - 1.0f;
    }
    float TermsLogProb(const Terms& terms) override {
      std::string joined;
      for (std::string_view t : terms) {
        if (!joined.empty()) joined += ' ';
        joined += t;
      }
      model_->terms_log_prob_calls.push_back(joined);
      // Only the last term decides the score, so `terms` must not be empty; the earlier ones show
      // up just in the recorded string.
      auto it = model_->probs_.find(std::string(terms.back()));
      return it == model_->probs_.end() ? -kInf : it->second;
    }
    void NextTermLogProbs(const Terms&, int limit, NextTerms* out) override {
      model_->limit_seen = limit;
      if (!model_->dirty_next_terms) out->clear();
      // The limit is recorded but not applied: all of `next` is handed over.
      out->insert(out->end(), model_->next.begin(), model_->next.end());
    }

   private:
    const FakeModel* model_;
  };

  std::map<std::string, float> probs_;
  bool next_terms_;
};

TEST(InterpolatedLmTest, MixesProbabilitiesWithNormalisedWeights) {
  FakeModel a({{"x", std::log(0.5f)}, {"only_a", std::log(0.4f)}});
  FakeModel b({{"x", std::log(0.1f)}});
  // The weights sum to 4, so the components count 0.25 and 0.75.
  InterpolatedLm lm({{&a, 1.0f}, {&b, 3.0f}});
  std::unique_ptr<LanguageModelScorerInterface> scorer =
      lm.NewScorerOrNull("<S> hello", "second");
  ASSERT_NE(nullptr, scorer);
  EXPECT_EQ("<S> hello", a.last_context);
  EXPECT_EQ("second", b.last_second_context);

  // 0.25 * 0.5 + 0.75 * 0.1 = 0.2
  EXPECT_NEAR(std::log(0.2f), scorer->TermsLogProb({"x"}), 1e-5);
  // A component that does not know the term contributes nothing.
  EXPECT_NEAR(std::log(0.25f * 0.4f), scorer->TermsLogProb({"only_a"}), 1e-5);
  // Nobody knows it.
  EXPECT_EQ(-kInf, scorer->TermsLogProb({"nobody"}));
  // The same mixture over the other slot.
  EXPECT_NEAR(std::log(0.2f / std::exp(1.0f)),
              scorer->DecodedTermsLogProb({"x"}), 1e-5);
  EXPECT_EQ(-kInf, scorer->DecodedTermsLogProb({"nobody"}));

  // Both are false although each fake offers next terms and knows "x".
  EXPECT_FALSE(lm.SupportsNextTermLogProbs());
  EXPECT_FALSE(lm.ContainsTerm("x"));
}

TEST(InterpolatedLmTest, NullScorerOfAnyComponentGivesNull) {
  FakeModel a({{"x", 0.0f}});
  FakeModel b({{"x", 0.0f}});
  FakeModel c({{"x", 0.0f}});
  // The middle component refuses, leaving one scorer already made before it and one model after it
  // that should not be reached.
  b.refuse = true;
  InterpolatedLm lm({{&a, 1.0f}, {&b, 1.0f}, {&c, 1.0f}});
  testing_util::ScopedLogCapture capture;
  EXPECT_EQ(nullptr, lm.NewScorerOrNull("ctx", ""));
  EXPECT_EQ(1, capture.Count(kError, "NewScorerOrNull should not return null"));
  EXPECT_EQ("ctx", a.last_context);
  EXPECT_EQ(0, a.live_scorers);   // destroyed again
  EXPECT_EQ("", c.last_context);  // never asked
}

TEST(InterpolatedLmTest, NoComponentsGiveNoScorerSilently) {
  testing_util::ScopedLogCapture capture;
  InterpolatedLm lm({});
  EXPECT_EQ(nullptr, lm.NewScorerOrNull("", ""));
  // The constructor reports bad weights only when there are components.
  EXPECT_TRUE(capture.lines().empty());
}

TEST(InterpolatedLmTest, UnusableWeightsGiveNoScorer) {
  FakeModel a({{"x", 0.0f}});
  FakeModel b({{"x", 0.0f}});
  // In turn: a zero sum, a negative weight whose sum is still positive (-1 + 2 = 1), an infinity,
  // a NaN, and two finite weights whose float sum overflows.
  const std::vector<std::pair<float, float>> kWeights = {{0.0f, 0.0f},
                                                         {-1.0f, 2.0f},
                                                         {kInf, 1.0f},
                                                         {std::nanf(""), 1.0f},
                                                         {3e38f, 3e38f}};
  for (const auto& [wa, wb] : kWeights) {
    SCOPED_TRACE(testing::Message() << wa << ", " << wb);
    // Must exist before the model is built, since the error is logged in the constructor.
    testing_util::ScopedLogCapture capture;
    InterpolatedLm lm({{&a, wa}, {&b, wb}});
    EXPECT_EQ(1, capture.Count(kError, "Interpolation weights"));
    EXPECT_EQ(nullptr, lm.NewScorerOrNull("", ""));
  }
  // A zero weight beside a positive one is fine.
  InterpolatedLm lm({{&a, 0.0f}, {&b, 2.0f}});
  std::unique_ptr<LanguageModelScorerInterface> scorer =
      lm.NewScorerOrNull("", "");
  ASSERT_NE(nullptr, scorer);
  // The weights become 0 and 1, so the probability is 0 * 1 + 1 * 1 = 1, whose log is 0.
  EXPECT_FLOAT_EQ(0.0f, scorer->TermsLogProb({"x"}));
}

TEST(InterpolatedLmTest, NextTermsAreTheUnionScoredByEveryComponent) {
  FakeModel a({{"cat", std::log(0.2f)}, {"dog", std::log(0.1f)}});
  FakeModel b({{"cat", std::log(0.4f)}, {"emu", std::log(0.3f)}});
  FakeModel c({{"dog", std::log(0.5f)}}, /*next_terms=*/false);
  // Neither list is sorted, so the ascending order checked below has to come from the mixture.
  a.next = {{"dog", std::log(0.1f)}, {"cat", std::log(0.2f)}};
  b.next = {{"emu", std::log(0.3f)}, {"cat", std::log(0.4f)}};
  b.dirty_next_terms = true;  // appends to what it is given
  InterpolatedLm lm({{&a, 1.0f}, {&b, 2.0f}, {&c, 1.0f}});
  std::unique_ptr<LanguageModelScorerInterface> scorer =
      lm.NewScorerOrNull("", "");
  ASSERT_NE(nullptr, scorer);

  // The old entry must be gone afterwards, which the size check below confirms.
  NextTerms out = {{"stale", 0.0f}};
  // With a limit of 2 each, the two lists still unite to three terms.
  scorer->NextTermLogProbs({"the"}, 2, &out);
  EXPECT_EQ(2, a.limit_seen);
  EXPECT_EQ(2, b.limit_seen);
  EXPECT_EQ(-1, c.limit_seen);  // does not offer next terms

  // Weights 0.25, 0.5, 0.25; in ascending term order.
  ASSERT_EQ(3u, out.size());
  EXPECT_EQ("cat", out[0].first);
  // 0.05 + 0.2 = 0.25; c was asked too but does not know "cat".
  EXPECT_NEAR(std::log(0.25f * 0.2f + 0.5f * 0.4f), out[0].second, 1e-5);
  EXPECT_EQ("dog", out[1].first);  // b knows no "dog": it adds nothing
  // 0.025 + 0.125 = 0.15. c offers no next terms, yet its probability for "dog" still counts.
  EXPECT_NEAR(std::log(0.25f * 0.1f + 0.25f * 0.5f), out[1].second, 1e-5);
  EXPECT_EQ("emu", out[2].first);
  EXPECT_NEAR(std::log(0.5f * 0.3f), out[2].second, 1e-5);

  // Components that did not propose a term were asked with the terms followed
  // by it; proposers were not asked again.
  EXPECT_EQ((std::vector<std::string>{"the emu"}), a.terms_log_prob_calls);
  EXPECT_EQ((std::vector<std::string>{"the dog"}), b.terms_log_prob_calls);
  // c proposed nothing, so it is asked about every term, in the ascending order of the union.
  EXPECT_EQ((std::vector<std::string>{"the cat", "the dog", "the emu"}),
            c.terms_log_prob_calls);
}

TEST(InterpolatedLmTest, NextTermsOfASingleComponentAreNotCutToTheLimit) {
  FakeModel a({});
  // "c" has zero probability but was proposed, so it stays in the result with -infinity.
  a.next = {{"b", std::log(0.5f)}, {"a", std::log(0.25f)}, {"c", -kInf}};
  // A single weight of 4 normalises to 1, which leaves the component's own scores unchanged.
  InterpolatedLm lm({{&a, 4.0f}});
  std::unique_ptr<LanguageModelScorerInterface> scorer =
      lm.NewScorerOrNull("", "");
  NextTerms out;
  scorer->NextTermLogProbs({}, 1, &out);
  ASSERT_EQ(3u, out.size());
  EXPECT_EQ("a", out[0].first);
  EXPECT_NEAR(std::log(0.25f), out[0].second, 1e-6);
  EXPECT_EQ("b", out[1].first);
  EXPECT_EQ("c", out[2].first);
  EXPECT_EQ(-kInf, out[2].second);
  // With one component, each term already has its full mass and the second pass asks nothing.
  EXPECT_TRUE(a.terms_log_prob_calls.empty());
}

TEST(InterpolatedLmTest, NoComponentOfferingNextTermsGivesAnEmptyList) {
  FakeModel a({{"x", 0.0f}}, /*next_terms=*/false);
  InterpolatedLm lm({{&a, 1.0f}});
  std::unique_ptr<LanguageModelScorerInterface> scorer =
      lm.NewScorerOrNull("", "");
  NextTerms out = {{"stale", 0.0f}};
  scorer->NextTermLogProbs({}, 10, &out);
  // The output is cleared even though no component is asked for proposals.
  EXPECT_TRUE(out.empty());
}

TEST(InterpolatedLmDeathTest, NullComponentModel) {
  // The null check runs in the constructor, so building the model is enough to abort; no scorer is
  // requested.
  EXPECT_DEATH(InterpolatedLm({{nullptr, 1.0f}}), "Must be non NULL");
}

}  // namespace
}  // namespace lm
}  // namespace decoder
}  // namespace keyboard
