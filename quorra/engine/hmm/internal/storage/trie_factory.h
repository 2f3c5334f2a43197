// Tries by type name: every data format that embeds a trie stores the type
// name in front of the trie's image and makes an empty trie from it here.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TRIE_FACTORY_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TRIE_FACTORY_H_

#include <string>

#include "quorra/engine/hmm/internal/storage/trie_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

// True for "DATrie", "DartsCloneTrie", "MarisaTrie", "MultiValueTrie" and
// "VariableValueLengthTrie" (compared exactly); otherwise logs the name.
bool IsValidTrieTypeName(const std::string& name);

// A new empty trie of that type, owned by the caller; null (with a log line)
// for any other name.
TrieInterface* CreateTrie(const std::string& name);

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TRIE_FACTORY_H_
