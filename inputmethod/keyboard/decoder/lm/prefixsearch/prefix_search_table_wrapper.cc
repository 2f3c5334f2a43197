/*
 * Keeps prefix-search tables in a map under a key joined from model name and tag. Load and Unload
 * change the map, and Search asks its tables in key order, handing each the same output vector.
 */
#include "inputmethod/keyboard/decoder/lm/prefixsearch/prefix_search_table_wrapper.h"

#include "absl/strings/ascii.h"

namespace keyboard {
namespace decoder {

std::string PrefixSearchTableWrapper::Key(const LanguageModelDescriptor& descriptor) {
  return descriptor.model_name() + descriptor.model_tag();
}

void PrefixSearchTableWrapper::Search(std::string* prefix, std::vector<std::string>* out) {
  // With no table loaded the prefix keeps its white space.
  if (tables_.empty()) return;
  absl::StripAsciiWhitespace(prefix);
  if (prefix->empty()) return;
  for (const auto& entry : tables_) {
    if (entry.second != nullptr) entry.second->Search(*prefix, out);
  }
}

void PrefixSearchTableWrapper::Load(const LanguageModelDescriptor& descriptor) {
  const std::string key = Key(descriptor);
  // To read a file again, Unload its key first.
  if (tables_.count(key) != 0) return;
  tables_[key] = PrefixSearchTable::Read(descriptor.file_path());
}

void PrefixSearchTableWrapper::Unload(const LanguageModelDescriptor& descriptor) {
  tables_.erase(Key(descriptor));
}

}  // namespace decoder
}  // namespace keyboard
