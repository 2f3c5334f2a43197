#include "quorra/engine/hmm/internal/decoder/viterbi_decoder.h"

#include <vector>

#include "gtest/gtest.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// Scores a state by its own score; no model.
class PlainDelegate : public StateViterbiDelegate {
 public:
  float ScoreTransition(const lib::viterbi::TransitionContext<DecodingState>& c,
                        uint64_t*) override {
    return c.node->state->score;
  }
  int32_t GetBeamSize(int) override { return 10; }
  bool IsValidTransition(const lib::viterbi::TransitionContext<DecodingState>&) override {
    return true;
  }
  uint64_t GetInitialStateKey() override { return 0; }
  bool UsesStateKeys() override { return false; }
  int32_t GetOrder() override { return 1; }
  bool UsesAlternateBeam(const DecodingState&, int) override { return false; }
};

DecodingState State(float score, bool exact_word) {
  DecodingState s;
  s.score = score;
  if (exact_word) {
    s.flags |= DecodingState::kExact;
    s.second_flags |= DecodingState::kSecondCleanPath;
  }
  return s;
}

TEST(EngineViterbiDecoderTest, SecondaryDecoderSeesOnlyFlaggedStates) {
  PlainDelegate delegate;
  ViterbiDecoder decoder;
  lib::viterbi::ViterbiDecoderOptions options;
  options.num_best_paths = 1;
  options.step_penalty = -0.5f;
  decoder.SetSetting(options, &delegate, 2);
  ASSERT_TRUE(decoder.has_secondary());
  const DecodingState plain = State(-1.0f, false), flagged = State(-2.0f, true);
  DecodingState half = State(-0.1f, false);
  half.flags |= DecodingState::kExact;  // the exact flag alone is not enough
  decoder.Forward(0, 1, plain);
  decoder.Forward(0, 1, flagged);
  decoder.Forward(0, 1, half);
  decoder.Finalize(1);
  std::vector<ScoredStatePath> paths;
  decoder.ResetAndGetBestPaths(1, &paths);
  // The secondary's path first, then the primary's one best path.
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0].from_secondary, 1);
  EXPECT_EQ(paths[0].states[0], &flagged);
  EXPECT_FLOAT_EQ(paths[0].score, -2.5f);
  EXPECT_EQ(paths[1].from_secondary, 0);
  EXPECT_EQ(paths[1].states[0], &half);
  EXPECT_TRUE(decoder.HasStates(1));

  decoder.Truncate(1);
  EXPECT_FALSE(decoder.HasStates(1));
  decoder.GetBestPaths(1, &paths);
  EXPECT_EQ(paths.size(), 2u);

  // Initialize drops the secondary.
  decoder.Initialize(options, &delegate);
  EXPECT_FALSE(decoder.has_secondary());
  decoder.Forward(0, 1, flagged);
  decoder.Finalize(1);
  decoder.ResetAndGetBestPaths(1, &paths);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].from_secondary, 0);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
