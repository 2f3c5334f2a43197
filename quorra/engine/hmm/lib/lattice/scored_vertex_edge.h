// The edge the best-path recorders are told about: two vertices and a score.
#ifndef QUORRA_ENGINE_HMM_LIB_LATTICE_SCORED_VERTEX_EDGE_H_
#define QUORRA_ENGINE_HMM_LIB_LATTICE_SCORED_VERTEX_EDGE_H_

#include <cstdint>

namespace quorra {
namespace engine {
namespace hmm {

struct ScoredVertexEdge {
  int16_t start_vertex = 0;
  int16_t end_vertex = 0;
  float score = 0.0f;
};

// The score of a vertex no recorded path reaches.
constexpr float kUnreachableScore = -10000.0f;

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_LIB_LATTICE_SCORED_VERTEX_EDGE_H_
