// The decoding road end to end: keys typed into the input decoder become
// letter tokens, dictionary words, Viterbi paths, the composition and the
// conversion candidates, with the dictionary walked depth-first and
// best-first.
#include <algorithm>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/decoding_road.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using testing_util::DecodingRoad;

bool Has(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// The words, with "cat" likelier than "vat".
const std::vector<DecodingRoad::Word> kWords = {
    {"cat", 40, -2.0f}, {"vat", 60, -2.0f}, {"car", 45, -2.5f}, {"cart", 50, -3.0f},
    {"at", 40, -2.0f}};

class DecodingRoadTest : public ::testing::TestWithParam<DecodingRoad::DecoderType> {};

TEST_P(DecodingRoadTest, ATypedWordBecomesTheCompositionAndACandidate) {
  DecodingRoad road(kWords, GetParam());
  EXPECT_EQ(road.TypeText("c"), 1);
  EXPECT_EQ(road.Composition(), "c");
  EXPECT_FALSE(Has(road.Candidates(), "c"));
  road.TypeText("a");
  EXPECT_EQ(road.Composition(), "ca");
  EXPECT_EQ(road.TypeText("t"), 3);
  EXPECT_EQ(road.Composition(), "cat");
  const std::vector<std::string> candidates = road.Candidates();
  ASSERT_FALSE(candidates.empty());
  EXPECT_EQ(candidates[0], "cat");
  // Neither a word of other letters nor a longer one.
  EXPECT_FALSE(Has(candidates, "vat"));
  EXPECT_FALSE(Has(candidates, "car"));
  EXPECT_FALSE(Has(candidates, "cart"));
  // The composition's one segment is the word over the whole input, its
  // tokens the typed letters.
  ASSERT_EQ(road.composition().GetSegmentCount(), 1);
  const Segment& segment = *road.composition().GetSegment(0);
  EXPECT_EQ(segment.start_vertex, 0);
  EXPECT_EQ(segment.end_vertex, 3);
  ASSERT_EQ(segment.tokens.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(segment.tokens[i].start_vertex, i);
    EXPECT_EQ(segment.tokens[i].end_vertex, i + 1);
    ASSERT_EQ(segment.tokens[i].input_edges.size(), 1u);
    EXPECT_EQ(segment.tokens[i].input_edges[0]->input_string, std::string(1, "cat"[i]));
  }
}

TEST_P(DecodingRoadTest, AWordNotInTheDictionaryStaysRawInput) {
  DecodingRoad road(kWords, GetParam());
  road.TypeText("cab");
  EXPECT_EQ(road.Composition(), "cab");
  const std::vector<std::string> candidates = road.Candidates();
  EXPECT_FALSE(Has(candidates, "cab"));
  EXPECT_FALSE(Has(candidates, "cat"));
  EXPECT_FALSE(Has(candidates, "car"));
}

// Each key also reads as its neighbour: the likelier input wins, unless the
// dictionary scores the other word far better.
TEST_P(DecodingRoadTest, TheBestScoredWordComesFirst) {
  const struct {
    const char* typed;
    const char* neighbour;
    uint8_t vat_score;
    const char* first;
    const char* second;
  } kCases[] = {
      {"c", "v", 60, "cat", "vat"},
      {"v", "c", 60, "vat", "cat"},
      {"c", "v", 1, "vat", "cat"},
  };
  for (const auto& c : kCases) {
    std::vector<DecodingRoad::Word> words = kWords;
    words[1].score_byte = c.vat_score;
    DecodingRoad road(words, GetParam());
    road.Type({{c.typed, -0.2f, 0.0f}, {c.neighbour, -1.5f, 0.0f}});
    road.TypeText("at");
    const std::vector<std::string> candidates = road.Candidates();
    ASSERT_GE(candidates.size(), 2u) << c.typed << " " << int(c.vat_score);
    EXPECT_EQ(candidates[0], c.first) << c.typed << " " << int(c.vat_score);
    EXPECT_EQ(candidates[1], c.second) << c.typed << " " << int(c.vat_score);
    EXPECT_EQ(road.Composition(), c.first) << c.typed << " " << int(c.vat_score);
  }
}

TEST_P(DecodingRoadTest, CandidatesFollowADeletedKey) {
  DecodingRoad road(kWords, GetParam());
  road.TypeText("cart");
  EXPECT_EQ(road.Composition(), "cart");
  EXPECT_TRUE(Has(road.Candidates(), "cart"));

  ASSERT_TRUE(road.DeleteLast());
  EXPECT_EQ(road.input().largest_vertex(), 3);
  EXPECT_EQ(road.Composition(), "car");
  std::vector<std::string> candidates = road.Candidates();
  ASSERT_FALSE(candidates.empty());
  EXPECT_EQ(candidates[0], "car");
  EXPECT_FALSE(Has(candidates, "cart"));

  ASSERT_TRUE(road.DeleteLast());
  EXPECT_EQ(road.Composition(), "ca");
  EXPECT_TRUE(road.Candidates().empty());

  // Typing on after the deletion decodes the new key.
  road.TypeText("t");
  EXPECT_EQ(road.Composition(), "cat");
  candidates = road.Candidates();
  ASSERT_FALSE(candidates.empty());
  EXPECT_EQ(candidates[0], "cat");
  EXPECT_FALSE(Has(candidates, "car"));
}

// Two words in a row: the composition is the best path of the Viterbi
// search, and every candidate's range lies within the input.
TEST_P(DecodingRoadTest, TwoWordsMakeAPath) {
  DecodingRoad road(kWords, GetParam());
  road.TypeText("catcar");
  EXPECT_EQ(road.Composition(), "cat|car");
  const std::vector<std::string> candidates = road.Candidates();
  ASSERT_FALSE(candidates.empty());
  EXPECT_EQ(candidates[0], "catcar");
  CandidateList* list = road.candidate_list();
  for (int i = 0; i < list->GetCandidateCount(); ++i) {
    const VertexRange range = list->GetCandidateRange(i);
    EXPECT_GE(range.start, 0) << i;
    EXPECT_LE(range.end, road.input().largest_vertex()) << i;
    EXPECT_LT(range.start, range.end) << i;
  }
  // Every state's token edges chain from its start to its end.
  const StateLattice& states = road.state_decoder().state_lattice();
  for (int v = 0; v < states.vertex_count(); ++v) {
    for (const DecodingState& s : states.Edges(v)) {
      std::vector<const TokenEdge*> edges;
      ASSERT_TRUE(road.state_decoder().GetTokenEdges(s, &edges));
      ASSERT_FALSE(edges.empty());
      EXPECT_EQ(edges.front()->start_vertex, s.start_vertex);
      EXPECT_EQ(edges.back()->end_vertex, s.end_vertex);
      for (size_t i = 1; i < edges.size(); ++i) {
        EXPECT_EQ(edges[i - 1]->end_vertex, edges[i]->start_vertex);
      }
    }
  }
}

// A selected word stays converted while typing goes on, and the next
// candidates start where it ends.
TEST_P(DecodingRoadTest, TypingOnAfterASelectedWord) {
  DecodingRoad road(kWords, GetParam());
  road.TypeText("cat");
  ASSERT_FALSE(road.Candidates().empty());
  ASSERT_TRUE(road.SelectCandidate(0));
  EXPECT_EQ(road.selection().GetSelectedRange().end, 3);
  road.TypeText("car");
  EXPECT_EQ(road.Composition(), "cat|car");
  ASSERT_EQ(road.composition().GetSegmentCount(), 2);
  EXPECT_TRUE(road.composition().GetSegment(0)->converted);
  EXPECT_FALSE(road.composition().GetSegment(1)->converted);
  const std::vector<std::string> candidates = road.Candidates();
  ASSERT_FALSE(candidates.empty());
  EXPECT_EQ(candidates[0], "car");
  EXPECT_FALSE(Has(candidates, "catcar"));
  const VertexRange range = road.candidate_list()->GetCandidateRange(0);
  EXPECT_EQ(range.start, 3);
  EXPECT_EQ(range.end, 6);

  // Deleting into the selected word drops its selection.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(road.DeleteLast());
  EXPECT_EQ(road.selection().GetSelectedRange().end, 0);
  EXPECT_EQ(road.Composition(), "ca");
  road.TypeText("r");
  EXPECT_EQ(road.Composition(), "car");
  EXPECT_FALSE(road.composition().GetSegment(0)->converted);
}

// Typing and deleting in a mixed order ends as typing the remaining keys
// afresh: the same composition and candidates, with the composition
// covering the input from its first vertex to its last.
TEST_P(DecodingRoadTest, EditsEndAsTypingAfresh) {
  const std::vector<DecodingRoad::Word> words = {
      {"cat", 40, -2.0f}, {"car", 45, -2.5f}, {"cart", 50, -3.0f}, {"at", 40, -2.0f},
      {"art", 55, -3.0f}, {"tar", 60, -3.5f}, {"a", 70, -4.0f}};
  const char kText[] = "catcartartatcar";
  DecodingRoad road(words, GetParam());
  std::string typed;
  uint32_t seed = 7;
  for (int step = 0; step < 60; ++step) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t r = (seed >> 16) % 8;
    if (r < 3 && !typed.empty()) {
      ASSERT_TRUE(road.DeleteLast());
      typed.pop_back();
    } else {
      // The input stays a prefix of the text, so words come and go.
      const char key = kText[typed.size() % (sizeof(kText) - 1)];
      const char neighbour = "vsyt"[std::string("catr").find(key)];
      road.Type({{std::string(1, key), -0.1f, 0.0f}, {std::string(1, neighbour), -2.0f, 0.0f}});
      typed.push_back(key);
    }
    DecodingRoad fresh(words, GetParam());
    for (char key : typed) {
      const char neighbour = "vsyt"[std::string("catr").find(key)];
      fresh.Type({{std::string(1, key), -0.1f, 0.0f}, {std::string(1, neighbour), -2.0f, 0.0f}});
    }
    EXPECT_EQ(road.Composition(), fresh.Composition()) << typed;
    EXPECT_EQ(road.Candidates(), fresh.Candidates()) << typed;
    int covered = 0;
    for (const Segment& segment : road.composition().segments()) {
      EXPECT_EQ(segment.start_vertex, covered) << typed;
      covered = segment.end_vertex;
    }
    EXPECT_EQ(covered, road.input().largest_vertex()) << typed;
    EXPECT_LE(road.token_decoder().token_lattice().vertex_count(), road.input().vertex_count());
    EXPECT_LE(road.state_decoder().state_lattice().vertex_count(), road.input().vertex_count());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Walks, DecodingRoadTest,
    ::testing::Values(proto::SubStateDecoderSetting::DICTIONARY_STATE_DECODER,
                      proto::SubStateDecoderSetting::BFS_DICTIONARY_STATE_DECODER),
    [](const ::testing::TestParamInfo<DecodingRoad::DecoderType>& info) {
      return std::string(info.param == proto::SubStateDecoderSetting::DICTIONARY_STATE_DECODER
                             ? "DepthFirst"
                             : "BestFirst");
    });

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
