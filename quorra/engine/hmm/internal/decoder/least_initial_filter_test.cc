#include "quorra/engine/hmm/internal/decoder/least_initial_filter.h"

#include <vector>

#include "gtest/gtest.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

TokenEdge Edge(int start, int end, uint32_t id, int length, int language, bool all_best) {
  TokenEdge e;
  e.start_vertex = static_cast<int16_t>(start);
  e.end_vertex = static_cast<int16_t>(end);
  e.token.id = e.source_token.id = id;
  e.token.language = static_cast<int16_t>(language);
  e.input_path_length = static_cast<uint8_t>(length);
  e.flags = all_best ? TokenEdge::kAllBest : 0;
  return e;
}

TEST(LeastInitialFilterTest, KeepsTheTokenisationWithFewestInitialEdges) {
  constexpr uint32_t kInitial = 0x00200000;
  LeastInitialFilter filter(9);
  std::vector<bool> keep;
  // At vertex 1: one initial token over one edge.
  filter.Filter({Edge(0, 1, kInitial | 1, 1, 9, true)}, &keep);
  EXPECT_EQ(keep, (std::vector<bool>{true}));
  // At vertex 2: a second initial after it (two initial edges), a whole
  // token over both (none), another language's initial.
  filter.Filter({Edge(1, 2, kInitial | 2, 1, 9, true), Edge(0, 2, 3, 2, 9, true),
                 Edge(1, 2, kInitial | 4, 1, 5, true)},
                &keep);
  EXPECT_EQ(keep, (std::vector<bool>{false, true, true}));
  // Edges without all-best input compete in the second pass only.
  filter.Filter({Edge(2, 3, kInitial | 5, 1, 9, false), Edge(2, 3, 6, 1, 9, false)}, &keep);
  EXPECT_EQ(keep, (std::vector<bool>{false, true}));
  // After truncation the vertices are unrecorded again.
  filter.Truncate(2);
  filter.Filter({Edge(1, 2, kInitial | 2, 1, 9, true)}, &keep);
  EXPECT_EQ(keep, (std::vector<bool>{true}));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
