/*
 * Expands a word by turning it into a dictionary token, running the token expanders on that token
 * and reading each resulting token back as text. One lattice iterator is made at construction and
 * reused by each Expand call, so calls on the same object must not overlap. A null iterator marks
 * the lack of a usable dictionary and makes Expand return an empty list.
 */
#include "quorra/engine/gesture/internal/term_expander.h"

#include <cstdint>
#include <limits>

#include "base/logging.h"

namespace quorra {
namespace engine {
namespace gesture {

TermExpander::TermExpander(hmm::RefCountedDataModel* dictionary,
                           std::unique_ptr<hmm::TokenExpanderManager> expanders)
    : holder_(dictionary), expanders_(std::move(expanders)) {
  if (holder_ != nullptr) {
    holder_->AddRef();
    dictionary_ = holder_->model_as<hmm::TokenDictionaryInterface>();
  }
  if (dictionary_ != nullptr) iterator_ = dictionary_->CreateBFSIterator();
  if (iterator_ == nullptr) {
    LOG(ERROR) << "The term expander has no token dictionary; terms are not expanded.";
  }
}

TermExpander::~TermExpander() {
  // The iterator came from the dictionary, so it is released before the reference that keeps the
  // dictionary alive.
  if (iterator_ != nullptr) iterator_->Release();
  expanders_.reset();
  hmm::RefCountedDataModel::Unref(holder_);
}

std::vector<std::string> TermExpander::Expand(std::string_view term) {
  std::vector<std::string> out;
  if (iterator_ == nullptr || expanders_ == nullptr) return out;
  if (term.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return out;

  // The whole term is one edge of a two-vertex lattice.
  iterator_->Truncate(0);
  hmm::TokenBFSInputEdge edge;
  edge.start = 0;
  edge.end = 1;
  edge.score = 0.0f;
  // Points into the caller's bytes, with the length given separately since a string_view need not
  // end in a null.
  edge.text = term.data();
  edge.text_length = static_cast<int32_t>(term.size());
  edge.weight = 1;
  edge.tag = 0;
  edge.may_start = true;
  edge.may_continue = false;
  edge.extendable = false;
  edge.type = 1;
  edge.category = hmm::kAnyCategory;
  edge.language = hmm::kUnknownLanguage;
  iterator_->Extend(edge);
  // Asks for the tokens ending at vertex 1, the end of the edge; only the first one is expanded.
  iterator_->Start(1);
  hmm::TokenInfo source;
  // A term the dictionary cannot tokenize has nothing to expand.
  if (!iterator_->GetToken(&source)) return out;

  hmm::TokenExpanderInterface::Iterator* it = expanders_->CreateIterator({kExpanderType});
  if (it == nullptr) return out;
  if (it->Reset(source)) {
    for (; !it->IsDone(); it->Next()) {
      hmm::TokenInfo target;
      float score = 0.0f;
      // A target that cannot be read, or has no string below, is skipped without ending the loop.
      if (!it->Get(&target, &score)) continue;
      std::string text;
      if (dictionary_->GetTokenString(target, &text)) out.push_back(std::move(text));
    }
  }
  it->Release();
  return out;
}

}  // namespace gesture
}  // namespace engine
}  // namespace quorra
