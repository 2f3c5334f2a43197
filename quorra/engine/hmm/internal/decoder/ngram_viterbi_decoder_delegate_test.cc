/*
 * Checks the delegate first on hand-built path nodes with a fake language model, then inside the
 * engine's decoder. The scoring tests give each fake n-gram a known score, so that the expected
 * sum can be worked out by hand. In these models word id 1 serves as the sentence start and id 0
 * as the unknown word. Nodes point at states on the stack, which have to outlive the calls that
 * read them.
 */
#include "quorra/engine/hmm/internal/decoder/ngram_viterbi_decoder_delegate.h"

#include <cmath>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/decoder/viterbi_decoder.h"
#include "quorra/engine/lib/viterbi/fast_log.h"
#include "testing/fake_ngram_model.h"
#include "testing/fake_state_provider.h"
#include "testing/log_capture.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using lib::viterbi::PathNode;
using lib::viterbi::TransitionContext;

// The other fields keep their defaults, the beam size among them.
proto::DecoderSetting Setting(float weight, int mode = 0) {
  proto::DecoderSetting setting;
  setting.set_lm_interpolation_weight(weight);
  setting.set_lm_score_combining_mode(static_cast<proto::DecoderSetting::LmScoreCombiningMode>(mode));
  return setting;
}

// Vertices and provider stay at their defaults, since ScoreTransition reads only the word id and
// the three scores.
DecodingState Word(int id, float score = 0.0f, float dictionary = 0.0f, float extra = 0.0f) {
  DecodingState s;
  s.word_id = id;
  s.score = score;
  s.dictionary_score = dictionary;
  s.extra_score = extra;
  return s;
}

TEST(NGramViterbiDecoderDelegateTest, BeamSizesShrinkWithTheVertex) {
  NGramViterbiDecoderDelegate delegate;
  delegate.SetSetting(proto::DecoderSetting());  // beam size 77
  // Vertices 0 and 1 get the full beam. After that 77 is multiplied by 0.4, 0.3, 0.25 and 0.22,
  // giving 30.8, 23.1, 19.25 and 16.94, each cut to a whole number.
  const int expected[] = {77, 77, 30, 23, 19, 16};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(delegate.GetBeamSize(i), expected[i]) << i;
  proto::DecoderSetting zero;
  // An explicit zero must stay zero and not fall back to the default of 77.
  zero.set_viterbi_beam_size(0);
  delegate.SetSetting(zero);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(delegate.GetBeamSize(i), 0);
}

TEST(NGramViterbiDecoderDelegateTest, WeightsAreClamped) {
  NGramViterbiDecoderDelegate delegate;
  // The logarithms are taken of the clamped weight in double.
  struct Case {
    float given;
    // 0.1f widened to double is not the double 0.1, so the expected value has to start from the
    // float as the delegate does. Otherwise the exact comparisons of the logarithms could miss by
    // a last digit.
    double kept;
  } cases[] = {{0.0f, 1e-4}, {1.0f, 0.9999}, {-3.0f, 1e-4}, {0.1f, double{0.1f}}, {NAN, 1e-4}};
  for (const Case& c : cases) {
    delegate.SetSetting(Setting(c.given));
    EXPECT_EQ(delegate.weight(), static_cast<float>(c.kept)) << c.given;
    EXPECT_EQ(delegate.log_weight(), static_cast<float>(std::log(c.kept)));
    EXPECT_EQ(delegate.log_one_minus_weight(), static_cast<float>(std::log(1.0 - c.kept)));
  }
}

TEST(NGramViterbiDecoderDelegateTest, WithoutAModelOnlyTheStateCounts) {
  NGramViterbiDecoderDelegate delegate;
  delegate.SetSetting(Setting(0.5f));
  const DecodingState s = Word(5, -1.0f, -2.0f, -4.0f);
  PathNode<DecodingState> node;
  node.state = &s;
  TransitionContext<DecodingState> c;
  c.node = &node;
  // -1 - 2 = -3: neither the extra score of -4 nor the weight of 0.5 enters.
  EXPECT_EQ(delegate.ScoreTransition(c, nullptr), -3.0f);
  EXPECT_TRUE(delegate.IsValidTransition(c));
  EXPECT_FALSE(delegate.UsesStateKeys());
  EXPECT_EQ(delegate.GetOrder(), 1);
  EXPECT_EQ(delegate.GetInitialStateKey(), 0u);
  // A model without order counts as none.
  testing_util::FakeNGramModel flat(0, false);
  delegate.SetLanguageModel(&flat);
  EXPECT_EQ(delegate.language_model(), nullptr);
  EXPECT_EQ(delegate.ScoreTransition(c, nullptr), -3.0f);
}

TEST(NGramViterbiDecoderDelegateTest, InterpolatesWithThePaddedHistory) {
  testing_util::FakeNGramModel lm(3, false);
  const int a = lm.AddWord("a"), b = lm.AddWord("b");
  lm.SetScore({1, 1, a}, -1.5f);  // a after two sentence starts
  lm.SetScore({1, a, b}, -0.5f);
  NGramViterbiDecoderDelegate delegate;
  delegate.SetSetting(Setting(0.25f));
  delegate.SetLanguageModel(&lm);
  EXPECT_EQ(delegate.GetOrder(), 3);

  const DecodingState sa = Word(a, -1.0f, -2.0f, -0.25f), sb = Word(b, 0.0f, -3.0f);
  // The initial node carries no state, which ends the walk back. Scoring na therefore looks up {1,
  // 1, a}, and scoring nb looks up {1, a, b}.
  PathNode<DecodingState> initial, na, nb;
  na.state = &sa;
  na.previous = &initial;
  nb.state = &sb;
  nb.previous = &na;
  TransitionContext<DecodingState> c;
  c.order = 3;
  c.node = &na;
  const float lw = delegate.log_weight(), l1w = delegate.log_one_minus_weight();
  // With w = 0.25 the two sides are about -3.39 and -1.79, their log sum is -1.60, and the total
  // comes to about -2.85.
  EXPECT_FLOAT_EQ(delegate.ScoreTransition(c, nullptr),
                  -1.0f + lib::viterbi::LogAddExp(lw - 2.0f, -1.5f + l1w) - 0.25f);
  c.node = &nb;
  // Only the step into b is scored, about -0.76; the score of a before it is for the search to
  // add.
  EXPECT_FLOAT_EQ(delegate.ScoreTransition(c, nullptr),
                  lib::viterbi::LogAddExp(lw - 3.0f, -0.5f + l1w));
}

TEST(NGramViterbiDecoderDelegateTest, KeyedModelsScoreByHistory) {
  testing_util::FakeNGramModel lm(2, true);
  const int a = lm.AddWord("a");
  lm.SetScore({1, a}, -1.0f);
  // The excluded word is added straight after a, which is why its state below uses the id a + 1.
  lm.set_excluded_id(lm.AddWord("x"));
  NGramViterbiDecoderDelegate delegate;
  delegate.SetSetting(Setting(0.5f, 1));
  delegate.SetLanguageModel(&lm);
  EXPECT_TRUE(delegate.UsesStateKeys());
  EXPECT_EQ(delegate.GetInitialStateKey(), lm.GetSentenceStartHistory());
  // Mode 1: the correction is minus the unknown word's score.
  EXPECT_FLOAT_EQ(delegate.log_weight(), 20.0f);
  EXPECT_FLOAT_EQ(delegate.log_one_minus_weight(), 0.0f);

  const DecodingState sa = Word(a, -0.5f, -7.0f), unknown = Word(0, 0.0f, -7.0f);
  const DecodingState excluded = Word(a + 1);
  PathNode<DecodingState> node;
  node.state = &sa;
  TransitionContext<DecodingState> c;
  c.node = &node;
  c.source_key = lm.GetSentenceStartHistory();
  uint64_t key = 0;
  // -0.5 - 1.0: in mode 1 the dictionary score of -7 does not count for a word the model knows.
  EXPECT_FLOAT_EQ(delegate.ScoreTransition(c, &key), -1.5f);
  // The key handed back stands for the history after a, ready to be the source key of the next
  // step.
  EXPECT_EQ(key, lm.GetHistoryFromNGram(&a, 1));
  // The unknown word: its dictionary score stands in for the model's.
  node.state = &unknown;
  // The model's -20 and the correction of +20 cancel, so the dictionary score of -7 is what
  // remains.
  EXPECT_FLOAT_EQ(delegate.ScoreTransition(c, &key), -20.0f + 20.0f - 7.0f);
  node.state = &excluded;
  EXPECT_FALSE(delegate.IsValidTransition(c));
}

TEST(NGramViterbiDecoderDelegateTest, AnUnknownModeOnTheWireReadsAsInterpolation) {
  testing_util::FakeNGramModel lm(2, false);
  NGramViterbiDecoderDelegate delegate;
  delegate.SetLanguageModel(&lm);
  proto::DecoderSetting setting = Setting(0.5f);
  // Enum values beyond the known ones can only arrive as raw fields; set the
  // stored value through the reflection-free path of a re-parse.
  std::string bytes = setting.SerializeAsString();
  bytes += std::string("\xd8\x03\x05", 3);  // field 59, varint 5
  proto::DecoderSetting parsed;
  // The parse succeeds despite the unlisted value, so SetSetting takes the branch of mode 0 and
  // not the one that logs an error.
  ASSERT_TRUE(parsed.ParseFromString(bytes));
  delegate.SetSetting(parsed);
  // The unknown value stays an unknown field: the mode reads as 0.
  EXPECT_EQ(delegate.combining_mode(), 0);
}

TEST(NGramViterbiDecoderDelegateTest, CompletionStatesUseTheAlternateBeam) {
  NGramViterbiDecoderDelegate delegate;
  testing_util::FakeStateProvider completion(4), word(2);
  DecodingState s;
  // A state without a provider comes first, as the delegate must not ask a null provider for its
  // type.
  EXPECT_FALSE(delegate.UsesAlternateBeam(s, 1));
  s.provider = &word;
  EXPECT_FALSE(delegate.UsesAlternateBeam(s, 1));
  s.provider = &completion;
  EXPECT_TRUE(delegate.UsesAlternateBeam(s, 1));
}

// End to end: the engine's decoder with this delegate prefers the path the
// bigram likes.
TEST(NGramViterbiDecoderDelegateTest, DrivesTheEngineDecoder) {
  // Both ways of passing the history, by key and by word ids, have to rank the paths alike.
  for (bool keyed : {false, true}) {
    testing_util::FakeNGramModel lm(2, keyed);
    const int a = lm.AddWord("a"), b = lm.AddWord("b"), c = lm.AddWord("c");
    lm.SetScore({1, a}, -1.0f);
    lm.SetScore({1, b}, -1.0f);
    lm.SetScore({a, c}, -0.1f);
    lm.SetScore({b, c}, -5.0f);
    NGramViterbiDecoderDelegate delegate;
    // At the smallest weight the model decides almost alone, so the bigram scores below nearly are
    // the step scores.
    delegate.SetSetting(Setting(0.0001f));
    delegate.SetLanguageModel(&lm);
    ViterbiDecoder decoder;
    lib::viterbi::ViterbiDecoderOptions options;
    options.num_best_paths = 2;
    decoder.SetSetting(options, &delegate, 0);
    // After one word b leads with 0.5 - 1 = -0.5 against -1 for a. The step to c turns this round:
    // about -1.1 through a and -5.5 through b.
    const DecodingState sa = Word(a), sb = Word(b, 0.5f), sc = Word(c);
    decoder.Forward(0, 1, sa);
    decoder.Forward(0, 1, sb);
    decoder.Forward(1, 2, sc);
    decoder.Finalize(2);
    std::vector<ScoredStatePath> paths;
    decoder.ResetAndGetBestPaths(2, &paths);
    ASSERT_EQ(paths.size(), 2u) << keyed;
    // The states are compared by address, so the decoder must hand back the very objects passed to
    // Forward, and these must live until the paths are read.
    EXPECT_EQ(paths[0].states[0], &sa) << keyed;
    EXPECT_EQ(paths[1].states[0], &sb) << keyed;
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
