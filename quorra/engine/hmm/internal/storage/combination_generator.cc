/*
 * Turns per-position lists of scored candidate tokens into a small set of distinct, weighted token
 * sequences. Combine expands the candidates into alternatives through ExpandToken and
 * MergeDuplicates, lays out passes that use one of the two lists at each position, and has RunPass
 * find the best paths of each pass. KeyOf converts paths to keys, and ScoredKeyLess decides which
 * keys count as the same. Scores are natural logs until KeyOf makes them linear weights.
 * NormalizeScores is a separate step that Combine does not apply.
 */
#include "quorra/engine/hmm/internal/storage/combination_generator.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "base/logging.h"
#include "base/stringprintf.h"
#include "quorra/engine/lib/viterbi/fast_log.h"
#include "quorra/engine/lib/viterbi/viterbi_decoder.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using lib::viterbi::FastExp;
using lib::viterbi::LogAddExp;
using lib::viterbi::ScoredPath;
using lib::viterbi::TransitionContext;
using lib::viterbi::ViterbiDecoder;
using lib::viterbi::ViterbiDecoderDelegate;
using lib::viterbi::ViterbiDecoderOptions;

// A natural log: exp(-2.3) is about 0.1, so a token needs roughly a tenth of its list's total mass
// to stay.
constexpr float kNormalizedScoreFloor = -2.3f;

std::string Describe(const TokenInfo& token) {
  return StringPrintf("Token id: 0x%X, language id: %d, category: %d.", token.id, token.language,
                      TokenCategory(token.id));
}

// Each arc scores its candidate's score; one beam of 20 per position.
class CandidateDelegate : public ViterbiDecoderDelegate<ScoredToken> {
 public:
  // Nothing of the preceding token is read, so order 1 and no state keys are enough.
  float ScoreTransition(const TransitionContext<ScoredToken>& context, uint64_t*) override {
    return context.node->state->score;
  }
  int32_t GetBeamSize(int) override { return CombinationGenerator::kBeamSize; }
  bool IsValidTransition(const TransitionContext<ScoredToken>&) override { return true; }
  uint64_t GetInitialStateKey() override { return 0; }
  bool UsesStateKeys() override { return false; }
  int32_t GetOrder() override { return 1; }
  bool UsesAlternateBeam(const ScoredToken&, int) override { return false; }
};

// The paths of one pass over the positions, best first.
std::vector<ScoredPath<ScoredToken>> RunPass(
    const std::vector<const std::vector<ScoredToken>*>& positions) {
  CandidateDelegate delegate;
  ViterbiDecoder<ScoredToken> decoder;
  ViterbiDecoderOptions options;
  options.num_best_paths = CombinationGenerator::kBeamSize;
  decoder.Initialize(options, &delegate);
  const int n = static_cast<int>(positions.size());
  for (int i = 0; i < n; ++i) {
    // Each arc spans exactly one position, so a path from 0 to n holds one candidate from each
    // list.
    for (const ScoredToken& candidate : *positions[i]) decoder.Forward(i, i + 1, candidate);
  }
  decoder.Finalize(n);
  std::vector<ScoredPath<ScoredToken>> paths;
  decoder.ResetAndGetBestPaths(n, &paths);
  return paths;
}

// Weights above 1 (merged alternatives) are kept; FastExp covers x <= 0.
float Weight(float score) { return score <= 0.0f ? FastExp(std::max(score, -87.0f)) : std::exp(score); }

ScoredKey KeyOf(const ScoredPath<ScoredToken>& path) {
  ScoredKey key;
  key.all_source = true;
  for (const ScoredToken* state : path.states) {
    key.tokens.push_back(state->token);
    key.is_source.push_back(state->is_source);
    // One non-source token clears the flag. Combine expands alternatives with is_source false, so
    // a key that uses one is never all_source.
    key.all_source = key.all_source && state->is_source;
  }
  // Weight floors the score at -87, where exp is about 1.6e-38 and still a normal float, so large
  // negative sums do not underflow.
  key.weight = Weight(path.score);
  key.category = 0;
  return key;
}

}  // namespace

bool SameToken(const TokenInfo& a, const TokenInfo& b) {
  return a.id == b.id && a.language == b.language && a.flag == b.flag;
}

// Compares the same three fields as SameToken, so tokens that tie here are exactly the ones it
// calls equal. Language leads: language 1, id 9 sorts before language 2, id 3.
bool TokenLess(const TokenInfo& a, const TokenInfo& b) {
  return std::tie(a.language, a.id, a.flag) < std::tie(b.language, b.id, b.flag);
}

bool ScoredKeyLess(const ScoredKey& a, const ScoredKey& b) {
  if (a.tokens.size() != b.tokens.size()) return a.tokens.size() < b.tokens.size();
  for (size_t i = 0; i < a.tokens.size(); ++i) {
    // Logging does not stop the comparison. Id 0 still sorts as an ordinary value, which keeps the
    // order consistent for the set in Combine.
    if (a.tokens[i].id == 0 || b.tokens[i].id == 0) {
      LOG(ERROR) << "Scored key contains invalid token. "
                 << "Left hand side token: " << Describe(a.tokens[i])
                 << ", right hand side token: " << Describe(b.tokens[i]);
    }
    // Language and flag play no part, so two keys with the same ids are one key to the set even
    // where SameToken would tell their tokens apart.
    if (a.tokens[i].id != b.tokens[i].id) return a.tokens[i].id < b.tokens[i].id;
  }
  return false;
}

bool ExpandToken(TokenDictionaryInterface* dict, TokenExpanderInterface::Iterator* iterator,
                 const TokenInfo& token, float base, bool is_source,
                 std::vector<ScoredToken>* out) {
  // Cleared before the null check, so a false return always comes with an empty list.
  out->clear();
  if (iterator == nullptr) return false;
  iterator->Reset(token);
  for (; !iterator->IsDone(); iterator->Next()) {
    ScoredToken result;
    float score = 0.0f;
    // A failed Get ends the expansion, but results gathered before it are kept and still count as
    // success.
    if (!iterator->Get(&result.token, &score)) break;
    if (dict != nullptr) dict->FillTokenString(&result.token);
    result.score = score + base;
    result.is_source = is_source;
    out->push_back(std::move(result));
  }
  return !out->empty();
}

std::vector<ScoredToken> NormalizeScores(const std::vector<ScoredToken>& tokens) {
  std::vector<ScoredToken> kept;
  if (tokens.empty()) return kept;
  float sum = tokens[0].score;
  for (size_t i = 1; i < tokens.size(); ++i) sum = LogAddExp(sum, tokens[i].score);
  for (const ScoredToken& token : tokens) {
    // Scores 0 and -3 have a log-sum of about 0.049: the first is kept at -0.049, the second falls
    // to -3.049 and is dropped. The survivors are not rescaled afterwards.
    const float normalized = token.score - sum;
    if (normalized >= kNormalizedScoreFloor) {
      kept.push_back(token);
      kept.back().score = normalized;
    }
  }
  return kept;
}

std::vector<ScoredToken> MergeDuplicates(const std::vector<ScoredToken>& tokens) {
  std::vector<ScoredToken> merged;
  for (const ScoredToken& token : tokens) {
    auto same = std::find_if(merged.begin(), merged.end(), [&](const ScoredToken& other) {
      return SameToken(other.token, token.token);
    });
    if (same == merged.end()) {
      merged.push_back(token);
    } else {
      // The first copy keeps its text and is_source; only its score grows. Two copies at -0.5 give
      // about 0.19, which is how a score can rise above 0.
      same->score = LogAddExp(same->score, token.score);
    }
  }
  std::stable_sort(merged.begin(), merged.end(), [](const ScoredToken& a, const ScoredToken& b) {
    return TokenLess(a.token, b.token);
  });
  return merged;
}

std::vector<ScoredKey> CombinationGenerator::Combine(
    const std::vector<std::vector<ScoredToken>>& candidates) {
  const size_t n = candidates.size();
  std::vector<ScoredKey> result;
  if (n == 0) return result;
  for (const auto& position : candidates) {
    if (position.empty()) return result;
  }

  std::vector<std::vector<ScoredToken>> alternatives(n);
  bool have_alternatives = variant_iterator_ != nullptr;
  for (size_t i = 0; i < n && have_alternatives; ++i) {
    std::vector<ScoredToken> expanded;
    for (const ScoredToken& candidate : candidates[i]) {
      std::vector<ScoredToken> variants;
      if (!ExpandToken(dict_, variant_iterator_, candidate.token, candidate.score, false,
                       &variants)) {
        // This also ends the outer loop, and the partly filled lists are then not used by any
        // pass.
        have_alternatives = false;
        break;
      }
      expanded.insert(expanded.end(), variants.begin(), variants.end());
    }
    alternatives[i] = MergeDuplicates(expanded);
  }

  std::vector<std::vector<const std::vector<ScoredToken>*>> passes;
  // Positions in the half-open range take alternatives, the others candidates. A pass holds
  // pointers into both vectors, so neither may be resized before RunPass has read them.
  auto mix = [&](size_t alternatives_from, size_t alternatives_to) {
    std::vector<const std::vector<ScoredToken>*> pass(n);
    for (size_t i = 0; i < n; ++i) {
      pass[i] = i >= alternatives_from && i < alternatives_to ? &alternatives[i] : &candidates[i];
    }
    passes.push_back(pass);
  };
  mix(0, 0);
  if (have_alternatives) {
    // With C for candidates and A for alternatives, n = 3 gives CCC, AAA, ACC, AAC and CAA, while
    // n = 1 gives C and A. CCC and AAA must stay at indexes 0 and 1, because the key selection
    // below picks them out by index.
    mix(0, n);
    for (size_t i = 1; i <= 2 && i < n; ++i) mix(0, i);
    if (1 < n) mix(1, n);
  }

  std::vector<std::vector<ScoredPath<ScoredToken>>> paths;
  for (const auto& pass : passes) paths.push_back(RunPass(pass));

  std::set<ScoredKey, decltype(&ScoredKeyLess)> keys(&ScoredKeyLess);
  // The best of the first two passes at once, then the rest best first.
  std::vector<const ScoredPath<ScoredToken>*> rest;
  for (size_t p = 0; p < paths.size(); ++p) {
    for (size_t k = 0; k < paths[p].size(); ++k) {
      // These enter whatever their score, so the best all-alternatives path has its key even when
      // 20 other paths beat it.
      if (p < 2 && k == 0) {
        keys.insert(KeyOf(paths[p][k]));
      } else {
        rest.push_back(&paths[p][k]);
      }
    }
  }
  std::stable_sort(rest.begin(), rest.end(),
                   [](const ScoredPath<ScoredToken>* a, const ScoredPath<ScoredToken>* b) {
                     return a->score > b->score;
                   });
  for (const ScoredPath<ScoredToken>* path : rest) {
    if (keys.size() >= static_cast<size_t>(kMaxKeys)) break;
    // A path whose ids are already present changes nothing: the earlier key keeps its weight, and
    // the duplicate does not count towards the limit.
    keys.insert(KeyOf(*path));
  }
  result.assign(keys.begin(), keys.end());
  return result;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
