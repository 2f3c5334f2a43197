// Builds a MarisaTrie from a list of entries.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_MARISA_TRIE_BUILDER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_MARISA_TRIE_BUILDER_H_

#include <vector>

#include "quorra/engine/hmm/internal/storage/trie_builder_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class MarisaTrieBuilder : public TrieBuilderInterface {
 public:
  TrieInterface* Build(const TrieBuildOptions& options,
                       std::vector<TrieBuilderEntry>* entries) override;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_MARISA_TRIE_BUILDER_H_
