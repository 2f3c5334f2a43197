// The states of the state lattice that the user has committed to, as a
// lattice of their own: a selection always runs from vertex 0 to its last
// vertex L, and selecting at a vertex drops what was selected after it.
//
//   SelectedSegmentLattice selection(&state_lattice);
//   selection.SetCapacity(setting.state_lattice_max_edges_per_vertex());
//   int end;
//   if (selection.SelectState(state, &end)) ...   // selection now ends at `end`
//   selection.Unselect({2, selection.GetSelectedRange().end}, &vertex);
//
// States are borrowed from the state lattice: the engine truncates the
// selection whenever it truncates the state lattice below them.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_SELECTED_SEGMENT_LATTICE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_SELECTED_SEGMENT_LATTICE_H_

#include <cstdint>
#include <vector>

#include "quorra/engine/hmm/internal/decoder/decoding_state.h"
#include "quorra/engine/hmm/internal/decoder/state_decoder_base.h"
#include "quorra/engine/hmm/lib/lattice/input_edge.h"
#include "quorra/engine/hmm/lib/lattice/lattice.h"

namespace quorra {
namespace engine {
namespace hmm {

class SelectedSegmentLattice {
 public:
  // Borrowed; outlives the selection.
  explicit SelectedSegmentLattice(const StateLattice* state_lattice);
  SelectedSegmentLattice(const SelectedSegmentLattice&) = delete;
  SelectedSegmentLattice& operator=(const SelectedSegmentLattice&) = delete;

  // Empties the selection; at most `limit` states per end vertex from now
  // on (a full vertex keeps the states that start latest).
  void SetCapacity(int limit);
  // Keeps the first `vertex_count` vertices; the selection then ends at the
  // last of them that it still reaches from vertex 0.
  void Truncate(int vertex_count);

  // (0, L).
  VertexRange GetSelectedRange() const;
  // The selection reaches `start`, and the state lattice leads from `start`
  // to `end` and on from `end` to its own last vertex.
  bool IsSelectable(int start, int end) const;

  // Each selects at the range's start (dropping what was selected after
  // it) and is false, with the selection unchanged, for a range that is not
  // selectable.
  bool SelectState(const DecodingState& state, int* end);
  // Every state of every group, in order; the groups are alternative paths
  // over one range. `end` gets the smallest end of the groups' first states.
  bool SelectPath(const std::vector<std::vector<const DecodingState*>>& groups, int* end);
  // Every state of the state lattice inside the range that chains from its
  // start; `first` gets the first vertex at which one was selected. False
  // when none was.
  bool SelectRange(const VertexRange& range, int* first);
  // Drops the selection from `range.start` on; only for a range that ends
  // at L and lies on the selection. `vertex` gets range.start + 1.
  bool Unselect(const VertexRange& range, int* vertex);

  // The selected states of one path from range.start to range.end, put in
  // front of what `states` holds; false, with `states` unchanged, when the
  // selection has no such path.
  bool GetSegmentsBetween(const VertexRange& range,
                          std::vector<const DecodingState*>* states) const;
  // The selected states ending at `vertex`; false when there are none or
  // they do not lead on to L.
  bool GetStatesAt(int vertex, std::vector<const DecodingState*>* states) const;
  // Whether this very state (not an equal copy) is selected.
  bool IsSelected(const DecodingState& state) const;

  // Changes whenever the selection may have changed, so that what others
  // derived from it can be dropped.
  uint64_t generation() const { return generation_; }

 private:
  struct Segment {
    int16_t start_vertex = 0;
    int16_t end_vertex = 0;
    const DecodingState* state = nullptr;
  };
  // A full vertex keeps the segments that start latest.
  struct LaterStartFirst {
    bool operator()(const Segment& a, const Segment& b) const {
      return a.start_vertex > b.start_vertex;
    }
  };
  using Lattice = lib::lattice::Lattice<Segment, LaterStartFirst, true>;

  int LastVertex() const { return lattice_.largest_vertex(); }
  bool Reaches(int from, int to) const;
  bool Add(const DecodingState* state);
  void Cut(int vertex_count);

  const StateLattice* state_lattice_;
  Lattice lattice_;
  uint64_t generation_ = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_SELECTED_SEGMENT_LATTICE_H_
