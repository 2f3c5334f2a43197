// Test doubles for the callbacks of the tries' best-first iterators: a
// pruner with a score floor and a prefix arbiter that counts edges. Both
// record how they were called.
#ifndef TESTING_BFS_TEST_DOUBLES_H_
#define TESTING_BFS_TEST_DOUBLES_H_

#include <cstdint>
#include <tuple>
#include <vector>

#include "quorra/engine/hmm/internal/storage/trie_interface.h"

namespace testing_util {

// Prunes every state whose score would fall below `floor`.
class FloorPruner : public quorra::engine::hmm::BFSPrunerInterface {
 public:
  explicit FloorPruner(float floor) : floor_(floor) {}
  bool ShouldPrune(int origin, int end, float score) override {
    calls.emplace_back(origin, end, score);
    return score < floor_;
  }
  std::vector<std::tuple<int, int, float>> calls;

 private:
  float floor_;
};

// Starts every path at 1, adds 1 per edge (so the value is the number of
// edges), and accepts a state once its path has at least `min_edges` edges.
class EdgeCountArbiter : public quorra::engine::hmm::BFSPrefixArbiterInterface {
 public:
  explicit EdgeCountArbiter(uint32_t min_edges) : min_edges_(min_edges) {}
  bool Accept(int origin, int vertex, uint32_t result_id, uint32_t value) override {
    accepts.emplace_back(origin, vertex, result_id, value);
    return value >= min_edges_;
  }
  uint32_t Extend(uint32_t value, const quorra::engine::hmm::BFSInputEdge&) override {
    ++extends;
    return value + 1;
  }
  uint32_t Start(const quorra::engine::hmm::BFSInputEdge&) override {
    ++starts;
    return 1;
  }
  std::vector<std::tuple<int, int, uint32_t, uint32_t>> accepts;
  int extends = 0;
  int starts = 0;

 private:
  uint32_t min_edges_;
};

}  // namespace testing_util

#endif  // TESTING_BFS_TEST_DOUBLES_H_
