// Builds a SingleTrieMutableDictionary (registered as
// "SingleTrieMutableDictionaryBuilder", alias "SingleTrieMutableDictionary"):
// an empty trie of the key trie options' type, then every entry inserted in
// key-then-value order. With no entries the result is an empty dictionary.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_SINGLE_TRIE_MUTABLE_DICTIONARY_BUILDER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_SINGLE_TRIE_MUTABLE_DICTIONARY_BUILDER_H_

#include <vector>

#include "quorra/engine/hmm/internal/storage/dictionary_build_options.h"
#include "quorra/engine/hmm/internal/storage/dictionary_builder_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class SingleTrieMutableDictionaryBuilder : public DictionaryBuilderInterface {
 public:
  DictionaryInterface* Build(const DictionaryBuildOptions& options,
                             std::vector<DictionaryBuilderEntry>* entries) override;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_SINGLE_TRIE_MUTABLE_DICTIONARY_BUILDER_H_
