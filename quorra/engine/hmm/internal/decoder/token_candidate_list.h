// The alternative tokens of the token lattice for one range of input, each
// text once, best first: the ones the score provider favours (the token the
// composition shows), then by the best score through the edge to the end of
// the input, then by text.
//
//   TokenCandidateList list(&token_lattice, token_decoder, &strings, &to_end, &first_token);
//   list.SetTokenCandidateValues({0});
//   if (list.Fill({2, 5})) text = list.GetCandidateString(0);
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_TOKEN_CANDIDATE_LIST_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_TOKEN_CANDIDATE_LIST_H_

#include <cstdint>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/decoder/cached_token_string_provider.h"
#include "quorra/engine/hmm/internal/decoder/token_candidate_strategy_score_provider.h"
#include "quorra/engine/hmm/internal/decoder/token_edge.h"
#include "quorra/engine/hmm/internal/decoder/token_string_provider.h"
#include "quorra/engine/hmm/lib/lattice/input_edge.h"
#include "quorra/engine/hmm/lib/lattice/lattice_best_path_to_end_recorder.h"

namespace quorra {
namespace engine {
namespace hmm {

class TokenCandidateList {
 public:
  // All borrowed and outliving the list; `to_end` (the token decoder's
  // best-path-to-end recorder) and `scores` may be null (no score).
  TokenCandidateList(const TokenLattice* token_lattice,
                     const LatticePathIteratorFactory* token_decoder,
                     TokenStringProviderInterface* strings, LatticeBestPathToEndRecorder* to_end,
                     TokenCandidateStrategyScoreProvider* scores);
  TokenCandidateList(const TokenCandidateList&) = delete;
  TokenCandidateList& operator=(const TokenCandidateList&) = delete;

  // Token languages whose edges over bulk input are left out.
  void SetTokenCandidateValues(const std::vector<int32_t>& languages) { languages_ = languages; }

  // The candidates of the edges from range.start that end at or before
  // range.end and lead on to the last vertex. False, with the old
  // candidates kept, for a range that does not run forward or ends beyond
  // the token lattice; false, with none, when no edge qualifies.
  bool Fill(const VertexRange& range);
  void Clear();

  int size() const { return static_cast<int>(candidates_.size()); }
  // Empty out of range.
  std::string GetCandidateString(int index) const;
  // The range of the candidate's first edge and the source tokens of all
  // its edges; false out of range.
  bool GetCandidateRange(int index, VertexRange* range, std::vector<TokenInfo>* tokens) const;

 private:
  // Copies, not the edges themselves: the token lattice may be cut while
  // the candidates are still read.
  struct Candidate {
    std::string text;
    VertexRange range;
    std::vector<TokenInfo> tokens;
  };

  bool IsLeftOut(const TokenEdge& edge) const;

  const TokenLattice* token_lattice_;
  const LatticePathIteratorFactory* token_decoder_;
  CachedTokenStringProvider strings_;
  LatticeBestPathToEndRecorder* to_end_;
  TokenCandidateStrategyScoreProvider* scores_;
  std::vector<int32_t> languages_;
  std::vector<Candidate> candidates_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_TOKEN_CANDIDATE_LIST_H_
