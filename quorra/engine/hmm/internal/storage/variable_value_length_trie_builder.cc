/*
 * Turns a list of key and record pairs into a trie in two passes: the first appends each record to
 * a fixed-width table and notes its offset, the second hands the keys, now carrying 4-byte
 * offsets, to the builder named by the options. The finished key trie and table are then joined in
 * one object that owns both, and the node ids go back to the caller's entries.
 */
#include "quorra/engine/hmm/internal/storage/variable_value_length_trie_builder.h"

#include <cstring>
#include <memory>
#include <utility>

#include "quorra/engine/hmm/internal/storage/fixed_phrase_table.h"
#include "quorra/engine/hmm/internal/storage/trie_builder_factory.h"
#include "quorra/engine/hmm/internal/storage/variable_value_length_trie.h"

namespace quorra {
namespace engine {
namespace hmm {

TrieInterface* VariableValueLengthTrieBuilder::Build(const TrieBuildOptions& options,
                                                     std::vector<TrieBuilderEntry>* entries) {
  if (entries == nullptr || options.value_size < 0) return nullptr;
  auto table = std::make_unique<FixedPhraseTable>(static_cast<uint32_t>(options.value_size));
  if (!table->Init()) return nullptr;
  std::vector<TrieBuilderEntry> key_entries;
  key_entries.reserve(entries->size());
  for (const TrieBuilderEntry& entry : *entries) {
    if (entry.values.size() != 1) return nullptr;
    const MemoryChunk& value = entry.values[0];
    int offset = 0;
    if (value.data() == nullptr && value.size() > 0) return nullptr;
    // The width check is left to the table: with a value_size of 5, a 4-byte record makes Append
    // fail and the whole build return null.
    if (!table->Append(value.data(), static_cast<int>(value.size()), &offset)) return nullptr;
    TrieBuilderEntry key_entry;
    key_entry.key = entry.key;
    key_entry.key_length = entry.key_length;
    MemoryChunk packed;
    if (!packed.Resize(4) || packed.mutable_data() == nullptr) return nullptr;
    const uint32_t stored = static_cast<uint32_t>(offset);
    std::memcpy(packed.mutable_data(), &stored, 4);
    key_entry.values.push_back(packed);
    key_entries.push_back(std::move(key_entry));
  }
  std::unique_ptr<TrieBuilderInterface> builder(CreateTrieBuilder(options.inner_trie_type));
  if (builder == nullptr) return nullptr;
  TrieBuildOptions key_options;
  key_options.alphabet = options.alphabet;
  key_options.wildcard = options.wildcard;
  key_options.value_size = 4;
  std::unique_ptr<TrieInterface> key_trie(builder->Build(key_options, &key_entries));
  if (key_trie == nullptr || key_entries.size() != entries->size()) return nullptr;
  // Node ids are matched by position, hence the size check above. The caller's entries are written
  // only here, so a failed build leaves them as they were.
  for (size_t i = 0; i < entries->size(); ++i) (*entries)[i].node_id = key_entries[i].node_id;
  return new VariableValueLengthTrie(std::move(key_trie), std::move(table));
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
