/*
 * Drives the trie builder with a delegate that writes each callback down as a string, so the tests
 * check both the calls and their order. The sequences come from a helper that sets the tokens and
 * the total score. The cases cover shared prefixes, growth with and without the incremental flag,
 * and the capacity limit.
 */
#include "quorra/engine/hmm/internal/decoder/bulk_input_lattice_builder.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

class RecordingDelegate : public BulkInputLatticeBuilderDelegate {
 public:
  void AddTokenEdge(const std::pair<std::string, int>& token, bool confident, int parent,
                    int node) override {
    // The trailing " c" marks a confident edge.
    calls.push_back("edge " + token.first + " " + std::to_string(parent) + "->" +
                    std::to_string(node) + (confident ? " c" : ""));
  }
  void AddEndEdges(const std::vector<EndRecord>& records, int kept) override {
    std::string s = "end kept=" + std::to_string(kept);
    for (const EndRecord& r : records) s += " " + std::to_string(r.end_node);
    calls.push_back(s);
  }
  void Truncate(int kept) override { calls.push_back("truncate " + std::to_string(kept)); }
  std::vector<std::string> calls;
};

ScoredTokenSequence Seq(std::vector<std::string> texts, float total) {
  ScoredTokenSequence s;
  for (const std::string& t : texts) s.tokens.push_back({t, 9});
  s.total_score = total;
  return s;
}

TEST(BulkInputLatticeBuilderTest, SharesLeadingTokens) {
  RecordingDelegate delegate;
  BulkInputLatticeBuilder builder(&delegate);
  // The third sequence adds no node: it ends at inner node 1, hence the last number of the end
  // line.
  ASSERT_TRUE(builder.Append({Seq({"a", "b"}, -1), Seq({"a", "c"}, -2), Seq({"a"}, -3)}, 10));
  EXPECT_EQ(delegate.calls,
            (std::vector<std::string>{"truncate 1", "edge a 0->1 c", "edge b 1->2 c",
                                      "edge c 1->3 c", "end kept=1 2 3 1"}));
  EXPECT_EQ(builder.node_count(), 4);
}

TEST(BulkInputLatticeBuilderTest, RebuildsOrPrunesTheTail) {
  RecordingDelegate full;
  BulkInputLatticeBuilder rebuilding(&full);
  rebuilding.Append({Seq({"a"}, -1)}, 10);
  // Cleared so that the next comparison sees the second Append alone.
  full.calls.clear();
  // Without the incremental flag the whole trie stays and grows.
  rebuilding.Append({Seq({"a", "b"}, -1)}, 10);
  EXPECT_EQ(full.calls, (std::vector<std::string>{"truncate 2", "edge b 1->2 c", "end kept=2 2"}));

  RecordingDelegate incremental;
  BulkInputLatticeBuilder pruning(&incremental);
  pruning.set_incremental(true);
  pruning.Append({Seq({"a", "b"}, -1), Seq({"a", "c"}, -2)}, 10);
  incremental.calls.clear();
  // The previous sequences' tails are dropped from the last node back.
  pruning.Append({Seq({"a", "d"}, -1)}, 10);
  // Nodes 3, 2 and 1 all go, so "a" is announced again as a new edge.
  EXPECT_EQ(incremental.calls,
            (std::vector<std::string>{"truncate 1", "edge a 0->1 c", "edge d 1->2 c",
                                      "end kept=1 2"}));
}

TEST(BulkInputLatticeBuilderTest, RefusesMoreTokensThanTheCapacity) {
  RecordingDelegate delegate;
  BulkInputLatticeBuilder builder(&delegate);
  // Tokens are counted before sharing: 2 + 1 = 3 is over 2.
  EXPECT_FALSE(builder.Append({Seq({"a", "b"}, -1), Seq({"c"}, -2)}, 2));
  EXPECT_FALSE(builder.Append({Seq({"a"}, -1)}, -1));
  // The refusal comes before Truncate, so the delegate hears nothing.
  EXPECT_TRUE(delegate.calls.empty());
  // A count equal to the capacity is accepted.
  EXPECT_TRUE(builder.Append({Seq({"a", "b"}, -1)}, 2));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
