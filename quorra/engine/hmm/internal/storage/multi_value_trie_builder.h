// Builds a MultiValueTrie over an inner trie of the options' inner type: a
// key with one value keeps it in the inner trie, a key with several (or one
// that has the run flag set) gets a run in the value array.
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
