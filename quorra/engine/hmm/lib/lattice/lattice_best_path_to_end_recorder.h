// Per lattice vertex, the best score of any path from it to the last
// vertex. Edges are reported in order of their end vertex; of the edges
// into the last vertex one per start vertex is kept (the highest), and each
// vertex keeps its `capacity` best edges.
//
//   LatticeBestPathToEndRecorder to_end;
//   to_end.SetCapacity(128);
//   to_end.AddEdge({0, 1, -1.0f});
//   to_end.AddEdge({1, 2, -2.0f});
//   to_end.GetBestScore(0);   // -3
//   to_end.Reset(1);          // forget vertex 1 and after
#ifndef QUORRA_ENGINE_HMM_LIB_LATTICE_LATTICE_BEST_PATH_TO_END_RECORDER_H_
#define QUORRA_ENGINE_HMM_LIB_LATTICE_LATTICE_BEST_PATH_TO_END_RECORDER_H_

#include <vector>

#include "quorra/engine/hmm/lib/lattice/lattice.h"
#include "quorra/engine/hmm/lib/lattice/scored_vertex_edge.h"

namespace quorra {
namespace engine {
namespace hmm {

class LatticeBestPathToEndRecorder {
 public:
  LatticeBestPathToEndRecorder() = default;
  LatticeBestPathToEndRecorder(const LatticeBestPathToEndRecorder&) = delete;
  LatticeBestPathToEndRecorder& operator=(const LatticeBestPathToEndRecorder&) = delete;

  // Empties the recorder; `capacity` edges per vertex from now on.
  void SetCapacity(int capacity);
  // Keeps the first `vertex` vertices; nothing for a vertex outside
  // 0 .. last vertex.
  void Reset(int vertex);
  // Ignores (with an ERROR line) an edge that ends before the last vertex,
  // and an edge whose start is negative or not below its end.
  void AddEdge(const ScoredVertexEdge& edge);
  // -10000 beyond the last vertex.
  float GetBestScore(int vertex);

  int last_vertex() const { return edges_.largest_vertex(); }
  const lib::lattice::Lattice<ScoredVertexEdge, lib::lattice::ScoredEdgeComparator, false>& edges()
      const {
    return edges_;
  }

 private:
  // Where each start vertex's edge into the last vertex sits in its list.
  void RederiveLastEdges();
  // Raises the edge at `index` of the last vertex's list to `score`,
  // keeping the list's order sound.
  void RaiseLastEdge(int index, float score);

  lib::lattice::Lattice<ScoredVertexEdge, lib::lattice::ScoredEdgeComparator, false> edges_;
  std::vector<int> last_edge_of_start_;
  std::vector<float> best_to_end_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_LIB_LATTICE_LATTICE_BEST_PATH_TO_END_RECORDER_H_
