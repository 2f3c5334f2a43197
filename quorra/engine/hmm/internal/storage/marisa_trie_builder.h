// Builds a MarisaTrie: the keys in a marisa trie (label order for key order
// 0, weight order for 1, marisa's default otherwise) and one value per key,
// all of the first entry's size, stored in key-id order. Equal keys share a
// key id, and the last entry's value stays.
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
