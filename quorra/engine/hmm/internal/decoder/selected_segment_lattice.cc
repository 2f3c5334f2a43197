#include "quorra/engine/hmm/internal/decoder/selected_segment_lattice.h"

#include <algorithm>

namespace quorra {
namespace engine {
namespace hmm {

SelectedSegmentLattice::SelectedSegmentLattice(const StateLattice* state_lattice)
    : state_lattice_(state_lattice), lattice_(state_lattice->capacity()) {}

void SelectedSegmentLattice::SetCapacity(int limit) {
  lattice_.SetCapacity(limit);
  ++generation_;
}

void SelectedSegmentLattice::Truncate(int vertex_count) {
  Cut(vertex_count);
  // A cut through a selected state leaves vertices that no selected state
  // reaches: the selection ends at the last vertex it still reaches.
  while (LastVertex() > 0 && !lattice_.IsReachable(0, LastVertex())) {
    lattice_.Truncate(LastVertex());
  }
}

void SelectedSegmentLattice::Cut(int vertex_count) {
  lattice_.Truncate(vertex_count);
  ++generation_;
}

bool SelectedSegmentLattice::Add(const DecodingState* state) {
  Segment segment;
  segment.start_vertex = state->start_vertex;
  segment.end_vertex = state->end_vertex;
  segment.state = state;
  return lattice_.AddEdge(segment);
}

// Vertex 0 reaches itself even before anything is selected.
bool SelectedSegmentLattice::Reaches(int from, int to) const {
  return (from == 0 && to == 0) || lattice_.IsReachable(from, to);
}

VertexRange SelectedSegmentLattice::GetSelectedRange() const { return {0, LastVertex()}; }

bool SelectedSegmentLattice::IsSelectable(int start, int end) const {
  return Reaches(0, start) && state_lattice_->IsReachable(start, end) &&
         state_lattice_->IsReachable(end, state_lattice_->largest_vertex());
}

bool SelectedSegmentLattice::SelectState(const DecodingState& state, int* end) {
  if (state.start_vertex < 0 || state.start_vertex >= state.end_vertex) return false;
  if (!IsSelectable(state.start_vertex, state.end_vertex)) return false;
  Cut(state.start_vertex + 1);
  Add(&state);
  *end = state.end_vertex;
  return true;
}

bool SelectedSegmentLattice::SelectPath(
    const std::vector<std::vector<const DecodingState*>>& groups, int* end) {
  if (groups.empty()) return false;
  std::vector<const DecodingState*> states;
  int first_end = lib::lattice::kNoVertex;
  for (const auto& group : groups) {
    if (group.empty()) return false;
    for (const DecodingState* state : group) {
      if (state == nullptr || state->start_vertex < 0 ||
          state->start_vertex >= state->end_vertex) {
        return false;
      }
      states.push_back(state);
    }
    first_end = std::min<int>(first_end, group.front()->end_vertex);
  }
  const int start = groups.front().front()->start_vertex;
  if (!IsSelectable(start, groups.back().back()->end_vertex)) return false;
  Cut(start + 1);
  // By end vertex, so that each vertex's reachability includes every path
  // of every group that leads to it.
  std::stable_sort(states.begin(), states.end(),
                   [](const DecodingState* a, const DecodingState* b) {
                     return a->end_vertex < b->end_vertex;
                   });
  for (const DecodingState* state : states) Add(state);
  *end = first_end;
  return true;
}

bool SelectedSegmentLattice::SelectRange(const VertexRange& range, int* first) {
  const int start = range.start;
  const int end = range.end;
  if (!IsSelectable(start, end)) return false;
  Cut(start + 1);
  bool found = false;
  for (int i = start + 1; i <= end; ++i) {
    if (!state_lattice_->IsReachable(i, end)) continue;
    for (const DecodingState& state : state_lattice_->Edges(i)) {
      if (state.start_vertex < start || !Reaches(start, state.start_vertex)) {
        continue;
      }
      if (!Add(&state)) continue;
      if (!found) *first = i;
      found = true;
    }
  }
  return found;
}

bool SelectedSegmentLattice::Unselect(const VertexRange& range, int* vertex) {
  const int start = range.start;
  const int end = range.end;
  if (end != LastVertex() || !Reaches(0, start)) return false;
  if (start != end && !Reaches(start, end)) return false;
  Cut(start + 1);
  *vertex = start + 1;
  return true;
}

bool SelectedSegmentLattice::GetSegmentsBetween(const VertexRange& range,
                                                std::vector<const DecodingState*>* states) const {
  const int start = range.start;
  const int end = range.end;
  if (start >= end || end > LastVertex()) return false;
  if (!Reaches(0, start) || !Reaches(start, end)) return false;
  std::vector<const DecodingState*> path;
  for (int v = end; v != start;) {
    const Segment* next = nullptr;
    for (const Segment& segment : lattice_.Edges(v)) {
      if (segment.start_vertex == start ||
          (segment.start_vertex > start && Reaches(start, segment.start_vertex))) {
        next = &segment;
        break;
      }
    }
    if (next == nullptr) return false;
    path.push_back(next->state);
    v = next->start_vertex;
  }
  states->insert(states->begin(), path.rbegin(), path.rend());
  return true;
}

bool SelectedSegmentLattice::GetStatesAt(int vertex,
                                         std::vector<const DecodingState*>* states) const {
  states->clear();
  if (!Reaches(vertex, LastVertex())) return false;
  for (const Segment& segment : lattice_.Edges(vertex)) states->push_back(segment.state);
  return !states->empty();
}

bool SelectedSegmentLattice::IsSelected(const DecodingState& state) const {
  if (!Reaches(state.end_vertex, LastVertex())) return false;
  for (const Segment& segment : lattice_.Edges(state.end_vertex)) {
    if (segment.state == &state) return true;
  }
  return false;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
