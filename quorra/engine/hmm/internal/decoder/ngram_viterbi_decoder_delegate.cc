/*
 * Combines a state's own scores with a language model's word score into one transition score in
 * log space. With an out key, the model scores from the history in the source key; without one,
 * the word ids are gathered from the path's nodes. The settings and the model may be set in either
 * order, because in mode 1 both setters recompute the correction that depends on them. Scoring
 * writes to member buffers, so one delegate cannot score on two threads at once.
 */
#include "quorra/engine/hmm/internal/decoder/ngram_viterbi_decoder_delegate.h"

#include <cmath>

#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/language_model_reader_base.h"
#include "quorra/engine/lib/viterbi/fast_log.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr int kMaxOrder = 64;

}  // namespace

void NGramViterbiDecoderDelegate::SetSetting(const proto::DecoderSetting& setting) {
  combining_mode_ = setting.lm_score_combining_mode();
  beam_size_ = setting.viterbi_beam_size();
  weight_ = setting.lm_interpolation_weight();
  if (combining_mode_ == 0) {
    double w = weight_;
    // A weight that is not a number counts as the smallest.
    if (!(w >= 1e-4)) w = 1e-4;
    // The upper bound keeps log(1 - w) finite, as the lower one does for log(w).
    if (w > 0.9999) w = 0.9999;
    weight_ = static_cast<float>(w);
    log_weight_ = static_cast<float>(std::log(w));
    log_one_minus_weight_ = static_cast<float>(std::log(1.0 - w));
  } else if (combining_mode_ == 1) {
    UpdateCorrection();
  } else {
    LOG(ERROR) << "Unknown LM score combining mode: " << combining_mode_;
  }
}

void NGramViterbiDecoderDelegate::SetLanguageModel(const LanguageModelReaderBase* model) {
  // Orders come from data: one below 1, or beyond any real model, is none.
  const int order = model == nullptr ? 0 : model->GetMaxOrder();
  language_model_ = order >= 1 && order <= kMaxOrder ? model : nullptr;
  if (language_model_ != nullptr) {
    order_ = language_model_->GetMaxOrder();
    // One slot per word of the n-gram, the scored word included, so ScoreTransition can fill them
    // without allocating.
    history_.assign(order_, nullptr);
    history_ids_.assign(order_, -1);
    default_word_id_ = language_model_->GetSentenceStartId();
  } else {
    order_ = 1;
  }
  if (combining_mode_ == 1) UpdateCorrection();
}

void NGramViterbiDecoderDelegate::UpdateCorrection() {
  if (language_model_ == nullptr) return;
  const int unknown = language_model_->GetUnknownWordId();
  float unknown_score;
  if (language_model_->HasHistoryState()) {
    unknown_score = language_model_->LookupNGramWithHistory(language_model_->GetEmptyHistory(),
                                                            unknown, nullptr, nullptr);
  } else {
    unknown_score = language_model_->LookupNGram(&unknown, 1, nullptr, nullptr);
  }
  // With an unknown-word score of -20 the correction is +20. ScoreTransition adds it to the
  // model's -20, which leaves the dictionary score alone.
  log_weight_ = -unknown_score;
  weight_ = std::exp(-unknown_score);
  log_one_minus_weight_ = 0.0f;
}

float NGramViterbiDecoderDelegate::ScoreTransition(
    const lib::viterbi::TransitionContext<DecodingState>& context, uint64_t* out_key) {
  const DecodingState& s = *context.node->state;
  // The extra score takes no part here: scores of -1 and -2 with an extra of -4 give -3.
  if (language_model_ == nullptr) return s.score + s.dictionary_score;
  float lm;
  if (out_key != nullptr) {
    lm = language_model_->LookupNGramWithHistory(context.source_key, s.word_id, out_key, nullptr);
  } else {
    // The states of the path, newest last; front positions without a state
    // take the sentence start.
    const int n = order_;
    int position = n - 1;
    for (const lib::viterbi::PathNode<DecodingState>* node = context.node;
         position >= 0 && node != nullptr && node->state != nullptr; node = node->previous) {
      history_[position--] = node->state;
    }
    // For order 3 and a path holding one word, position stops at 1 and found is 1: ids 0 and 1
    // become the sentence start, id 2 the word.
    const int found = n - 1 - position;
    for (int i = 0; i < n - found; ++i) history_ids_[i] = default_word_id_;
    for (int i = n - found; i < n; ++i) history_ids_[i] = history_[i]->word_id;
    lm = language_model_->LookupNGram(history_ids_.data(), n, nullptr, nullptr);
  }
  float combined;
  if (combining_mode_ == 0) {
    // This is log(w * e^dictionary + (1 - w) * e^lm), a mixture of probabilities and not of
    // logarithms.
    combined = lib::viterbi::LogAddExp(log_weight_ + s.dictionary_score, lm + log_one_minus_weight_);
  } else if (combining_mode_ == 1) {
    combined = lm;
    if (s.word_id == language_model_->GetUnknownWordId()) {
      combined += log_weight_ + s.dictionary_score;
    }
  } else {
    LOG(ERROR) << "Unknown LM score combining mode: " << combining_mode_;
    combined = 0.0f;
  }
  return s.score + combined + s.extra_score;
}

int32_t NGramViterbiDecoderDelegate::GetBeamSize(int vertex) {
  if (vertex < 2) return beam_size_;
  // The cast cuts the fraction: a beam of 77 at vertex 2 gives 77 * 0.4 = 30.8, so 30. The share
  // falls towards a tenth as the vertex grows.
  return static_cast<int32_t>(beam_size_ * (0.6 / vertex + 0.1));
}

bool NGramViterbiDecoderDelegate::IsValidTransition(
    const lib::viterbi::TransitionContext<DecodingState>& context) {
  return language_model_ == nullptr || language_model_->IsValidWord(context.node->state->word_id);
}

uint64_t NGramViterbiDecoderDelegate::GetInitialStateKey() {
  return language_model_ == nullptr ? 0 : language_model_->GetSentenceStartHistory();
}

bool NGramViterbiDecoderDelegate::UsesStateKeys() {
  return language_model_ != nullptr && language_model_->HasHistoryState();
}

int32_t NGramViterbiDecoderDelegate::GetOrder() {
  return language_model_ == nullptr ? 1 : language_model_->GetMaxOrder();
}

bool NGramViterbiDecoderDelegate::UsesAlternateBeam(const DecodingState& state, int) {
  // A state without a provider has no type to ask for and stays on the main beam.
  return state.provider != nullptr &&
         state.provider->GetStateType(state) == DecodingState::kCompletionType;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
