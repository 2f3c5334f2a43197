#include "quorra/engine/hmm/internal/decoder/bfs_state_pruners.h"

#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/decoder/decoding_prefix_arbiter.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

TEST(BFSPathPrunerTest, PrunesBelowTheBeamOfTheBestPath) {
  BFSPathPruner pruner(1.0f);
  EXPECT_FALSE(pruner.ShouldPrune(0, 1, -1.0f));  // best[1] = -1
  EXPECT_TRUE(pruner.ShouldPrune(0, 1, -3.0f));   // -3 + 1 < -1
  EXPECT_FALSE(pruner.ShouldPrune(0, 1, -1.5f));
  EXPECT_FALSE(pruner.ShouldPrune(1, 2, -1.0f));  // best[2] = -2
  EXPECT_TRUE(pruner.ShouldPrune(0, 2, -3.5f));
  pruner.Truncate(1);
  EXPECT_FALSE(pruner.ShouldPrune(0, 1, -5.0f));
}

TEST(LatinPathBasedStatePrunerTest, EditsAllowedGrowWithTheLength) {
  const struct {
    int length;
    int edits;
    bool pruned;
  } cases[] = {{1, 0, false}, {1, 1, true},  {2, 1, false}, {4, 1, false},
               {4, 2, true},  {5, 2, false}, {5, 3, true}};
  LatinPathBasedStatePruner pruner;
  for (const auto& c : cases) {
    EXPECT_EQ(pruner.ShouldPrune(c.length, c.edits), c.pruned) << c.length << " " << c.edits;
  }
}

TEST(DecodingPrefixArbiterTest, CountsBestTokensAgainstTheRatio) {
  TokenLattice lattice(8);
  TokenEdge sure;
  sure.start_vertex = 0;
  sure.end_vertex = 1;
  sure.flags = TokenEdge::kAllBest;
  lattice.AddEdge(sure);
  TokenEdge unsure = sure;
  unsure.flags = 0;
  lattice.AddEdge(unsure);
  unsure.start_vertex = 1;
  unsure.end_vertex = 2;
  lattice.AddEdge(unsure);
  BFSInputEdge first;
  first.end = 1;
  first.tag = 0;
  BFSInputEdge second = first;
  second.tag = 1;
  BFSInputEdge missing = first;
  missing.tag = 7;

  NormalDecodingPrefixArbiter normal(&lattice, 0.5f);
  EXPECT_EQ(normal.Start(first), 0x10001u);
  EXPECT_EQ(normal.Start(second), 1u);
  EXPECT_EQ(normal.Start(missing), 1u);
  EXPECT_EQ(normal.Extend(0x10001u, first), 0x20002u);
  EXPECT_FALSE(normal.Accept(0, 1, 0, 0x10002u));  // 1 < 1
  EXPECT_TRUE(normal.Accept(0, 1, 0, 0x20003u));   // 1.5 < 2
  EXPECT_FALSE(normal.Accept(0, 1, 0, 0x10003u));  // 1.5 < 1

  // The lazy one decides at the last vertex (2) only, or one before it.
  LazyDecodingPrefixArbiter lazy(&lattice, 0.5f, false);
  EXPECT_FALSE(lazy.Accept(0, 1, 0, 0x20002u));
  EXPECT_TRUE(lazy.Accept(0, 2, 0, 0x20002u));
  EXPECT_FALSE(lazy.Accept(0, 2, 0, 0x10003u));
  LazyDecodingPrefixArbiter early(&lattice, 0.5f, true);
  EXPECT_TRUE(early.Accept(0, 1, 0, 0x20002u));
  EXPECT_FALSE(early.Accept(0, 2, 0, 0x20002u));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
