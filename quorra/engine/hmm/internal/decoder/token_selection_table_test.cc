/*
 * Checks the selection table against a simple chain of one-step token edges, which only serves to
 * fix how far ranges may reach. Probe edges are built by Edge and never added to the lattice,
 * since the table judges an edge by its vertices and source token. A stub provider stands in for
 * real spelling in the text case.
 */
#include "quorra/engine/hmm/internal/decoder/token_selection_table.h"

#include <string>

#include "gtest/gtest.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

TokenEdge Edge(int start, int end, uint32_t id) {
  TokenEdge e;
  e.start_vertex = static_cast<int16_t>(start);
  e.end_vertex = static_cast<int16_t>(end);
  // The table compares source_token; token is set to the same id, as if no expansion had taken
  // place.
  e.source_token.id = id;
  e.token.id = id;
  return e;
}

class FixedText : public TokenStringProviderInterface {
 public:
  std::string GetTokenString(const TokenEdge& edge) override {
    return edge.source_token.id == 7 ? "seven" : "other";
  }
};

class TokenSelectionTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lattice_.SetCapacity(8);
    // Nine edges give vertices 0 to 9, so a range ending at 10 is out of bounds.
    for (int v = 1; v <= 9; ++v) lattice_.AddEdge(Edge(v - 1, v, 1));
  }
  TokenLattice lattice_;
};

TEST_F(TokenSelectionTableTest, ASelectedRangeAdmitsOnlyAgreeingEdges) {
  TokenSelectionTable table(&lattice_);
  TokenInfo token;
  token.id = 5;
  ASSERT_TRUE(table.SelectToken({2, 5}, token));
  struct Case {
    int start, end;
    uint32_t id;
    bool acceptable;
  } cases[] = {
      {3, 5, 5, false}, {2, 4, 5, false}, {5, 7, 5, true}, {2, 5, 5, true},
      {2, 5, 6, false}, {0, 2, 1, true},  {1, 3, 1, false}, {0, 6, 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table.IsAcceptable(Edge(c.start, c.end, c.id)), c.acceptable)
        << c.start << "-" << c.end << " " << c.id;
  }
  EXPECT_TRUE(table.IsSelectedToken(Edge(2, 5, 5)));
  EXPECT_FALSE(table.IsSelectedToken(Edge(2, 5, 6)));
  // A selection that cuts into it is refused; ranges that run backwards or
  // beyond the lattice too.
  EXPECT_FALSE(table.SelectToken({3, 6}, token));
  EXPECT_FALSE(table.SelectToken({5, 5}, token));
  EXPECT_FALSE(table.SelectToken({-1, 2}, token));
  EXPECT_FALSE(table.SelectToken({8, 10}, token));
  // Touching at vertex 5 is no conflict, so the neighbouring range can be selected too.
  EXPECT_TRUE(table.SelectToken({5, 7}, token));
}

TEST_F(TokenSelectionTableTest, ASelectedTextAdmitsEdgesThatSpellIt) {
  TokenSelectionTable table(&lattice_);
  FixedText provider;
  table.SetTokenStringProvider(&provider);
  ASSERT_TRUE(table.SelectText({2, 5}, "seven"));
  EXPECT_TRUE(table.IsAcceptable(Edge(2, 5, 7)));
  // Token 8 spells "other", so it is refused on the selected range.
  EXPECT_FALSE(table.IsAcceptable(Edge(2, 5, 8)));
  // The matching token is now selected too.
  EXPECT_TRUE(table.IsSelectedToken(Edge(2, 5, 7)));
}

TEST_F(TokenSelectionTableTest, UnselectClearsWhatTheRangeMeets) {
  TokenSelectionTable table(&lattice_);
  TokenInfo token;
  token.id = 5;
  table.SelectToken({2, 4}, token);
  table.SelectToken({6, 8}, token);
  int vertex = -1;
  EXPECT_FALSE(table.Unselect({4, 6}, &vertex));
  // The output is written only on success, so the initial -1 survives.
  EXPECT_EQ(vertex, -1);
  EXPECT_FALSE(table.Unselect({3, 3}, &vertex));
  EXPECT_TRUE(table.Unselect({3, 7}, &vertex));
  EXPECT_EQ(vertex, 3);
  // This edge crosses both former selections and would be refused if either were left.
  EXPECT_TRUE(table.IsAcceptable(Edge(1, 7, 1)));
  table.SelectToken({6, 8}, token);
  table.Truncate(7);
  // The selection ends at 8, past the seven entries kept, so token 1 is accepted where only token
  // 5 was before.
  EXPECT_TRUE(table.IsAcceptable(Edge(6, 8, 1)));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
