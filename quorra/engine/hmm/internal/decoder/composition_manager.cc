/*
 * Chooses the states that make up the shown conversion and turns them into segments. Refresh and
 * ShowCandidate run the same steps: gather a path of states, replace segments_ with it, cover
 * leftover input with a raw segment, then notify. The path comes from the Viterbi decoder, from
 * the selection plus a connecting chain, or from a candidate with its surroundings filled in. The
 * raw tail starts where the last segment ends, so it must follow SetStates, and the notice goes
 * last so that the delegate sees the finished row. The score provider at the end is such a
 * delegate and scores token edges against the tokens it saw.
 */
#include "quorra/engine/hmm/internal/decoder/composition_manager.h"

#include <algorithm>

#include "quorra/engine/hmm/internal/decoder/selected_segment_lattice.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using States = std::vector<const DecodingState*>;

// Stands in when the constructor gets no segment builder, so segment_builder_ is never null. Being
// a function-local static, it is built on first use and can be shared by all managers.
const SegmentBuilder& DetachedBuilder() {
  static const SegmentBuilder builder(nullptr, nullptr);
  return builder;
}

}  // namespace

CompositionManager::CompositionManager(const InputLattice* input_lattice,
                                       const StateLattice* state_lattice,
                                       StateViterbiDecoder* viterbi,
                                       const SelectedSegmentLattice* selection,
                                       const SegmentBuilder* segments,
                                       CompositionManagerDelegate* delegate)
    : input_lattice_(input_lattice),
      state_lattice_(state_lattice),
      viterbi_(viterbi),
      selection_(selection),
      segment_builder_(segments != nullptr ? segments : &DetachedBuilder()),
      delegate_(delegate) {}

const Segment* CompositionManager::GetSegment(int index) const {
  if (index < 0 || index >= GetSegmentCount()) return nullptr;
  return &segments_[index];
}

void CompositionManager::Notify() {
  if (delegate_ != nullptr) delegate_->OnCompositionChanged(*this);
}

void CompositionManager::Clear() {
  segments_.clear();
  Notify();
}

// As no notice is sent, a CompositionFirstTokenScoreProvider goes on scoring by the tokens of its
// last notice.
void CompositionManager::ShowState(const DecodingState& state) {
  segments_.clear();
  segments_.push_back(segment_builder_->FromState(state));
}

void CompositionManager::ShowCandidate(const CandidateList::Candidate& candidate) {
  // The elements of a merged candidate spell the same text over the same
  // range: the composition shows one of them, the first.
  const States states = candidate.FirstStates();
  // Returning before SetStates keeps the existing segments, and pointers into them, valid.
  if (states.empty() || IsShown(states, candidate.start_vertex())) return;
  States path;
  BuildFor(states, candidate.start_vertex(), candidate.end_vertex(), &path);
  SetStates(path);
  AddRawTail();
  Notify();
}

void CompositionManager::Refresh() {
  States path;
  if (viterbi_ != nullptr && state_lattice_ != nullptr) {
    std::vector<ScoredStatePath> best;
    viterbi_->GetBestPaths(state_lattice_->largest_vertex(), &best);
    if (!best.empty()) {
      // Only the first path counts. Null entries are skipped, so a path made of nothing else falls
      // through to the default below.
      for (const DecodingState* state : best[0].states) {
        if (state != nullptr) path.push_back(state);
      }
    }
  }
  if (path.empty()) BuildDefault(&path);
  SetStates(path);
  AddRawTail();
  Notify();
}

bool CompositionManager::Connect(int from, int to, States* states) const {
  // An empty chain is enough here, even without a lattice.
  if (from == to) return true;
  if (state_lattice_ == nullptr || from < 0 || to < from ||
      !state_lattice_->IsReachable(from, to)) {
    return false;
  }
  // Reachability outlives the edges that a full vertex list evicted, so a
  // vertex may look connected and lead nowhere; such a vertex is tried once.
  std::vector<bool> dead(static_cast<size_t>(to) + 1, false);
  // One vertex on the way back from `to`, with the index of the next edge to try there, so that
  // the walk resumes after a dead end instead of starting over.
  struct Frame {
    int vertex;
    int next;
  };
  std::vector<Frame> frames{{to, 0}};
  States chain;  // from `to` backwards
  while (!frames.empty()) {
    const int vertex = frames.back().vertex;
    const auto edges = state_lattice_->Edges(vertex);
    bool deeper = false;
    while (frames.back().next < edges.size()) {
      const DecodingState& state = edges[frames.back().next++];
      const int start = state.start_vertex;
      // Each step must go strictly backwards without passing `from`, which guarantees that the
      // walk ends.
      if (start < from || start >= vertex || dead[start]) continue;
      if (start != from && !state_lattice_->IsReachable(from, start)) continue;
      chain.push_back(&state);
      if (start == from) {
        // The chain was collected from the end, so it is appended reversed: for states 0-1 and 1-3
        // it holds 1-3, 0-1. `states` is not touched before this point, which keeps it unchanged
        // on failure.
        states->insert(states->end(), chain.rbegin(), chain.rend());
        return true;
      }
      frames.push_back({start, 0});
      deeper = true;
      break;
    }
    if (deeper) continue;
    // All edges here failed. Marking the vertex means that it is never expanded again, however
    // many later states start at it.
    dead[vertex] = true;
    frames.pop_back();
    // Every frame but the bottom one was entered through one chain state, which leaves together
    // with its frame.
    if (!frames.empty()) chain.pop_back();
  }
  return false;
}

int CompositionManager::LastStateVertex() const {
  return state_lattice_ == nullptr ? 0 : state_lattice_->largest_vertex();
}

void CompositionManager::BuildDefault(States* path) const {
  const int last = LastStateVertex();
  // A null lattice also gives 0, so this test must come before the dereference.
  if (last == 0 || !state_lattice_->IsReachable(0, last)) return;
  const int selected = selection_ == nullptr ? 0 : selection_->GetSelectedRange().end;
  if (selected > 0) selection_->GetSegmentsBetween({0, selected}, path);
  // If no chain exists, the path stops at the selection and AddRawTail covers the rest.
  Connect(selected, last, path);
}

// Places the candidate's states between what comes before and after them. Without a selection both
// sides are filled by Connect. With one, the candidate is used only if it continues the selection;
// otherwise the selection stands and the candidate is left out.
void CompositionManager::BuildFor(const States& states, int start, int end, States* path) const {
  const int last = LastStateVertex();
  const int selected = selection_ == nullptr ? 0 : selection_->GetSelectedRange().end;
  if (selected == 0) {
    Connect(0, start, path);
    path->insert(path->end(), states.begin(), states.end());
    Connect(end, last, path);
    return;
  }
  // The candidate continues the selection: it starts where the selection
  // ends, or what of it lies before that end is selected and it goes on
  // from there.
  bool follows = start == selected;
  // With a selection ending at 4, states 2-4 and 4-6 follow if 2-4 is selected. States 2-3 and 3-6
  // do not, because 3-6 straddles vertex 4.
  if (!follows && start < selected) {
    bool goes_on = false;
    follows = true;
    for (const DecodingState* state : states) {
      if (state->end_vertex <= selected) {
        if (!selection_->IsSelected(*state)) follows = false;
      } else if (state->start_vertex < selected) {
        follows = false;
      } else if (state->start_vertex == selected) {
        goes_on = true;
      }
    }
    follows = follows && goes_on;
  }
  if (!follows) {
    selection_->GetSegmentsBetween({0, selected}, path);
    Connect(selected, last, path);
    return;
  }
  // The selection is taken only up to `start`; the candidate's own states cover the part from
  // there, so no selected state appears twice.
  if (start > 0) selection_->GetSegmentsBetween({0, start}, path);
  path->insert(path->end(), states.begin(), states.end());
  if (end < selected) {
    States between;
    if (selection_->GetSegmentsBetween({end, selected}, &between)) {
      path->insert(path->end(), between.begin(), between.end());
    }
  }
  Connect(std::max(end, selected), last, path);
}

// Looks for the states as a run of consecutive segments beginning at `start`. It compares
// pointers, so another state with the same text does not count as shown.
bool CompositionManager::IsShown(const States& states, int start) const {
  for (size_t i = 0; i < segments_.size(); ++i) {
    if (segments_[i].start_vertex != start || segments_[i].state == nullptr) continue;
    // Keeps i + k below within segments_.
    if (segments_.size() - i < states.size()) continue;
    bool equal = true;
    for (size_t k = 0; k < states.size() && equal; ++k) {
      equal = segments_[i + k].state == states[k];
    }
    if (equal) return true;
  }
  return false;
}

void CompositionManager::SetStates(const States& path) {
  segments_.clear();
  // One extra place for the raw tail.
  segments_.reserve(path.size() + 1);
  for (const DecodingState* state : path) segments_.push_back(segment_builder_->FromState(*state));
}

void CompositionManager::AddRawTail() {
  if (input_lattice_ == nullptr) return;
  const int from = segments_.empty() ? 0 : segments_.back().end_vertex;
  const int last = input_lattice_->largest_vertex();
  // With input up to vertex 5 and the last state ending at 3, this adds the range 3 to 5; with no
  // segments it covers the whole input.
  if (from < last) segments_.push_back(segment_builder_->FromRange({from, last}));
}

float CompositionFirstTokenScoreProvider::GetScore(const TokenEdge& edge) {
  const auto it = tokens_.find(edge.end_vertex);
  if (it == tokens_.end()) return 0.0f;
  const Token& token = it->second;
  // The map is keyed by end vertex alone, so the start has to be compared as well: a longer or
  // shorter edge may end at the same vertex.
  if (token.start_vertex != edge.start_vertex || token.source_token.id != edge.source_token.id ||
      token.source_token.language != edge.source_token.language) {
    return 0.0f;
  }
  return token.source_token.flag == edge.source_token.flag ? kShownScore : 0.0f;
}

void CompositionFirstTokenScoreProvider::OnCompositionChanged(const CompositionManager& manager) {
  tokens_.clear();
  for (const Segment& segment : manager.segments()) {
    // The tokens are copied, so scoring does not depend on how long the manager keeps its
    // segments. If two tokens end at the same vertex, the later one stays.
    for (const Token& token : segment.tokens) tokens_[token.end_vertex] = token;
  }
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
