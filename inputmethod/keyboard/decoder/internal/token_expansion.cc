// The beam search of DecoderSession: one step per touch point, in which the
// best tokens are expanded by the lexicon letters that can follow them, each
// aligned with the point by the tap model or the gesture model.
//
// Alignments write only a token's candidate members; the next step makes
// them current. Taps: score A accumulates the key scores of the taps.
// Gestures: score A is the score of having arrived at the last key, score B
// of being in transit from the previous key towards it; a point either
// continues a transit or ends it on a key.
//
// Expansion modes: 0 normal, 1 a further expansion at the same point (a
// letter passed over, an apostrophe or hyphen skipped), 2 the re-expansion
// of a token that has just ended a word.

#include <algorithm>
#include <climits>
#include <cmath>

#include "base/logging.h"
#include "inputmethod/keyboard/decoder/internal/codepoint_folding.h"
#include "inputmethod/keyboard/decoder/internal/decoder_session.h"

namespace keyboard {
namespace decoder {
namespace {

constexpr int32_t kSpace = ' ';
constexpr int32_t kApostrophe = '\'';
constexpr int32_t kHyphen = '-';

// Orders NaN (a sum of infinities) below everything.
inline float Ordered(float score) { return std::isnan(score) ? -kInfinity : score; }

bool ContainsKey(const int16_t* keys, int count, int key) {
  for (int i = 0; i < count; ++i) {
    if (keys[i] == key) return true;
  }
  return false;
}

}  // namespace

// The table comes first: Release clears the slot, and Remove needs the key and list position kept
// there.
void DecoderSession::ReleaseToken(Token* token) {
  if (token->slot.table_index >= 0) table_.Remove(token);
  token_pool_->Release(token);
}

float DecoderSession::MaxPrefixScore(const CodepointNode* cursors, int n) const {
  float best = -kInfinity;
  for (int i = 0; i < n; ++i) best = std::max(best, cursors[i].prefix_score);
  return best;
}

bool DecoderSession::AnyTerminal(const Token& token) const {
  for (int i = 0; i < token.num_cursors; ++i) {
    const CodepointNode& c = token.cursors[i];
    if (c.lexicon->IsTerminal(c.node)) return true;
  }
  return false;
}

// The list is remembered in the token, so whoever changes a token's cursors must also reset
// `children` to null, as MakeTemporaryToken does.
const ChildList& DecoderSession::Children(Token* token) {
  if (token->children == nullptr) {
    token->children = children_.Get(token->cursors, token->num_cursors);
  }
  return *token->children;
}

const ChildList& DecoderSession::CursorChildren(const CodepointNode& cursor) {
  return *children_.Get(&cursor, 1);
}

bool DecoderSession::AnyChild(Token* token) { return Children(token).num_groups > 0; }

// Looks up the keys of a code point in an open-addressing memo and asks the keyboard only on a
// miss. A code point without keys is remembered too, as an empty list. The returned reference
// lasts only until a later call grows the table, and the masking needs a power-of-two table size.
const DecoderSession::KeyList& DecoderSession::KeysFor(int32_t code_point) {
  constexpr int32_t kEmptySlot = INT32_MIN;
  size_t mask = key_lists_.size() - 1;
  size_t i = (static_cast<uint32_t>(code_point) * 2654435761u) & mask;
  while (key_lists_[i].first != kEmptySlot) {
    if (key_lists_[i].first == code_point) return key_lists_[i].second;
    i = (i + 1) & mask;
  }
  // Grows before the table would become more than half full: with 16 slots, the ninth code point
  // doubles it to 32. Free slots are what ends the probe loops.
  if (2 * (num_key_lists_ + 1) > key_lists_.size()) {
    std::vector<std::pair<int32_t, KeyList>> old;
    old.swap(key_lists_);
    key_lists_.assign(old.size() * 2, std::make_pair(kEmptySlot, KeyList()));
    mask = key_lists_.size() - 1;
    for (const auto& entry : old) {
      if (entry.first == kEmptySlot) continue;
      size_t j = (static_cast<uint32_t>(entry.first) * 2654435761u) & mask;
      while (key_lists_[j].first != kEmptySlot) j = (j + 1) & mask;
      key_lists_[j] = entry;
    }
    // The slot found above belonged to the old table, so the code point is probed for again.
    i = (static_cast<uint32_t>(code_point) * 2654435761u) & mask;
    while (key_lists_[i].first != kEmptySlot) i = (i + 1) & mask;
  }
  KeyList list;
  list.count = 0;
  for (int16_t key : keyboard_->KeysForCodepoint(code_point)) {
    // Keys beyond the first four are dropped. The order matters, because TapExpand uses the first
    // key as the pending key of a letter passed over.
    if (list.count < 4) list.keys[list.count++] = key;
  }
  key_lists_[i] = std::make_pair(code_point, list);
  ++num_key_lists_;
  return key_lists_[i].second;
}

// Returns the stored token for these cursors, the parent's history and, for gestures, the key. A
// token found is returned unchanged, with whatever alignment it already has, so the caller's align
// call decides whether the new path is better. Null means the pool is exhausted, and the caller
// then drops this path.
Token* DecoderSession::FindOrCreateToken(const CodepointNode* cursors, int num_cursors,
                                         const Token& parent, int key) {
  TokenKey token_key;
  token_key.lexicon_index = cursors[0].lexicon_index;
  token_key.node_id = cursors[0].node.id;
  token_key.history_id = parent.history_id;
  token_key.key = touch_sequence_.is_gesture() ? static_cast<int16_t>(key) : -1;
  if (Token* found = table_.Find(token_key)) return found;
  Token* token = token_pool_->Acquire();
  if (token == nullptr) return nullptr;
  Token init;
  init.cursors = cursors;
  init.num_cursors = num_cursors;
  init.last_key = static_cast<int16_t>(key);
  init.previous_key = parent.last_key;
  init.pending_key = parent.pending_key;
  init.prefix_score = p_.prefix_score_weight * MaxPrefixScore(cursors, num_cursors);
  init.lm_score = parent.lm_score;
  init.history_id = parent.history_id;
  init.point_index = parent.point_index;
  init.score_a = -kInfinity;
  init.score_b = -kInfinity;
  init.candidate_point_index = parent.candidate_point_index;
  // Minus infinity lets the first finite alignment win the comparison in TapAlign or GestureAlign.
  init.candidate_a = -kInfinity;
  init.candidate_b = -kInfinity;
  init.children = nullptr;
  token->AssignState(init);
  table_.Insert(token_key, token);
  return token;
}

// Builds a token for a letter that is passed over: it stands at the child's cursors but keeps the
// parent's keys, scores and alignment. It belongs to neither the pool nor the table, so it lives
// only as long as the caller's variable and must never be passed to ReleaseToken.
Token DecoderSession::MakeTemporaryToken(const ChildGroup& group, const Token& parent) const {
  Token token = parent;
  token.slot = Token::Slot();
  token.cursors = group.cursors;
  token.num_cursors = group.num_cursors;
  token.prefix_score = p_.prefix_score_weight * MaxPrefixScore(group.cursors, group.num_cursors);
  token.children = nullptr;
  return token;
}

// Files a copy of a token that lives outside the pool. A stored token whose candidate belongs to
// another point is overwritten whatever its score, since that candidate does not compete at this
// point. With no free token the copy is dropped.
void DecoderSession::StoreCopy(const Token& token, int point) {
  const TokenKey key = token.MakeKey(touch_sequence_.is_gesture());
  if (Token* stored = table_.Find(key)) {
    // Two word ends can meet in one new-word token; the better one stays.
    if (stored->candidate_point_index != point ||
        Ordered(token.CandidateTotal()) > Ordered(stored->CandidateTotal())) {
      stored->AssignState(token);
    }
    return;
  }
  Token* copy = token_pool_->Acquire();
  if (copy == nullptr) return;
  copy->AssignState(token);
  table_.Insert(key, copy);
}

// Several scorers are averaged as probabilities, not as logarithms: log 0.2 and log 0.4 give log
// 0.3, about -1.2. Without scorers, or when all probabilities come to zero, the result is minus
// infinity.
float DecoderSession::LmLogProb(const std::vector<std::string_view>& words) {
  if (scorers_.empty()) return -kInfinity;
  if (scorers_.size() == 1) return scorers_[0]->TermsLogProb(words);
  float sum = 0.0f;
  for (const auto& scorer : scorers_) {
    sum += static_cast<float>(std::exp(static_cast<double>(scorer->TermsLogProb(words))));
  }
  if (sum == 0.0f) return -kInfinity;
  return std::log(sum / static_cast<float>(scorers_.size()));
}

// Prefers the language model, which sees the ended words followed by this one. If its score is
// impossible or NaN, the best terminal value among the cursors is used instead, with
// no_lm_score_penalty added when scorers exist. The result is minus infinity if no cursor offers a
// terminal value.
float DecoderSession::WordScore(int32_t history_id, const std::string& word, const Token& token) {
  if (!scorers_.empty()) {
    words_.clear();
    histories_.AppendWords(history_id, &words_);
    words_.push_back(word);
    const float s = LmLogProb(words_);
    if (s >= kLowestScore) return s;
  }
  float best = -kInfinity;
  for (int i = 0; i < token.num_cursors; ++i) {
    const CodepointNode& c = token.cursors[i];
    float value;
    if (c.lexicon->GetTerminalValue(c.node, &value)) best = std::max(best, value);
  }
  return scorers_.empty() ? best : best + p_.no_lm_score_penalty;
}

// Ends the current word and writes a root token for the next one to `next`, which must not be
// `token` itself because it is overwritten before `token` is fully read. The word's score is
// computed once for each pair of history and word and then taken from histories_. A key of -1
// keeps the alignment as it is; any other key puts the new token in transit towards that key.
void DecoderSession::EndWord(const Token& token, float bonus, int key, Token* next) {
  const CodepointNode& last = token.last_cursor();
  word_ = last.lexicon->GetNodeString(last.node);
  float word_score;
  int32_t history_id = histories_.Find(token.history_id, word_, &word_score);
  if (history_id == WordHistories::kEmpty) {
    word_score = WordScore(token.history_id, word_, token);
    history_id = histories_.Add(token.history_id, word_, word_score);
  }
  *next = MakeRootToken();
  next->history_id = history_id;
  next->pending_key = -1;
  next->prefix_score = 0.0f;
  next->lm_score = token.lm_score + word_score;
  next->point_index = token.point_index;
  if (key == -1) {
    next->last_key = token.last_key;
    next->previous_key = token.previous_key;
    next->score_a = token.score_a;
    next->score_b = -kInfinity;
    next->candidate_point_index = token.candidate_point_index;
    next->candidate_a = token.candidate_a;
    next->candidate_b = -kInfinity;
  } else {
    next->last_key = static_cast<int16_t>(key);
    next->previous_key = token.last_key;
    next->score_a = -kInfinity;
    // Leaving the last key starts from the score of having arrived there; the new key itself is
    // not reached yet, hence the minus infinity in score A.
    next->score_b = token.score_a;
    next->candidate_a = -kInfinity;
    next->candidate_b = -kInfinity;
  }
  if (bonus != 0.0f) {
    next->score_a += bonus;
    next->score_b += bonus;
  }
}

// Frees tokens when no more than a tenth of the pool is free: with 1000 tokens it acts at 100 free
// but not at 101. Of the tokens not active in this step, those scoring below the median are
// released.
void DecoderSession::CompactPool() {
  const int pool_size = token_pool_->size();
  if (token_pool_->num_free() * 10 > pool_size) return;
  compaction_values_.clear();
  compaction_tokens_.clear();
  for (int t = 0; t < table_.size(); ++t) {
    Token* token = table_.at(t);
    // active_ holds pointers to these tokens and Step may still have to expand them.
    if (token->slot.active_step == step_number_) continue;
    float value = Ordered(token->CandidateTotal());
    // A token without a usable candidate for the current point is judged by its current score.
    if (value < kLowestScore) value = Ordered(token->Total());
    compaction_values_.push_back(value);
    compaction_tokens_.push_back(token);
  }
  if (compaction_values_.size() < 2) return;
  compaction_sorted_.assign(compaction_values_.begin(), compaction_values_.end());
  const size_t middle = compaction_sorted_.size() / 2;
  std::nth_element(compaction_sorted_.begin(), compaction_sorted_.begin() + middle,
                   compaction_sorted_.end());
  const float median = compaction_sorted_[middle];
  // Releasing waits for this second pass because each removal reorders the table. For -9, -7, -5
  // and -3 the median is -5, so the first two go. Ties with the median stay, so equal scores free
  // nothing.
  for (size_t i = 0; i < compaction_tokens_.size(); ++i) {
    if (compaction_values_[i] < median) ReleaseToken(compaction_tokens_[i]);
  }
}

// Points must be passed in ascending order without gaps, because only tokens aligned with the
// previous point survive the first loop.
void DecoderSession::Step(int point, DecoderDebug* debug) {
  current_point_ = point;
  best_score_ = -kInfinity;
  step_scores_.clear();
  active_.clear();
  if (++step_number_ == 0) step_number_ = 1;  // 0 marks tokens never active

  for (int t = table_.size() - 1; t >= 0; --t) {
    Token* token = table_.at(t);
    // At point 5, a token at point 3 with a candidate for point 4 moves on to point 4 and is kept.
    // If nothing aligned it with point 4, it is released below.
    if (token->point_index < point - 1 && token->candidate_point_index == point - 1) {
      token->point_index = token->candidate_point_index;
      token->score_a = token->candidate_a;
      token->score_b = token->candidate_b;
      // Cleared so that alignments with the new point compete only with each other and not with
      // the score just made current.
      token->candidate_a = -kInfinity;
      token->candidate_b = -kInfinity;
    }
    if (token->point_index + 1 != point) {
      ReleaseToken(token);
      continue;
    }
    const float total = Ordered(token->Total());
    step_scores_.push_back(total);
    best_score_ = std::max(best_score_, total);
  }

  // The beam: the best beam_size tokens, ties at the threshold included.
  float threshold = p_.min_token_score;
  const size_t beam = static_cast<size_t>(std::max(1, p_.beam_size));
  if (step_scores_.size() > beam) {
    // With 10 scores and a beam of 4, q is 6, and the element at index 6 in ascending order is the
    // fourth best.
    const size_t q = step_scores_.size() - beam;
    std::nth_element(step_scores_.begin(), step_scores_.begin() + q, step_scores_.end());
    threshold = std::max(threshold, step_scores_[q]);
  }
  // The active tokens are fixed before any expansion, since expanding inserts tokens into the
  // table and compaction removes some. Tokens created during this step wait for the next one.
  for (int t = 0; t < table_.size(); ++t) {
    Token* token = table_.at(t);
    if (Ordered(token->Total()) >= threshold) {
      token->slot.active_step = step_number_;
      active_.push_back(token);
    }
  }
  if (debug != nullptr) TraceIteration(debug, active_, best_score_);

  nearest_key_ = keyboard_->KeyIndex(touch_sequence_.nearest_code(point));
  word_end_collector_.Reset();
  // Has to precede the expansions: it sets the threshold that IsViable reads and also carries the
  // active tokens' own transits on to this point.
  if (touch_sequence_.is_gesture()) ComputeGestureWordThreshold(point);
  for (Token* token : active_) {
    // Compaction runs between expansions, never inside one, because an expansion holds bare
    // pointers to tokens that are not active and could be released.
    CompactPool();
    ExpandToken(point, 0, token, &word_end_collector_);
  }
  // Tokens that have just ended a word go on with the next word at the
  // same point, best first.
  word_end_collector_.Sort();
  word_ends_.assign(word_end_collector_.begin(), word_end_collector_.end());
  word_end_collector_.Reset();
  for (Token& token : word_ends_) {
    CompactPool();
    // The null collector keeps a token that has just ended a word from ending another at the same
    // point.
    ExpandToken(point, 2, &token, nullptr);
  }
}

// Gesture tokens outside the beam margin are dropped here. Taps make that check in TapExpand,
// where a space can still end the word of such a token.
void DecoderSession::ExpandToken(int point, int mode, Token* token, TokenCollector* collector) {
  if (!touch_sequence_.is_gesture()) {
    TapExpand(point, mode, token, collector);
  } else if (token->Total() >= best_score_ + p_.beam_score_margin) {
    GestureExpand(point, mode, token, collector);
  }
}

// ---------------------------------------------------------------------------
// Taps.

bool DecoderSession::TapAlign(const Token& source, int point, int key, Token* destination) {
  float s;
  if (destination == &source) {
    if (!touch_sequence_.HasPosition(point)) return false;
    // A pending key replaces `key` in the score, so the point is measured against the letter that
    // was passed over.
    if (source.pending_key >= 0) {
      s = touch_sequence_.PointScore(point, source.pending_key);
    } else if (key == source.last_key) {
      s = p_.tap_repeated_key_score;
    } else {
      s = touch_sequence_.PointScore(point, key);
    }
  } else if (!touch_sequence_.HasPosition(point)) {
    // Text input: the letter must be the tapped one, up to case; a letter
    // that differs only by an accent costs the minimum key score.
    s = ToLowerCodepoint(touch_sequence_.TappedCode(point)) ==
                ToLowerCodepoint(destination->last_cursor().code_point)
            ? 0.0f
            : p_.tap_min_key_score;
  } else {
    // The floor lets a distant tap still stand for the letter at a bounded cost.
    s = std::max(p_.tap_min_key_score, touch_sequence_.PointScore(point, key));
  }
  // Applies when a tapped space is taken as a letter, not as the end of a word.
  if (touch_sequence_.TappedCode(point) == kSpace) s += p_.tap_space_tap_penalty;
  const float aligned = source.score_a + s;
  if (destination->candidate_a < aligned) {
    destination->candidate_point_index = point;
    destination->candidate_a = aligned;
    // Taps leave the key out of the recombination key, so last_key simply follows the best
    // alignment.
    destination->last_key = static_cast<int16_t>(key);
    destination->candidate_b = -kInfinity;
    return true;
  }
  return false;
}

// Expands one token at a tap: it may end the word, stay on the letter, move to child letters or
// pass letters over. Only candidate members receive the new alignments, so every branch starts
// from the same score A. A null collector rules out word ends.
void DecoderSession::TapExpand(int point, int mode, Token* token, TokenCollector* collector) {
  const int32_t tapped = touch_sequence_.TappedCode(point);
  const bool space = tapped == kSpace;
  const bool has_position = touch_sequence_.HasPosition(point);
  const float total = token->Total();
  const bool within = total >= best_score_ + p_.beam_score_margin;
  const bool near_best = total >= best_score_ + p_.result_score_margin;

  // A token far below the best still ends its word at a space.
  bool may_end;
  if (within) {
    // Ending a word without a space needs an aligned letter and a score close to the best.
    const bool can_end = token->last_key >= 0 && p_.tap_allow_word_end_without_space && near_best;
    may_end = collector != nullptr && (space || can_end);
  } else {
    if (!space) return;
    may_end = collector != nullptr;
  }

  bool good = false;
  if (mode == 2) {
    // A new word after a space: the space tap is consumed here.
    const float f = space_key_ >= 0 ? touch_sequence_.PointScore(point, space_key_) : -kInfinity;
    if (f >= p_.tap_near_key_threshold) {
      Token copy = *token;
      copy.candidate_point_index = point;
      copy.candidate_b = token->score_b;
      copy.candidate_a = f + token->score_a;
      StoreCopy(copy, point);
    }
    // After a tapped space, the next word exists only through the copy just stored. Any other tap
    // goes on and may also be the new word's first letter.
    if (space) return;
  } else if (mode == 0) {
    // `good` stays false in modes 1 and 2, so two ordinary letters cannot be passed over in a row
    // at one point.
    good = near_best;
  }

  if (may_end && AnyTerminal(*token)) {
    Token next;
    EndWord(*token, space ? 0.0f : p_.tap_implicit_word_end_score, -1, &next);
    collector->push(next);
  }
  // Taking the space as a letter costs this penalty in TapAlign, so hopeless tokens stop here. The
  // check follows the word end, which such tokens are still allowed.
  if (space && total + p_.tap_space_tap_penalty < best_score_ + p_.beam_score_margin) return;

  // The same key again (or the key of a letter passed over at the last point).
  if (token->last_key >= 0 && (good || token->pending_key >= 0) &&
      TapAlign(*token, point, token->last_key, token)) {
    token->pending_key = -1;
  }

  // A letter with a two-letter spelling may take this point as its second
  // letter; one that has no key of its own must.
  const int32_t code_point = token->last_cursor().code_point;
  const int16_t alternate = keyboard_->AlternateKey(code_point, token->last_key);
  if (alternate != -1) {
    TapAlign(*token, point, alternate, token);
    if (!keyboard_->IsDirectKey(code_point, token->last_key)) return;
  }

  const ChildList& children = Children(token);
  for (int g = 0; g < children.num_groups; ++g) {
    const ChildGroup& group = children.groups[g];
    const int32_t m = group.code_point;
    if (!has_position) {
      // Folding admits children that match the typed character only loosely; TapAlign then charges
      // those that differ by more than case.
      if (FoldCodepoint(tapped) == FoldCodepoint(m)) {
        Token* next = FindOrCreateToken(group.cursors, group.num_cursors, *token, token->last_key);
        if (next != nullptr) TapAlign(*token, point, next->last_key, next);
      }
      continue;
    }
    // Copied, not referenced, because the recursive calls below can grow the memo and move its
    // entries.
    const KeyList keys = KeysFor(m);
    for (int k = 0; k < keys.count; ++k) {
      const int16_t key = keys.keys[k];
      // Tokens near the best try all of the letter's keys, even distant ones, with TapAlign
      // limiting the cost; others, and space taps, need a key near the point. The letter's keys
      // all lead to one token, which keeps the best of them.
      if (touch_sequence_.PointScore(point, key) >= p_.tap_near_key_threshold || (!space && good)) {
        Token* next = FindOrCreateToken(group.cursors, group.num_cursors, *token, key);
        if (next != nullptr && TapAlign(*token, point, key, next)) {
          next->pending_key = token->pending_key;
        }
      }
    }
    // A letter passed over: the point goes to a later letter, and this
    // letter's key may take the next point.
    if (!space && good && !ContainsKey(keys.keys, keys.count, nearest_key_)) {
      Token skipped = MakeTemporaryToken(group, *token);
      skipped.pending_key = keys.count > 0 ? keys.keys[0] : -1;
      skipped.score_a += p_.tap_omitted_letter_penalty;
      skipped.score_b += p_.tap_omitted_letter_penalty;
      TapExpand(point, 1, &skipped, collector);
    }
    // Unlike other letters, these may be passed over in every mode. Typing "dont" reaches "don't"
    // this way: at the fourth tap the token at "don" skips the apostrophe, and the t takes that
    // same tap.
    if (m == kApostrophe || m == kHyphen) {
      Token skipped = MakeTemporaryToken(group, *token);
      skipped.pending_key = -1;
      skipped.score_a += p_.tap_apostrophe_hyphen_skip_penalty;
      skipped.score_b += p_.tap_apostrophe_hyphen_skip_penalty;
      TapExpand(point, 1, &skipped, collector);
    }
  }
}

// ---------------------------------------------------------------------------
// Gestures.

bool DecoderSession::GestureAlign(const Token& source, int point, Token* destination) {
  if (point >= touch_sequence_.size()) return false;
  const int key = destination->last_key;
  float a = key >= 0 ? touch_sequence_.PointScore(point, key) : -kInfinity;
  if (destination->previous_key == -1) {
    // The first letter: only the first point can reach it.
    a = point == 0 ? a * p_.gesture_first_point_score_factor : -kInfinity;
    destination->candidate_point_index = point;
    destination->candidate_a = a;
    destination->candidate_b = -kInfinity;
    return true;
  }
  const float t = key >= 0 ? touch_sequence_.TransitionScore(point, destination->previous_key, key)
                           : -kInfinity;
  // Keys at distance zero count as one key. A source already heading for the destination's key
  // continues from its transit score.
  const bool on_key =
      source.last_key == key ||
      (source.last_key >= 0 && key >= 0 && keyboard_->Distance(source.last_key, key) == 0.0f);
  const float base = on_key ? source.score_b : source.score_a;
  const float arrived = base + a;
  const float in_transit = base + t;
  if (std::max(arrived, in_transit) > destination->CandidateMaxScore()) {
    destination->candidate_point_index = point;
    destination->candidate_a = arrived;
    destination->candidate_b = in_transit;
    return true;
  }
  return false;
}

// Aligns the active tokens with this point and derives the bound for IsViable. While fewer than
// beam_size tokens are active, the bound is minus infinity and excludes nothing.
void DecoderSession::ComputeGestureWordThreshold(int point) {
  float threshold = -kInfinity;
  if (static_cast<int>(active_.size()) >= p_.beam_size) {
    threshold = p_.gesture_allow_word_end ? best_score_ + p_.result_score_margin : 0.0f;
  }
  // Tokens in transit continue it at this point; the worst of them bounds
  // the tokens that have arrived at a key.
  for (Token* token : active_) {
    if (token->last_key < 0 || token->score_b < kLowestScore) {
      // One such token switches the bound off, since the later minimum keeps minus infinity. The
      // loop still goes on because the remaining tokens need their alignment.
      threshold = -kInfinity;
    } else {
      GestureAlign(*token, point, token);
      threshold = std::min(threshold, token->CandidateTotal());
    }
  }
  gesture_word_threshold_ = threshold;
}

// Decides whether a gesture token may move on to further letters. It uses score A alone, because a
// move to another key starts from having arrived at the last one. Tokens without a last key, or on
// the space key, pass unchecked.
bool DecoderSession::IsViable(const Token& token) const {
  if (token.last_key < 0) return true;
  if (token.last_key == space_key_) return true;
  if (token.point_index < 0 || token.point_index >= touch_sequence_.size()) return false;
  return touch_sequence_.PointScore(token.point_index, token.last_key) >= p_.gesture_min_key_score &&
         token.prefix_score + token.lm_score + token.score_a >= gesture_word_threshold_;
}

void DecoderSession::GestureExpand(int point, int mode, Token* token, TokenCollector* collector) {
  if (!IsViable(*token)) return;
  const int16_t space = space_key_;

  if (p_.gesture_allow_word_end) {
    const bool use_space = p_.gesture_use_space_key && space != -1;
    if (collector != nullptr && token->last_key >= 0 &&
        token->Total() >= best_score_ + p_.result_score_margin && AnyTerminal(*token)) {
      Token next;
      // With the space key in use, the new word first travels to it; otherwise it starts from the
      // current key.
      EndWord(*token, p_.gesture_word_end_score, use_space ? space : -1, &next);
      collector->push(next);
    }
    if (use_space && token->last_key == space) {
      // A word that has just ended is stored in transit to the space key, and its next letters
      // wait for a later step.
      if (mode == 2) {
        GestureAlign(*token, point, token);
        StoreCopy(*token, point);
        return;
      }
      // Letters may follow only once the path has come near the space key and stopped approaching
      // it. Space scores of -1 and then -1.5 pass, while -1 and then -0.4 return. The token's own
      // transit was already carried on before the expansions.
      if (point > 1) {
        const float here = touch_sequence_.PointScore(point, space);
        if (here < p_.gesture_min_space_key_score ||
            here > touch_sequence_.PointScore(point - 1, space)) {
          return;
        }
      }
    }
  }

  const int32_t code_point = token->last_cursor().code_point;
  const int16_t alternate = keyboard_->AlternateKey(code_point, token->last_key);
  if (alternate != -1) {
    // Same cursors but another key: gestures include the key in the recombination key, so the
    // second letter of the spelling gets a token of its own.
    Token* next = FindOrCreateToken(token->cursors, token->num_cursors, *token, alternate);
    if (next != nullptr) GestureAlign(*token, point, next);
    if (!keyboard_->IsDirectKey(code_point, token->last_key)) return;
  }

  const ChildList& children = Children(token);
  for (int g = 0; g < children.num_groups; ++g) {
    const ChildGroup& group = children.groups[g];
    const int32_t m = group.code_point;
    const KeyList keys = KeysFor(m);
    for (int k = 0; k < keys.count; ++k) {
      const int16_t key = keys.keys[k];
      const bool same = key == token->last_key ||
                        (token->last_key >= 0 && keyboard_->Distance(token->last_key, key) == 0.0f);
      Token* next = FindOrCreateToken(group.cursors, group.num_cursors, *token, key);
      if (next == nullptr) continue;
      if (same) {
        // A double letter on one key consumes no point.
        next->previous_key = token->previous_key;
        if (next->CandidateMaxScore() < token->CandidateMaxScore()) {
          next->candidate_point_index = token->candidate_point_index;
          next->candidate_a = token->candidate_a;
          next->candidate_b = token->candidate_b;
        }
        // The child takes over the current alignment and is expanded at once. In "hello" the
        // second l inherits the state of the first, so the o can follow at this same point.
        if (next->MaxScore() <= token->MaxScore()) {
          next->point_index = token->point_index;
          next->score_a = token->score_a;
          next->score_b = token->score_b;
          GestureExpand(point, 0, next, collector);
        }
      } else {
        GestureAlign(*token, point, next);
      }
    }
    if (m == kApostrophe || m == kHyphen || keys.count == 0) {
      // Passed over without a key of its own.
      Token skipped = MakeTemporaryToken(group, *token);
      // An apostrophe or hyphen is free to pass over here; a letter without any key costs the
      // omission penalty.
      if (m != kApostrophe && m != kHyphen) {
        skipped.score_a += p_.tap_omitted_letter_penalty;
        skipped.score_b += p_.tap_omitted_letter_penalty;
      }
      // The skipped token is not stored, but its candidate can pass to a following letter on the
      // same key or to a word end.
      GestureAlign(skipped, point, &skipped);
      GestureExpand(point, 0, &skipped, collector);
    }
  }
}

}  // namespace decoder
}  // namespace keyboard
