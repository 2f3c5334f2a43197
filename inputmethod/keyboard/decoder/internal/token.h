// The hypotheses of the decoding search.
//
// A Token is one hypothesis: cursors into the lexicons at the same prefix
// (all spelling the word being typed), the words ended so far (by history
// id), and its spatial and language-model scores. Tokens are plain values:
// they live in a TokenPool allocated once per session, and copies (the word
// end collector, temporary tokens) are made by assignment without touching
// the heap. Cursors and children point into the session's ChildrenCache.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_TOKEN_H_
#define INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_TOKEN_H_

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "inputmethod/keyboard/decoder/internal/lexicon_interface.h"

namespace keyboard {
namespace decoder {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Scores below this count as impossible (-infinity or a sum with it).
constexpr float kLowestScore = -std::numeric_limits<float>::max();

// A cursor into one lexicon.
struct CodepointNode {
  LexiconNode node;
  // The code point of the edge into the node; 0 at a root.
  int32_t code_point = 0;
  // Prefix log-probability of the node; 0 at a root.
  float prefix_score = 0.0f;
  const LexiconInterface* lexicon = nullptr;
  // Position of `lexicon` in the decoder's lexicon list.
  int8_t lexicon_index = 0;
};

// The children of a set of cursors that share one code point.
struct ChildGroup {
  int32_t code_point = 0;
  const CodepointNode* cursors = nullptr;
  int32_t num_cursors = 0;
};

// All children of a set of cursors, grouped by code point, ascending.
struct ChildList {
  const ChildGroup* groups = nullptr;
  int32_t num_groups = 0;
};

// What makes two hypotheses the same for recombination.
struct TokenKey {
  int8_t lexicon_index = 0;  // of the first cursor
  int64_t node_id = 0;       // of the first cursor
  int32_t history_id = -1;
  int16_t key = -1;  // gestures: the last key; taps: always -1

  friend bool operator==(const TokenKey& a, const TokenKey& b) {
    return a.lexicon_index == b.lexicon_index && a.node_id == b.node_id &&
           a.history_id == b.history_id && a.key == b.key;
  }
  friend bool operator!=(const TokenKey& a, const TokenKey& b) { return !(a == b); }
};

uint32_t HashTokenKey(const TokenKey& key);

struct Token {
  // Lexicon positions of the current word; never empty in a stored token.
  const CodepointNode* cursors = nullptr;
  int32_t num_cursors = 0;
  // Key aligned with the last consumed letter.
  int16_t last_key = -1;
  // Gestures: the key before the last key.
  int16_t previous_key = -1;
  // Taps: key of a skipped letter that the next point is scored against.
  int16_t pending_key = -1;
  // Prefix score weight x the best prefix score of the cursors.
  float prefix_score = 0.0f;
  // Sum of the scores of the ended words.
  float lm_score = 0.0f;
  // The list of ended words in the session's WordHistories, -1 for none.
  int32_t history_id = -1;
  // The last point the token is aligned with.
  int32_t point_index = -1;
  // Taps: accumulated spatial score. Gestures: being at the last key.
  float score_a = 0.0f;
  // Taps: unused. Gestures: in transit from the previous to the last key.
  float score_b = 0.0f;
  // The pending alignment with the current point; the next step (or the end
  // of the search) makes it current.
  int32_t candidate_point_index = -1;
  float candidate_a = 0.0f;
  float candidate_b = 0.0f;
  // Children of the cursors, filled on first use and shared by copies.
  const ChildList* children = nullptr;

  // Bookkeeping of a pooled token; not part of the hypothesis, so that
  // AssignState leaves it alone.
  struct Slot {
    TokenKey key;
    int32_t table_index = -1;  // position in the RecombinationTable, -1 if absent
    uint32_t active_step = 0;  // the step for which the token is active
  } slot;

  float MaxScore() const { return std::max(score_a, score_b); }
  float CandidateMaxScore() const { return std::max(candidate_a, candidate_b); }
  float Total() const { return MaxScore() + lm_score + prefix_score; }
  float CandidateTotal() const { return CandidateMaxScore() + lm_score + prefix_score; }
  const CodepointNode& first_cursor() const { return cursors[0]; }
  const CodepointNode& last_cursor() const { return cursors[num_cursors - 1]; }

  // The recombination key; `gesture` selects whether the last key is part of it.
  TokenKey MakeKey(bool gesture) const {
    TokenKey key;
    key.lexicon_index = cursors[0].lexicon_index;
    key.node_id = cursors[0].node.id;
    key.history_id = history_id;
    key.key = gesture ? last_key : -1;
    return key;
  }

  // Copies the hypothesis of `other`, keeping this token's bookkeeping.
  void AssignState(const Token& other) {
    const Slot kept = slot;
    *this = other;
    slot = kept;
  }
};

// The tokens of one session, allocated once. Acquire takes the most recently
// released token; after Reset the last token of the pool comes first.
class TokenPool {
 public:
  explicit TokenPool(int size);
  TokenPool(const TokenPool&) = delete;
  TokenPool& operator=(const TokenPool&) = delete;

  int size() const { return static_cast<int>(tokens_.size()); }
  int num_free() const { return static_cast<int>(free_.size()); }

  // A free token with cleared bookkeeping, or null when none is free.
  Token* Acquire();
  // Returns a token of this pool to the free list.
  void Release(Token* token);
  // Every token free again, in pool order.
  void Reset();

 private:
  std::unique_ptr<Token[]> tokens_storage_;
  std::vector<Token*> tokens_;
  std::vector<Token*> free_;
};

// The tokens of the search by their keys: an open-addressing index over a
// dense list. Holds at most `max_tokens` tokens (the pool size) and never
// allocates after construction.
class RecombinationTable {
 public:
  explicit RecombinationTable(int max_tokens);
  RecombinationTable(const RecombinationTable&) = delete;
  RecombinationTable& operator=(const RecombinationTable&) = delete;

  Token* Find(const TokenKey& key) const;
  // Stores `token` under `key`, which must be absent.
  void Insert(const TokenKey& key, Token* token);
  // Removes a stored token.
  void Remove(Token* token);
  void Clear();

  // The stored tokens in no particular order. Removing the token at index i
  // moves the last one there, so walk backwards when removing.
  int size() const { return static_cast<int>(tokens_.size()); }
  Token* at(int i) const { return tokens_[i]; }

 private:
  struct Entry {
    TokenKey key;
    Token* token = nullptr;  // null: empty
  };

  size_t FindEntry(const TokenKey& key) const;

  std::vector<Entry> entries_;
  size_t mask_ = 0;
  int max_tokens_ = 0;
  std::vector<Token*> tokens_;
};

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_TOKEN_H_
