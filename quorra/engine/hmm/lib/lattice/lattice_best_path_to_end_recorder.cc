/*
 * Stores scored edges in a lattice and answers, for a vertex, the best summed score of a path from
 * it to the last vertex. Adding, raising, truncating and resizing clear best_to_end_, and the next
 * GetBestScore fills it again for the whole lattice. last_edge_of_start_ holds positions in the
 * last vertex's edge list, so it is derived anew whenever that list may have changed.
 */
#include "quorra/engine/hmm/lib/lattice/lattice_best_path_to_end_recorder.h"

#include "base/logging.h"

namespace quorra {
namespace engine {
namespace hmm {

void LatticeBestPathToEndRecorder::SetCapacity(int capacity) {
  edges_.SetCapacity(capacity);
  last_edge_of_start_.clear();
  best_to_end_.clear();
}

void LatticeBestPathToEndRecorder::Reset(int vertex) {
  if (vertex < 0 || vertex > edges_.largest_vertex()) return;
  edges_.Truncate(vertex);
  best_to_end_.clear();
  RederiveLastEdges();
}

void LatticeBestPathToEndRecorder::RederiveLastEdges() {
  const int last = edges_.largest_vertex();
  // A slot of -1 means that the start has no kept edge into the last vertex.
  last_edge_of_start_.assign(last + 1, -1);
  if (last == 0) return;
  const auto list = edges_.Edges(last);
  for (int i = 0; i < list.size(); ++i) last_edge_of_start_[list[i].start_vertex] = i;
}

void LatticeBestPathToEndRecorder::RaiseLastEdge(int index, float score) {
  edges_.SetEdgeScore(edges_.largest_vertex(), index, score);
  RederiveLastEdges();
  best_to_end_.clear();
}

void LatticeBestPathToEndRecorder::AddEdge(const ScoredVertexEdge& edge) {
  const int start = edge.start_vertex;
  const int end = edge.end_vertex;
  if (start < 0 || start >= end) {
    LOG(ERROR) << "Can't add edge start_vertex_index " << start << " end_vertex_index " << end;
    return;
  }
  const int last = edges_.largest_vertex();
  if (end == last && last > 0) {
    // One edge per start into the last vertex: a higher score raises it, a
    // lower one is ignored.
    if (start < static_cast<int>(last_edge_of_start_.size()) && last_edge_of_start_[start] >= 0) {
      const int index = last_edge_of_start_[start];
      if (lib::lattice::ScoredEdgeComparator::ScoreBetter(edge.score,
                                                          edges_.Edges(last)[index].score)) {
        RaiseLastEdge(index, edge.score);
      }
      return;
    }
  } else if (end < last) {
    LOG(ERROR) << "Can't add edge end_vertex_index equals to " << end << " smaller than " << last;
    return;
  }
  // Reached for a new last vertex, and for a start with no kept edge into the current one, such as
  // one pushed out of a full list.
  if (!edges_.AddEdge(edge)) return;
  RederiveLastEdges();
  best_to_end_.clear();
}

float LatticeBestPathToEndRecorder::GetBestScore(int vertex) {
  const int last = edges_.largest_vertex();
  if (vertex < 0 || vertex > last) return kUnreachableScore;
  if (best_to_end_.empty()) {
    best_to_end_.assign(last + 1, kUnreachableScore);
    best_to_end_[last] = 0.0f;
    // Edges run from a lower to a higher vertex, so on the way down best_to_end_[i] is final
    // before the edges into i use it. With 0->1 at -1 and 1->2 at -2, vertex 2 holds 0, vertex 1
    // gets -2 and vertex 0 gets -3.
    for (int i = last; i >= 1; --i) {
      for (const ScoredVertexEdge& e : edges_.Edges(i)) {
        const float candidate = best_to_end_[i] + e.score;
        if (candidate > best_to_end_[e.start_vertex]) best_to_end_[e.start_vertex] = candidate;
      }
    }
  }
  return best_to_end_[vertex];
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
