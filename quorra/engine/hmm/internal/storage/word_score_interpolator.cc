/*
 * Mixes a word's system, option and user scores as a weighted sum of probabilities, worked out on
 * logarithms. The weight and count setters call Recompute, which caches the log of each share;
 * Score adds these to the word's scores and LogSumExp3 sums the results.
 */
#include "quorra/engine/hmm/internal/storage/word_score_interpolator.h"

#include <cmath>

#include "quorra/engine/lib/viterbi/fast_log.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using lib::viterbi::FastExp;
using lib::viterbi::FastLog;

// log 0.8333 and log 0.1667 as floats.
constexpr float kLogSystemShare = -0.18236156f;
constexpr float kLogThirdShare = -1.7915595f;

// exp(x) for x = term - largest, 0 where the tables give garbage: below
// -126 / log2 e, and for NaN (a NaN compares false).
float ExpOfDifference(float x) {
  if (!(x * 1.442695f >= -126.0f)) return 0.0f;
  return FastExp(x);
}

}  // namespace

float LogSumExp3(float a, float b, float c) {
  // NaN terms carry no mass; -inf ones neither.
  const float kNone = -INFINITY;
  if (std::isnan(a)) a = kNone;
  if (std::isnan(b)) b = kNone;
  if (std::isnan(c)) c = kNone;
  float m, x, y;
  // Ties fall through to a later branch that still picks a largest value: a = b > c gives m = b,
  // and three equal terms give m = c.
  if (a > b && a > c) {
    m = a;
    x = b;
    y = c;
  } else if (b > c) {
    m = b;
    x = a;
    y = c;
  } else {
    m = c;
    x = a;
    y = b;
  }
  if (!std::isfinite(m)) return -10000.0f;
  // Factoring out the largest term keeps the sum between about 1 and 3, whatever the size of the
  // scores.
  return m + FastLog((ExpOfDifference(x - m) + 1.0f) + ExpOfDifference(y - m));
}

void WordScoreInterpolator::SetUserWeight(float weight) {
  user_weight_ = weight;
  Recompute();
}

void WordScoreInterpolator::SetTotalCount(uint64_t count) {
  total_count_ = count;
  Recompute();
}

void WordScoreInterpolator::Recompute() {
  const float n = static_cast<float>(total_count_ == 0 ? 1 : total_count_);
  const float weighted = n * user_weight_;
  // A count of 15000 at weight 0.0002 gives a = 0.5: log_user_ is about -0.693, system_term_
  // -0.876 and third_term_ -2.485. At weight 0 log_user_ is -inf, which LogSumExp3 counts as
  // nothing.
  const float a = weighted / (weighted + 3.0f);
  log_user_ = static_cast<float>(std::log(static_cast<double>(a)));
  const double log_rest = std::log(1.0 - static_cast<double>(a));
  system_term_ = static_cast<float>(log_rest + static_cast<double>(kLogSystemShare));
  third_term_ = static_cast<float>(log_rest + static_cast<double>(kLogThirdShare));
}

float WordScoreInterpolator::Score(const WordInfo& word) const {
  // The three shares add up to 1, so a word with no score set comes out at about -23.
  const float type1 = word.type1_score == kUnsetWordScore ? kUnsetScoreValue : word.type1_score;
  const float type3 =
      word.type3_relative_score == kUnsetWordScore ? kUnsetScoreValue : word.type3_relative_score;
  const float user = word.type2_relative_score == kUnsetWordScore
                         ? kUnsetScoreValue
                         : word.type2_relative_score + prior_;
  return LogSumExp3(type1 + system_term_, type3 + third_term_, user + log_user_);
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
