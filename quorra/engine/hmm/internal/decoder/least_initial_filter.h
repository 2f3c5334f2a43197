// Thins out the token edges ending at one vertex: per language, only the
// tokenisations whose initial tokens (bit 21: lone consonants, unfinished
// syllables) cover the fewest input edges survive. Edges of other languages
// are always kept.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_LEAST_INITIAL_FILTER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_LEAST_INITIAL_FILTER_H_

#include <cstdint>
#include <vector>

#include "quorra/engine/hmm/internal/decoder/token_edge.h"

namespace quorra {
namespace engine {
namespace hmm {

class TokenEdgeFilter {
 public:
  virtual ~TokenEdgeFilter() = default;
  // `keep` gets one entry per edge: true keeps it.
  virtual void Filter(const std::vector<TokenEdge>& edges, std::vector<bool>* keep) = 0;
  virtual void Truncate(int vertex) = 0;
};

class TokenizeAdvisor {
 public:
  virtual ~TokenizeAdvisor() = default;
  // Positive: the candidate beats what is recorded at `end`; 0 a tie.
  virtual int Compare(uint32_t token_id, int start, int end, int length) = 0;
  virtual bool Record(uint32_t token_id, int start, int end, int length) = 0;
  virtual void Truncate(int vertex) = 0;
};

class LeastInitialTokenizeAdvisor : public TokenizeAdvisor {
 public:
  LeastInitialTokenizeAdvisor() : least_(1, 0) {}
  int Compare(uint32_t token_id, int start, int end, int length) override;
  bool Record(uint32_t token_id, int start, int end, int length) override;
  void Truncate(int vertex) override;
  // The least number of initial input edges on a recorded tokenisation
  // reaching `vertex`; vertex + 1 when none is recorded.
  int Least(int vertex) const;

 private:
  std::vector<int> least_;
};

class LeastInitialFilter : public TokenEdgeFilter {
 public:
  explicit LeastInitialFilter(int language) : language_(language) {}
  void Filter(const std::vector<TokenEdge>& edges, std::vector<bool>* keep) override;
  void Truncate(int vertex) override;

 private:
  // One pass of `advisor` over the unmarked edges (those with all-best
  // input only, when `all_best_only`); the best ones are marked and returned.
  std::vector<size_t> Pass(TokenizeAdvisor* advisor, const std::vector<TokenEdge>& edges,
                           bool all_best_only, std::vector<bool>* marked);

  int language_;
  LeastInitialTokenizeAdvisor a_;
  LeastInitialTokenizeAdvisor b_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_LEAST_INITIAL_FILTER_H_
