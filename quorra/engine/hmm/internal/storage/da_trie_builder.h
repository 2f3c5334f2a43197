// Builds a DATrie over the options' alphabet and wildcard byte, in byte
// order only. Each entry has exactly one value, whose first 4 bytes are
// stored; an entry that cannot be inserted is reported and gets node id -1,
// and the build goes on. Of equal keys the last entry's value stays.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DA_TRIE_BUILDER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DA_TRIE_BUILDER_H_

#include <vector>

#include "quorra/engine/hmm/internal/storage/trie_builder_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class DATrieBuilder : public TrieBuilderInterface {
 public:
  TrieInterface* Build(const TrieBuildOptions& options,
                       std::vector<TrieBuilderEntry>* entries) override;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DA_TRIE_BUILDER_H_
