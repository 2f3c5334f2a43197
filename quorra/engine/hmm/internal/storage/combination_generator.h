// The best token combinations of a sequence of positions, each with scored
// candidate tokens: the keys under which the key generator stores an entry.
//
//   CombinationGenerator generator(dict, variant_iterator);
//   std::vector<ScoredKey> keys = generator.Combine(candidates);  // <= 20
//
// Each position's candidates are also expanded by the variant expander into
// alternatives (dropped when any candidate has none); beam searches over
// candidates, alternatives and their mixes give paths best first, and keys
// are taken until 20 distinct ones exist. Keys come ordered by token count,
// then by token ids position by position.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_COMBINATION_GENERATOR_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_COMBINATION_GENERATOR_H_

#include <vector>

#include "quorra/engine/hmm/internal/storage/token_dictionary_interface.h"
#include "quorra/engine/hmm/internal/storage/token_expander_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

struct ScoredToken {
  TokenInfo token;
  float score = 0.0f;
  bool is_source = false;
};

struct ScoredKey {
  std::vector<TokenInfo> tokens;
  std::vector<bool> is_source;
  float weight = 0.0f;
  bool all_source = false;
  int category = 0;
};

// Tokens are equal when language, id and flag are (the text is not compared).
bool SameToken(const TokenInfo& a, const TokenInfo& b);
bool TokenLess(const TokenInfo& a, const TokenInfo& b);
// Fewer tokens first, then token ids position by position; a key holding
// token id 0 is logged at ERROR.
bool ScoredKeyLess(const ScoredKey& a, const ScoredKey& b);

// Expands `token` through `iterator` (reset with it), each result scored
// base + expansion score, texts filled by `dict`. False without results.
bool ExpandToken(TokenDictionaryInterface* dict, TokenExpanderInterface::Iterator* iterator,
                 const TokenInfo& token, float base, bool is_source,
                 std::vector<ScoredToken>* out);
// Scores relative to their log-sum, keeping those not below -2.3.
std::vector<ScoredToken> NormalizeScores(const std::vector<ScoredToken>& tokens);
// Equal tokens merged (log-add of their scores), ordered by token.
std::vector<ScoredToken> MergeDuplicates(const std::vector<ScoredToken>& tokens);

class CombinationGenerator {
 public:
  static constexpr int kMaxKeys = 20;
  static constexpr int kBeamSize = 20;

  // Borrows both; a null variant iterator gives no alternatives.
  CombinationGenerator(TokenDictionaryInterface* dict,
                       TokenExpanderInterface::Iterator* variant_iterator)
      : dict_(dict), variant_iterator_(variant_iterator) {}

  std::vector<ScoredKey> Combine(const std::vector<std::vector<ScoredToken>>& candidates);

 private:
  TokenDictionaryInterface* const dict_;
  TokenExpanderInterface::Iterator* const variant_iterator_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_COMBINATION_GENERATOR_H_
