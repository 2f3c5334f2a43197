/*
 * Checks how tokens are built from token edges, input ranges and states, without running a real
 * decode. The fixture writes input edges, token edges and their paths by hand, and the builder
 * reads them through the same lattices, selection table and state decoder. Paths are lists of
 * indices with the latest edge first, while the built tokens list input edges in input order, so
 * the expectations also cover the reversal.
 */
#include "quorra/engine/hmm/internal/decoder/token_builder.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/decoder/state_decoder.h"
#include "quorra/engine/hmm/internal/decoder/token_decoder_base.h"
#include "quorra/engine/hmm/internal/decoder/token_selection_table.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A token decoder whose token lattice and input paths the test writes.
class HandBuiltTokenDecoder : public TokenDecoderBase {
 public:
  HandBuiltTokenDecoder(InputLattice* input, SeparatorManager* separators,
                        LatticeBestPathToEndRecorder* second, LatticeBestPathToEndRecorder* score)
      : TokenDecoderBase(input, separators, second, score, proto::TokenDecoderSetting()) {
    token_lattice_.SetCapacity(16);
  }
  // The lattice is filled by AddToken alone, so decoding leaves it untouched.
  int Decode(int start_vertex) override { return start_vertex; }
  void SetTokenDictionary(TokenDictionaryInterface*) override {}
  void SetSelectionTable(TokenSelectionTable*) override {}

  // `path`: the input edges' indices in their end vertex's list, latest
  // first.
  const TokenEdge* AddToken(int start, int end, uint32_t id, const std::vector<int16_t>& path,
                            uint8_t flags) {
    TokenEdge edge;
    edge.start_vertex = static_cast<int16_t>(start);
    edge.end_vertex = static_cast<int16_t>(end);
    edge.token.id = id;
    edge.token.text = "t" + std::to_string(id);
    // The offset keeps the two texts' ids apart, so a builder that mixed up token and source token
    // would show: id 7 gives source id 107.
    edge.source_token.id = id + 100;
    edge.flags = flags;
    // Stores the path under the end vertex and fills in the edge's offset and length. It has to
    // come before AddEdge, because the edge in the lattice finds its input only through these two
    // fields.
    EXPECT_TRUE(
        AppendInputPath(&input_paths_, end, path, &edge.input_path_offset, &edge.input_path_length));
    token_lattice_.AddEdge(edge);
    const auto edges = token_lattice_.Edges(end);
    return &edges[edges.size() - 1];
  }
};

// The selection table, the state decoder and the builder all work on the token lattice inside
// decoder_, so an edge added there is seen by all three. Members are initialised in declaration
// order, hence decoder_ must stay declared after the input objects it takes and before the members
// that call token_lattice() on it.
class TokenBuilderTest : public ::testing::Test {
 protected:
  TokenBuilderTest()
      : input_(16),
        decoder_(&input_, &separators_, &second_, &score_),
        selections_(&decoder_.token_lattice()),
        states_(&decoder_.token_lattice(), nullptr, nullptr, &separators_, nullptr, &selections_,
                nullptr, nullptr, nullptr),
        builder_(&input_, &decoder_.token_lattice(), &decoder_, &states_, &selections_, nullptr) {}

  const InputEdge* AddInput(int start, int end, const std::string& text, bool confident) {
    InputEdge edge;
    edge.start_vertex = static_cast<int16_t>(start);
    edge.end_vertex = static_cast<int16_t>(end);
    edge.input_string = text;
    edge.confident = confident;
    EXPECT_TRUE(input_.AddEdge(edge));
    // The new edge is the last in its end vertex's list. Tests compare these pointers, so they
    // check which lattice edge was named and not merely an equal text.
    const auto edges = input_.Edges(end);
    return &edges[edges.size() - 1];
  }

  InputLattice input_;
  SeparatorManager separators_;
  LatticeBestPathToEndRecorder second_, score_;
  HandBuiltTokenDecoder decoder_;
  TokenSelectionTable selections_;
  StateDecoder states_;
  TokenBuilder builder_;
};

TEST_F(TokenBuilderTest, TokenEdgesNameTheirInputInInputOrder) {
  const InputEdge* a = AddInput(0, 1, "a", true);
  const InputEdge* b = AddInput(1, 2, "b", false);
  // Index 0 at vertex 2 is b, and index 0 at vertex 1, where b starts, is a. The flag says all
  // best although b is not confident: the builder takes all_input_best from the token edge's flags
  // here, not from the input edges.
  const TokenEdge* edge = decoder_.AddToken(0, 2, 7, {0, 0}, TokenEdge::kAllBest);
  // The first index still finds b, but vertex 1 has a single edge, so index 5 names nothing.
  const TokenEdge* broken = decoder_.AddToken(0, 2, 8, {0, 5}, 0);

  Token token;
  builder_.BuildFromTokenEdge(*edge, &token);
  EXPECT_EQ(token.start_vertex, 0);
  EXPECT_EQ(token.end_vertex, 2);
  EXPECT_TRUE(token.from_token_edge);
  EXPECT_TRUE(token.selectable);
  EXPECT_THAT(token.input_edges, ElementsAre(a, b));
  EXPECT_EQ(token.token.text, "t7");
  EXPECT_EQ(token.source_token.id, 107u);
  EXPECT_TRUE(token.all_input_best);

  // A path that names no live input edge gives none, never a partial list.
  builder_.BuildFromTokenEdge(*broken, &token);
  EXPECT_THAT(token.input_edges, IsEmpty());
  EXPECT_FALSE(token.all_input_best);

  // Another token selected over the range makes it unselectable.
  TokenInfo other;
  other.id = 300;
  ASSERT_TRUE(selections_.SelectToken({0, 2}, other));
  // The verdict is stored in the token when it is built, so the token must be built again to see
  // the new selection.
  builder_.BuildFromTokenEdge(*edge, &token);
  EXPECT_FALSE(token.selectable);
}

TEST_F(TokenBuilderTest, RangesTakeTheFirstCompletePath) {
  const InputEdge* a = AddInput(0, 1, "a", true);
  const InputEdge* b = AddInput(0, 2, "b", false);
  const InputEdge* x = AddInput(1, 2, "x", true);
  const InputEdge* c = AddInput(2, 3, "c", true);

  struct Case {
    int start, end;
    std::vector<const InputEdge*> edges;
    bool all_best;
  } cases[] = {
      {0, 3, {b, c}, false}, {1, 3, {x, c}, true}, {0, 1, {a}, true}, {2, 3, {c}, true},
      {3, 3, {}, true},      {2, 1, {}, true},     {0, 4, {}, true},  {-1, 2, {}, true},
  };
  // For 0-3 the walk takes c to vertex 2, where b comes before x in the list and reaches 0 at
  // once, giving {b, c}; b is not confident, so all_best is false. For 1-3, b starts before the
  // range and is skipped in favour of x. The last four ranges are empty, reversed, past the
  // largest vertex or negative; they give no edges and keep the default all_best of true.
  for (const Case& k : cases) {
    Token token;
    // Set beforehand to show that the builder resets the token it is given.
    token.selectable = true;
    builder_.BuildFromRange({k.start, k.end}, &token);
    EXPECT_EQ(token.start_vertex, k.start);
    EXPECT_EQ(token.end_vertex, k.end);
    EXPECT_FALSE(token.from_token_edge);
    EXPECT_FALSE(token.selectable);
    EXPECT_EQ(token.input_edges, k.edges) << k.start << "-" << k.end;
    EXPECT_EQ(token.all_input_best, k.all_best) << k.start << "-" << k.end;
  }
}

TEST_F(TokenBuilderTest, RangesPassDeadStretchesOnce) {
  // Two parallel edges between each pair of neighbours up to 40, and 0-41
  // as the last resort at 41. Vertex 1 then loses its edges while its
  // reachability stays (as pruning leaves it): a walk that re-enters the
  // stretch from every branch takes 2^39 steps before it tries 0-41.
  for (int v = 1; v <= 40; ++v) {
    AddInput(v - 1, v, "p", true);
    AddInput(v - 1, v, "q", true);
  }
  // Added before the direct edge, so the walk tries the long stretch through 40 first.
  AddInput(40, 41, "r", true);
  const InputEdge* direct = AddInput(0, 41, "s", false);
  input_.ClearEdges(1);

  Token token;
  builder_.BuildFromRange({0, 41}, &token);
  // Vertices 40 down to 1 are each entered once and marked dead, after which the second edge at 41
  // reaches 0.
  EXPECT_THAT(token.input_edges, ElementsAre(direct));
  EXPECT_FALSE(token.all_input_best);
}

TEST_F(TokenBuilderTest, StatesGiveOneTokenPerTokenEdge) {
  const InputEdge* a = AddInput(0, 1, "a", true);
  const InputEdge* b = AddInput(1, 2, "b", true);
  decoder_.AddToken(0, 1, 1, {0}, TokenEdge::kAllBest);
  decoder_.AddToken(1, 2, 2, {0}, TokenEdge::kAllBest);
  DecodingState state;
  state.start_vertex = 0;
  state.end_vertex = 2;
  // Index 0 at vertex 2 is token 2, and index 0 at vertex 1 is token 1. The three states share one
  // path store and differ only in the path each holds.
  ASSERT_TRUE(AppendStatePath(states_.context()->path_store, 2, {0, 0}, &state.path));
  DecodingState broken = state;
  // Vertex 2 has one token edge, so index 3 finds none and the word yields no tokens, even though
  // its other index is valid.
  ASSERT_TRUE(AppendStatePath(states_.context()->path_store, 2, {3, 0}, &broken.path));
  DecodingState empty = state;
  ASSERT_TRUE(AppendStatePath(states_.context()->path_store, 2, {}, &empty.path));

  std::vector<Token> tokens(1);  // appended after what is there
  builder_.BuildTokens(state, &tokens);
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[1].token.id, 1u);
  EXPECT_THAT(tokens[1].input_edges, ElementsAre(a));
  EXPECT_EQ(tokens[2].token.id, 2u);
  EXPECT_EQ(tokens[2].start_vertex, 1);
  EXPECT_THAT(tokens[2].input_edges, ElementsAre(b));
  tokens.clear();
  builder_.BuildTokens(broken, &tokens);
  builder_.BuildTokens(empty, &tokens);
  EXPECT_THAT(tokens, IsEmpty());

  // Repeating a state is harmless, as each one is judged on its own tokens.
  EXPECT_TRUE(builder_.AllTokensSelectable({&state, &state}));
  TokenInfo other;
  other.id = 300;
  // Conflicts with token 2 only; one unselectable token is enough to fail the whole state.
  ASSERT_TRUE(selections_.SelectToken({1, 2}, other));
  EXPECT_FALSE(builder_.AllTokensSelectable({&state}));
  EXPECT_TRUE(builder_.AllTokensSelectable({}));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
