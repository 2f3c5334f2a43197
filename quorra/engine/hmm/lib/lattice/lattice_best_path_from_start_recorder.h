// Per lattice vertex, the best score of any path from vertex 0 to it, as
// edges are reported in order of their end vertex.
//
//   LatticeBestPathFromStartRecorder best;
//   best.AddEdge({0, 1, -0.5f});
//   best.GetBestScore(1);   // -0.5; -10000 for vertices no edge reaches
#ifndef QUORRA_ENGINE_HMM_LIB_LATTICE_LATTICE_BEST_PATH_FROM_START_RECORDER_H_
#define QUORRA_ENGINE_HMM_LIB_LATTICE_LATTICE_BEST_PATH_FROM_START_RECORDER_H_

#include <vector>

#include "quorra/engine/hmm/lib/lattice/scored_vertex_edge.h"

namespace quorra {
namespace engine {
namespace hmm {

class LatticeBestPathFromStartRecorder {
 public:
  LatticeBestPathFromStartRecorder() : best_(1, 0.0f) {}

  float GetBestScore(int vertex) const;
  // Keeps the first max(vertex, 1) vertices; nothing outside the range.
  void Truncate(int vertex);
  // Ignores (with an ERROR line) an edge that ends before the last vertex,
  // and an edge whose start is negative or not below its end.
  void AddEdge(const ScoredVertexEdge& edge);

  int size() const { return static_cast<int>(best_.size()); }

 private:
  std::vector<float> best_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_LIB_LATTICE_LATTICE_BEST_PATH_FROM_START_RECORDER_H_
