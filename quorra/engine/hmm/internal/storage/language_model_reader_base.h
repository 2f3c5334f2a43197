// The base of every n-gram model reader: an LMBase that is loaded as a data
// model, looks words up by their bytes, and says whether its histories are
// exact states (the Viterbi search then groups paths by history value).
//
// Readers that load inner models by class names from their data (composed,
// double-level) nest through NestingGuard, which bounds the depth so that
// data naming itself cannot exhaust the stack.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_LANGUAGE_MODEL_READER_BASE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_LANGUAGE_MODEL_READER_BASE_H_

#include <string>
#include <utility>
#include <vector>

#include "nlp/lm/public/lm_base.h"
#include "quorra/engine/hmm/internal/storage/data_model_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class LanguageModelReaderBase : public LMBase, public DataModelInterface {
 public:
  using LMBase::WordsToIds;

  int WordToId(const std::string& word) const override {
    return WordToId(word.data(), static_cast<int>(word.size()));
  }

  virtual bool HasHistoryState() const = 0;
  // False only for the excluded id (true for every id when it is -1).
  virtual bool IsValidWord(int id) const = 0;
  // LookupNGram without back-off; logs "Not implemented" and returns 0 here.
  virtual float LookupExactNGram(const int* words, int n, uint64_t* new_history,
                                 int* found_order) const;
  virtual int WordToId(const char* bytes, int length) const = 0;
  // WordToId of each (bytes, length) piece; nothing when `ids` is null.
  virtual void WordsToIds(const std::vector<std::pair<const char*, int>>& words,
                          std::vector<int>* ids) const;

  // The deepest nesting of readers inside readers that a load accepts.
  static constexpr int kMaxNestingDepth = 8;

  // Counts one level of nesting on this thread while alive.
  class NestingGuard {
   public:
    NestingGuard();
    ~NestingGuard();
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    // False once more than kMaxNestingDepth guards are alive on this thread.
    bool ok() const { return ok_; }

   private:
    bool ok_;
  };
};

// The model as a reader, or null (deleting it) when it is of another class.
LanguageModelReaderBase* AsLanguageModelReader(DataModelInterface* model);

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_LANGUAGE_MODEL_READER_BASE_H_
