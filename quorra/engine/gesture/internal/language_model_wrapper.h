// Presents an HMM n-gram model to the keyboard decoding core as a language
// model. Words map to model ids through an optional word-id table, and
// through an optional term expander that gives a word's alternative
// spellings first; the best-scoring combination of spellings wins. The ids of
// recently scored words are cached.
#ifndef QUORRA_ENGINE_GESTURE_INTERNAL_LANGUAGE_MODEL_WRAPPER_H_
#define QUORRA_ENGINE_GESTURE_INTERNAL_LANGUAGE_MODEL_WRAPPER_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "inputmethod/keyboard/decoder/internal/language_model_interface.h"
#include "quorra/engine/gesture/internal/term_expander.h"
#include "quorra/engine/hmm/internal/storage/language_model_reader_base.h"
#include "quorra/engine/hmm/internal/storage/ref_counted_data_model.h"
#include "quorra/engine/hmm/internal/storage/word_id_table.h"
#include "util/cache/simple-lru-cache.h"

namespace quorra {
namespace engine {
namespace gesture {

class LanguageModelWrapper : public keyboard::decoder::LanguageModelInterface {
 public:
  static constexpr int kCachedWords = 512;

  using WordIdCache = SimpleLRUCache<std::string, std::vector<int>>;

  // Keeps its own reference on each non-null holder. A holder whose model is
  // not an n-gram model (or not a word-id table) counts as absent.
  LanguageModelWrapper(hmm::RefCountedDataModel* model, hmm::RefCountedDataModel* word_ids);
  ~LanguageModelWrapper() override;

  LanguageModelWrapper(const LanguageModelWrapper&) = delete;
  LanguageModelWrapper& operator=(const LanguageModelWrapper&) = delete;

  void set_term_expander(std::unique_ptr<TermExpanderInterface> expander) {
    expander_ = std::move(expander);
    word_ids_.Clear();
  }

  // Never null; the contexts are not used.
  std::unique_ptr<keyboard::decoder::LanguageModelScorerInterface> NewScorerOrNull(
      std::string_view context, std::string_view second_context) const override;
  bool SupportsNextTermLogProbs() const override { return false; }
  bool ContainsTerm(std::string_view term) const override {
    (void)term;
    return false;
  }

  WordIdCache* word_id_cache_for_testing() { return &word_ids_; }

 private:
  class LanguageModelScorerImpl;

  hmm::RefCountedDataModel* const model_holder_;
  hmm::RefCountedDataModel* const table_holder_;
  const hmm::LanguageModelReaderBase* model_ = nullptr;
  const hmm::WordIDTable* table_ = nullptr;
  std::unique_ptr<TermExpanderInterface> expander_;
  // Shared by the scorers, which never outlive the wrapper.
  mutable WordIdCache word_ids_;
};

}  // namespace gesture
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_GESTURE_INTERNAL_LANGUAGE_MODEL_WRAPPER_H_
