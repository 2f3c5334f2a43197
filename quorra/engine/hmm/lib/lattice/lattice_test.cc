/*
 * Checks how a lattice accepts, bounds and rescores edges, and what it reports about reachability.
 * Small hand-made lattices pin the edge cases, while seeded random ones are compared with a second
 * way to get the same answer: adding one by one for AddEdges, and a plain closure for IsReachable.
 * The fixed seeds make a failure repeatable.
 */
#include "quorra/engine/hmm/lib/lattice/lattice.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/lib/lattice/input_edge.h"

namespace quorra {
namespace engine {
namespace lib {
namespace lattice {
namespace {

// The id plays no part in the score; it tells apart edges whose vertices and score are equal.
struct Edge {
  int16_t start_vertex;
  int16_t end_vertex;
  float score;
  int id;
};

using TestLattice = Lattice<Edge>;

// Sorted by id, so that a test using it checks which edges are kept and not the order in which the
// list holds them.
std::vector<int> Ids(const TestLattice& lattice, int v) {
  std::vector<int> ids;
  for (const Edge& e : lattice.Edges(v)) ids.push_back(e.id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

TEST(LatticeTest, RefusesEdgesThatDoNotRunForward) {
  TestLattice lattice(4);
  EXPECT_FALSE(lattice.AddEdge({2, 2, 0.0f, 0}));
  EXPECT_FALSE(lattice.AddEdge({3, 1, 0.0f, 0}));
  EXPECT_FALSE(lattice.AddEdge({-1, 1, 0.0f, 0}));
  EXPECT_FALSE(lattice.AddEdge({0, static_cast<int16_t>(0x7fff), 0.0f, 0}));
  EXPECT_TRUE(lattice.empty());
  EXPECT_EQ(lattice.largest_vertex(), 0);
  // 0x7ffe is the highest end vertex accepted: the count is one more than the largest vertex,
  // which gives 0x7fff here.
  EXPECT_TRUE(lattice.AddEdge({0, static_cast<int16_t>(0x7ffe), 0.0f, 0}));
  EXPECT_EQ(lattice.vertex_count(), 0x7fff);
}

TEST(LatticeTest, BoundedListKeepsTheBestAndRefusesTies) {
  TestLattice lattice(2);
  lattice.AddEdge({0, 1, -1.0f, 1});
  lattice.AddEdge({0, 1, -2.0f, 2});
  lattice.AddEdge({0, 1, -2.0f, 3});  // equal to the lowest: not kept
  EXPECT_EQ(Ids(lattice, 1), (std::vector<int>{1, 2}));
  lattice.AddEdge({0, 1, -1.5f, 4});  // displaces the lowest
  EXPECT_EQ(Ids(lattice, 1), (std::vector<int>{1, 4}));
  // The list is full, so a NaN would have to displace the -1.5 edge to get in.
  lattice.AddEdge({0, 1, std::numeric_limits<float>::quiet_NaN(), 5});
  EXPECT_EQ(Ids(lattice, 1), (std::vector<int>{1, 4}));

  // With a limit of 0 the edge itself is dropped, yet its end vertex still counts: vertices 0 and
  // 1 make two.
  TestLattice none(0);
  none.AddEdge({0, 1, 0.0f, 1});
  EXPECT_EQ(none.EdgeCount(1), 0);
  EXPECT_EQ(none.vertex_count(), 2);
}

TEST(LatticeTest, AddEdgesIsAddingOneByOne) {
  // One end vertex (the list taken at once), mixed ends and refused edges
  // (one by one), with tied scores, onto empty and filled lists.
  std::mt19937 rng(3);
  for (int limit : {0, 2, 6}) {
    for (int shape = 0; shape < 3; ++shape) {
      std::vector<Edge> edges;
      for (int i = 0; i < 40; ++i) {
        // Shape 0 sends the 40 edges to vertex 4, shape 1 alternates between 3 and 4, and shape 2
        // turns the eighth edge into 4->4, which is refused. In shape 1 a drawn 3->3 is refused as
        // well.
        const int16_t end = shape == 1 ? static_cast<int16_t>(3 + i % 2) : 4;
        const int16_t start = shape == 2 && i == 7 ? end : static_cast<int16_t>(rng() % 4);
        edges.push_back({start, end, static_cast<float>(rng() % 4), i});
      }
      for (bool filled : {false, true}) {
        TestLattice one(limit), all(limit);
        if (filled) {
          // 1.5 lies between the whole-number scores drawn above, so this edge never ties with one
          // of them.
          one.AddEdge({1, 4, 1.5f, -1});
          all.AddEdge({1, 4, 1.5f, -1});
        }
        for (const Edge& e : edges) one.AddEdge(e);
        // AddEdges gets mutable iterators, so it works on a copy; the next pass needs the edges in
        // their first order.
        std::vector<Edge> moved = edges;
        all.AddEdges(moved.begin(), moved.end());
        ASSERT_EQ(all.vertex_count(), one.vertex_count());
        for (int v = 0; v < one.vertex_count(); ++v) {
          ASSERT_EQ(all.EdgeCount(v), one.EdgeCount(v)) << "vertex " << v;
          // Compares slot by slot: both ways must leave the same layout, not just the same set of
          // edges.
          for (int k = 0; k < one.EdgeCount(v); ++k) {
            EXPECT_EQ(all.Edges(v)[k].id, one.Edges(v)[k].id) << "vertex " << v << " slot " << k;
          }
          EXPECT_EQ(all.SmallestStart(v), one.SmallestStart(v));
          for (int u = 0; u < v; ++u) EXPECT_EQ(all.IsReachable(u, v), one.IsReachable(u, v));
        }
      }
    }
  }
}

TEST(LatticeTest, EdgeLimitsAreClamped) {
  // -1 stands for the largest limit, while -2 is clamped to 0.
  EXPECT_EQ(ClampEdgeLimit(-1), 0x7fff);
  EXPECT_EQ(ClampEdgeLimit(-2), 0);
  EXPECT_EQ(ClampEdgeLimit(40000), 0x7fff);
  EXPECT_EQ(ClampEdgeLimit(32), 32);
}

TEST(LatticeTest, ReachabilityAndSmallestStart) {
  TestLattice lattice(8);
  lattice.AddEdge({0, 1, 0.0f, 0});
  lattice.AddEdge({1, 2, 0.0f, 0});
  EXPECT_TRUE(lattice.IsReachable(0, 2));
  EXPECT_TRUE(lattice.IsReachable(2, 2));
  EXPECT_FALSE(lattice.IsReachable(2, 1));
  EXPECT_FALSE(lattice.IsReachable(0, 3));
  EXPECT_EQ(lattice.SmallestStart(2), 1);
  EXPECT_FALSE(lattice.IsDirectPredecessor(0, 2));
  // A later edge into a vertex that already has one must lower its smallest start from 1 to 0.
  lattice.AddEdge({0, 2, 0.0f, 0});
  EXPECT_EQ(lattice.SmallestStart(2), 0);
  EXPECT_TRUE(lattice.IsDirectPredecessor(0, 2));
  EXPECT_TRUE(lattice.IsReachable(0, 2));
  EXPECT_EQ(lattice.SmallestStart(5), kNoVertex);

  lattice.Truncate(2);
  EXPECT_EQ(lattice.vertex_count(), 2);
  EXPECT_EQ(lattice.EdgeCount(2), 0);
  EXPECT_FALSE(lattice.IsReachable(0, 2));
  EXPECT_TRUE(lattice.IsReachable(0, 1));
}

// Reachability equals the transitive closure of the edges on random
// lattices built in end-vertex order.
TEST(LatticeTest, ReachabilityIsTheClosureOfTheEdges) {
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    const int n = 2 + rng() % 70;
    TestLattice lattice(100);
    std::vector<std::vector<bool>> direct(n, std::vector<bool>(n, false));
    for (int end = 1; end < n; ++end) {
      // Gives 0 to 2 edges per end vertex, so some vertices have no predecessor, and one edge may
      // be drawn twice. The limit of 100 is never reached.
      const int edges = rng() % 3;
      for (int k = 0; k < edges; ++k) {
        const int start = rng() % end;
        lattice.AddEdge({static_cast<int16_t>(start), static_cast<int16_t>(end), 0.0f, 0});
        direct[start][end] = true;
      }
    }
    std::vector<std::vector<bool>> reach(n, std::vector<bool>(n, false));
    for (int i = 0; i < n; ++i) reach[i][i] = true;
    // Taking the end vertices in rising order makes the column of each mid final before it is
    // read, since mid is below to.
    for (int to = 0; to < n; ++to) {
      for (int mid = 0; mid < to; ++mid) {
        if (!direct[mid][to]) continue;
        for (int from = 0; from <= mid; ++from) {
          if (reach[from][mid]) reach[from][to] = true;
        }
      }
    }
    for (int from = 0; from < n; ++from) {
      // The highest vertices may have drawn no edge, so the lattice can be smaller than n.
      for (int to = 0; to < lattice.reachability_size(); ++to) {
        ASSERT_EQ(lattice.IsReachable(from, to), static_cast<bool>(reach[from][to]))
            << "round " << round << " " << from << "->" << to;
      }
    }
  }
}

TEST(LatticeTest, SetEdgeScoreKeepsTheListSound) {
  TestLattice lattice(3);
  // Scores run 0, -1, -2, -3, -4, so the limit of 3 keeps ids 0, 1 and 2.
  for (int i = 0; i < 5; ++i) lattice.AddEdge({static_cast<int16_t>(i), 5, -1.0f * i, i});
  EXPECT_EQ(Ids(lattice, 5), (std::vector<int>{0, 1, 2}));
  // Raise edge 2 above the rest, then add one between: edge 1 falls out.
  const auto* kept = &lattice.Edges(5)[0];
  for (int i = 0; i < 3; ++i) {
    if (lattice.Edges(5)[i].id == 2) lattice.SetEdgeScore(5, i, 5.0f);
  }
  // Where the list keeps its edges: pointers held to them stay valid.
  EXPECT_EQ(&lattice.Edges(5)[0], kept);
  // The list now scores 0, -1 and 5, so -0.5 has to displace the -1 of edge 1. That fails if the
  // raise left the list unsure of its lowest edge.
  lattice.AddEdge({3, 5, -0.5f, 3});
  EXPECT_EQ(Ids(lattice, 5), (std::vector<int>{0, 2, 3}));
}

}  // namespace
}  // namespace lattice
}  // namespace lib
}  // namespace engine
}  // namespace quorra
