// How a word's scores from system, option and user dictionaries become its
// one dictionary score.
//
//   WordScoreInterpolator interpolator;    // weight 0.0002, count 1
//   interpolator.SetTotalCount(user_count);
//   float score = interpolator.Score(word);
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_WORD_SCORE_INTERPOLATOR_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_WORD_SCORE_INTERPOLATOR_H_

#include <cstdint>

#include "quorra/engine/hmm/internal/storage/generation_model_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

// log(exp(a) + exp(b) + exp(c)) with the table approximations. A term too
// small for them (below the largest by more than 126 / log2 e), -inf or NaN
// counts 0; with no usable term at all the result is -10000.
float LogSumExp3(float a, float b, float c);

// The user share is a = n·λ / (n·λ + 3) for the total user count n (1 when
// 0) and the weight λ; the rest is split 0.8333 : 0.1667 between the system
// and the option scores.
class WordScoreInterpolator {
 public:
  static constexpr float kDefaultUserWeight = 0.0002f;
  // Stands for every unset score of a word.
  static constexpr float kUnsetScoreValue = -23.0f;

  WordScoreInterpolator() { Recompute(); }

  void SetUserWeight(float weight);
  void SetTotalCount(uint64_t count);
  void set_prior(float prior) { prior_ = prior; }

  float user_weight() const { return user_weight_; }
  uint64_t total_count() const { return total_count_; }
  float log_user() const { return log_user_; }
  float system_term() const { return system_term_; }
  float third_term() const { return third_term_; }
  float prior() const { return prior_; }

  // The word's dictionary score from its type-1, type-3 relative and type-2
  // relative scores (an unset user score counts without the prior).
  float Score(const WordInfo& word) const;

 private:
  void Recompute();

  float user_weight_ = kDefaultUserWeight;
  uint64_t total_count_ = 1;
  float log_user_ = 0.0f;
  float system_term_ = 0.0f;
  float third_term_ = 0.0f;
  float prior_ = 0.0f;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_WORD_SCORE_INTERPOLATOR_H_
