/*
 * Checks which states a filter accepts and what text it leaves of them, given a selection made in
 * a state lattice. The fixture chains its members: tests add states to the lattice, select some of
 * them through the selection, then ask the filter, which reads that selection. One test runs a
 * table of states against a fixed selection of two segments. The other changes the selection
 * between queries, so that text kept from before would show.
 */
#include "quorra/engine/hmm/internal/decoder/state_compatible_filter.h"

#include <string>

#include "gtest/gtest.h"
#include "testing/fake_state_provider.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// A state's value is its word id in decimal.
class StateCompatibleFilterTest : public ::testing::Test {
 protected:
  // The lattice is built before the selection that points at it, and the selection before the
  // filter, since members are initialised in the order they are declared.
  StateCompatibleFilterTest() : provider_(2), states_(16), selection_(&states_), filter_(&selection_) {
    selection_.SetCapacity(16);
  }

  // States must be added in order of their end vertex.
  const DecodingState* Add(int start, int end, int word_id) {
    DecodingState state;
    state.start_vertex = static_cast<int16_t>(start);
    state.end_vertex = static_cast<int16_t>(end);
    state.word_id = word_id;
    state.provider = &provider_;
    EXPECT_TRUE(states_.AddEdge(state));
    // `state` dies with this call, so the pointer handed out must be to the lattice's own element,
    // looked up by word id. Ids therefore have to differ among the states of one end vertex,
    // though not across vertices: 1234 is used at both 4 and 6.
    for (const DecodingState& kept : states_.Edges(end)) {
      if (kept.word_id == word_id) return &kept;
    }
    ADD_FAILURE() << "state " << word_id << " not kept";
    return nullptr;
  }

  testing_util::FakeStateProvider provider_;
  StateLattice states_;
  SelectedSegmentLattice selection_;
  StateCompatibleFilter filter_;
};

TEST_F(StateCompatibleFilterTest, StatesMustSpellTheSelectedText) {
  const DecodingState* a = Add(0, 2, 12);
  const DecodingState* short_one = Add(0, 3, 1);
  const DecodingState* b = Add(2, 4, 34);
  const DecodingState* same = Add(0, 4, 1234);
  Add(4, 6, 5);
  const DecodingState* same_longer = Add(0, 6, 1234);
  const DecodingState* more = Add(0, 6, 12345);
  const DecodingState* inner = Add(2, 6, 345);
  const DecodingState* after = Add(4, 6, 9);
  const DecodingState* other = Add(0, 6, 99);
  const DecodingState* off = Add(3, 6, 4);
  const DecodingState* beyond = Add(5, 6, 6);
  int end;
  // The two selected segments are 0-2 "12" and 2-4 "34", so the selected text is "1234" from
  // vertex 0 and "34" from vertex 2.
  ASSERT_TRUE(selection_.SelectState(*a, &end));
  ASSERT_TRUE(selection_.SelectState(*b, &end));
  ASSERT_EQ(selection_.GetSelectedRange().end, 4);

  struct Case {
    const char* what;
    const DecodingState* state;
    bool compatible;
    std::string remaining;
  } cases[] = {
      {"equal to the selection", same, true, ""},
      {"equal text but ending after the selection", same_longer, false, ""},
      {"the selection and more", more, true, "5"},
      {"from inside the selection", inner, true, "5"},
      {"at the selection's end", after, true, "9"},
      {"another text", other, false, ""},
      {"no selected path to its end", short_one, false, ""},
      {"starting off the selection", off, false, ""},
      {"starting after the selection", beyond, false, "6"},
  };
  // For example, "12345" from 0 leaves "5" after "1234", and "345" from 2 leaves "5" after "34".
  // The state from 5 is not compatible, yet its whole text "6" remains, because it starts past the
  // selection's end.
  for (const Case& c : cases) {
    EXPECT_EQ(filter_.IsCompatible(*c.state), c.compatible) << c.what;
    EXPECT_EQ(filter_.GetRemainingString(*c.state), c.remaining) << c.what;
  }
}

TEST_F(StateCompatibleFilterTest, FollowsTheSelectionAfterUnconverting) {
  const DecodingState* first = Add(0, 2, 12);
  const DecodingState* second = Add(0, 2, 13);
  Add(2, 4, 7);
  const DecodingState* old_text = Add(0, 4, 127);
  const DecodingState* new_text = Add(0, 4, 137);
  int end;
  ASSERT_TRUE(selection_.SelectState(*first, &end));
  EXPECT_TRUE(filter_.IsCompatible(*old_text));
  EXPECT_FALSE(filter_.IsCompatible(*new_text));
  EXPECT_EQ(filter_.GetRemainingString(*old_text), "7");

  int vertex;
  // The new selection covers the same vertices 0 to 2, so the text changes from "12" to "13" under
  // an unchanged pair of vertices. A text cached for that pair has to be dropped, or "127" would
  // still pass and "137" would still fail.
  ASSERT_TRUE(selection_.Unselect({0, 2}, &vertex));
  ASSERT_TRUE(selection_.SelectState(*second, &end));
  EXPECT_FALSE(filter_.IsCompatible(*old_text));
  EXPECT_TRUE(filter_.IsCompatible(*new_text));
  EXPECT_EQ(filter_.GetRemainingString(*new_text), "7");
  EXPECT_EQ(filter_.GetRemainingString(*old_text), "");
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
