// Result assembly of DecoderSession: the words ended at the last point,
// completions of the word being typed, the final rescoring by the spatial
// model, sorting, next-word predictions, and the debug trace.

#include "inputmethod/keyboard/decoder/internal/result_assembly.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "base/logging.h"
#include "i18n/utf8/utf8.h"
#include "inputmethod/keyboard/decoder/internal/codepoint_folding.h"
#include "inputmethod/keyboard/decoder/internal/decoder_session.h"
#include "inputmethod/keyboard/decoder/proto/decoder-debug.pb.h"
#include "inputmethod/keyboard/decoder/proto/touch-points.pb.h"

namespace keyboard {
namespace decoder {
namespace {

// Number of words LexiconCompletions holds before it begins to prune by score.
constexpr int kLexiconCompletions = 20;
// Asked of each scorer separately when AddCompletions fills the prediction cache.
constexpr int kCompletionCacheSize = 100;
// Completions from the prediction cache after which the lexicons are not
// walked.
constexpr int kEnoughCompletions = 3;

// Ranks NaN with the lowest scores. A comparator that saw a raw NaN would break the strict weak
// ordering that std::sort and std::partial_sort require.
inline float Ordered(float score) { return std::isnan(score) ? -kInfinity : score; }

// 32-bit FNV-1a. The unsigned product wraps by design, and reading unsigned chars keeps bytes from
// 0x80 up from being sign-extended into the hash.
inline uint32_t HashText(std::string_view text) {
  uint32_t h = 2166136261u;
  for (unsigned char c : text) h = (h ^ c) * 16777619u;
  return h;
}

std::string CodeText(int32_t code) {
  char buf[utf8::kMaxBytesPerChar];
  return std::string(buf, utf8::EncodeRune(buf, code));
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// Works in two passes: it decodes the whole text into `scratch`, then walks the codes with `next`
// pointing at the typed code still to be matched. For "can't" against c, a, n, t the apostrophe
// leaves `next` at 3, and the final t takes it to 4, the full length.
bool IsLiteralMatch(std::string_view text, const std::vector<int32_t>& typed_codes,
                    bool all_caps_match, std::vector<int32_t>* scratch) {
  if (text.empty() || typed_codes.empty()) return false;
  std::vector<int32_t>& codes = *scratch;
  codes.clear();
  const char* p = text.data();
  int remaining = static_cast<int>(text.size());
  while (remaining > 0) {
    int32_t c;
    int length = utf8::DecodeRuneN(&c, p, remaining);
    if (length <= 0) length = remaining;  // a cut-off character ends the text
    codes.push_back(c);
    p += length;
    remaining -= length;
  }
  size_t next = 0;
  for (int32_t c : codes) {
    const int32_t folded = FoldCodepoint(c);
    // The typed code is compared before the punctuation is excused, so an apostrophe or hyphen
    // that was itself typed is consumed and not skipped.
    if (next < typed_codes.size() && folded == typed_codes[next]) {
      ++next;
    } else if (folded != '\'' && folded != '-') {
      return false;
    }
  }
  if (next != typed_codes.size()) return false;
  if (!all_caps_match && codes.size() >= 2) {
    bool all_caps = true;
    for (int32_t c : codes) {
      // One code point that equals its own lower case is enough, so "I'M" does not count as all
      // capitals because of its apostrophe.
      if (c == ToLowerCodepoint(c)) {
        all_caps = false;
        break;
      }
    }
    if (all_caps) return false;
  }
  return true;
}

// Meant for a negative threshold and weight. With -2 and -4, a score of -1 gives -1 / -2 * -4 =
// -2, a score of 0 gives 0, and everything from -2 down gives the full -4.
float GestureFinalAdjustment(float spatial_score, float threshold, float weight) {
  return spatial_score > threshold ? spatial_score / threshold * weight : weight;
}

// Finished words come from the history and the unfinished one from the last cursor's lexicon. The
// separating space is left out for an empty history, so the text never starts with one.
void DecoderSession::TokenText(const Token& token, std::string* text) const {
  text->clear();
  histories_.AppendText(token.history_id, text);
  if (token.history_id != WordHistories::kEmpty) text->push_back(' ');
  const CodepointNode& last = token.last_cursor();
  text->append(last.lexicon->GetNodeString(last.node));
}

// Keeps one candidate per text through an open-addressing index with linear probing, whose slots
// hold positions in candidates_ or -1. The size starts at 64 and doubles, so `mask` can replace a
// modulo, and at least half the slots stay empty, so every probe ends at a -1. With 64 slots, the
// index grows when 32 candidates are held, since 2 * 33 exceeds 64.
void DecoderSession::MergeCandidate(const std::string& text, float spatial_score, float lm_score,
                                    float normalizing_score, uint8_t completion_offset) {
  if (candidate_index_.size() < 2 * static_cast<size_t>(num_candidates_ + 1)) {
    // Grow the index and re-enter every candidate.
    size_t size = std::max<size_t>(64, candidate_index_.size() * 2);
    while (size < 2 * static_cast<size_t>(num_candidates_ + 1)) size *= 2;
    candidate_index_.assign(size, -1);
    const size_t mask = size - 1;
    for (int c = 0; c < num_candidates_; ++c) {
      // A candidate's home slot depends on the mask, so positions from the smaller index no longer
      // hold. The stored hashes spare hashing the texts again.
      size_t i = candidate_hashes_[c] & mask;
      while (candidate_index_[i] != -1) i = (i + 1) & mask;
      candidate_index_[i] = c;
    }
  }
  const size_t mask = candidate_index_.size() - 1;
  const uint32_t hash = HashText(text);
  size_t i = hash & mask;
  for (; candidate_index_[i] != -1; i = (i + 1) & mask) {
    const int c = candidate_index_[i];
    // Different texts can share a slot or even a hash; only an equal text ends the probe early.
    // Comparing hashes first avoids most string comparisons.
    if (candidate_hashes_[c] != hash || candidates_[c].text != text) continue;
    ScoredCandidate& old = candidates_[c];
    // Only a strictly better total replaces the entry, so a tie keeps the earlier one. The scores
    // and the offset change together because they describe one and the same reading of the text.
    if (Ordered(spatial_score + lm_score) > Ordered(old.total_score())) {
      old.spatial_score = spatial_score;
      old.lm_score = lm_score;
      old.language_index = 0;
      old.normalizing_score = normalizing_score;
      old.completion_offset = completion_offset;
      old.flag = 0;
    }
    return;
  }
  // candidates_ can be longer than num_candidates_; entries beyond the count are reused, which is
  // why the old values are overwritten below. candidate_hashes_ must grow in step, as both share
  // one position.
  if (static_cast<size_t>(num_candidates_) == candidates_.size()) {
    candidates_.emplace_back();
    candidate_hashes_.push_back(0);
  }
  ScoredCandidate& c = candidates_[num_candidates_];
  c.text.assign(text);
  c.spatial_score = spatial_score;
  c.lm_score = lm_score;
  c.language_index = 0;
  c.normalizing_score = normalizing_score;
  c.completion_offset = completion_offset;
  c.flag = 0;
  candidate_hashes_[num_candidates_] = hash;
  // `i` still points at the empty slot where the probe stopped, which is where a later probe for
  // this text will look.
  candidate_index_[i] = num_candidates_;
  ++num_candidates_;
}

// Takes two things from the tokens at the last point: finished words, merged as candidates at
// once, and first words that can go on, collected for AddCompletions. One token may supply both,
// as "can" is a word and also the start of "cannot".
void DecoderSession::CollectFinalCandidates(int last_point) {
  completion_collector_.Reset();
  for (int t = 0; t < table_.size(); ++t) {
    Token* token = table_.at(t);
    // The table may also hold tokens that stand at other points; those have not accounted for the
    // whole input.
    if (token->point_index != last_point) continue;
    if (AnyTerminal(*token)) {
      const CodepointNode& last = token->last_cursor();
      word_ = last.lexicon->GetNodeString(last.node);
      float word_score;
      // The history may already hold this word with its score. Only when the lookup gives kEmpty
      // is the word scored here; otherwise `word_score` comes from the lookup.
      if (histories_.Find(token->history_id, word_, &word_score) == WordHistories::kEmpty) {
        word_score = WordScore(token->history_id, word_, *token);
      }
      const float lm = word_score + token->lm_score;
      // Both tests are written with >= so that a NaN fails them and is dropped together with
      // scores under the floor.
      if (lm >= kLowestScore) {
        const float total = token->score_a + lm;
        if (total >= kLowestScore && total != 0.0f) {
          text_.clear();
          histories_.AppendText(token->history_id, &text_);
          if (token->history_id != WordHistories::kEmpty) text_.push_back(' ');
          text_.append(word_);
          // Offset 0 marks a candidate that is no completion; PredictNextCode lets it vote for the
          // space once something has been typed.
          MergeCandidate(text_, token->score_a, lm, 0.0f, 0);
        }
      }
    }
    // Only tokens without earlier words are completed, which matches the completion sources: both
    // score a word without context.
    if (token->history_id == WordHistories::kEmpty && AnyChild(token)) {
      completion_collector_.push(*token);
    }
  }
}

// Asks every scorer for its best terms without context and merges the lists. `limit` applies to
// each request, so the merged list may be longer. It is left sorted by term, not by score:
// AddCompletions needs that order for its binary search, and Predict sorts again.
void DecoderSession::FillPredictions(int limit,
                                     std::vector<std::pair<std::string, float>>* predictions) {
  static const std::vector<std::string_view> kNoTerms;
  predictions->clear();
  std::vector<std::pair<std::string, float>> terms;
  for (const auto& scorer : scorers_) {
    terms.clear();
    scorer->NextTermLogProbs(kNoTerms, limit, &terms);
    for (auto& term : terms) predictions->push_back(std::move(term));
  }
  // One entry per term, with its best value.
  std::sort(predictions->begin(), predictions->end(),
            [](const std::pair<std::string, float>& a, const std::pair<std::string, float>& b) {
              // The second key matters because std::unique keeps the first entry of each run: with
              // "the" at -3 and at -2, the -2 comes first and survives.
              if (a.first != b.first) return a.first < b.first;
              return Ordered(a.second) > Ordered(b.second);
            });
  predictions->erase(
      std::unique(predictions->begin(), predictions->end(),
                  [](const std::pair<std::string, float>& a,
                     const std::pair<std::string, float>& b) { return a.first == b.first; }),
      predictions->end());
}

// Searches the lexicon breadth first below one cursor and leaves its words in the first
// num_lexicon_completions_ entries of lexicon_completions_, sorted by text. The cursor's own word
// counts too, if one ends there. Each call overwrites the result of the one before.
void DecoderSession::LexiconCompletions(const CodepointNode& cursor) {
  num_lexicon_completions_ = 0;
  completion_frontier_.Reset();
  completion_words_.Reset();
  completion_frontier_.push(cursor);
  float threshold = -kInfinity;
  // Level by level, the best cursors by prefix score; a word found bounds
  // the prefixes worth following once enough words are found.
  while (!completion_frontier_.empty()) {
    completion_frontier_.Sort();
    completion_level_.assign(completion_frontier_.begin(), completion_frontier_.end());
    completion_frontier_.Reset();
    for (const CodepointNode& q : completion_level_) {
      // The threshold may have risen since this cursor was queued, so it is tested again before
      // the lexicon is asked for anything.
      if (q.prefix_score <= threshold) continue;
      float value;
      if (q.lexicon->GetTerminalValue(q.node, &value)) {
        completion_words_.push(ScoredCursor{q, value});
        // Until 20 words are held the threshold stays at minus infinity and no finite prefix score
        // is cut. After that the bottom value counts: if it is -9, a prefix at -9.5 is not
        // followed.
        if (completion_words_.size() == static_cast<size_t>(kLexiconCompletions)) {
          threshold = completion_words_.peek_bottom().value;
        }
      }
      const ChildList& children = CursorChildren(q);
      for (int g = 0; g < children.num_groups; ++g) {
        const ChildGroup& group = children.groups[g];
        for (int c = 0; c < group.num_cursors; ++c) {
          if (group.cursors[c].prefix_score > threshold) completion_frontier_.push(group.cursors[c]);
        }
      }
    }
  }
  for (const ScoredCursor& word : completion_words_) {
    if (static_cast<size_t>(num_lexicon_completions_) == lexicon_completions_.size()) {
      lexicon_completions_.emplace_back();
    }
    auto& entry = lexicon_completions_[num_lexicon_completions_++];
    entry.first = word.cursor.lexicon->GetNodeString(word.cursor.node);
    // This score is a fallback; AddCompletions uses it only when the language model puts the word
    // below kLowestScore.
    entry.second = word.value + p_.no_lm_score_penalty;
  }
  completion_words_.Reset();
  // Equal words become neighbours with the best score first, so AddCompletions can drop repeats by
  // looking one entry back. The sort stops at the count because entries beyond it are left from
  // earlier calls.
  std::sort(lexicon_completions_.begin(), lexicon_completions_.begin() + num_lexicon_completions_,
            [](const std::pair<std::string, float>& a, const std::pair<std::string, float>& b) {
              if (a.first != b.first) return a.first < b.first;
              return Ordered(a.second) > Ordered(b.second);
            });
}

// Uses up the tokens that CollectFinalCandidates gathered, so it must run after it. Each token's
// prefix is looked up in the prediction cache first; the costlier lexicon walk follows only while
// the cache has yielded too few completions.
void DecoderSession::AddCompletions() {
  const float penalty =
      touch_sequence_.is_gesture() ? p_.gesture_completion_penalty : p_.tap_completion_penalty;
  if (completion_collector_.empty()) return;
  // The cache is filled on first need and then reused for as long as it is not empty.
  if (prediction_cache_.empty()) FillPredictions(kCompletionCacheSize, &prediction_cache_);
  // The order has an effect beyond speed: `count` runs across all tokens, so the tokens visited
  // first decide whether later ones still get a lexicon walk.
  completion_collector_.Sort();
  int count = 0;
  for (const Token& token : completion_collector_) {
    const CodepointNode& last = token.last_cursor();
    const std::string prefix = last.lexicon->GetNodeString(last.node);
    // Counted in bytes, not characters, because PredictNextCode uses it to index the text. Prefix
    // "hel" gives 3, so the completion "hello" votes for its second l.
    const uint8_t offset = static_cast<uint8_t>(prefix.size() & 0xFF);
    const float spatial = token.score_a + penalty;
    // In a list sorted by term, everything that starts with the prefix lies in one run. Among
    // "he", "hello", "help" and "hi", prefix "hel" lands on "hello" and the loop stops at "hi".
    auto it = std::lower_bound(
        prediction_cache_.begin(), prediction_cache_.end(), prefix,
        [](const std::pair<std::string, float>& a, const std::string& b) { return a.first < b; });
    for (; it != prediction_cache_.end() && StartsWith(it->first, prefix); ++it) {
      // The penalty goes in twice, within the spatial score and as the normalizing score. It thus
      // counts in the ranking but cancels out in PredictNextCode, which subtracts the normalizing
      // score.
      MergeCandidate(it->first, spatial, it->second, penalty, offset);
      ++count;
    }
    // This skips only the lexicon walk; later tokens still get their cache lookup. Words found in
    // lexicons do not add to `count`.
    if (count >= kEnoughCompletions) continue;
    for (int c = 0; c < token.num_cursors; ++c) {
      LexiconCompletions(token.cursors[c]);
      for (int w = 0; w < num_lexicon_completions_; ++w) {
        const auto& entry = lexicon_completions_[w];
        if (w > 0 && entry.first == lexicon_completions_[w - 1].first) continue;
        words_.clear();
        words_.push_back(entry.first);
        float s = LmLogProb(words_);
        if (s < kLowestScore) s = entry.second;
        MergeCandidate(entry.first, spatial, s, penalty, offset);
      }
    }
  }
  completion_collector_.Reset();
}

// Adds the final adjustment to the scores in place, so it must run exactly once per decoding,
// after the last merge and before SortAndEmit. Gestures are adjusted by their spatial score, taps
// by whether the text spells the typed keys.
void DecoderSession::RescoreCandidates(DecoderDebug* debug) {
  const bool gesture = touch_sequence_.is_gesture();
  if (!gesture) touch_sequence_.TypedCodes(&typed_codes_);
  for (int c = 0; c < num_candidates_; ++c) {
    ScoredCandidate& candidate = candidates_[c];
    float adjustment;
    if (gesture) {
      adjustment = GestureFinalAdjustment(candidate.spatial_score,
                                          p_.gesture_final_adjustment_threshold,
                                          p_.gesture_final_adjustment_weight);
    } else {
      adjustment = IsLiteralMatch(candidate.text, typed_codes_, p_.tap_all_caps_literal_match,
                                  &text_codes_)
                       ? 0.0f
                       : p_.tap_literal_mismatch_penalty;
    }
    // Recorded before the scores change below, which is why the adjustment is added by hand here.
    // Moving this block down would count it twice.
    if (debug != nullptr) {
      DecoderDebug_Result* result = debug->add_results();
      result->set_text(candidate.text);
      result->set_total_score(candidate.spatial_score + adjustment + candidate.lm_score);
      result->set_lm_score(candidate.lm_score);
      result->set_spatial_score(candidate.spatial_score);
      result->set_score_adjustment(adjustment);
      result->set_adjusted_spatial_score(candidate.spatial_score + adjustment);
    }
    candidate.spatial_score += adjustment;
    // Keeps the next-letter votes unaffected: with spatial score -3, normalizing score 0 and
    // adjustment -2, the two become -5 and -2, and their difference is still -3.
    candidate.normalizing_score += adjustment;
  }
}

// Orders only the part that is returned and appends it to `results`. The sort moves candidates
// without moving candidate_hashes_ or updating candidate_index_, so MergeCandidate must not be
// called again until the candidates and the index have been reset.
void DecoderSession::SortAndEmit(std::vector<ScoredCandidate>* results, DecoderDebug* debug) {
  const int kept = std::min(num_candidates_, p_.max_num_results);
  std::partial_sort(candidates_.begin(), candidates_.begin() + kept,
                    candidates_.begin() + num_candidates_,
                    [](const ScoredCandidate& a, const ScoredCandidate& b) {
                      return Ordered(a.total_score()) > Ordered(b.total_score());
                    });
  results->insert(results->end(), candidates_.begin(), candidates_.begin() + kept);
  if (debug != nullptr) FinishTrace(debug, kept);
}

// Builds results from the scorers alone, with no touch input involved. It uses a list of its own
// because its limit differs from that of prediction_cache_.
void DecoderSession::Predict(std::vector<ScoredCandidate>* results, DecoderDebug* debug) {
  std::vector<std::pair<std::string, float>> predictions;
  FillPredictions(p_.max_num_results, &predictions);
  for (auto& prediction : predictions) {
    ScoredCandidate candidate;
    candidate.text = std::move(prediction.first);
    candidate.lm_score = prediction.second;
    results->push_back(std::move(candidate));
  }
  // Needed because FillPredictions delivers the terms in alphabetical order. Entries the caller
  // already had in `results` are ranked along with them.
  std::sort(results->begin(), results->end(),
            [](const ScoredCandidate& a, const ScoredCandidate& b) {
              return Ordered(a.total_score()) > Ordered(b.total_score());
            });
  if (debug == nullptr) return;
  debug->set_is_prediction(true);
  for (const ScoredCandidate& candidate : *results) {
    DecoderDebug_Result* result = debug->add_results();
    result->set_text(candidate.text);
    result->set_total_score(candidate.total_score());
    result->set_lm_score(candidate.lm_score);
    result->set_spatial_score(candidate.spatial_score);
    result->set_score_adjustment(0.0f);
    result->set_adjusted_spatial_score(candidate.spatial_score);
    result->set_returned(true);
  }
}

void DecoderSession::StartTrace(DecoderDebug* debug) const {
  debug->clear_results();
  if (!touch_sequence_.is_gesture()) return;
  TouchData* touch_data = debug->mutable_touch_data();
  touch_data->Clear();
  touch_data->set_is_gesture(true);
  const int n = touch_sequence_.size();
  for (int i = 0; i < n; ++i) {
    TouchPoint* point = touch_data->add_touch_points();
    // The first point is tested first, so a gesture of a single point is recorded as a down
    // action, not as an up.
    point->set_action(i == 0 ? TouchPoint::ACTION_DOWN
                             : (i == n - 1 ? TouchPoint::ACTION_UP : TouchPoint::ACTION_MOVE));
    point->set_pointer_id(touch_sequence_.pointer_id());
    point->set_x(touch_sequence_.x(i));
    point->set_y(touch_sequence_.y(i));
    point->set_time(0);
  }
}

// The margins are added to the best score, so a threshold lies below it only for a negative
// margin: best -10 with margin -5 gives -15.
void DecoderSession::TraceIteration(DecoderDebug* debug, const std::vector<Token*>& tokens,
                                    float best) const {
  DecoderDebug_Iteration* iteration = debug->add_iterations();
  iteration->set_best_score(best);
  iteration->set_beam_threshold(best + p_.beam_score_margin);
  iteration->set_result_threshold(best + p_.result_score_margin);
  iteration->set_float_5(best + p_.result_score_margin);
  std::string text;
  for (const Token* token : tokens) {
    DecoderDebug_Token* out = iteration->add_tokens();
    TokenText(*token, &text);
    out->set_text(text);
    // A negative index means there is no such key; the field then stays unset and the keyboard is
    // not asked.
    if (token->last_key >= 0) out->set_last_key_text(CodeText(keyboard_->code(token->last_key)));
    if (token->previous_key >= 0) {
      out->set_previous_key_text(CodeText(keyboard_->code(token->previous_key)));
    }
    out->set_total_score(token->Total());
    out->set_lm_and_prefix_score(token->lm_score + token->prefix_score);
    out->set_prefix_score(token->prefix_score);
    out->set_prefix_score_weight(p_.prefix_score_weight);
    out->set_lm_score(token->lm_score);
    out->set_max_score(token->MaxScore());
    out->set_score_a(token->score_a);
    out->set_score_b(token->score_b);
  }
}

// Ranks the results that RescoreCandidates recorded by the same total that SortAndEmit uses, marks
// the first `kept` as returned, and condenses the iterations into one life span per text.
void DecoderSession::FinishTrace(DecoderDebug* debug, int kept) const {
  auto* results = debug->mutable_results();
  std::sort(results->pointer_begin(), results->pointer_end(),
            [](const DecoderDebug_Result* a, const DecoderDebug_Result* b) {
              return Ordered(a->total_score()) > Ordered(b->total_score());
            });
  for (int i = 0; i < std::min(kept, results->size()); ++i) results->Mutable(i)->set_returned(true);

  std::map<std::string, std::pair<int, int>> spans;
  for (int it = 0; it < debug->iterations_size(); ++it) {
    for (const DecoderDebug_Token& token : debug->iterations(it).tokens()) {
      // emplace leaves an existing entry alone but still returns it, so the first iteration is
      // fixed once while the last moves on. A text seen in iterations 2, 3 and 5 ends as (2, 5);
      // the gap is not recorded.
      auto inserted = spans.emplace(token.text(), std::make_pair(it, it));
      inserted.first->second.second = it;
    }
  }
  debug->clear_candidates();
  for (const auto& span : spans) {
    DecoderDebug_Candidate* candidate = debug->add_candidates();
    candidate->set_text(span.first);
    candidate->set_first_iteration(span.second.first);
    candidate->set_last_iteration(span.second.second);
  }
}

}  // namespace decoder
}  // namespace keyboard
