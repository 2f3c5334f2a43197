// Maps a word to its alternative spellings with the token expanders of a
// scheme, over the tokens of one token dictionary.
#ifndef QUORRA_ENGINE_GESTURE_INTERNAL_TERM_EXPANDER_H_
#define QUORRA_ENGINE_GESTURE_INTERNAL_TERM_EXPANDER_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quorra/engine/hmm/internal/storage/ref_counted_data_model.h"
#include "quorra/engine/hmm/internal/storage/token_dictionary_interface.h"
#include "quorra/engine/hmm/internal/storage/token_expander_manager.h"

namespace quorra {
namespace engine {
namespace gesture {

class TermExpanderInterface {
 public:
  virtual ~TermExpanderInterface() = default;
  // The spellings of `term`, best first; empty when nothing expands.
  virtual std::vector<std::string> Expand(std::string_view term) = 0;
};

class TermExpander : public TermExpanderInterface {
 public:
  // Keeps its own reference on `dictionary`. Without a token dictionary
  // (null holder or a model of another kind) nothing ever expands.
  TermExpander(hmm::RefCountedDataModel* dictionary,
               std::unique_ptr<hmm::TokenExpanderManager> expanders);
  ~TermExpander() override;

  TermExpander(const TermExpander&) = delete;
  TermExpander& operator=(const TermExpander&) = delete;

  std::vector<std::string> Expand(std::string_view term) override;

 private:
  // The expanders of this type map a word to its spellings.
  static constexpr int kExpanderType = 2;

  hmm::RefCountedDataModel* const holder_;
  hmm::TokenDictionaryInterface* dictionary_ = nullptr;
  hmm::TokenDictionaryBFSIterator* iterator_ = nullptr;
  std::unique_ptr<hmm::TokenExpanderManager> expanders_;
};

}  // namespace gesture
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_GESTURE_INTERNAL_TERM_EXPANDER_H_
