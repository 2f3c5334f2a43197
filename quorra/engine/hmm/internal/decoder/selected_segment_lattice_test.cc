#include "quorra/engine/hmm/internal/decoder/selected_segment_lattice.h"

#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fake_state_provider.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class SelectedSegmentLatticeTest : public ::testing::Test {
 protected:
  SelectedSegmentLatticeTest() : provider_(2), states_(16), selection_(&states_) {
    selection_.SetCapacity(16);
  }

  // States must be added in order of their end vertex.
  const DecodingState* Add(int start, int end, int word_id) {
    DecodingState state;
    state.start_vertex = static_cast<int16_t>(start);
    state.end_vertex = static_cast<int16_t>(end);
    state.word_id = word_id;
    state.score = -static_cast<float>(word_id);
    state.provider = &provider_;
    EXPECT_TRUE(states_.AddEdge(state));
    for (const DecodingState& kept : states_.Edges(end)) {
      if (kept.word_id == word_id) return &kept;
    }
    ADD_FAILURE() << "state " << word_id << " not kept";
    return nullptr;
  }

  testing_util::FakeStateProvider provider_;
  StateLattice states_;
  SelectedSegmentLattice selection_;
};

TEST_F(SelectedSegmentLatticeTest, SelectsStatesOneAfterAnother) {
  const DecodingState* a = Add(0, 2, 1);
  const DecodingState* b = Add(0, 3, 2);
  const DecodingState* c = Add(2, 4, 3);
  const DecodingState* d = Add(3, 4, 4);
  Add(4, 5, 5);
  // Vertex 6 is a dead end: nothing leads on from it to the last vertex 7.
  const DecodingState* dead = Add(5, 6, 6);
  Add(5, 7, 7);

  int end = -1;
  EXPECT_FALSE(selection_.SelectState(*dead, &end));
  ASSERT_TRUE(selection_.SelectState(*a, &end));
  EXPECT_EQ(end, 2);
  ASSERT_TRUE(selection_.SelectState(*c, &end));
  EXPECT_EQ(end, 4);
  EXPECT_EQ(selection_.GetSelectedRange().start, 0);
  EXPECT_EQ(selection_.GetSelectedRange().end, 4);
  EXPECT_TRUE(selection_.IsSelected(*a));
  EXPECT_TRUE(selection_.IsSelected(*c));
  EXPECT_FALSE(selection_.IsSelected(*d));

  // A state whose start the selection does not reach fails and changes
  // nothing.
  const uint64_t generation = selection_.generation();
  EXPECT_FALSE(selection_.SelectState(*d, &end));
  EXPECT_EQ(end, 4);
  EXPECT_EQ(selection_.GetSelectedRange().end, 4);
  EXPECT_TRUE(selection_.IsSelected(*c));
  EXPECT_EQ(selection_.generation(), generation);

  std::vector<const DecodingState*> segments;
  ASSERT_TRUE(selection_.GetSegmentsBetween({0, 4}, &segments));
  EXPECT_THAT(segments, ElementsAre(a, c));
  // Put in front of what is there; nothing for a range off the selection.
  ASSERT_TRUE(selection_.GetSegmentsBetween({0, 2}, &segments));
  EXPECT_THAT(segments, ElementsAre(a, a, c));
  segments.clear();
  EXPECT_FALSE(selection_.GetSegmentsBetween({3, 4}, &segments));
  EXPECT_FALSE(selection_.GetSegmentsBetween({2, 5}, &segments));
  EXPECT_FALSE(selection_.GetSegmentsBetween({2, 2}, &segments));
  EXPECT_THAT(segments, IsEmpty());

  // Selecting again at the start drops what followed.
  ASSERT_TRUE(selection_.SelectState(*b, &end));
  EXPECT_EQ(end, 3);
  EXPECT_EQ(selection_.GetSelectedRange().end, 3);
  EXPECT_FALSE(selection_.IsSelected(*a));
  EXPECT_FALSE(selection_.IsSelected(*c));
  EXPECT_TRUE(selection_.GetStatesAt(3, &segments));
  EXPECT_THAT(segments, ElementsAre(b));
  EXPECT_FALSE(selection_.GetStatesAt(2, &segments));
}

TEST_F(SelectedSegmentLatticeTest, UnselectOnlyFromTheSelectionsEnd) {
  const DecodingState* a = Add(0, 2, 1);
  const DecodingState* b = Add(2, 4, 2);
  const DecodingState* c = Add(4, 5, 3);
  int end;
  ASSERT_TRUE(selection_.SelectState(*a, &end));
  ASSERT_TRUE(selection_.SelectState(*b, &end));
  ASSERT_TRUE(selection_.SelectState(*c, &end));

  int vertex = -1;
  EXPECT_FALSE(selection_.Unselect({2, 4}, &vertex));  // does not end at the last vertex
  EXPECT_FALSE(selection_.Unselect({3, 5}, &vertex));  // 3 is not on the selection
  EXPECT_FALSE(selection_.Unselect({2, 6}, &vertex));
  EXPECT_EQ(vertex, -1);
  EXPECT_EQ(selection_.GetSelectedRange().end, 5);

  ASSERT_TRUE(selection_.Unselect({2, 5}, &vertex));
  EXPECT_EQ(vertex, 3);
  EXPECT_EQ(selection_.GetSelectedRange().end, 2);
  EXPECT_TRUE(selection_.IsSelected(*a));
  EXPECT_FALSE(selection_.IsSelected(*b));
  // An empty range at the end is unselected as it is.
  ASSERT_TRUE(selection_.Unselect({2, 2}, &vertex));
  EXPECT_EQ(vertex, 3);
  EXPECT_TRUE(selection_.IsSelected(*a));
}

// Deleting input back into a selected word: the selection ends where the
// words it still holds end, and selecting goes on from there.
TEST_F(SelectedSegmentLatticeTest, TruncatingThroughAStateEndsAtTheLastReachedVertex) {
  const DecodingState* a = Add(0, 2, 1);
  const DecodingState* b = Add(2, 5, 2);
  Add(2, 3, 3);
  int end;
  ASSERT_TRUE(selection_.SelectState(*a, &end));
  ASSERT_TRUE(selection_.SelectState(*b, &end));
  const struct {
    int vertex_count;
    int end;
  } kCases[] = {{6, 5}, {5, 2}, {3, 2}, {2, 0}, {0, 0}};
  for (const auto& c : kCases) {
    selection_.Truncate(c.vertex_count);
    EXPECT_EQ(selection_.GetSelectedRange().end, c.end) << c.vertex_count;
  }
  states_.Truncate(4);
  ASSERT_TRUE(selection_.SelectState(*a, &end));
  selection_.Truncate(4);
  EXPECT_EQ(selection_.GetSelectedRange().end, 2);
  ASSERT_TRUE(selection_.SelectState(*states_.Edges(3).begin(), &end));
  EXPECT_EQ(end, 3);
}

TEST_F(SelectedSegmentLatticeTest, SelectRangeTakesEveryChainingState) {
  const DecodingState* a = Add(0, 1, 1);
  const DecodingState* b = Add(0, 2, 2);
  const DecodingState* c = Add(1, 2, 3);
  const DecodingState* d = Add(2, 3, 4);
  Add(3, 4, 5);
  selection_.SetCapacity(1);  // a full vertex keeps the state that starts latest

  int first = -1;
  ASSERT_TRUE(selection_.SelectRange({0, 3}, &first));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(selection_.GetSelectedRange().end, 3);
  EXPECT_TRUE(selection_.IsSelected(*a));
  EXPECT_FALSE(selection_.IsSelected(*b));
  EXPECT_TRUE(selection_.IsSelected(*c));
  EXPECT_TRUE(selection_.IsSelected(*d));

  // Nothing chains from 1 to the range's end 1 itself.
  EXPECT_FALSE(selection_.SelectRange({1, 1}, &first));
  EXPECT_FALSE(selection_.SelectRange({0, 5}, &first));
}

TEST_F(SelectedSegmentLatticeTest, SelectPathKeepsEveryGroupReachable) {
  const DecodingState* a = Add(0, 2, 1);
  const DecodingState* b = Add(0, 3, 2);
  const DecodingState* c = Add(2, 3, 3);
  const DecodingState* d = Add(3, 5, 4);
  Add(5, 6, 5);

  int end = -1;
  EXPECT_FALSE(selection_.SelectPath({}, &end));
  EXPECT_FALSE(selection_.SelectPath({{b, d}, {}}, &end));
  // The second group reaches vertex 3 only after the first group has gone
  // on from it to 5.
  ASSERT_TRUE(selection_.SelectPath({{b, d}, {a, c, d}}, &end));
  EXPECT_EQ(end, 2);
  EXPECT_EQ(selection_.GetSelectedRange().end, 5);
  std::vector<const DecodingState*> segments;
  ASSERT_TRUE(selection_.GetSegmentsBetween({2, 5}, &segments));
  EXPECT_THAT(segments, ElementsAre(c, d));
  segments.clear();
  ASSERT_TRUE(selection_.GetSegmentsBetween({0, 5}, &segments));
  EXPECT_THAT(segments, ElementsAre(b, d));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
