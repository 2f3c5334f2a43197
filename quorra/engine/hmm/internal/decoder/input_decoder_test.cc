#include "quorra/engine/hmm/internal/decoder/input_decoder.h"

#include "quorra/engine/hmm/internal/decoder/separator_manager.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/log_capture.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr int kError = 6;

proto::DecoderSetting Setting(int capacity = 1024, int edges = 32) {
  proto::DecoderSetting setting;
  setting.set_input_capacity(capacity);
  setting.set_input_lattice_max_edges_per_vertex(edges);
  return setting;
}

ScoredInput In(const std::string& text, float score, float second = 0.0f) {
  return {text, score, second};
}

TEST(InputDecoderTest, AppendMarksTheConfidentInputs) {
  InputDecoder decoder;
  decoder.SetSetting(Setting());
  EXPECT_EQ(decoder.Append({In("a", -3.0f, 0.5f), In("b", -1.0f), In("c", -1.0f)}, 4), 1);
  const auto edges = decoder.lattice().Edges(1);
  ASSERT_EQ(edges.size(), 3);
  for (const InputEdge& e : edges) {
    EXPECT_EQ(e.start_vertex, 0);
    EXPECT_EQ(e.input_type, 4);
    EXPECT_EQ(e.token_id, -1);
    EXPECT_EQ(e.language, 26);
    EXPECT_EQ(e.category(), -1);
    if (e.input_string == "a") {
      EXPECT_FALSE(e.confident);
      EXPECT_EQ(e.confident_string, "b");
      EXPECT_EQ(e.secondary_score, 0.5f);
    } else {
      EXPECT_TRUE(e.confident);
      EXPECT_EQ(e.confident_string, e.input_string);
    }
  }
  // No input above -10000: no best input, so no confident string.
  EXPECT_EQ(decoder.Append({In("x", -20000.0f), In("y", -10000.0f)}, 0), 2);
  for (const InputEdge& e : decoder.lattice().Edges(2)) {
    EXPECT_EQ(e.confident, e.input_string == "y");
    EXPECT_EQ(e.confident_string, e.input_string == "y" ? "y" : "");
  }
}

TEST(InputDecoderTest, AddInputEdgeRefusesInvalidRanges) {
  InputDecoder decoder;
  decoder.SetSetting(Setting(/*capacity=*/4));
  decoder.Append({In("a", 0.0f)}, 0);
  decoder.Append({In("b", 0.0f)}, 0);  // largest 2
  struct Case {
    int start, end;
    const char* message;
  } cases[] = {
      {2, 2, "Invalid input edge start_vertex: 2 end_vertex: 2 largest: 2"},
      {-1, 1, "Invalid input edge start_vertex: -1 end_vertex: 1 largest: 2"},
      {0, 4, "Invalid input edge start_vertex: 0 end_vertex: 4 largest: 2"},
      {0, 1, "Invalid input edge start_vertex: 0 end_vertex: 1 largest: 2"},
  };
  for (const Case& c : cases) {
    testing_util::ScopedLogCapture log;
    EXPECT_EQ(decoder.AddInputEdge(c.start, c.end, In("z", -1.0f), 2, false, nullptr), -1)
        << c.message;
    EXPECT_EQ(log.Count(kError, c.message), 1) << c.message;
  }
  EXPECT_EQ(decoder.vertex_count(), 3);

  const std::string best = "q";
  EXPECT_EQ(decoder.AddInputEdge(0, 2, In("ab", -2.0f), 2, false, &best), 2);
  EXPECT_EQ(decoder.AddInputEdge(1, 3, In("bc", -1.0f), 2, true, &best), 3);
  const auto at2 = decoder.lattice().Edges(2);
  const InputEdge& ab = at2[at2.size() - 1].input_string == "ab" ? at2[at2.size() - 1] : at2[0];
  EXPECT_EQ(ab.input_string, "ab");
  EXPECT_EQ(ab.confident_string, "q");
  EXPECT_EQ(ab.secondary_score, -2.0f);
  EXPECT_EQ(decoder.lattice().Edges(3)[0].confident_string, "bc");

  // The capacity: vertex 4 is the last one allowed.
  EXPECT_EQ(decoder.Append({In("d", 0.0f)}, 0), 4);
  testing_util::ScopedLogCapture log;
  EXPECT_EQ(decoder.Append({In("e", 0.0f)}, 0), -1);
  EXPECT_EQ(log.Count(kError, "Invalid input edge start_vertex: 4 end_vertex: 5 largest: 4"), 1);
  EXPECT_EQ(decoder.vertex_count(), 5);
}

TEST(InputDecoderTest, CapacityIsClampedToSixteenBitVertices) {
  InputDecoder decoder;
  decoder.SetSetting(Setting(/*capacity=*/100000, 1));
  EXPECT_EQ(decoder.capacity(), 0x7ffe);
  decoder.SetSetting(Setting(/*capacity=*/-5, 1));
  EXPECT_EQ(decoder.capacity(), 0);
  EXPECT_EQ(decoder.Append({In("a", 0.0f)}, 0), -1);
  EXPECT_TRUE(decoder.lattice().empty());
}

TEST(InputDecoderTest, TruncateAndPrune) {
  InputDecoder decoder;
  decoder.SetSetting(Setting());
  for (const char* key : {"a", "b", "c", "d"}) decoder.Append({In(key, 0.0f)}, 0);
  // A dead end: 1 -> 5 is impossible, but an edge 2 -> 4 bypasses vertex 3.
  decoder.AddInputEdge(2, 4, In("cd", 0.0f), 2, false, nullptr);
  decoder.Truncate(2);
  EXPECT_EQ(decoder.vertex_count(), 2);
  EXPECT_EQ(decoder.lattice().EdgeCount(2), 0);
  EXPECT_FALSE(decoder.lattice().IsReachable(0, 2));

  // Prune after a selection: edges of vertices inside the range that no
  // longer lead to the last vertex go.
  InputDecoder other;
  other.SetSetting(Setting());
  other.Append({In("a", 0.0f)}, 0);                        // 0-1
  other.AddInputEdge(0, 2, In("ab", 0.0f), 2, false, nullptr);  // 0-2
  other.Append({In("c", 0.0f)}, 0);                        // 2-3
  // Vertex 1 leads nowhere now.
  EXPECT_FALSE(other.Prune({0, 2}));
  EXPECT_TRUE(other.Prune({0, 3}));
  EXPECT_EQ(other.lattice().EdgeCount(1), 0);
  EXPECT_EQ(other.lattice().EdgeCount(2), 1);
  EXPECT_FALSE(other.lattice().IsReachable(0, 1));
  EXPECT_TRUE(other.lattice().IsReachable(0, 3));
}

TEST(InputDecoderTest, BulkInputSharesPrefixesAndEndsAtOneVertex) {
  InputDecoder decoder;
  decoder.SetSetting(Setting());
  decoder.Append({In("x", 0.0f)}, 0);  // largest 1
  std::vector<ScoredTokenSequence> sequences(2);
  sequences[0].tokens = {{"a", 9}, {"b", 9}};
  sequences[0].score = -1.0f;
  sequences[0].total_score = -2.0f;
  sequences[1].tokens = {{"a", 9}, {"c", 9}};
  sequences[1].score = -3.0f;
  sequences[1].total_score = -4.0f;
  VertexRange range{1, 1};
  int first_changed = -1;
  ASSERT_TRUE(decoder.BulkInput(sequences, &range, &first_changed));
  // Nodes a (2), b (3), c (4); both end at 5.
  EXPECT_EQ(range.start, 1);
  EXPECT_EQ(range.end, 5);
  EXPECT_EQ(first_changed, 2);
  EXPECT_EQ(decoder.lattice().EdgeCount(2), 1);
  EXPECT_EQ(decoder.lattice().Edges(2)[0].input_type, 1);
  EXPECT_EQ(decoder.lattice().Edges(2)[0].language, 9);
  EXPECT_EQ(decoder.lattice().Edges(4)[0].start_vertex, 2);
  const auto ends = decoder.lattice().Edges(5);
  ASSERT_EQ(ends.size(), 2);
  for (const InputEdge& e : ends) {
    EXPECT_EQ(e.input_type, 0);
    EXPECT_TRUE(e.input_string.empty());
    EXPECT_EQ(e.secondary_score, e.start_vertex == 3 ? -2.0f : -4.0f);
    EXPECT_EQ(e.score, e.start_vertex == 3 ? -1.0f : -3.0f);
    EXPECT_TRUE(e.confident);
  }
  EXPECT_EQ(decoder.bulk_start(), 1);

  // The same start again replaces the bulk input; another start is refused.
  VertexRange wrong{2, 5};
  EXPECT_FALSE(decoder.BulkInput(sequences, &wrong, nullptr));
  range = {1, 5};
  sequences.resize(1);
  ASSERT_TRUE(decoder.BulkInput(sequences, &range, &first_changed));
  // The trie stays; only the final vertex is made again.
  EXPECT_EQ(range.end, 5);
  EXPECT_EQ(first_changed, 5);
  EXPECT_EQ(decoder.lattice().EdgeCount(5), 1);
  // Ordinary input ends the bulk input.
  decoder.Append({In("y", 0.0f)}, 0);
  EXPECT_EQ(decoder.bulk_start(), -1);
}

TEST(InputDecoderTest, BulkInputBeyondTheCapacityChangesNothing) {
  InputDecoder decoder;
  decoder.SetSetting(Setting(/*capacity=*/3));
  std::vector<ScoredTokenSequence> sequences(1);
  sequences[0].tokens = {{"a", 9}, {"b", 9}, {"c", 9}};
  VertexRange range{0, 0};
  testing_util::ScopedLogCapture log;
  EXPECT_FALSE(decoder.BulkInput(sequences, &range, nullptr));
  EXPECT_EQ(log.Count(kError, "Failed to append bulk input due to lattice capacity limitation."),
            1);
  EXPECT_TRUE(decoder.lattice().empty());
  sequences[0].tokens.pop_back();
  EXPECT_TRUE(decoder.BulkInput(sequences, &range, nullptr));
  EXPECT_EQ(range.end, 3);
}

TEST(InputDecoderTest, BestOnlyBulkInputKeepsTheBestApart) {
  InputDecoder decoder;
  proto::DecoderSetting setting = Setting();
  setting.add_sub_state_decoder()->set_decoder_type(
      proto::SubStateDecoderSetting::CONFIDENT_STATE_DECODER);
  decoder.SetSetting(setting);
  std::vector<ScoredTokenSequence> sequences(2);
  sequences[0].tokens = {{"a", 9}};
  sequences[0].total_score = -5.0f;
  sequences[1].tokens = {{"a", 9}};
  sequences[1].total_score = -1.0f;
  VertexRange range{0, 0};
  ASSERT_TRUE(decoder.BulkInput(sequences, &range, nullptr));
  // Two nodes for "a": the best sequence does not share the other's.
  EXPECT_EQ(range.end, 3);
  EXPECT_FALSE(decoder.lattice().Edges(1)[0].confident);
  EXPECT_TRUE(decoder.lattice().Edges(2)[0].confident);
}

TEST(SeparatorManagerTest, StartIsASeparatorAndTheRestReadsZero) {
  SeparatorManager separators;
  EXPECT_EQ(separators.Get(0), 2);
  EXPECT_EQ(separators.Get(1), 0);
  EXPECT_EQ(separators.Get(-1), 0);
  EXPECT_TRUE(separators.Set(3, 1));
  EXPECT_EQ(separators.size(), 4);
  EXPECT_EQ(separators.Get(2), 0);
  EXPECT_TRUE(separators.IsSeparator(3));
  EXPECT_FALSE(separators.Set(-1, 1));
  EXPECT_FALSE(separators.Set(0x7fff, 1));
  separators.Truncate(0);
  EXPECT_EQ(separators.size(), 1);
  EXPECT_EQ(separators.Get(0), 2);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
