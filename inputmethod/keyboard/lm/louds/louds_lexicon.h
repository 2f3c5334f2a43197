// The word list of a static LOUDS model: a byte trie that spells every word
// in UTF-8, with quantized word log-probabilities, optional prefix
// log-probabilities and the map from words to the model's term ids.
//
// Term ids 0 to 3 are the reserved terms. With a term-id limit of 0 the word
// at terminal index t has id 4 + t; otherwise only words whose term-id flag
// is set have an id, 4 + rank1(flags, t), ids below the limit are valid, and
// every other word is unknown to the n-gram model (id 2).
#ifndef INPUTMETHOD_KEYBOARD_LM_LOUDS_LOUDS_LEXICON_H_
#define INPUTMETHOD_KEYBOARD_LM_LOUDS_LOUDS_LEXICON_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "inputmethod/keyboard/lm/louds/louds_trie.h"
#include "inputmethod/keyboard/lm/louds/marisa_pieces.h"
#include "nlp/common/internal/quantizer.h"

namespace keyboard {
namespace lm {
namespace louds {

class LoudsLexicon {
 public:
  using ByteTrie = LoudsTrie<char, unsigned char, std::vector<char>>;

  LoudsLexicon();
  LoudsLexicon(const LoudsLexicon&) = delete;
  LoudsLexicon& operator=(const LoudsLexicon&) = delete;

  // Reads the byte trie and the vocabulary pieces and checks them (counts,
  // term-id range, that no path ends inside a UTF-8 character). False with
  // a description in `*error` on any mismatch.
  bool Map(PieceReader* reader, std::string* error);

  const ByteTrie& trie() const { return trie_; }
  bool has_prefix_log_probs() const { return has_prefix_log_probs_; }
  float prefix_quantizer_max() const { return prefix_quantizer_max_; }
  uint32_t termid_limit() const { return termid_limit_; }
  const EqualSizeBinQuantizer& quantizer() const { return *quantizer_; }

  // The node spelled by `word`, or -1.
  int32_t FindNode(std::string_view word) const { return trie_.FindNode(word.data(), word.size()); }
  // The term id of `word` (2, unknown, when it has none).
  uint16_t TermId(std::string_view word) const;
  // The word of a term id; "" when the id names no word.
  std::string Word(uint32_t term_id) const;
  // The bytes from the root to `node`.
  std::string NodeString(int32_t node) const;
  // The word log-probability at a terminal node.
  bool TerminalValue(int32_t node, float* value) const;
  // The prefix log-probability of a node, when the lexicon stores one.
  bool PrefixLogProb(int32_t node, float* value) const;

 private:
  bool CheckUtf8Paths(std::string* error) const;

  ByteTrie trie_;
  MappedBitVector termid_flags_;
  MappedBitVector prefix_flags_;
  MappedVector<uint8_t> prefix_values_;
  bool has_prefix_log_probs_ = false;
  float prefix_quantizer_max_ = 0;
  uint32_t termid_limit_ = 0;
  std::unique_ptr<EqualSizeBinQuantizer> quantizer_;
};

// True when `max` can be a quantizer maximum (finite, not negative).
bool IsValidQuantizerMax(float max);

}  // namespace louds
}  // namespace lm
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_LM_LOUDS_LOUDS_LEXICON_H_
