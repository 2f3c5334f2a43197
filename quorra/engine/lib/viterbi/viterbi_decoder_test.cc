/*
 * Checks the decoder against a brute-force search over small random lattices, and its edge cases
 * against lattices built by hand. A bigram delegate with a seeded random table scores the arcs,
 * and its public fields let a test forbid a word, send it to the alternate beam or count the
 * scoring calls. Paths are returned as pointers to the arcs that were fed in, so the arcs must
 * outlive the decoding, and tests can tell equal arcs apart by address. Arcs are fed in order of
 * their start vertex, because leaving a vertex closes it.
 */
#include "quorra/engine/lib/viterbi/viterbi_decoder.h"

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "gtest/gtest.h"
#include "testing/log_capture.h"

namespace quorra {
namespace engine {
namespace lib {
namespace viterbi {
namespace {

// The element type of the decoder: an edge of the lattice that carries a word and its own score.
struct Arc {
  int from;
  int to;
  int word;  // 1 .. kWords
  float score;
};

constexpr int kWords = 4;

// A bigram over words 0 (sentence start) .. kWords, either by history (the
// previous node's word) or by state keys (the previous word as the key).
class BigramDelegate : public ViterbiDecoderDelegate<Arc> {
 public:
  // The same seed gives the same table in both modes, so history and keyed runs can be held to the
  // same expected paths.
  explicit BigramDelegate(uint32_t seed, bool keyed = false) : keyed_(keyed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-3.0f, 0.0f);
    for (auto& row : bigram_) {
      for (float& s : row) s = d(rng);
    }
  }
  float Bigram(int previous, int word) const { return bigram_[previous][word]; }

  // Both modes must find the same previous word. In history mode the initial node has no state,
  // which leaves `previous` at 0, the sentence start. In keyed mode the word comes from the source
  // key, and the current word becomes the key of the new node. `out_key` is null in history mode
  // and must not be written there.
  float ScoreTransition(const TransitionContext<Arc>& c, uint64_t* out_key) override {
    ++transitions;
    const Arc* arc = c.node->state;
    int previous = 0;
    if (keyed_) {
      previous = static_cast<int>(c.source_key);
      *out_key = static_cast<uint64_t>(arc->word);
    } else if (c.node->previous != nullptr && c.node->previous->state != nullptr) {
      previous = c.node->previous->state->word;
    }
    return arc->score + bigram_[previous][arc->word];
  }
  int32_t GetBeamSize(int) override { return beam_size; }
  bool IsValidTransition(const TransitionContext<Arc>& c) override {
    return c.node->state->word != invalid_word;
  }
  // Key 0 selects the sentence start row, just as a missing state does in history mode.
  uint64_t GetInitialStateKey() override { return 0; }
  bool UsesStateKeys() override { return keyed_; }
  // Order 2: one previous word decides the score, as the table needs.
  int32_t GetOrder() override { return 2; }
  bool UsesAlternateBeam(const Arc& arc, int) override { return arc.word == alternate_word; }

  // Far more than these small lattices can fill, so nothing is dropped unless a test lowers it.
  int beam_size = 1000;
  // No word is -1, so by default no transition is forbidden and no arc goes to the alternate beam.
  int invalid_word = -1;
  int alternate_word = -1;
  int transitions = 0;
  bool keyed_;

 private:
  float bigram_[kWords + 1][kWords + 1];
};

// Gives each vertex from 1 to `last` one to three incoming arcs from lower vertices. As `from` is
// below `to`, every vertex can be reached from 0, and at least one full path exists.
std::vector<Arc> RandomLattice(std::mt19937* rng, int last) {
  std::uniform_real_distribution<float> d(-2.0f, 0.0f);
  std::vector<Arc> arcs;
  for (int to = 1; to <= last; ++to) {
    const int count = 1 + (*rng)() % 3;
    for (int k = 0; k < count; ++k) {
      arcs.push_back({static_cast<int>((*rng)() % to), to, 1 + static_cast<int>((*rng)() % kWords),
                      d(*rng)});
    }
  }
  // Sorting by start vertex puts all arcs into a vertex ahead of those leaving it, since an arc
  // into v starts below v. The decoder needs this order.
  std::stable_sort(arcs.begin(), arcs.end(),
                   [](const Arc& a, const Arc& b) { return a.from < b.from; });
  return arcs;
}

struct BrutePath {
  float score;
  std::vector<const Arc*> arcs;
};

// Walks every path from vertex 0 to `last` depth first and returns them all, best first. The paths
// point into `arcs`, like those of the decoder, so the two can be compared directly.
std::vector<BrutePath> Enumerate(const std::vector<Arc>& arcs, const BigramDelegate& lm,
                                 float step, int last) {
  std::vector<BrutePath> out;
  std::vector<const Arc*> path;
  std::function<void(int, int, float)> walk = [&](int v, int previous, float score) {
    if (v == last) {
      out.push_back({score, path});
      return;
    }
    for (const Arc& a : arcs) {
      if (a.from != v) continue;
      path.push_back(&a);
      // Mirrors the decoder's sum: arc score plus bigram, then the step penalty once per arc. At
      // -0.5 a path of three arcs pays -1.5.
      walk(a.to, a.word, score + (a.score + lm.Bigram(previous, a.word)) + step);
      path.pop_back();
    }
  };
  walk(0, 0, 0.0f);
  std::sort(out.begin(), out.end(),
            [](const BrutePath& a, const BrutePath& b) { return a.score > b.score; });
  return out;
}

// Expects arcs sorted by start vertex. They are taken by reference because the decoder keeps their
// addresses.
void Decode(ViterbiDecoder<Arc>* decoder, const std::vector<Arc>& arcs, int last) {
  for (const Arc& a : arcs) decoder->Forward(a.from, a.to, a);
  decoder->Finalize(last);
}

// Unpruned, with room for every group, the k best paths are exactly the k
// best of all paths, in history mode and in keyed mode alike.
TEST(ViterbiDecoderTest, BestPathsMatchBruteForce) {
  std::mt19937 rng(3);
  for (int round = 0; round < 60; ++round) {
    const int last = 1 + rng() % 6;
    const std::vector<Arc> arcs = RandomLattice(&rng, last);
    const int k = 1 + rng() % 4;
    for (bool keyed : {false, true}) {
      // Seeded with the round, so both modes see the same table.
      BigramDelegate lm(round, keyed);
      ViterbiDecoderOptions options;
      options.num_best_paths = k;
      options.step_penalty = -0.5f;
      ViterbiDecoder<Arc> decoder;
      decoder.Initialize(options, &lm);
      Decode(&decoder, arcs, last);
      std::vector<ScoredPath<Arc>> paths;
      decoder.ResetAndGetBestPaths(last, &paths);
      const std::vector<BrutePath> expected = Enumerate(arcs, lm, options.step_penalty, last);
      // A small lattice may have fewer than k paths in all; then every one of them must be
      // returned.
      ASSERT_EQ(paths.size(), std::min<size_t>(k, expected.size()))
          << "round " << round << " keyed " << keyed;
      for (size_t i = 0; i < paths.size(); ++i) {
        EXPECT_NEAR(paths[i].score, expected[i].score, 1e-4) << round << " " << i;
        // Compares addresses, so two arcs with the same ends and word still count as different.
        EXPECT_EQ(paths[i].states, expected[i].arcs) << round << " " << i;
        EXPECT_EQ(paths[i].from_secondary, 0);
      }
    }
  }
}

TEST(ViterbiDecoderTest, TruncateAndRerunEqualsAFreshRun) {
  std::mt19937 rng(5);
  for (int round = 0; round < 20; ++round) {
    const int last = 3 + rng() % 4;
    const std::vector<Arc> arcs = RandomLattice(&rng, last);
    const std::vector<Arc> other = RandomLattice(&rng, last);
    BigramDelegate lm(round);
    ViterbiDecoderOptions options;
    options.num_best_paths = 3;
    options.beam_width = 2.0f;
    ViterbiDecoder<Arc> fresh, reused;
    fresh.Initialize(options, &lm);
    reused.Initialize(options, &lm);
    // The reused decoder first decodes another lattice, then only the arcs
    // from vertex `cut` on are replaced.
    const int cut = 1 + rng() % last;
    // Below `cut` the arcs equal those of the fresh run, and from `cut` on they come from the
    // other lattice. Truncate(cut) must remove all trace of the latter.
    std::vector<Arc> mixed;
    for (const Arc& a : arcs) {
      if (a.to < cut) mixed.push_back(a);
    }
    for (const Arc& a : other) {
      if (a.to >= cut) mixed.push_back(a);
    }
    std::stable_sort(mixed.begin(), mixed.end(),
                     [](const Arc& a, const Arc& b) { return a.from < b.from; });
    Decode(&reused, mixed, last);
    reused.Truncate(cut);
    for (const Arc& a : arcs) {
      // The arcs are still in order of start vertex here, as filtering keeps their order.
      if (a.to >= cut) reused.Forward(a.from, a.to, a);
    }
    reused.Finalize(last);
    Decode(&fresh, arcs, last);
    std::vector<ScoredPath<Arc>> a, b;
    fresh.ResetAndGetBestPaths(last, &a);
    reused.ResetAndGetBestPaths(last, &b);
    ASSERT_EQ(a.size(), b.size()) << round;
    for (size_t i = 0; i < a.size(); ++i) {
      // Exact equality is meant: both decoders add the same numbers in the same order.
      EXPECT_EQ(a[i].score, b[i].score);
      ASSERT_EQ(a[i].states.size(), b[i].states.size());
      for (size_t j = 0; j < a[i].states.size(); ++j) {
        // Compared by field, not address: below `cut` the reused decoder's paths point to the
        // copies in `mixed`.
        EXPECT_EQ(a[i].states[j]->to, b[i].states[j]->to);
        EXPECT_EQ(a[i].states[j]->word, b[i].states[j]->word);
        EXPECT_EQ(a[i].states[j]->score, b[i].states[j]->score);
      }
    }
  }
}

TEST(ViterbiDecoderTest, WithoutBestPathsThereIsNoImplementation) {
  BigramDelegate lm(1);
  ViterbiDecoder<Arc> decoder;
  ViterbiDecoderOptions options;
  // The options are left at their defaults here, which ask for no best paths.
  decoder.Initialize(options, &lm);
  EXPECT_FALSE(decoder.has_implementation());
  Arc arc{0, 1, 1, -1.0f};
  // Without an implementation these calls must do nothing, rather than fail.
  decoder.Forward(0, 1, arc);
  decoder.Finalize(1);
  std::vector<ScoredPath<Arc>> paths;
  decoder.GetBestPaths(1, &paths);
  EXPECT_TRUE(paths.empty());
  EXPECT_FALSE(decoder.HasStates(1));
  options.num_best_paths = -3;
  decoder.Initialize(options, &lm);
  EXPECT_FALSE(decoder.has_implementation());
  options.num_best_paths = 1;
  decoder.Initialize(options, nullptr);
  EXPECT_FALSE(decoder.has_implementation());
}

TEST(ViterbiDecoderTest, InvalidRangesAreLoggedAndIgnored) {
  BigramDelegate lm(1);
  ViterbiDecoder<Arc> decoder;
  ViterbiDecoderOptions options;
  options.num_best_paths = 2;
  decoder.Initialize(options, &lm);
  Arc arc{0, 1, 1, -1.0f};
  testing_util::ScopedLogCapture log;
  decoder.Forward(3, 3, arc);
  decoder.Forward(-1, 1, arc);
  // 0x7fff is one above the highest vertex accepted.
  decoder.Forward(0, 0x7fff, arc);
  EXPECT_EQ(log.Count(6, "Invalid vertex range: 3, 3"), 1);
  EXPECT_EQ(log.Count(6, "Invalid vertex range: -1, 1"), 1);
  EXPECT_EQ(log.Count(6, "Invalid vertex range: 0, 32767"), 1);
  EXPECT_FALSE(decoder.HasStates(1));
  // Vertex 0 holds the initial node but never reports states.
  EXPECT_FALSE(decoder.HasStates(0));
  std::vector<ScoredPath<Arc>> paths;
  decoder.GetBestPaths(-1, &paths);
  EXPECT_TRUE(paths.empty());
}

TEST(ViterbiDecoderTest, FinalizedBeamsTakeNoMoreArcs) {
  BigramDelegate lm(1);
  ViterbiDecoder<Arc> decoder;
  ViterbiDecoderOptions options;
  options.num_best_paths = 2;
  decoder.Initialize(options, &lm);
  // `late` has by far the best score, so it would come first if vertex 1 still took it.
  const Arc a{0, 1, 1, -1.0f}, b{1, 2, 2, -1.0f}, late{0, 1, 3, 5.0f};
  decoder.Forward(0, 1, a);
  decoder.Forward(1, 2, b);  // finalizes vertex 1
  decoder.Forward(0, 1, late);
  decoder.Finalize(2);
  EXPECT_FALSE(decoder.HasStates(0));
  EXPECT_TRUE(decoder.HasStates(1));
  std::vector<ScoredPath<Arc>> paths;
  decoder.GetBestPaths(1, &paths);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].states, (std::vector<const Arc*>{&a}));

  // Removes everything after vertex 0 and reopens vertex 1, so `late` is accepted this time.
  decoder.Truncate(0);
  EXPECT_FALSE(decoder.HasStates(1));
  // The initial node survives: decoding starts again from vertex 0.
  decoder.Forward(0, 1, late);
  decoder.Finalize(1);
  // `paths` still holds the earlier result; GetBestPaths would append a second entry.
  decoder.ResetAndGetBestPaths(1, &paths);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].states, (std::vector<const Arc*>{&late}));
}

TEST(ViterbiDecoderTest, EqualScoresKeepTheFirstPushed) {
  BigramDelegate lm(1);
  // Read when the first Forward creates vertex 1, so it has to be set before then.
  lm.beam_size = 1;
  ViterbiDecoder<Arc> decoder;
  ViterbiDecoderOptions options;
  options.num_best_paths = 1;
  decoder.Initialize(options, &lm);
  // The same word twice: equal scores into a list of one.
  const Arc first{0, 1, 2, -1.0f}, second{0, 1, 2, -1.0f};
  decoder.Forward(0, 1, first);
  // Each arc opens a group of its own, so this call moves `first` into the kept list. At Finalize
  // the second node meets a full list with an equal score and is not better, so it is dropped.
  decoder.Forward(0, 1, second);
  decoder.Finalize(1);
  std::vector<ScoredPath<Arc>> paths;
  decoder.GetBestPaths(1, &paths);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].states[0], &first);
}

TEST(ViterbiDecoderTest, PruningKeepsTheWidthOrTheBestPaths) {
  for (bool keep : {false, true}) {
    BigramDelegate lm(1);
    ViterbiDecoder<Arc> decoder;
    ViterbiDecoderOptions options;
    options.num_best_paths = 3;
    options.beam_width = 1.0f;
    options.keep_best_paths_on_prune = keep;
    decoder.Initialize(options, &lm);
    // Three words, each its own group, scores far apart.
    const Arc arcs[] = {{0, 1, 1, 0.0f}, {0, 1, 2, -10.0f}, {0, 1, 3, -20.0f}};
    for (const Arc& a : arcs) decoder.Forward(0, 1, a);
    decoder.Finalize(1);
    std::vector<ScoredPath<Arc>> paths;
    decoder.GetBestPaths(1, &paths);
    EXPECT_EQ(paths.size(), keep ? 3u : 1u) << keep;
  }
}

// A completion (alternate) beam beside an empty normal beam keeps paths by
// its own best: scores below 0 survive.
TEST(ViterbiDecoderTest, AlternateBeamBesideAnEmptyNormalBeam) {
  BigramDelegate lm(1);
  lm.alternate_word = 4;
  ViterbiDecoder<Arc> decoder;
  ViterbiDecoderOptions options;
  options.num_best_paths = 2;
  options.beam_width = 3.0f;
  decoder.Initialize(options, &lm);
  // Both arcs carry the same word and so the same bigram score. They lie 1 apart, within the width
  // of 3.
  const Arc a{0, 1, 4, -5.0f}, b{0, 1, 4, -6.0f};
  decoder.Forward(0, 1, a);
  decoder.Forward(0, 1, b);
  decoder.Finalize(1);
  std::vector<ScoredPath<Arc>> paths;
  decoder.GetBestPaths(1, &paths);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0].states[0], &a);
  // States in the alternate beam alone are enough.
  EXPECT_TRUE(decoder.HasStates(1));
}

TEST(ViterbiDecoderTest, InvalidTransitionsAndReusedScores) {
  BigramDelegate lm(1);
  lm.invalid_word = 3;
  ViterbiDecoder<Arc> decoder;
  ViterbiDecoderOptions options;
  options.num_best_paths = 2;
  decoder.Initialize(options, &lm);
  // Vertex 2 holds two paths ending in the same element: the arc out of it
  // is scored once for both.
  const Arc a{0, 1, 1, -1.0f}, b{0, 1, 2, -2.0f}, x{1, 2, 1, 0.0f};
  const Arc c{2, 3, 2, 0.0f}, bad{2, 3, 3, 0.0f};
  decoder.Forward(0, 1, a);
  decoder.Forward(0, 1, b);
  // Both nodes at vertex 2 have `x` as their latest state. With order 2 this is all the history
  // that counts, so they form one run.
  decoder.Forward(1, 2, x);
  // Drops the calls made while vertices 1 and 2 were filled.
  lm.transitions = 0;
  decoder.Forward(2, 3, c);
  EXPECT_EQ(lm.transitions, 1);
  // The delegate refuses the word before any scoring, so no node is pushed and both paths at
  // vertex 3 must end in `c`.
  decoder.Forward(2, 3, bad);
  decoder.Finalize(3);
  std::vector<ScoredPath<Arc>> paths;
  decoder.GetBestPaths(3, &paths);
  ASSERT_EQ(paths.size(), 2u);
  for (const auto& p : paths) EXPECT_EQ(p.states[2], &c);
}

}  // namespace
}  // namespace viterbi
}  // namespace lib
}  // namespace engine
}  // namespace quorra
