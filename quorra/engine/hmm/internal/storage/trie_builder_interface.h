// Builders turn a list of keys with values into a loaded trie in memory.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TRIE_BUILDER_INTERFACE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TRIE_BUILDER_INTERFACE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/storage/trie_interface.h"
#include "quorra/engine/lib/memory_chunk.h"

namespace quorra {
namespace engine {
namespace hmm {

struct TrieBuildOptions {
  TrieBuildOptions() {
    for (int byte = 1; byte < 256; ++byte) alphabet.push_back(static_cast<char>(byte));
  }

  // The key bytes allowed (a DATrie's alphabet).
  std::vector<char> alphabet;
  // A DATrie's wildcard byte.
  int32_t wildcard = 0;
  // 0 byte order, 1 weight order, other values marisa's default order.
  int32_t key_order = 0;
  // The inner trie of a MultiValueTrie, the key trie of a
  // VariableValueLengthTrie.
  std::string inner_trie_type;
  // The record size of a VariableValueLengthTrie; -1 when not set.
  int32_t value_size = -1;
};

struct TrieBuilderEntry {
  // Not owned; must outlive the build.
  const char* key = nullptr;
  int32_t key_length = 0;
  std::vector<MemoryChunk> values;
  // Used in weight order.
  float weight = 0.0f;
  // Output: the id the built trie gives the key (-1 when it holds none).
  int32_t node_id = -1;
};

class TrieBuilderInterface {
 public:
  virtual ~TrieBuilderInterface() = default;
  // A new trie owned by the caller, or null when the build fails. Fills
  // every entry's node_id.
  virtual TrieInterface* Build(const TrieBuildOptions& options,
                               std::vector<TrieBuilderEntry>* entries) = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TRIE_BUILDER_INTERFACE_H_
