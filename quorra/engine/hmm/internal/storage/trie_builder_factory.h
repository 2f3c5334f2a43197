// Trie builders by the type name of the trie they make.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TRIE_BUILDER_FACTORY_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TRIE_BUILDER_FACTORY_H_

#include <string>

#include "quorra/engine/hmm/internal/storage/trie_builder_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

// A new builder owned by the caller for "DATrie", "MarisaTrie",
// "MultiValueTrie" and "VariableValueLengthTrie"; null otherwise (darts-clone
// tries are built outside the system, which is logged).
TrieBuilderInterface* CreateTrieBuilder(const std::string& name);

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TRIE_BUILDER_FACTORY_H_
