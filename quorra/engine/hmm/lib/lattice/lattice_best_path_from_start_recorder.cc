/*
 * Extends best scores forward edge by edge: the score of an edge's start plus its own replaces the
 * score of its end when higher. A start's score must be final before it is used, so AddEdge
 * refuses edges that end before the last vertex.
 */
#include "quorra/engine/hmm/lib/lattice/lattice_best_path_from_start_recorder.h"

#include <algorithm>

#include "base/logging.h"

namespace quorra {
namespace engine {
namespace hmm {

float LatticeBestPathFromStartRecorder::GetBestScore(int vertex) const {
  if (vertex < 0 || vertex >= static_cast<int>(best_.size())) return kUnreachableScore;
  return best_[vertex];
}

void LatticeBestPathFromStartRecorder::Truncate(int vertex) {
  if (vertex < 0 || vertex >= static_cast<int>(best_.size())) return;
  // Vertex 0 stays, since its score of 0 is where the paths begin.
  best_.resize(std::max(vertex, 1));
}

void LatticeBestPathFromStartRecorder::AddEdge(const ScoredVertexEdge& edge) {
  const int start = edge.start_vertex;
  const int end = edge.end_vertex;
  if (start < 0 || start >= end) {
    LOG(ERROR) << "Can't add edge start_vertex_index " << start << " end_vertex_index " << end;
    return;
  }
  const int last = static_cast<int>(best_.size()) - 1;
  if (end < last) {
    LOG(ERROR) << "Can't add edge end_vertex_index " << end << " smaller than " << last;
    return;
  }
  // Vertices skipped by a jump count as unreachable until an edge enters them.
  if (end >= static_cast<int>(best_.size())) best_.resize(end + 1, kUnreachableScore);
  const float candidate = best_[start] + edge.score;
  if (candidate > best_[end]) best_[end] = candidate;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
