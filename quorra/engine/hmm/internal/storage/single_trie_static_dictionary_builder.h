// Builds a SingleTrieStaticDictionary (registered as
// "SingleTrieStaticDictionaryBuilder", alias "SingleTrieStaticDictionary").
// Every value becomes a key of the one trie: a value without the pair
// (value, value) gets that self entry, with no payload and the entry's value
// data. Payloads are 0 or 1 byte. Refused: repeated pairs, a value that
// needs a self entry while it is the key of other entries, more than 511
// values for a key or 2^23 - 1 entries.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_SINGLE_TRIE_STATIC_DICTIONARY_BUILDER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_SINGLE_TRIE_STATIC_DICTIONARY_BUILDER_H_

#include <vector>

#include "quorra/engine/hmm/internal/storage/dictionary_build_options.h"
#include "quorra/engine/hmm/internal/storage/dictionary_builder_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class SingleTrieStaticDictionaryBuilder : public DictionaryBuilderInterface {
 public:
  class BasicBuilder;
  class CompactBuilder;

  DictionaryInterface* Build(const DictionaryBuildOptions& options,
                             std::vector<DictionaryBuilderEntry>* entries) override;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_SINGLE_TRIE_STATIC_DICTIONARY_BUILDER_H_
