/*
 * Keeps, among the edges ending at one vertex, those of the filter's language whose path back to
 * vertex 0 covers the fewest input edges with initial tokens. Each advisor stores a running
 * minimum per end vertex, and a candidate's cost builds on the minimum at its start. Vertices
 * therefore have to be filtered in rising order, and Truncate must drop stale minima before a
 * vertex is filled anew.
 */
#include "quorra/engine/hmm/internal/decoder/least_initial_filter.h"

#include <algorithm>

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr int kUnrecorded = 0x7fff;
// A language that only token data can carry; its edges are recorded as
// initial-free tokenisations.
constexpr int kRecordedLanguage = 300;

int InitialCost(uint32_t token_id, int length) {
  return (token_id & kInitialTokenBit) != 0 ? length : 0;
}

}  // namespace

// An unrecorded vertex 2 counts as 3, so a path of two initial edges, at cost 2, still beats it.
int LeastInitialTokenizeAdvisor::Least(int vertex) const {
  if (vertex < 0 || vertex >= static_cast<int>(least_.size()) || least_[vertex] == kUnrecorded) {
    return vertex + 1;
  }
  return least_[vertex];
}

int LeastInitialTokenizeAdvisor::Compare(uint32_t token_id, int start, int end, int length) {
  return Least(end) - (Least(start) + InitialCost(token_id, length));
}

bool LeastInitialTokenizeAdvisor::Record(uint32_t token_id, int start, int end, int length) {
  if (end < 0 || end > lib::lattice::kMaxVertex) return true;
  if (static_cast<int>(least_.size()) <= end) least_.resize(end + 1, kUnrecorded);
  least_[end] = std::min(least_[end], Least(start) + InitialCost(token_id, length));
  return true;
}

void LeastInitialTokenizeAdvisor::Truncate(int vertex) {
  // Entry 0 survives even Truncate(0), as it is the zero cost that paths start from.
  least_.resize(std::max(vertex, 1), kUnrecorded);
}

std::vector<size_t> LeastInitialFilter::Pass(TokenizeAdvisor* advisor,
                                             const std::vector<TokenEdge>& edges,
                                             bool all_best_only, std::vector<bool>* marked) {
  std::vector<size_t> best;
  for (size_t i = 0; i < edges.size(); ++i) {
    const TokenEdge& e = edges[i];
    if ((*marked)[i]) continue;
    if (all_best_only && (e.flags & TokenEdge::kAllBest) == 0) continue;
    const int c = advisor->Compare(e.source_token.id, e.start_vertex, e.end_vertex,
                                   e.input_path_length);
    if (c < 0) continue;
    // Ties collect, a better edge throws out the earlier ones. At vertex 2, an initial edge from a
    // vertex of cost 1 gives 3 - 2 = 1 and is held; a whole token from vertex 0 then gives 2 - 0 =
    // 2 and replaces it.
    if (c > 0) best.clear();
    best.push_back(i);
    advisor->Record(e.source_token.id, e.start_vertex, e.end_vertex, e.input_path_length);
  }
  for (size_t i : best) (*marked)[i] = true;
  return best;
}

void LeastInitialFilter::Filter(const std::vector<TokenEdge>& edges, std::vector<bool>* keep) {
  std::vector<bool> marked(edges.size(), false);
  for (size_t i = 0; i < edges.size(); ++i) {
    if (edges[i].token.language != language_) marked[i] = true;
  }
  // First-pass winners are recorded in b_ too, so an edge without all-best input must tie or beat
  // them. They stay kept even when beaten there.
  for (size_t i : Pass(&a_, edges, true, &marked)) {
    const TokenEdge& e = edges[i];
    b_.Record(e.source_token.id, e.start_vertex, e.end_vertex, e.input_path_length);
  }
  Pass(&b_, edges, false, &marked);
  for (const TokenEdge& e : edges) {
    if (e.token.language == kRecordedLanguage) {
      a_.Record(e.source_token.id, e.start_vertex, e.end_vertex, e.input_path_length);
    }
  }
  *keep = marked;
}

void LeastInitialFilter::Truncate(int vertex) {
  a_.Truncate(vertex);
  b_.Truncate(vertex);
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
