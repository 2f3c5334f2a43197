/*
 * Keeps one dictionary cursor in step with the backward walk. Accept either extends the cursor
 * with an edge's text or uses up the one empty edge a path may hold, and Pop undoes the latest
 * such step. Once done_ is set, Accept refuses further edges until Pop, Reset or a new dictionary
 * clears it. The cursor is owned here and released when replaced or on destruction.
 */
#include "quorra/engine/hmm/internal/decoder/token_arbiter.h"

#include <string>

#include "quorra/engine/hmm/internal/storage/token_text_util.h"

namespace quorra {
namespace engine {
namespace hmm {

TokenArbiter::TokenArbiter(TokenDictionaryInterface* dictionary,
                           const SeparatorManager* separators)
    : separators_(separators) {
  SetTokenDictionary(dictionary);
}

TokenArbiter::~TokenArbiter() {
  if (iterator_ != nullptr) iterator_->Release();
}

void TokenArbiter::SetTokenDictionary(TokenDictionaryInterface* dictionary) {
  if (iterator_ != nullptr) iterator_->Release();
  iterator_ = dictionary == nullptr ? nullptr : dictionary->CreateIterator();
  done_ = false;
  empty_used_ = false;
}

bool TokenArbiter::IsMatched(TokenDictionaryIterator** out) {
  if (iterator_ == nullptr || iterator_->IsEnd()) return false;
  *out = iterator_;
  return true;
}

bool TokenArbiter::Accept(const InputEdge& edge) {
  if (iterator_ == nullptr || done_) return false;
  const bool deep = iterator_->GetDepth() != 0;
  bool block_empty;
  if (edge.input_type != 0) {
    // Typed input can only be the latest edge of a path.
    if (deep) return false;
    block_empty = empty_used_;
  } else {
    // An empty edge adds no depth, so it is taken only once and only before text has been fed; Pop
    // relies on this to tell by depth which step to undo.
    block_empty = deep || empty_used_;
  }
  if (!edge.input_string.empty()) {
    const std::string reversed = ReverseUtf8(edge.input_string);
    const bool ok = edge.input_type == 2
                        ? iterator_->ExtendTarget(edge.category(), edge.language, reversed)
                        : iterator_->ExtendSource(edge.category(), edge.language, reversed);
    if (!ok) return false;
  } else {
    if (block_empty) return false;
    empty_used_ = true;
  }
  if ((separators_ != nullptr && separators_->Get(edge.start_vertex) > 0) ||
      edge.input_type != 0 || edge.start_vertex == 0) {
    iterator_->Seek();
    done_ = true;
  }
  return true;
}

void TokenArbiter::Pop() {
  if (iterator_ == nullptr) return;
  // After an empty edge and then "b", the first Pop drops "b" and the second, at depth 0, frees
  // the empty slot.
  if (iterator_->GetDepth() != 0) {
    iterator_->Pop();
  } else {
    empty_used_ = false;
  }
  done_ = false;
}

void TokenArbiter::Reset() {
  if (iterator_ != nullptr) iterator_->Reset();
  done_ = false;
  empty_used_ = false;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
