// Builds a VariableValueLengthTrie: each entry's one value, of the options'
// value size, goes into a fixed phrase table, and its key into a key trie
// of the options' inner type with the record's offset as its value.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_VARIABLE_VALUE_LENGTH_TRIE_BUILDER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_VARIABLE_VALUE_LENGTH_TRIE_BUILDER_H_

#include <vector>

#include "quorra/engine/hmm/internal/storage/trie_builder_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class VariableValueLengthTrieBuilder : public TrieBuilderInterface {
 public:
  TrieInterface* Build(const TrieBuildOptions& options,
                       std::vector<TrieBuilderEntry>* entries) override;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_VARIABLE_VALUE_LENGTH_TRIE_BUILDER_H_
