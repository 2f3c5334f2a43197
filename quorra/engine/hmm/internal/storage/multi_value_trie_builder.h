// Builds a MultiValueTrie from a list of entries.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_MULTI_VALUE_TRIE_BUILDER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_MULTI_VALUE_TRIE_BUILDER_H_

#include <vector>

#include "quorra/engine/hmm/internal/storage/trie_builder_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class MultiValueTrieBuilder : public TrieBuilderInterface {
 public:
  TrieInterface* Build(const TrieBuildOptions& options,
                       std::vector<TrieBuilderEntry>* entries) override;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_MULTI_VALUE_TRIE_BUILDER_H_
