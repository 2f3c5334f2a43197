/*
 * Drives the search for one input. Decode only prepares: it compares the new points and context
 * with the previous ones, resets what no longer holds and updates the touch sequence. GetResults
 * then steps the token table from current_point_ to the newest usable point, settles the tokens
 * and assembles candidates from them. The points at the end of an open gesture are searched
 * provisionally, between SaveSearch and RestoreSearch, so the table afterwards holds only steps
 * that later input cannot alter.
 */
#include "inputmethod/keyboard/decoder/internal/decoder_session.h"

#include <algorithm>
#include <climits>

#include "base/logging.h"
#include "inputmethod/keyboard/decoder/proto/decoder-debug.pb.h"
#include "inputmethod/keyboard/decoder/proto/touch-points.pb.h"

namespace keyboard {
namespace decoder {
namespace {

// The children cache is emptied when a search starts over once it holds
// this many cursors, which bounds the session's memory.
constexpr size_t kMaxCachedCursors = 1 << 17;

// Guards sizes taken from signed parameters: a plain cast would turn -1 into a huge size_t, while
// this gives 0.
size_t NonNegative(int value) { return value > 0 ? static_cast<size_t>(value) : 0; }

}  // namespace

// Members are initialised in declaration order, and the list relies on it: decoder_ is checked
// before params_ reads from the decoder, token_pool_ is set before table_ takes its size, and the
// collectors read params_ because p_ is filled only in the body.
DecoderSession::DecoderSession(const Decoder* decoder, std::unique_ptr<Keyboard> keyboard,
                               std::unique_ptr<TokenPool> token_pool)
    : decoder_(CHECK_NOTNULL(decoder)),
      keyboard_(std::move(CHECK_NOTNULL(keyboard))),
      params_(decoder->params()),
      token_pool_(std::move(CHECK_NOTNULL(token_pool))),
      table_(token_pool_->size()),
      word_end_collector_(NonNegative(params_.word_end_beam_size())),
      completion_collector_(NonNegative(params_.num_completion_tokens())),
      completion_frontier_(20),
      completion_words_(20) {
  const TapSpatialParams& tap = params_.tap_spatial_params();
  const GestureSpatialParams& gesture = params_.gesture_spatial_params();
  p_.beam_size = params_.beam_size();
  p_.num_completion_tokens = params_.num_completion_tokens();
  p_.max_num_results = std::max(0, params_.max_num_results());
  p_.word_end_beam_size = params_.word_end_beam_size();
  p_.beam_score_margin = params_.beam_score_margin();
  p_.result_score_margin = params_.result_score_margin();
  p_.prefix_score_weight = params_.prefix_score_weight();
  p_.no_lm_score_penalty = params_.no_lm_score_penalty();
  p_.min_token_score = params_.min_token_score();
  p_.tap_literal_mismatch_penalty = tap.literal_mismatch_penalty();
  p_.tap_omitted_letter_penalty = tap.omitted_letter_penalty();
  p_.tap_apostrophe_hyphen_skip_penalty = tap.apostrophe_hyphen_skip_penalty();
  p_.tap_repeated_key_score = tap.repeated_key_score();
  p_.tap_min_key_score = tap.min_key_score();
  p_.tap_near_key_threshold = tap.near_key_threshold();
  p_.tap_completion_penalty = tap.completion_penalty();
  p_.tap_allow_word_end_without_space = tap.allow_word_end_without_space();
  p_.tap_implicit_word_end_score = tap.implicit_word_end_score();
  p_.tap_space_tap_penalty = tap.space_tap_penalty();
  p_.tap_all_caps_literal_match = tap.all_caps_literal_match();
  p_.gesture_final_adjustment_threshold = gesture.final_adjustment_threshold();
  p_.gesture_final_adjustment_weight = gesture.final_adjustment_weight();
  p_.gesture_min_key_score = gesture.min_key_score();
  p_.gesture_completion_penalty = gesture.completion_penalty();
  p_.gesture_first_point_score_factor = gesture.first_point_score_factor();
  p_.gesture_allow_word_end = gesture.allow_word_end();
  p_.gesture_use_space_key = gesture.use_space_key();
  p_.gesture_min_space_key_score = gesture.min_space_key_score();
  p_.gesture_word_end_score = gesture.word_end_score();

  space_key_ = keyboard_->KeyIndex(' ');
  key_lists_.assign(256, std::make_pair(INT32_MIN, KeyList()));
  word_ends_.reserve(NonNegative(params_.word_end_beam_size()));
  // The pool's size bounds the number of stored tokens, so buffers with one entry per token need
  // not grow during a search.
  step_scores_.reserve(token_pool_->size());
  active_.reserve(token_pool_->size());
  compaction_values_.reserve(token_pool_->size());
  compaction_tokens_.reserve(token_pool_->size());
  compaction_sorted_.reserve(token_pool_->size());
  saved_tokens_.reserve(token_pool_->size());
  // context_ starts empty, so a first Decode with empty contexts sees no change and makes no
  // scorers; they have to exist already.
  CreateScorers("", "");
}

DecoderSession::~DecoderSession() = default;

void DecoderSession::CreateScorers(std::string_view context, std::string_view second_context) {
  scorers_.clear();
  for (const LanguageModelInterface* model : decoder_->language_models()) {
    std::unique_ptr<LanguageModelScorerInterface> scorer =
        model->NewScorerOrNull(context, second_context);
    // A model may decline a context, so positions in scorers_ need not match those in
    // language_models().
    if (scorer != nullptr) scorers_.push_back(std::move(scorer));
  }
}

// True when the earlier points are an exact prefix of the new ones. After points A, B the input A,
// B, C continues the search, and so does A, B again; A, X, C does not. With fewer than two earlier
// points the search starts over.
bool DecoderSession::IsIncremental(const TouchData& touch_data) const {
  if (!has_input_ || last_points_.size() < 2) return false;
  if (touch_data.touch_points_size() < static_cast<int>(last_points_.size())) return false;
  // Taps and gestures are searched differently; a change of kind starts over.
  if (touch_data.is_gesture() != last_is_gesture_) return false;
  for (size_t i = 0; i < last_points_.size(); ++i) {
    const TouchPoint& point = touch_data.touch_points(static_cast<int>(i));
    if (point.x() != last_points_[i].first || point.y() != last_points_[i].second) return false;
  }
  return true;
}

float DecoderSession::SpacingForInput(bool is_gesture) const {
  // Taps are never merged: two taps on one key are two letters.
  return is_gesture ? params_.key_size_scale() * keyboard_->key_size() : 0.0f;
}

void DecoderSession::ResetSearch() {
  table_.Clear();
  token_pool_->Reset();
  active_.clear();
  histories_.Clear();
  current_point_ = 0;
  if (children_.num_cursors() > kMaxCachedCursors) children_.Clear();
}

// Points and context are judged separately. If only the context changed, the search restarts but
// the touch sequence is still extended, since it does not depend on the context.
void DecoderSession::Decode(const TouchData& touch_data, std::string_view context,
                            std::string_view second_context) {
  const bool incremental = IsIncremental(touch_data);
  const bool same_context = context == context_ && second_context == second_context_;
  if (!incremental || !same_context) {
    ResetSearch();
    if (!same_context) {
      // The cached predictions were made for the old context. The scorers get views of the
      // session's own copies, not of the caller's buffers.
      prediction_cache_.clear();
      context_.assign(context.data(), context.size());
      second_context_.assign(second_context.data(), second_context.size());
      CreateScorers(context_, second_context_);
    }
  }
  if (incremental) {
    // last_points_ must still describe the previous input here: with 3 old points and 5 new ones,
    // extending starts at index 3. It is replaced only at the end.
    touch_sequence_.Extend(touch_data, static_cast<int>(last_points_.size()),
                           SpacingForInput(touch_sequence_.is_gesture()));
  } else {
    touch_sequence_.Reset(touch_data, 0, SpacingForInput(touch_data.is_gesture()));
  }
  touch_sequence_.SetupFeatures(*keyboard_, params_);

  has_input_ = true;
  last_is_gesture_ = touch_data.is_gesture();
  last_points_.clear();
  for (const TouchPoint& point : touch_data.touch_points()) {
    last_points_.emplace_back(point.x(), point.y());
  }
}

// Built once and then left alone, because root tokens point straight into this vector; adding to
// it later could move the cursors under them.
const std::vector<CodepointNode>& DecoderSession::RootCursors() {
  if (!root_cursors_built_) {
    for (const LexiconInterface* lexicon : decoder_->lexicons()) {
      CodepointNode root;
      root.node = lexicon->GetRoot();
      root.code_point = 0;
      root.prefix_score = 0.0f;
      root.lexicon = lexicon;
      root.lexicon_index = static_cast<int8_t>(decoder_->LexiconIndex(lexicon));
      root_cursors_.push_back(root);
    }
    root_cursors_built_ = true;
  }
  return root_cursors_;
}

Token DecoderSession::MakeRootToken() {
  const std::vector<CodepointNode>& roots = RootCursors();
  Token token;
  token.cursors = roots.data();
  token.num_cursors = static_cast<int32_t>(roots.size());
  token.prefix_score =
      roots.empty() ? 0.0f : p_.prefix_score_weight * MaxPrefixScore(roots.data(), token.num_cursors);
  return token;
}

// Repeated calls without a new Decode are allowed. If no point is left to step, the existing table
// is simply assembled again.
void DecoderSession::GetResults(std::vector<ScoredCandidate>* results, DecoderDebug* debug) {
  if (debug != nullptr) StartTrace(debug);
  const int n = touch_sequence_.size();
  if (n == 0) {
    Predict(results, debug);
    return;
  }

  int start = current_point_ + 1;
  // Unless the search has got past point 0, it is rebuilt from a root token. With no lexicons the
  // root has no cursors, and the call ends without results.
  if (current_point_ <= 0) {
    ResetSearch();
    start = 0;
    Token* root = token_pool_->Acquire();
    if (root == nullptr) return;
    root->AssignState(MakeRootToken());
    if (root->num_cursors == 0) {
      token_pool_->Release(root);
      return;
    }
    table_.Insert(root->MakeKey(touch_sequence_.is_gesture()), root);
  }

  // An open gesture's last point may still be replaced by its closing point.
  const bool in_progress = touch_sequence_.GestureInProgress();
  const int last = n - 1 - (in_progress ? 1 : 0);
  // The scores of a gesture point depend on the three points after it (its
  // corner and pause marks), so while the gesture is open the points from
  // `stable` + 1 on are stepped on a copy of the search that is dropped
  // after the results: continuing an open gesture then gives what a fresh
  // decode of the same points gives.
  const int stable = in_progress ? n - 5 : last;
  // Take an open gesture with n = 10: last is 8 and stable is 5. Point 5 looks ahead to 6, 7 and
  // 8, none of them the replaceable point 9, so it can be kept; 6 to 8 are the tail. With n = 3,
  // stable is -2 and both usable points are tail.
  bool stepped = false;
  for (int i = start; i <= std::min(stable, last); ++i) {
    Step(i, debug);
    stepped = true;
  }
  const bool tail = std::max(start, stable + 1) <= last;
  if (tail) {
    SaveSearch();
    for (int i = std::max(start, stable + 1); i <= last; ++i) Step(i, debug);
    stepped = true;
  }
  // FinishTokens must not run twice without a step between: the first run leaves the candidate
  // scores at minus infinity, and a second would copy those over the real scores.
  if (stepped) {
    FinishTokens();
    if (debug != nullptr) {
      std::vector<Token*> finished;
      float best = -kInfinity;
      for (int t = 0; t < table_.size(); ++t) {
        Token* token = table_.at(t);
        // Tokens whose alignment ended at an earlier point are left out of the trace.
        if (token->point_index != last) continue;
        finished.push_back(token);
        best = std::max(best, token->Total());
      }
      TraceIteration(debug, finished, best);
    }
  }

  // Only the count is reset, so the candidate strings keep their memory. The index must be emptied
  // with it, or its entries would lead to candidates of the previous call.
  num_candidates_ = 0;
  std::fill(candidate_index_.begin(), candidate_index_.end(), -1);
  CollectFinalCandidates(last);
  AddCompletions();
  RescoreCandidates(debug);
  SortAndEmit(results, debug);
  // The candidates come from the tail's tokens, so the search is put back only after they have
  // been emitted.
  if (tail) RestoreSearch();
}

void DecoderSession::FinishTokens() {
  for (int t = 0; t < table_.size(); ++t) {
    Token* token = table_.at(t);
    token->point_index = token->candidate_point_index;
    token->score_a = token->candidate_a;
    token->score_b = token->candidate_b;
    token->candidate_a = -kInfinity;
    token->candidate_b = -kInfinity;
  }
}

// Tokens are copied by value because RestoreSearch resets the pool they live in. For the histories
// a count is enough, as words added later are cut off again. The copy is taken before
// FinishTokens, with the candidate scores still pending.
void DecoderSession::SaveSearch() {
  saved_tokens_.clear();
  for (int t = 0; t < table_.size(); ++t) saved_tokens_.push_back(*table_.at(t));
  saved_current_point_ = current_point_;
  saved_histories_ = histories_.size();
}

// The saved tokens came from this same pool, so they fit into it again once it is reset. Each goes
// back under the key stored in its copy.
void DecoderSession::RestoreSearch() {
  table_.Clear();
  token_pool_->Reset();
  for (const Token& saved : saved_tokens_) {
    Token* token = token_pool_->Acquire();
    token->AssignState(saved);
    table_.Insert(saved.slot.key, token);
  }
  current_point_ = saved_current_point_;
  histories_.Truncate(saved_histories_);
  // These pointers belong to the dropped tail, whose tokens the pool has since handed out anew.
  active_.clear();
}

}  // namespace decoder
}  // namespace keyboard
