// The prefix-search tables of one decoder, keyed by model name and tag.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_LM_PREFIXSEARCH_PREFIX_SEARCH_TABLE_WRAPPER_H_
#define INPUTMETHOD_KEYBOARD_DECODER_LM_PREFIXSEARCH_PREFIX_SEARCH_TABLE_WRAPPER_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "inputmethod/keyboard/decoder/lm/prefixsearch/prefix_search_table.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"

namespace keyboard {
namespace decoder {

// The order of the virtual functions is part of the contract with the
// decoder wrapper; append new ones only at the end.
class PrefixSearchTableWrapperInterface {
 public:
  virtual ~PrefixSearchTableWrapperInterface() = default;

  // Strips ASCII white space from both ends of `*prefix` (in place) and,
  // unless it is then empty, appends the results of every loaded table in
  // key order.
  virtual void Search(std::string* prefix, std::vector<std::string>* out) = 0;
  // Reads the descriptor's file unless its key is loaded already. A table
  // that fails to read still counts as loaded; searches skip it.
  virtual void Load(const LanguageModelDescriptor& descriptor) = 0;
  // Forgets the descriptor's table; an unknown key does nothing.
  virtual void Unload(const LanguageModelDescriptor& descriptor) = 0;
};

class PrefixSearchTableWrapper : public PrefixSearchTableWrapperInterface {
 public:
  PrefixSearchTableWrapper() = default;
  PrefixSearchTableWrapper(const PrefixSearchTableWrapper&) = delete;
  PrefixSearchTableWrapper& operator=(const PrefixSearchTableWrapper&) = delete;

  void Search(std::string* prefix, std::vector<std::string>* out) override;
  void Load(const LanguageModelDescriptor& descriptor) override;
  void Unload(const LanguageModelDescriptor& descriptor) override;

 private:
  static std::string Key(const LanguageModelDescriptor& descriptor);

  std::map<std::string, std::unique_ptr<PrefixSearchTable>> tables_;
};

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_LM_PREFIXSEARCH_PREFIX_SEARCH_TABLE_WRAPPER_H_
