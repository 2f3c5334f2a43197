/*
 * Turns a trie's type name into a concrete object, so that callers handle only the abstract
 * interface. Both functions compare the name exactly, case included, and keep their own list of
 * the names. A new trie type therefore goes into both lists: in the check alone, its name would
 * pass as valid and creation would still return null.
 */
#include "quorra/engine/hmm/internal/storage/trie_factory.h"

#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/da_trie.h"
#include "quorra/engine/hmm/internal/storage/darts_clone_trie.h"
#include "quorra/engine/hmm/internal/storage/marisa_trie.h"
#include "quorra/engine/hmm/internal/storage/multi_value_trie.h"
#include "quorra/engine/hmm/internal/storage/variable_value_length_trie.h"

namespace quorra {
namespace engine {
namespace hmm {

bool IsValidTrieTypeName(const std::string& name) {
  if (name == "DATrie" || name == "DartsCloneTrie" || name == "MarisaTrie" ||
      name == "MultiValueTrie" || name == "VariableValueLengthTrie") {
    return true;
  }
  LOG(ERROR) << "Invalid trie type name: " << name;
  return false;
}

TrieInterface* CreateTrie(const std::string& name) {
  if (name == "DATrie") return new DATrie();
  if (name == "DartsCloneTrie") return new DartsCloneTrie();
  if (name == "MarisaTrie") return new MarisaTrie();
  if (name == "MultiValueTrie") return new MultiValueTrie();
  if (name == "VariableValueLengthTrie") return new VariableValueLengthTrie();
  LOG(ERROR) << "Invalid trie type name: " << name;
  return nullptr;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
