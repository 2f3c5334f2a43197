#include "quorra/engine/hmm/internal/decoder/bfs_state_pruners.h"

#include "quorra/engine/hmm/lib/lattice/scored_vertex_edge.h"

namespace quorra {
namespace engine {
namespace hmm {

bool BFSPathPruner::ShouldPrune(int origin, int end, float score) {
  if (best_.GetBestScore(origin) + score + threshold_ < best_.GetBestScore(end)) return true;
  // Edges arrive in order of their end vertex; one that ends before the
  // recorded range (stale after a truncation elsewhere) is not recorded.
  if (origin >= 0 && origin < end && end <= 0x7ffe && end >= best_.size() - 1) {
    ScoredVertexEdge edge;
    edge.start_vertex = static_cast<int16_t>(origin);
    edge.end_vertex = static_cast<int16_t>(end);
    edge.score = score;
    best_.AddEdge(edge);
  }
  return false;
}

bool LatinPathBasedStatePruner::ShouldPrune(int path_length, int edit_count) const {
  int allowed = 1;
  if (path_length == 1) {
    allowed = 0;
  } else if (path_length > 4) {
    allowed = 2;
  }
  return edit_count > allowed;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
