/*
 * Turns ranked candidates into a next-letter distribution and thins out their case variants. For
 * the distribution, NextCode picks the code point each candidate votes for, and PredictNextCode
 * weighs, sums and normalises the votes. The filter makes a single pass in list order and
 * remembers the totals of the lower-case texts met so far. No state outlives a call.
 */
#include "inputmethod/keyboard/decoder/internal/result_utils.h"

#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/logging.h"
#include "i18n/utf8/utf8.h"
#include "inputmethod/keyboard/decoder/internal/codepoint_folding.h"
#include "util/utf8/internal/unilib.h"

namespace keyboard {
namespace decoder {
namespace {

constexpr int32_t kSpace = 32;

// The code point a result predicts; false when its remaining text is not
// valid UTF-8.
bool NextCode(const ScoredCandidate& result, bool input_is_empty, int32_t* code) {
  const size_t offset = result.completion_offset;
  const std::string& text = result.text;
  if (offset >= text.size() || (offset == 0 && !input_is_empty)) {
    *code = kSpace;
    return true;
  }
  const char* rest = text.data() + offset;
  const int rest_length = static_cast<int>(text.size() - offset);
  // Checked from the offset on, so an offset that falls inside a multi-byte character is rejected
  // as well, since the rest then begins with a continuation byte.
  if (!UniLib::IsStructurallyValid(rest, rest_length)) return false;
  int32_t c = 0;
  utf8::DecodeRuneN(&c, rest, rest_length);
  if (c >= 'A' && c <= 'Z') {
    c += 32;
  } else if (c >= 128) {
    c = LookupLowerCase(c);
  }
  *code = c;
  return true;
}

}  // namespace

std::map<int32_t, float> PredictNextCode(const std::vector<ScoredCandidate>& results,
                                         bool input_is_empty) {
  // Each vote is exp(score) relative to the best score, so that a list whose
  // scores are all far below zero does not underflow to an all-zero (and
  // then undefined) distribution; after normalisation the shift cancels.
  std::vector<std::pair<int32_t, double>> votes;
  votes.reserve(results.size());
  double best = -std::numeric_limits<double>::infinity();
  for (const ScoredCandidate& result : results) {
    int32_t code = 0;
    if (!NextCode(result, input_is_empty, &code)) {
      LOG(ERROR) << "PredictNextCode: not structurally valid UTF8";
      continue;
    }
    const double score = static_cast<double>(result.spatial_score) +
                         static_cast<double>(result.lm_score) -
                         static_cast<double>(result.normalizing_score);
    votes.emplace_back(code, score);
    if (score > best) best = score;
  }
  std::map<int32_t, float> distribution;
  if (!std::isfinite(best)) return distribution;  // no vote carries any weight
  for (const auto& vote : votes) {
    // Scores of -200 and -201.0986 give weights 1 and 0.333, which normalise to 0.75 and 0.25. The
    // best vote always weighs exp(0) = 1, so the sum cannot be zero.
    const float weight = static_cast<float>(std::exp(vote.second - best));
    distribution[vote.first] += weight;
  }
  float sum = 0.0f;
  for (const auto& entry : distribution) sum += entry.second;
  for (auto& entry : distribution) entry.second = std::log(entry.second / sum);
  return distribution;
}

std::vector<ScoredCandidate> FilterNormalizedDuplicates(
    const std::vector<ScoredCandidate>& results, float margin) {
  std::unordered_map<std::string, float> lower_case_totals;
  lower_case_totals.max_load_factor(1.0f);
  lower_case_totals.reserve(193);
  std::vector<ScoredCandidate> kept;
  kept.reserve(results.size());
  for (const ScoredCandidate& result : results) {
    const std::string lower = UniLib::ToLower(result.text);
    if (lower == result.text) {
      // A repeated text overwrites its total, so the latest one counts: after "ab" at -1 and at
      // -10, margin -2 puts the limit at -12 and "AB" at -11 stays.
      lower_case_totals[result.text] = result.total_score();
      kept.push_back(result);
      continue;
    }
    const auto it = lower_case_totals.find(lower);
    if (it != lower_case_totals.end() && result.total_score() < margin + it->second) continue;
    kept.push_back(result);
  }
  return kept;
}

}  // namespace decoder
}  // namespace keyboard
