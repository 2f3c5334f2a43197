/*
 * Maps a trie's type name, compared exactly and with case, to a new builder.
 */
#include "quorra/engine/hmm/internal/storage/trie_builder_factory.h"

#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/da_trie_builder.h"
#include "quorra/engine/hmm/internal/storage/marisa_trie_builder.h"
#include "quorra/engine/hmm/internal/storage/multi_value_trie_builder.h"
#include "quorra/engine/hmm/internal/storage/variable_value_length_trie_builder.h"

namespace quorra {
namespace engine {
namespace hmm {

TrieBuilderInterface* CreateTrieBuilder(const std::string& name) {
  if (name == "DATrie") return new DATrieBuilder();
  if (name == "MarisaTrie") return new MarisaTrieBuilder();
  if (name == "MultiValueTrie") return new MultiValueTrieBuilder();
  if (name == "VariableValueLengthTrie") return new VariableValueLengthTrieBuilder();
  // Falls through to the null below after logging. An unknown name gives the same null without a
  // log line, so the result alone does not tell the two apart.
  if (name == "DartsCloneTrie") LOG(ERROR) << "Does not support building darts-clone in client.";
  return nullptr;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
