/*
 * The tests build small lattices by hand and compare the candidate texts, ranges and token ids
 * that Fill leaves behind. The first covers ranking, merging and refused ranges with fixed scores
 * and no token decoder. The second gives each token edge a stored input path, so that the rule for
 * bulk input has something to read, and passes no scores at all.
 */
#include "quorra/engine/hmm/internal/decoder/token_candidate_list.h"

#include <map>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// An edge's string is its output token's text.
class TextOfToken : public TokenStringProviderInterface {
 public:
  std::string GetTokenString(const TokenEdge& edge) override { return edge.token.text; }
};

// Scores by source token id.
class ScoreById : public TokenCandidateStrategyScoreProvider {
 public:
  // An id that is not listed scores 0, so one listed id is enough to lift its edge above the
  // others.
  float GetScore(const TokenEdge& edge) override {
    auto found = scores.find(edge.source_token.id);
    return found == scores.end() ? 0.0f : found->second;
  }
  std::map<uint32_t, float> scores;
};

// Does the token decoder's part of turning the offset and length in an edge back into an input
// path. Store and lattice are borrowed and must outlive it.
class PathsOfStore : public LatticePathIteratorFactory {
 public:
  PathsOfStore(const InputPathStore* store, const InputLattice* input)
      : store_(store), input_(input) {}
  InputPath GetInputPath(const TokenEdge& edge) const override {
    return InputPath(store_, input_, edge.end_vertex, edge.input_path_offset,
                     edge.input_path_length);
  }

 private:
  const InputPathStore* store_;
  const InputLattice* input_;
};

TokenEdge Edge(int start, int end, const std::string& text, uint32_t id, float second_score) {
  TokenEdge edge;
  edge.start_vertex = static_cast<int16_t>(start);
  edge.end_vertex = static_cast<int16_t>(end);
  edge.token.text = text;
  edge.token.id = id;
  // Copied once id and text are set, so both tokens agree. A change made to edge.token afterwards
  // does not reach source_token.
  edge.source_token = edge.token;
  edge.second_score = second_score;
  return edge;
}

std::vector<uint32_t> Ids(const std::vector<TokenInfo>& tokens) {
  std::vector<uint32_t> ids;
  for (const TokenInfo& token : tokens) ids.push_back(token.id);
  return ids;
}

std::vector<std::string> Strings(const TokenCandidateList& list) {
  std::vector<std::string> strings;
  for (int i = 0; i < list.size(); ++i) strings.push_back(list.GetCandidateString(i));
  return strings;
}

TEST(TokenCandidateListTest, RanksAndMergesTheEdgesOfARange) {
  TokenLattice tokens(16);
  // No edge leaves vertex 1, so this one cannot lead on to vertex 3 and must not show up.
  tokens.AddEdge(Edge(0, 1, "dead end", 9, 0.0f));
  tokens.AddEdge(Edge(0, 2, "ab", 1, -1.0f));
  // If the duplicate were kept, "zz" would appear in the list, and its 5.0 would put it ahead of
  // "ab".
  tokens.AddEdge(Edge(0, 2, "zz", 1, 5.0f));  // the same token as the one before
  tokens.AddEdge(Edge(0, 2, "aa", 5, -0.5f));
  tokens.AddEdge(Edge(0, 2, "a", 3, -0.5f));
  tokens.AddEdge(Edge(0, 2, "a", 4, -0.5f));
  tokens.AddEdge(Edge(0, 2, "abc", 6, -9.0f));
  tokens.AddEdge(Edge(0, 3, "ab", 2, -0.5f));
  // Gives the edges that end at vertex 2 a way on to the last vertex; without it Fill({0, 3})
  // would drop them all.
  tokens.AddEdge(Edge(2, 3, "c", 7, 0.0f));
  LatticeBestPathToEndRecorder to_end;
  to_end.SetCapacity(16);
  to_end.AddEdge({0, 2, -1.0f});
  // Makes -2 the best score from vertex 2 to the end, which is added to each edge ending there:
  // -0.5 - 2 = -2.5 for "a" and "aa".
  to_end.AddEdge({2, 3, -2.0f});
  TextOfToken strings;
  ScoreById scores;
  // By its own score, -9 - 2 = -11, "abc" would come last.
  scores.scores[6] = 1000.0f;
  TokenCandidateList list(&tokens, nullptr, &strings, &to_end, &scores);

  ASSERT_TRUE(list.Fill({0, 3}));
  // "abc" first by the provider; "ab" through 0-3 (-0.5) beats "ab" 0-2
  // (-1 - 2); "a" and "aa" tie (-2.5), the prefix first.
  EXPECT_THAT(Strings(list), ElementsAre("abc", "ab", "a", "aa"));
  VertexRange range;
  std::vector<TokenInfo> infos;
  ASSERT_TRUE(list.GetCandidateRange(1, &range, &infos));
  EXPECT_EQ(range.start, 0);
  EXPECT_EQ(range.end, 3);
  // Token 1 has the text "ab" too, but over 0-2, so it is not added to the candidate over 0-3.
  EXPECT_THAT(Ids(infos), ElementsAre(2));
  ASSERT_TRUE(list.GetCandidateRange(2, &range, &infos));
  EXPECT_EQ(range.end, 2);
  // Same text and same range, so both tokens are kept, in the order of their ids.
  EXPECT_THAT(Ids(infos), ElementsAre(3, 4));
  EXPECT_EQ(list.GetCandidateString(4), "");
  EXPECT_EQ(list.GetCandidateString(-1), "");
  EXPECT_FALSE(list.GetCandidateRange(4, &range, &infos));

  // Only edges ending by the range's end.
  ASSERT_TRUE(list.Fill({0, 2}));
  // Without the edge 0-3, "ab" is represented by token 1 at -3 and falls behind the two at -2.5.
  EXPECT_THAT(Strings(list), ElementsAre("abc", "a", "aa", "ab"));

  // Ranges that do not run forward or end beyond the lattice keep what was
  // there; a range without edges leaves nothing.
  for (VertexRange bad : {VertexRange{0, 4}, VertexRange{2, 2}, VertexRange{-1, 2},
                          VertexRange{3, 1}}) {
    EXPECT_FALSE(list.Fill(bad)) << bad.start << "-" << bad.end;
    // The four candidates are those of Fill({0, 2}).
    EXPECT_EQ(list.size(), 4);
  }
  // The range itself is acceptable, so the old candidates are cleared before it turns out that no
  // edge starts at vertex 1.
  EXPECT_FALSE(list.Fill({1, 3}));
  EXPECT_EQ(list.size(), 0);
}

TEST(TokenCandidateListTest, LeavesOutListedLanguagesOverBulkInput) {
  InputLattice input(8);
  auto add_input = [&input](int start, int end, const std::string& text, int type) {
    InputEdge edge;
    edge.start_vertex = static_cast<int16_t>(start);
    edge.end_vertex = static_cast<int16_t>(end);
    edge.input_string = text;
    edge.input_type = type;
    input.AddEdge(edge);
  };
  add_input(0, 1, "", 0);   // index 0 at vertex 1
  add_input(0, 1, "k", 0);  // index 1
  add_input(1, 2, "b", 1);  // index 0 at vertex 2
  add_input(1, 2, "t", 0);  // index 1
  InputPathStore store;
  TokenLattice tokens(8);
  auto add_token = [&](const std::string& text, int language, std::vector<int16_t> path) {
    // Each edge ends at vertex 2, so the count gives the ids 1, 2, 3 and 4. They must differ: the
    // language is changed in edge.token only, and Key would otherwise see one and the same source
    // token.
    TokenEdge edge = Edge(0, 2, text, static_cast<uint32_t>(tokens.EdgeCount(2) + 1), 0.0f);
    edge.token.language = static_cast<int16_t>(language);
    // A fatal assertion needs a function that returns void, as this lambda does; on failure it
    // leaves the lambda, not the test.
    ASSERT_TRUE(AppendInputPath(&store, 2, path, &edge.input_path_offset,
                                &edge.input_path_length));
    tokens.AddEdge(edge);
  };
  // Paths are written latest edge first: {0, 1} is "b" at vertex 2 preceded by "k" at vertex 1,
  // and {1, 0} is "t" preceded by the empty edge.
  add_token("bulk", 0, {0, 0});        // the empty edge, then bulk input
  add_token("other language", 5, {0, 0});
  add_token("typed", 0, {1, 0});
  add_token("typed first", 0, {0, 1});  // typed "k" before the bulk input
  PathsOfStore paths(&store, &input);
  TextOfToken strings;
  TokenCandidateList list(&tokens, &paths, &strings, nullptr, nullptr);
  // Language 5 is not listed, so "other language" stays although its path is the same as that of
  // "bulk".
  list.SetTokenCandidateValues({0});

  ASSERT_TRUE(list.Fill({0, 2}));
  EXPECT_THAT(Strings(list), UnorderedElementsAre("other language", "typed", "typed first"));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
