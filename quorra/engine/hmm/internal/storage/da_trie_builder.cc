#include "quorra/engine/hmm/internal/storage/da_trie_builder.h"

#include <cstring>
#include <memory>
#include <string>

#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/da_trie.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// How a key appears in log lines: its length only. Keys may hold words the
// user typed (a user dictionary's entries), which are never logged.
std::string KeyOf(const TrieBuilderEntry& entry) {
  const int length = entry.key == nullptr || entry.key_length <= 0 ? 0 : entry.key_length;
  return "<key of " + std::to_string(length) + " bytes>";
}

// The entry's value as the trie stores it; 0 when shorter than 4 bytes.
int32_t ValueOf(const MemoryChunk& value) {
  int32_t v = 0;
  if (value.size() >= 4 && value.data() != nullptr) std::memcpy(&v, value.data(), 4);
  return v;
}

}  // namespace

TrieInterface* DATrieBuilder::Build(const TrieBuildOptions& options,
                                    std::vector<TrieBuilderEntry>* entries) {
  if (entries == nullptr) return nullptr;
  if (options.key_order != 0) {
    LOG(ERROR) << "Da trie only supports output keys in alphabet order.";
    return nullptr;
  }
  auto trie = std::make_unique<DATrie>();
  if (!trie->Init(options.alphabet, options.wildcard)) {
    LOG(ERROR) << "Failed to initialize the da trie by: "
               << std::string(options.alphabet.begin(), options.alphabet.end()) << ", "
               << options.wildcard;
    return nullptr;
  }
  std::unique_ptr<TrieInterface::Editor> editor(trie->CreateEditor());
  if (editor == nullptr) return nullptr;
  for (TrieBuilderEntry& entry : *entries) {
    if (entry.values.size() != 1) {
      LOG(ERROR) << "Each key should contains only 1 value.";
      return nullptr;
    }
    entry.node_id = -1;
    if (!editor->Insert(entry.key, entry.key_length, entry.values[0], nullptr, nullptr)) {
      LOG(ERROR) << "Failed to insert key: " << KeyOf(entry);
    }
  }
  // Insertions move terminals, so the ids are read once all keys are in.
  for (TrieBuilderEntry& entry : *entries) {
    const int32_t value = ValueOf(entry.values[0]);
    int node = -1;
    if (!trie->Find(entry.key, entry.key_length, &node)) {
      LOG(ERROR) << "Failed to insert entry: " << KeyOf(entry) << ", " << value;
      entry.node_id = -1;
      continue;
    }
    entry.node_id = node;
    MemoryChunk stored;
    if (trie->GetValue(node, 0, &stored) && ValueOf(stored) != value) {
      LOG(ERROR) << "Duplicated entry: " << KeyOf(entry) << ", " << value;
    }
  }
  return trie.release();
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
