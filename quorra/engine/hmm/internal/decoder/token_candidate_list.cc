/*
 * Fill gathers the edges that leave one vertex of the token lattice, drops repeats of the same
 * token, ranks the rest and folds equal texts into one candidate. While it ranks, it holds
 * pointers to lattice edges and to strings handed out by strings_, so Clear runs before the first
 * of them is taken. The getters read copies in candidates_, which stay as they are until Clear or
 * the next Fill over an acceptable range.
 */
#include "quorra/engine/hmm/internal/decoder/token_candidate_list.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// Higher first; NaN last.
bool ScoreBetter(float a, float b) { return lib::lattice::ScoredEdgeComparator::ScoreBetter(a, b); }
// Two scores tie when neither beats the other. With == two NaN scores would count as different,
// and the sort in Fill would then skip its later tie-breaks for them.
bool ScoreEqual(float a, float b) { return !ScoreBetter(a, b) && !ScoreBetter(b, a); }

// What makes two edges the same token over the same input.
auto Key(const TokenEdge* edge) {
  // The start vertex is not in the key because Fill collects edges of a single start. The source
  // token is used, so edges that differ just in their expanded token or in their scores count as
  // the same.
  return std::make_tuple(edge->end_vertex, edge->source_token.language, edge->source_token.id,
                         edge->source_token.flag);
}

struct Ranked {
  const TokenEdge* edge;
  float strategy_score;
  float to_end_score;
  const std::string* text;
};

}  // namespace

TokenCandidateList::TokenCandidateList(const TokenLattice* token_lattice,
                                       const LatticePathIteratorFactory* token_decoder,
                                       TokenStringProviderInterface* strings,
                                       LatticeBestPathToEndRecorder* to_end,
                                       TokenCandidateStrategyScoreProvider* scores)
    : token_lattice_(token_lattice),
      token_decoder_(token_decoder),
      strings_(strings),
      to_end_(to_end),
      scores_(scores) {}

void TokenCandidateList::Clear() {
  candidates_.clear();
  strings_.Clear();
}

// The first input edge with text decides: an empty edge followed by bulk input is left out, a
// typed "k" followed by bulk input is kept.
bool TokenCandidateList::IsLeftOut(const TokenEdge& edge) const {
  if (std::find(languages_.begin(), languages_.end(), edge.token.language) == languages_.end()) {
    return false;
  }
  if (token_decoder_ == nullptr) return false;
  std::vector<const InputEdge*> path;  // latest first
  token_decoder_->GetInputPath(edge).GetEdges(&path);
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    if (!(*it)->input_string.empty()) return (*it)->input_type == 1;
  }
  // A path whose input edges all have empty text does not count as bulk.
  return false;
}

bool TokenCandidateList::Fill(const VertexRange& range) {
  const int start = range.start;
  const int end = range.end;
  const int last = token_lattice_->largest_vertex();
  // This test has to come before Clear, or a refused range would lose the old candidates.
  if (start < 0 || start >= end || end > last) return false;
  Clear();

  std::vector<const TokenEdge*> edges;
  for (int v = start + 1; v <= end; ++v) {
    // An edge that ends where nothing leads on to the last vertex is a dead end and could not be
    // part of a whole path.
    if (!token_lattice_->IsReachable(start, v) || !token_lattice_->IsReachable(v, last)) continue;
    for (const TokenEdge& edge : token_lattice_->Edges(v)) {
      if (edge.start_vertex == start && !IsLeftOut(edge)) edges.push_back(&edge);
    }
  }

  // One edge per token and end; the first found stays.
  std::stable_sort(edges.begin(), edges.end(),
                   [](const TokenEdge* a, const TokenEdge* b) { return Key(a) < Key(b); });
  // std::unique removes neighbours only, hence the sort by the same Key before it. A later
  // duplicate goes even if its score is better.
  edges.erase(std::unique(edges.begin(), edges.end(),
                          [](const TokenEdge* a, const TokenEdge* b) { return Key(a) == Key(b); }),
              edges.end());

  std::vector<Ranked> ranked;
  ranked.reserve(edges.size());
  for (const TokenEdge* edge : edges) {
    Ranked r;
    r.edge = edge;
    r.strategy_score = scores_ != nullptr ? scores_->GetScore(*edge) : 0.0f;
    // With a best score of -2 from vertex 2 onwards, an edge 0-2 whose second score is -0.5 gets
    // -2.5.
    r.to_end_score =
        (to_end_ != nullptr ? to_end_->GetBestScore(edge->end_vertex) : 0.0f) + edge->second_score;
    // Kept as a pointer, so the string must stay in place while those of the later edges are
    // fetched.
    r.text = &strings_.GetString(*edge);
    ranked.push_back(r);
  }
  // Edges equal in all three respects keep their Key order, which makes the order of a candidate's
  // tokens repeatable.
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (!ScoreEqual(a.strategy_score, b.strategy_score)) {
      return ScoreBetter(a.strategy_score, b.strategy_score);
    }
    if (!ScoreEqual(a.to_end_score, b.to_end_score)) {
      return ScoreBetter(a.to_end_score, b.to_end_score);
    }
    return *a.text < *b.text;
  });

  std::unordered_map<std::string, size_t> by_text;
  for (const Ranked& r : ranked) {
    auto found = by_text.find(*r.text);
    if (found == by_text.end()) {
      // The size before push_back is the index the new candidate will have.
      by_text.emplace(*r.text, candidates_.size());
      Candidate candidate;
      candidate.text = *r.text;
      candidate.range = {r.edge->start_vertex, r.edge->end_vertex};
      candidate.tokens.push_back(r.edge->source_token);
      candidates_.push_back(std::move(candidate));
      continue;
    }
    Candidate& candidate = candidates_[found->second];
    // An edge with a known text but another range adds nothing: after "ab" over 0-3, a
    // lower-ranked "ab" over 0-2 is dropped with its token.
    if (candidate.range.start == r.edge->start_vertex &&
        candidate.range.end == r.edge->end_vertex) {
      candidate.tokens.push_back(r.edge->source_token);
    }
  }
  return !candidates_.empty();
}

std::string TokenCandidateList::GetCandidateString(int index) const {
  if (index < 0 || index >= size()) return std::string();
  return candidates_[index].text;
}

bool TokenCandidateList::GetCandidateRange(int index, VertexRange* range,
                                           std::vector<TokenInfo>* tokens) const {
  if (index < 0 || index >= size()) return false;
  *range = candidates_[index].range;
  *tokens = candidates_[index].tokens;
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
