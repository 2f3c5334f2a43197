/*
 * Gives the reader base its default lookups, a per-thread count of nested loads and a downcast
 * that consumes the model on a mismatch.
 */
#include "quorra/engine/hmm/internal/storage/language_model_reader_base.h"

#include "base/logging.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

thread_local int nesting_depth = 0;

}  // namespace

float LanguageModelReaderBase::LookupExactNGram(const int* words, int n, uint64_t* new_history,
                                                int* found_order) const {
  (void)words;
  (void)n;
  (void)new_history;
  (void)found_order;
  LOG(ERROR) << "Not implemented";
  return 0.0f;
}

void LanguageModelReaderBase::WordsToIds(const std::vector<std::pair<const char*, int>>& words,
                                         std::vector<int>* ids) const {
  if (ids == nullptr) return;
  ids->resize(words.size());
  for (size_t i = 0; i < words.size(); ++i) (*ids)[i] = WordToId(words[i].first, words[i].second);
}

// The count rises even when the guard fails, since the destructor lowers it either way. With a
// limit of 8, the ninth guard alive on a thread is the first whose ok() is false.
LanguageModelReaderBase::NestingGuard::NestingGuard() : ok_(++nesting_depth <= kMaxNestingDepth) {}

LanguageModelReaderBase::NestingGuard::~NestingGuard() { --nesting_depth; }

LanguageModelReaderBase* AsLanguageModelReader(DataModelInterface* model) {
  auto* reader = dynamic_cast<LanguageModelReaderBase*>(model);
  if (reader == nullptr) delete model;
  return reader;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
