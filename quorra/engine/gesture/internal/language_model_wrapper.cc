#include "quorra/engine/gesture/internal/language_model_wrapper.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/logging.h"
#include "quorra/engine/gesture/internal/jamo_syllables.h"

namespace quorra {
namespace engine {
namespace gesture {
namespace {

constexpr float kMinusInfinity = -std::numeric_limits<float>::infinity();

}  // namespace

class LanguageModelWrapper::LanguageModelScorerImpl
    : public keyboard::decoder::LanguageModelScorerInterface {
 public:
  LanguageModelScorerImpl(const hmm::LanguageModelReaderBase* model,
                          const hmm::WordIDTable* table, WordIdCache* cache,
                          TermExpanderInterface* expander)
      : model_(model), table_(table), cache_(cache), expander_(expander) {}

  float DecodedTermsLogProb(const std::vector<std::string_view>& decoded_terms) override {
    (void)decoded_terms;
    LOG(ERROR) << "DecodedTermsLogProb is not implemented.";
    return kMinusInfinity;
  }

  float TermsLogProb(const std::vector<std::string_view>& terms) override;

 private:
  int LookUp(const std::string& word) const {
    if (word.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return -1;
    const int length = static_cast<int>(word.size());
    return table_ != nullptr ? table_->WordToId(word.data(), length)
                             : model_->WordToId(word.data(), length);
  }

  // The id a look-up gives a word it does not know.
  int UnknownId() const {
    return table_ != nullptr ? table_->GetSpecialId(3) : model_->GetUnknownWordId();
  }

  // A Korean lexicon spells its terms in jamo, as the keys are typed, while
  // a Korean model spells its words in precomposed syllables: a jamo term
  // the model does not know (no id, or its unknown-word id) is looked up by
  // its composition.
  int WordToId(const std::string& word) const {
    const int id = LookUp(word);
    if (id >= 0 && id != UnknownId()) return id;
    std::string composed;
    if (!ComposeJamoSyllables(word, &composed)) return id;
    return LookUp(composed);
  }

  // The ids of the spellings of `term`; unknown words (negative ids) have
  // none.
  std::vector<int> BuildIds(const std::string& term) const {
    std::vector<int> ids;
    auto add = [&](const std::string& word) {
      const int id = WordToId(word);
      if (id >= 0) ids.push_back(id);
    };
    if (expander_ == nullptr) {
      add(term);
    } else {
      for (const std::string& form : expander_->Expand(term)) add(form);
    }
    return ids;
  }

  const hmm::LanguageModelReaderBase* const model_;
  const hmm::WordIDTable* const table_;
  WordIdCache* const cache_;
  TermExpanderInterface* const expander_;
  std::vector<std::pair<std::string, std::vector<int>*>> pinned_;
  std::vector<int> combination_;
  std::vector<size_t> choice_;
};

float LanguageModelWrapper::LanguageModelScorerImpl::TermsLogProb(
    const std::vector<std::string_view>& terms) {
  if (model_ == nullptr) return kMinusInfinity;
  const int order = model_->GetMaxOrder();
  if (order < 1 || terms.empty()) return kMinusInfinity;
  const size_t n = std::min(static_cast<size_t>(order), terms.size());

  // Pinned in the cache until scored, so that no list is copied.
  pinned_.clear();
  bool known = true;
  for (size_t t = terms.size() - n; t < terms.size() && known; ++t) {
    std::string key(terms[t]);
    std::vector<int>* ids = cache_->Lookup(key);
    if (ids == nullptr) ids = cache_->InsertPinned(key, new std::vector<int>(BuildIds(key)), 1);
    known = !ids->empty();
    pinned_.emplace_back(std::move(key), ids);
  }

  float best = kMinusInfinity;
  if (known) {
    // Every pick of one id per term; the last term's choice varies fastest.
    choice_.assign(n, 0);
    combination_.resize(n);
    while (true) {
      for (size_t i = 0; i < n; ++i) combination_[i] = (*pinned_[i].second)[choice_[i]];
      uint64_t history = 0;
      int found_order = 0;
      const float score =
          model_->LookupNGram(combination_.data(), static_cast<int>(n), &history, &found_order);
      if (score > best) best = score;
      size_t i = n;
      while (i > 0 && ++choice_[i - 1] == pinned_[i - 1].second->size()) {
        choice_[i - 1] = 0;
        --i;
      }
      if (i == 0) break;
    }
  }
  for (auto& entry : pinned_) cache_->Release(entry.first, entry.second);
  return best;
}

LanguageModelWrapper::LanguageModelWrapper(hmm::RefCountedDataModel* model,
                                           hmm::RefCountedDataModel* word_ids)
    : model_holder_(model), table_holder_(word_ids), word_ids_(kCachedWords) {
  if (model_holder_ != nullptr) {
    model_holder_->AddRef();
    model_ = model_holder_->model_as<hmm::LanguageModelReaderBase>();
  }
  if (table_holder_ != nullptr) {
    table_holder_->AddRef();
    table_ = table_holder_->model_as<hmm::WordIDTable>();
  }
}

LanguageModelWrapper::~LanguageModelWrapper() {
  word_ids_.Clear();
  expander_.reset();
  hmm::RefCountedDataModel::Unref(table_holder_);
  hmm::RefCountedDataModel::Unref(model_holder_);
}

std::unique_ptr<keyboard::decoder::LanguageModelScorerInterface>
LanguageModelWrapper::NewScorerOrNull(std::string_view context,
                                      std::string_view second_context) const {
  (void)context;
  (void)second_context;
  return std::make_unique<LanguageModelScorerImpl>(model_, table_, &word_ids_, expander_.get());
}

}  // namespace gesture
}  // namespace engine
}  // namespace quorra
