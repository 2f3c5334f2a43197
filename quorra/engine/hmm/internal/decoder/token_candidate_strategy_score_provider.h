// A ranking score for token edges that the token candidate list puts first
// (higher first), e.g. 1000 for the token the composition already shows.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_TOKEN_CANDIDATE_STRATEGY_SCORE_PROVIDER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_TOKEN_CANDIDATE_STRATEGY_SCORE_PROVIDER_H_

#include "quorra/engine/hmm/internal/decoder/token_edge.h"

namespace quorra {
namespace engine {
namespace hmm {

class TokenCandidateStrategyScoreProvider {
 public:
  virtual ~TokenCandidateStrategyScoreProvider() = default;
  virtual float GetScore(const TokenEdge& edge) = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_TOKEN_CANDIDATE_STRATEGY_SCORE_PROVIDER_H_
