// Builds a MutableDictionary (registered as "MutableDictionaryBuilder",
// alias "MutableDictionary"): empty tries of the option's types, then every
// entry inserted in key-then-value order. With no entries the result is an
// empty dictionary, as the user dictionary's reset asks for.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_BUILDER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_BUILDER_H_

#include <vector>

#include "quorra/engine/hmm/internal/storage/dictionary_build_options.h"
#include "quorra/engine/hmm/internal/storage/dictionary_builder_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class MutableDictionaryBuilder : public DictionaryBuilderInterface {
 public:
  // Null when a trie cannot be made, an insertion fails, or the entries
  // repeat a key-value pair.
  DictionaryInterface* Build(const DictionaryBuildOptions& options,
                             std::vector<DictionaryBuilderEntry>* entries) override;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_MUTABLE_DICTIONARY_BUILDER_H_
