/*
 * Exercises a composition built over small hand-made lattices: how it cuts the input into
 * segments, when it notifies its delegate, and how it searches for a chain of states between two
 * vertices. A fixture supplies three input steps and three competing words, and the tests refresh
 * the manager before they show other candidates. Segments are matched to states by address, so the
 * lattices have to outlive the composition. The last test leaves the fixture aside and builds a
 * lattice on which a plain backtracking search would not finish.
 */
#include "quorra/engine/hmm/internal/decoder/composition_manager.h"

#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/decoder/candidate_test_util.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using candidate_test::Find;
using candidate_test::MakeState;
using candidate_test::OneTokenBuilder;
using candidate_test::WordProvider;

// Counts notifications, so that a test can tell a changed composition from a call that left it
// alone.
class CountingDelegate : public CompositionManagerDelegate {
 public:
  void OnCompositionChanged(const CompositionManager&) override { ++calls; }
  int calls = 0;
};

// Input vertices 0..3; words over 0-1, 1-2 and 0-2, none reaching 3.
struct Fixture {
  Fixture()
      : states(8),
        segments(nullptr, &tokens),
        composition(&input, &states, nullptr, nullptr, &segments, &delegate) {
    // The input runs one step past the last state, so the edge 2-3 has no word to cover it.
    for (int v = 0; v < 3; ++v) {
      InputEdge edge;
      edge.start_vertex = static_cast<int16_t>(v);
      edge.end_vertex = static_cast<int16_t>(v + 1);
      input.AddEdge(edge);
    }
    // Words 1 and 2 together cost -1 + -1 = -2 and beat word 3, which covers the same input at -3.
    states.AddEdge(MakeState(&provider, 1, 0, 1, -1.0f));
    states.AddEdge(MakeState(&provider, 2, 1, 2, -1.0f));
    states.AddEdge(MakeState(&provider, 3, 0, 2, -3.0f));
  }
  CandidateList::Candidate StateCandidate(int end, int word_id) {
    CandidateList::Candidate candidate;
    candidate.state = Find(states, end, word_id);
    return candidate;
  }

  WordProvider provider;
  InputLattice input;
  StateLattice states;
  OneTokenBuilder tokens;
  SegmentBuilder segments;
  CountingDelegate delegate;
  // Declared last because it takes the addresses of the members above: they are built before it
  // and destroyed after it.
  CompositionManager composition;
};

TEST(CompositionManagerTest, InputBeyondTheStatesEndsInARawSegment) {
  Fixture f;
  f.composition.Refresh();
  // Two words and the raw 2-3 tail. The count is asserted because the lines below dereference each
  // segment.
  ASSERT_EQ(f.composition.GetSegmentCount(), 3);
  EXPECT_EQ(f.composition.GetSegment(0)->state, Find(f.states, 1, 1));
  EXPECT_EQ(f.composition.GetSegment(1)->state, Find(f.states, 2, 2));
  EXPECT_EQ(f.composition.GetSegment(1)->converted_string, "2");
  EXPECT_TRUE(f.composition.GetSegment(1)->convertible);
  const Segment* raw = f.composition.GetSegment(2);
  EXPECT_EQ(raw->state, nullptr);
  EXPECT_EQ(raw->start_vertex, 2);
  EXPECT_EQ(raw->end_vertex, 3);
  EXPECT_FALSE(raw->convertible);
  EXPECT_FALSE(raw->converted);
  ASSERT_EQ(raw->tokens.size(), 1u);
  EXPECT_EQ(raw->tokens[0].start_vertex, 2);
  // An index equal to the count yields null, which marks the end.
  EXPECT_EQ(f.composition.GetSegment(3), nullptr);
  // One notification for the whole refresh, not one per segment.
  EXPECT_EQ(f.delegate.calls, 1);
}

TEST(CompositionManagerTest, ShowingTheShownCandidateChangesNothing) {
  Fixture f;
  f.composition.Refresh();
  ASSERT_EQ(f.delegate.calls, 1);
  const Segment* first = f.composition.GetSegment(0);
  // Word 1 already fills segment 0, so neither the count nor the address of the segment may
  // change.
  f.composition.ShowCandidate(f.StateCandidate(1, 1));
  EXPECT_EQ(f.delegate.calls, 1);
  EXPECT_EQ(f.composition.GetSegment(0), first);

  // Word 3 spans 0-2 and replaces both word segments; the raw tail 2-3 follows it, which makes
  // two.
  f.composition.ShowCandidate(f.StateCandidate(2, 3));
  EXPECT_EQ(f.delegate.calls, 2);
  ASSERT_EQ(f.composition.GetSegmentCount(), 2);
  EXPECT_EQ(f.composition.GetSegment(0)->state, Find(f.states, 2, 3));
  EXPECT_EQ(f.composition.GetSegment(1)->state, nullptr);

  // The confident word alone, without a tail or a notification.
  f.composition.ShowState(*Find(f.states, 1, 1));
  EXPECT_EQ(f.composition.GetSegmentCount(), 1);
  EXPECT_EQ(f.delegate.calls, 2);
}

TEST(CompositionFirstTokenScoreProviderTest, TheShownTokenScoresFirst) {
  Fixture f;
  CompositionFirstTokenScoreProvider provider;
  // The score provider takes the delegate's place, so it learns the shown tokens from the
  // manager's notifications.
  CompositionManager composition(&f.input, &f.states, nullptr, nullptr, &f.segments, &provider);
  composition.Refresh();
  TokenEdge edge;
  edge.start_vertex = 1;
  edge.end_vertex = 2;
  edge.source_token.id = 2;  // the token of word 2
  EXPECT_FLOAT_EQ(provider.GetScore(edge), 1000.0f);
  // Each variant differs from the matching edge in one field, the flag, the id or the start
  // vertex, and each difference alone costs the whole 1000.
  TokenEdge flagged = edge;
  flagged.source_token.flag = true;
  EXPECT_FLOAT_EQ(provider.GetScore(flagged), 0.0f);
  TokenEdge other = edge;
  other.source_token.id = 9;
  EXPECT_FLOAT_EQ(provider.GetScore(other), 0.0f);
  TokenEdge longer = edge;
  longer.start_vertex = 0;
  EXPECT_FLOAT_EQ(provider.GetScore(longer), 0.0f);

  composition.Clear();
  EXPECT_FLOAT_EQ(provider.GetScore(edge), 0.0f);
}

// Every vertex v >= 4 is entered from v - 1 and v - 2, so there are
// Fibonacci many chains back to vertex 2. The edge 1 -> 2 was evicted from
// the full list of vertex 2, but the lattice still counts 2 as reachable
// from 1: every chain down to 2 is a dead end for a connection from 1, and
// only the last state into the last vertex comes from 1.
TEST(CompositionManagerTest, ConnectionSearchTriesADeadVertexOnce) {
  // Large enough that walking the chains one by one means more than 10^18 of them; the test
  // finishes only if dead vertices are remembered.
  constexpr int kLast = 90;
  WordProvider provider;
  // At most three states are kept per end vertex.
  StateLattice states(3);
  int id = 1;
  states.AddEdge(MakeState(&provider, id++, 0, 1, -1.0f));
  states.AddEdge(MakeState(&provider, id++, 1, 2, -100.0f));
  // With the -100 state, four states compete for three places at vertex 2, and the worst one goes.
  for (int i = 0; i < 3; ++i) states.AddEdge(MakeState(&provider, id++, 0, 2, -1.0f));
  states.AddEdge(MakeState(&provider, id++, 2, 3, -1.0f));
  states.AddEdge(MakeState(&provider, id++, 2, 3, -2.0f));
  for (int v = 4; v <= kLast; ++v) {
    states.AddEdge(MakeState(&provider, id++, v - 1, v, -1.0f));
    states.AddEdge(MakeState(&provider, id++, v - 2, v, -2.0f));
  }
  const int way_out = id++;
  states.AddEdge(MakeState(&provider, way_out, 1, kLast, -3.0f));
  // Confirms the setup: the eviction took place, the way out was kept, and reachability still
  // promises 1 to 2.
  ASSERT_EQ(states.EdgeCount(2), 3);
  ASSERT_EQ(states.EdgeCount(kLast), 3);
  ASSERT_TRUE(states.IsReachable(1, 2));
  CompositionManager composition(nullptr, &states, nullptr, nullptr, nullptr, nullptr);

  std::vector<const DecodingState*> path;
  // Vertex 89 has no chain from 1. The failed search must also leave no partial chain in the path.
  EXPECT_FALSE(composition.Connect(1, kLast - 1, &path));
  EXPECT_TRUE(path.empty());
  ASSERT_TRUE(composition.Connect(1, kLast, &path));
  ASSERT_EQ(path.size(), 1u);
  EXPECT_EQ(path[0]->word_id, way_out);

  // From 0 the first chain runs back along v - 1 and takes the first state
  // into 2.
  path.clear();
  ASSERT_TRUE(composition.Connect(0, kLast, &path));
  // One state covers 0-2 and 88 single steps cover 2-90, so the path has 89 states.
  ASSERT_EQ(path.size(), static_cast<size_t>(kLast - 1));
  EXPECT_EQ(path[0], &states.Edges(2)[0]);
  for (size_t i = 1; i < path.size(); ++i) {
    EXPECT_EQ(path[i]->start_vertex, path[i - 1]->end_vertex);
    EXPECT_EQ(path[i]->end_vertex, path[i]->start_vertex + 1);
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
