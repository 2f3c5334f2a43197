// The search state of one input (one word, or one multi-word input) over a
// decoder's lexicons and language models, for one keyboard layout.
//
// Decode takes new touch input and the context before it; GetResults runs
// the search over the points not searched yet and returns ranked
// candidates. When new touch input only appends points to the previous one
// under the same context, the search continues where it stopped; otherwise
// it starts over. Without touch points GetResults gives next-word
// predictions.
//
// The search is a token beam, one touch point per step (token_expansion.cc);
// the results are assembled in result_assembly.cc. Every buffer of the
// search is allocated once and reused: a step does not touch the heap once
// the session is warm, apart from what the lexicons and language models do
// themselves. A session is used by one thread at a time.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_DECODER_SESSION_H_
#define INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_DECODER_SESSION_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "inputmethod/keyboard/decoder/internal/children_cache.h"
#include "inputmethod/keyboard/decoder/internal/decoder.h"
#include "inputmethod/keyboard/decoder/internal/keyboard.h"
#include "inputmethod/keyboard/decoder/internal/language_model_interface.h"
#include "inputmethod/keyboard/decoder/internal/scored_candidate.h"
#include "inputmethod/keyboard/decoder/internal/token.h"
#include "inputmethod/keyboard/decoder/internal/touch_sequence.h"
#include "inputmethod/keyboard/decoder/internal/word_histories.h"
#include "inputmethod/keyboard/decoder/proto/decoder-params.pb.h"
#include "util/gtl/top_n.h"

namespace keyboard {
namespace decoder {

class DecoderDebug;
class TouchData;

class DecoderSessionInterface {
 public:
  virtual ~DecoderSessionInterface() = default;

  // Appends the candidates for the input of the last Decode to `*results`
  // (callers pass an empty vector), best first. With `debug`, records a
  // trace of the search in it.
  virtual void GetResults(std::vector<ScoredCandidate>* results, DecoderDebug* debug) = 0;

  // Takes the touch input of the word being decoded and the text before it
  // (terms separated by single spaces). `second_context` is passed on to the
  // language models.
  virtual void Decode(const TouchData& touch_data, std::string_view context,
                      std::string_view second_context) = 0;
};

class DecoderSession : public DecoderSessionInterface {
 public:
  // None may be null; the decoder must outlive the session.
  DecoderSession(const Decoder* decoder, std::unique_ptr<Keyboard> keyboard,
                 std::unique_ptr<TokenPool> token_pool);
  ~DecoderSession() override;

  DecoderSession(const DecoderSession&) = delete;
  DecoderSession& operator=(const DecoderSession&) = delete;

  void GetResults(std::vector<ScoredCandidate>* results, DecoderDebug* debug) override;
  void Decode(const TouchData& touch_data, std::string_view context,
              std::string_view second_context) override;

 private:
  // The parameters the search reads, copied out of the DecoderParams.
  struct SearchParams {
    int beam_size;
    int num_completion_tokens;
    int max_num_results;
    int word_end_beam_size;
    float beam_score_margin;
    float result_score_margin;
    float prefix_score_weight;
    float no_lm_score_penalty;
    float min_token_score;
    // Taps.
    float tap_literal_mismatch_penalty;
    float tap_omitted_letter_penalty;
    float tap_apostrophe_hyphen_skip_penalty;
    float tap_repeated_key_score;
    float tap_min_key_score;
    float tap_near_key_threshold;
    float tap_completion_penalty;
    bool tap_allow_word_end_without_space;
    float tap_implicit_word_end_score;
    float tap_space_tap_penalty;
    bool tap_all_caps_literal_match;
    // Gestures.
    float gesture_final_adjustment_threshold;
    float gesture_final_adjustment_weight;
    float gesture_min_key_score;
    float gesture_completion_penalty;
    float gesture_first_point_score_factor;
    bool gesture_allow_word_end;
    bool gesture_use_space_key;
    float gesture_min_space_key_score;
    float gesture_word_end_score;
  };

  // Orders tokens by total score, best first.
  struct TokenBetter {
    bool operator()(const Token& a, const Token& b) const { return a.Total() > b.Total(); }
  };
  using TokenCollector = gtl::TopN<Token, TokenBetter>;

  // The keys that can type a code point, as Keyboard::KeysForCodepoint gives
  // them (at most three).
  struct KeyList {
    int16_t keys[4];
    int count;
  };

  // A cursor with a terminal value, for lexicon completions.
  struct ScoredCursor {
    CodepointNode cursor;
    float value;
  };
  struct PrefixBetter {
    bool operator()(const CodepointNode& a, const CodepointNode& b) const {
      return a.prefix_score > b.prefix_score;
    }
  };
  struct ValueBetter {
    bool operator()(const ScoredCursor& a, const ScoredCursor& b) const {
      return a.value > b.value;
    }
  };

  // --- decoder_session.cc: decode flow ---
  bool IsIncremental(const TouchData& touch_data) const;
  void CreateScorers(std::string_view context, std::string_view second_context);
  // Empties the search: table, pool, histories, current point.
  void ResetSearch();
  const std::vector<CodepointNode>& RootCursors();
  // The token at the roots of all lexicons (scores 0, no keys, no point).
  Token MakeRootToken();
  float SpacingForInput(bool is_gesture) const;
  // Makes the alignments with the last point the tokens' state.
  void FinishTokens();
  // Saves and restores the search state around steps that are redone later.
  void SaveSearch();
  void RestoreSearch();

  // --- token_expansion.cc: the beam search ---
  void Step(int point, DecoderDebug* debug);
  void ExpandToken(int point, int mode, Token* token, TokenCollector* collector);
  void TapExpand(int point, int mode, Token* token, TokenCollector* collector);
  void GestureExpand(int point, int mode, Token* token, TokenCollector* collector);
  bool TapAlign(const Token& source, int point, int key, Token* destination);
  bool GestureAlign(const Token& source, int point, Token* destination);
  void ComputeGestureWordThreshold(int point);
  bool IsViable(const Token& token) const;
  // The stored token for `cursors` below `parent` with `key`, created when
  // missing; null when the pool is exhausted.
  Token* FindOrCreateToken(const CodepointNode* cursors, int num_cursors, const Token& parent,
                           int key);
  // A token that is not stored: `parent`'s state with the cursors of a child
  // letter.
  Token MakeTemporaryToken(const ChildGroup& group, const Token& parent) const;
  // Stores a copy of `token` under its key, replacing a stored token of that
  // key when the copy's candidate is better.
  void StoreCopy(const Token& token, int point);
  // `token`'s word ends; `*next` becomes the root token of the next word.
  void EndWord(const Token& token, float bonus, int key, Token* next);
  // The score of the word that `token` spells after `history_id`'s words.
  float WordScore(int32_t history_id, const std::string& word, const Token& token);
  float LmLogProb(const std::vector<std::string_view>& words);
  void CompactPool();
  const ChildList& Children(Token* token);
  const ChildList& CursorChildren(const CodepointNode& cursor);
  const KeyList& KeysFor(int32_t code_point);
  float MaxPrefixScore(const CodepointNode* cursors, int n) const;
  bool AnyTerminal(const Token& token) const;
  bool AnyChild(Token* token);
  void ReleaseToken(Token* token);

  // --- result_assembly.cc: candidates, completions, predictions, trace ---
  void CollectFinalCandidates(int last_point);
  void AddCompletions();
  void LexiconCompletions(const CodepointNode& cursor);
  void FillPredictions(int limit, std::vector<std::pair<std::string, float>>* predictions);
  void Predict(std::vector<ScoredCandidate>* results, DecoderDebug* debug);
  // Merges a candidate into candidates_; of two with one text the better
  // total stays.
  void MergeCandidate(const std::string& text, float spatial_score, float lm_score,
                      float normalizing_score, uint8_t completion_offset);
  void RescoreCandidates(DecoderDebug* debug);
  void SortAndEmit(std::vector<ScoredCandidate>* results, DecoderDebug* debug);
  void TokenText(const Token& token, std::string* text) const;
  void StartTrace(DecoderDebug* debug) const;
  void TraceIteration(DecoderDebug* debug, const std::vector<Token*>& tokens, float best) const;
  void FinishTrace(DecoderDebug* debug, int kept) const;

  // Last Decode: the points' positions, for recognising appended input.
  bool has_input_ = false;
  bool last_is_gesture_ = false;
  std::vector<std::pair<float, float>> last_points_;

  TouchSequence touch_sequence_;
  const Decoder* const decoder_;
  const std::unique_ptr<Keyboard> keyboard_;
  const DecoderParams params_;
  SearchParams p_;
  std::string context_;
  std::string second_context_;
  std::vector<std::unique_ptr<LanguageModelScorerInterface>> scorers_;

  const std::unique_ptr<TokenPool> token_pool_;
  RecombinationTable table_;
  float best_score_ = -kInfinity;
  int current_point_ = 0;
  WordHistories histories_;
  std::vector<Token*> active_;
  uint32_t step_number_ = 0;
  std::vector<float> step_scores_;
  float gesture_word_threshold_ = -kInfinity;
  ChildrenCache children_;
  // Open addressing by code point; INT32_MIN marks an empty slot.
  std::vector<std::pair<int32_t, KeyList>> key_lists_;
  size_t num_key_lists_ = 0;
  std::vector<CodepointNode> root_cursors_;
  bool root_cursors_built_ = false;
  // Next-term predictions for completions, ascending by term.
  std::vector<std::pair<std::string, float>> prediction_cache_;

  // The search state saved by SaveSearch: the stored tokens in table order.
  std::vector<Token> saved_tokens_;
  int saved_current_point_ = 0;
  int saved_histories_ = 0;

  // Per-step state and scratch.
  int16_t space_key_ = -1;
  int16_t nearest_key_ = -1;  // key of the current point's nearest code
  TokenCollector word_end_collector_;
  std::vector<Token> word_ends_;
  std::vector<float> compaction_values_;
  std::vector<Token*> compaction_tokens_;
  std::vector<float> compaction_sorted_;
  std::vector<std::string_view> words_;
  std::string word_;

  // Result assembly scratch; candidates_[0, num_candidates_) are in use and
  // the strings beyond keep their memory for the next call.
  std::vector<ScoredCandidate> candidates_;
  int num_candidates_ = 0;
  std::vector<uint32_t> candidate_hashes_;
  std::vector<int32_t> candidate_index_;  // open addressing over candidates_, -1 empty
  std::string text_;
  TokenCollector completion_collector_;
  gtl::TopN<CodepointNode, PrefixBetter> completion_frontier_;
  gtl::TopN<ScoredCursor, ValueBetter> completion_words_;
  std::vector<CodepointNode> completion_level_;
  std::vector<std::pair<std::string, float>> lexicon_completions_;
  int num_lexicon_completions_ = 0;
  std::vector<int32_t> typed_codes_;
  std::vector<int32_t> text_codes_;
};

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_DECODER_SESSION_H_
