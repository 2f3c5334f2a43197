/*
 * Checks the two best-path recorders, one scoring paths from vertex 0 and the other paths to the
 * last vertex. Small graphs have their sums worked out by hand, and a log capture confirms which
 * edges are refused. The to-end recorder is also compared with ReferenceToEnd, a plain dynamic
 * program, on random edges and small edge limits.
 */
#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/lib/lattice/lattice_best_path_from_start_recorder.h"
#include "quorra/engine/hmm/lib/lattice/lattice_best_path_to_end_recorder.h"
#include "testing/log_capture.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// The casts are needed because brace initialization does not allow narrowing an int variable to
// int16_t.
ScoredVertexEdge E(int start, int end, float score) {
  return {static_cast<int16_t>(start), static_cast<int16_t>(end), score};
}

TEST(LatticeBestPathFromStartRecorderTest, RecordsBestScores) {
  LatticeBestPathFromStartRecorder best;
  EXPECT_EQ(best.GetBestScore(0), 0.0f);
  EXPECT_EQ(best.GetBestScore(1), -10000.0f);
  EXPECT_EQ(best.GetBestScore(-1), -10000.0f);
  best.AddEdge(E(0, 1, -1.0f));
  best.AddEdge(E(0, 2, -4.0f));
  best.AddEdge(E(1, 2, -2.0f));
  // The path through vertex 1 scores -1 + -2 = -3 and beats the direct edge's -4.
  EXPECT_EQ(best.GetBestScore(2), -3.0f);
  // Jumps from vertex 2 to 4, so vertex 3 comes into being with no edge into it.
  best.AddEdge(E(0, 4, -1.0f));
  EXPECT_EQ(best.GetBestScore(3), -10000.0f);
  EXPECT_EQ(best.GetBestScore(4), -1.0f);
  best.Truncate(0);
  EXPECT_EQ(best.size(), 1);
  EXPECT_EQ(best.GetBestScore(0), 0.0f);
}

TEST(LatticeBestPathFromStartRecorderTest, RefusesEdgesBehindOrBackwards) {
  testing_util::ScopedLogCapture log;
  LatticeBestPathFromStartRecorder best;
  best.AddEdge(E(0, 3, -1.0f));
  best.AddEdge(E(0, 1, -0.5f));
  EXPECT_EQ(log.Count(6, "Can't add edge end_vertex_index 1 smaller than 3"), 1);
  EXPECT_EQ(best.GetBestScore(1), -10000.0f);
  // An edge from an unreached or negative vertex, or one that does not run
  // forward, changes nothing.
  best.AddEdge(E(-2, 3, 5.0f));
  best.AddEdge(E(3, 3, 5.0f));
  EXPECT_EQ(best.GetBestScore(3), -1.0f);
  // The candidate is -10000 + 5 = -9995, far below the -1 already recorded.
  best.AddEdge(E(2, 3, 5.0f));  // from an unreachable vertex
  EXPECT_EQ(best.GetBestScore(3), -1.0f);
}

TEST(LatticeBestPathToEndRecorderTest, RecordsBestScoresToTheEnd) {
  LatticeBestPathToEndRecorder to_end;
  to_end.SetCapacity(8);
  // With no edges, vertex 0 is itself the last vertex, at distance 0.
  EXPECT_EQ(to_end.GetBestScore(0), 0.0f);
  to_end.AddEdge(E(0, 1, -1.0f));
  to_end.AddEdge(E(1, 2, -2.0f));
  // Scores are measured to the last vertex, now 2: -1 + -2 = -3 from vertex 0.
  EXPECT_EQ(to_end.GetBestScore(0), -3.0f);
  EXPECT_EQ(to_end.GetBestScore(1), -2.0f);
  EXPECT_EQ(to_end.GetBestScore(2), 0.0f);
  EXPECT_EQ(to_end.GetBestScore(3), -10000.0f);
  EXPECT_EQ(to_end.GetBestScore(-1), -10000.0f);

  // Two edges from one start into the last vertex: the higher stays.
  to_end.AddEdge(E(0, 2, -5.0f));
  to_end.AddEdge(E(0, 2, -2.5f));
  to_end.AddEdge(E(0, 2, -4.0f));
  // One edge is kept per start: the one from 1, and the best of the three from 0. The direct -2.5
  // then beats -3 through vertex 1.
  EXPECT_EQ(to_end.edges().EdgeCount(2), 2);
  EXPECT_EQ(to_end.GetBestScore(0), -2.5f);

  testing_util::ScopedLogCapture log;
  to_end.AddEdge(E(0, 1, 0.0f));
  EXPECT_EQ(log.Count(6, "Can't add edge end_vertex_index equals to 1 smaller than 2"), 1);
  to_end.AddEdge(E(-1, 2, 0.0f));
  EXPECT_EQ(to_end.GetBestScore(0), -2.5f);

  to_end.Reset(2);
  EXPECT_EQ(to_end.last_vertex(), 1);
  // With vertex 2 gone, scores are measured to vertex 1, so vertex 0 falls back to its one edge of
  // -1.
  EXPECT_EQ(to_end.GetBestScore(0), -1.0f);
  to_end.Reset(5);  // beyond the last vertex: nothing
  EXPECT_EQ(to_end.last_vertex(), 1);
  // After the reset the edges into the new last vertex are known per start.
  to_end.AddEdge(E(0, 1, -0.5f));
  // The better edge replaces the one kept from before the reset instead of standing beside it.
  EXPECT_EQ(to_end.edges().EdgeCount(1), 1);
  EXPECT_EQ(to_end.GetBestScore(0), -0.5f);
}

// Reference: per end vertex, the best score per start, of which the
// `limit` best starts are kept; then best-to-end by dynamic programming.
std::vector<float> ReferenceToEnd(const std::vector<ScoredVertexEdge>& edges, int limit,
                                  int last) {
  std::vector<std::map<int, float>> by_start(last + 1);
  for (const ScoredVertexEdge& e : edges) {
    // Parallel edges are merged before the limit applies, so several edges from one start take up
    // one place, not several.
    auto it = by_start[e.end_vertex].find(e.start_vertex);
    if (it == by_start[e.end_vertex].end() || e.score > it->second) {
      by_start[e.end_vertex][e.start_vertex] = e.score;
    }
  }
  std::vector<float> best(last + 1, -10000.0f);
  best[last] = 0.0f;
  // Going down from `last` works because an edge's start is below its end: by the time v is
  // reached, the edges that can raise best[v] have been handled.
  for (int v = last; v >= 1; --v) {
    std::vector<std::pair<float, int>> kept;
    for (const auto& p : by_start[v]) kept.push_back({p.second, p.first});
    // Reverse iterators sort from high to low, so the cut keeps the best: at limit 2, scores -3,
    // -1 and -2 leave -1 and -2.
    std::sort(kept.rbegin(), kept.rend());
    if (static_cast<int>(kept.size()) > limit) kept.resize(limit);
    // From a vertex with no way to the end the sum is at most -10000, as the scores used here are
    // not positive, so the max leaves its start unreachable.
    for (const auto& k : kept) best[k.second] = std::max(best[k.second], best[v] + k.first);
  }
  return best;
}

TEST(LatticeBestPathToEndRecorderTest, AgreesWithAReferenceOnRandomEdges) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> score(-10.0f, 0.0f);
  for (int limit = 2; limit <= 4; ++limit) {
    for (int round = 0; round < 40; ++round) {
      const int last = 2 + rng() % 8;
      std::vector<ScoredVertexEdge> edges;
      // Ends go upwards because the recorder refuses an edge that ends before its last vertex.
      // Starts are drawn from 0 to end - 1, so parallel edges are common and the limits of 2 to 4
      // come into play.
      for (int end = 1; end <= last; ++end) {
        const int count = rng() % 10;
        for (int k = 0; k < count; ++k) edges.push_back(E(rng() % end, end, score(rng)));
      }
      // Some edge must end at `last`, or the recorder would measure to a lower vertex than the
      // reference does. The emptiness test comes first because back() needs an element.
      if (edges.empty() || edges.back().end_vertex != last) edges.push_back(E(0, last, -20.0f));
      LatticeBestPathToEndRecorder to_end;
      to_end.SetCapacity(limit);
      for (const ScoredVertexEdge& e : edges) to_end.AddEdge(e);
      const std::vector<float> expected = ReferenceToEnd(edges, limit, last);
      for (int v = 0; v <= last; ++v) {
        ASSERT_FLOAT_EQ(to_end.GetBestScore(v), expected[v])
            << "limit " << limit << " round " << round << " vertex " << v;
      }
    }
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
