#include "quorra/engine/hmm/internal/decoder/state_arbiter.h"

#include <algorithm>

#include "quorra/engine/hmm/internal/decoder/separator_manager.h"
#include "quorra/engine/hmm/internal/decoder/token_selection_table.h"

namespace quorra {
namespace engine {
namespace hmm {

namespace {

constexpr float kNoScore = -10000.0f;

}  // namespace

StateArbiter::StateArbiter(GenerationModelInterface* model, const SeparatorManager* separators,
                           TokenSelectionTable* selection_table, int max_changed_tokens,
                           float beam_width)
    : separators_(separators),
      selection_table_(selection_table),
      max_changed_tokens_(max_changed_tokens),
      beam_width_(beam_width) {
  if (model != nullptr) iterator_ = model->CreateTokenIterator(0);
}

StateArbiter::~StateArbiter() {
  if (iterator_ != nullptr) iterator_->Release();
}

bool StateArbiter::IsChanged(const TokenEdge& edge) {
  return (edge.flags & TokenEdge::kAllBest) == 0 && edge.token.id != edge.source_token.id;
}

bool StateArbiter::IsMatched(GenerationModelInterface::TokenIterator** out) {
  if (iterator_ == nullptr || iterator_->IsEnd()) return false;
  *out = iterator_;
  mark_ = static_cast<int>(cumulative_.size());
  return true;
}

bool StateArbiter::Accept(const TokenEdge& edge) {
  if (iterator_ == nullptr) return false;
  const int start = edge.start_vertex;
  const int end = edge.end_vertex;
  if (start < 0 || end <= start) return false;
  if (start < last_separator_) return false;
  if (start > last_separator_ && separators_ != nullptr && separators_->Get(start) > 1) {
    last_separator_ = start;
  }
  const bool changed = IsChanged(edge);
  if (changed && changed_count_ >= max_changed_tokens_) return false;
  float cumulative = 0.0f;
  if (beam_width_ != 0.0f) {
    if (static_cast<int>(best_.size()) <= end) best_.resize(end + 1, kNoScore);
    cumulative = (cumulative_.empty() ? 0.0f : cumulative_.back()) + edge.score;
    if (cumulative + beam_width_ < best_[start]) return false;
  }
  if (!accepting_) return false;
  const bool ends_path = (edge.token.id & kPathEndBit) != 0;
  if (ends_path && !changed_.empty()) return false;
  if (selection_table_ != nullptr && !selection_table_->IsAcceptable(edge)) return false;
  const std::string& text = edge.token.text;
  if (!iterator_->Extend(TokenCategory(edge.token.id), text.data(),
                         static_cast<int>(text.size()))) {
    return false;
  }
  changed_.push_back(changed);
  if (changed) ++changed_count_;
  if (beam_width_ != 0.0f) {
    cumulative_.push_back(cumulative);
    starts_.push_back(start);
  }
  accepting_ = !ends_path;
  return true;
}

void StateArbiter::Pop() {
  if (iterator_ != nullptr) iterator_->Pop();
  if (!changed_.empty()) {
    if (changed_.back()) --changed_count_;
    changed_.pop_back();
  }
  if (beam_width_ != 0.0f && !cumulative_.empty()) {
    if (mark_ >= static_cast<int>(cumulative_.size())) {
      const int start = starts_.back();
      if (static_cast<int>(best_.size()) <= start) best_.resize(start + 1, kNoScore);
      best_[start] = std::max(best_[start], cumulative_.back());
      --mark_;
    }
    cumulative_.pop_back();
    starts_.pop_back();
  }
  accepting_ = true;
}

void StateArbiter::Reset() {
  if (iterator_ != nullptr) iterator_->Reset();
  changed_.clear();
  changed_count_ = 0;
  last_separator_ = 0;
  cumulative_.clear();
  starts_.clear();
  best_.clear();
  mark_ = 0;
  accepting_ = true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
