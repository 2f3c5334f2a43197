// The composition: what the engine shows as the current conversion of the
// whole input, segment by segment from vertex 0 to the last input vertex.
// Each segment is one state of the state lattice; input that no state
// covers yet ends it as one raw segment.
//
//   CompositionManager composition(&input, &states, &viterbi, &selection, &segments,
//                                  &first_token_scores);
//   composition.Refresh();               // the best path, else a default one
//   composition.ShowCandidate(*list.GetCandidate(1));
//   for (const Segment& segment : composition.segments()) ...
//
// Segments (and the tokens and input edges they point at) stay valid until
// the next Clear, Refresh, ShowState or rebuilding ShowCandidate.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_COMPOSITION_MANAGER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_COMPOSITION_MANAGER_H_

#include <map>
#include <vector>

#include "quorra/engine/hmm/internal/decoder/candidate_list.h"
#include "quorra/engine/hmm/internal/decoder/decoding_state.h"
#include "quorra/engine/hmm/internal/decoder/segment_builder.h"
#include "quorra/engine/hmm/internal/decoder/state_decoder_base.h"
#include "quorra/engine/hmm/internal/decoder/token_builder.h"
#include "quorra/engine/hmm/internal/decoder/token_candidate_strategy_score_provider.h"
#include "quorra/engine/hmm/internal/decoder/viterbi_decoder.h"
#include "quorra/engine/hmm/lib/lattice/input_edge.h"

namespace quorra {
namespace engine {
namespace hmm {

class CompositionManager;
class SelectedSegmentLattice;

class CompositionManagerDelegate {
 public:
  virtual ~CompositionManagerDelegate() = default;
  virtual void OnCompositionChanged(const CompositionManager& manager) = 0;
};

class CompositionManager {
 public:
  // All borrowed; `viterbi` and `delegate` may be null.
  CompositionManager(const InputLattice* input_lattice, const StateLattice* state_lattice,
                     StateViterbiDecoder* viterbi, const SelectedSegmentLattice* selection,
                     const SegmentBuilder* segments, CompositionManagerDelegate* delegate);
  CompositionManager(const CompositionManager&) = delete;
  CompositionManager& operator=(const CompositionManager&) = delete;

  // Each of these but ShowState tells the delegate.
  void Clear();
  // Only the state (the confident word), without a raw tail.
  void ShowState(const DecodingState& state);
  // Rebuilds around the candidate, unless it is already shown (then
  // nothing changes and nobody is told).
  void ShowCandidate(const CandidateList::Candidate& candidate);
  // The best path to the state lattice's last vertex, else the selection
  // and a connection on from it.
  void Refresh();

  const std::vector<Segment>& segments() const { return segments_; }
  int GetSegmentCount() const { return static_cast<int>(segments_.size()); }
  // Null out of range.
  const Segment* GetSegment(int index) const;

  // A chain of states from vertex `from` to vertex `to` of the state
  // lattice, the first that a depth-first walk back from `to` finds (the
  // states at each vertex in list order), appended to `states`; false,
  // with `states` unchanged, when there is none.
  bool Connect(int from, int to, std::vector<const DecodingState*>* states) const;

 private:
  void Notify();
  bool IsShown(const std::vector<const DecodingState*>& states, int start) const;
  void BuildDefault(std::vector<const DecodingState*>* path) const;
  void BuildFor(const std::vector<const DecodingState*>& states, int start, int end,
                std::vector<const DecodingState*>* path) const;
  void SetStates(const std::vector<const DecodingState*>& path);
  void AddRawTail();
  int LastStateVertex() const;

  const InputLattice* input_lattice_;
  const StateLattice* state_lattice_;
  StateViterbiDecoder* viterbi_;
  const SelectedSegmentLattice* selection_;
  const SegmentBuilder* segment_builder_;
  CompositionManagerDelegate* delegate_;
  std::vector<Segment> segments_;
};

// Ranks first, among the token candidates, the token that the composition
// already shows over the same range.
class CompositionFirstTokenScoreProvider : public TokenCandidateStrategyScoreProvider,
                                           public CompositionManagerDelegate {
 public:
  static constexpr float kShownScore = 1000.0f;

  CompositionFirstTokenScoreProvider() = default;

  // kShownScore for the edge the composition shows between its vertices
  // (same source token and language, same flag), else 0.
  float GetScore(const TokenEdge& edge) override;
  void OnCompositionChanged(const CompositionManager& manager) override;

 private:
  // The composition's tokens by end vertex.
  std::map<int, Token> tokens_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_COMPOSITION_MANAGER_H_
