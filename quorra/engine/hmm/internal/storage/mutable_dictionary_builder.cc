/*
 * Turns build options and a list of entries into an editable dictionary, and registers the builder
 * under its type name and an alias when the program starts. Build makes two empty tries, hands
 * them with matching metadata to a new dictionary, and then adds the entries through the
 * dictionary's own editor, so built and later edited entries take the same path. The caller's
 * vector is sorted in place, and the returned dictionary belongs to the caller.
 */
#include "quorra/engine/hmm/internal/storage/mutable_dictionary_builder.h"

#include <algorithm>
#include <memory>

#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/mutable_dictionary.h"
#include "quorra/engine/hmm/internal/storage/trie_builder_factory.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr char kHeader[] = "quorra/engine/hmm/internal/storage/mutable_dictionary_builder";

// Null when no builder exists for `type`. The trie is built from no entries; only its value size,
// and an inner trie type if none was given, are set here.
std::unique_ptr<TrieInterface> EmptyTrie(const std::string& type, TrieBuildOptions options,
                                         int32_t value_size) {
  std::unique_ptr<TrieBuilderInterface> builder(CreateTrieBuilder(type));
  if (builder == nullptr) return nullptr;
  options.value_size = value_size;
  if (options.inner_trie_type.empty()) options.inner_trie_type = "DATrie";
  std::vector<TrieBuilderEntry> none;
  return std::unique_ptr<TrieInterface>(builder->Build(options, &none));
}

const auto kRegistration = DictionaryBuilderRegisterer::Register(
    "MutableDictionaryBuilder", kHeader,
    &DictionaryBuilderRegisterer::Construct<MutableDictionaryBuilder>);
const auto kAlias = DictionaryBuilderRegisterer::RegisterAlias("MutableDictionaryBuilder", kHeader,
                                                               "MutableDictionary");

}  // namespace

DictionaryInterface* MutableDictionaryBuilder::Build(const DictionaryBuildOptions& options,
                                                    std::vector<DictionaryBuilderEntry>* entries) {
  if (entries == nullptr || options.payload_size < 0 || options.value_data_size < 0) {
    return nullptr;
  }
  // Must agree with the sizes in the metadata below: with 2 bytes of value data and a fingerprint
  // it is 2 + 4 + 2 = 8. Key trie values are 4 bytes, as the key fingerprint is off.
  const int32_t value_size = options.value_data_size + 4 + (options.with_fingerprint ? 2 : 0);
  std::unique_ptr<TrieInterface> key_trie =
      EmptyTrie(options.key_trie_type, options.key_trie_options, 4);
  std::unique_ptr<TrieInterface> value_trie =
      EmptyTrie(options.value_trie_type, options.value_trie_options, value_size);
  if (key_trie == nullptr || value_trie == nullptr) {
    LOG(ERROR) << "Failed to create the tries of a mutable dictionary.";
    return nullptr;
  }
  proto::MutableDictionaryMetaData meta;
  meta.set_payload_size(options.payload_size);
  meta.set_value_data_size(options.value_data_size);
  meta.set_key_fingerprint(false);
  meta.set_value_fingerprint(options.with_fingerprint);
  meta.set_entry_count(0);
  meta.set_token_category(options.token_category);
  auto dictionary = std::make_unique<MutableDictionary>();
  if (!dictionary->InitEmpty(std::move(key_trie), std::move(value_trie), meta)) return nullptr;
  std::sort(entries->begin(), entries->end(), KeyThenValueOrder);
  // Declared after `dictionary`, so an early return releases the editor before the dictionary is
  // destroyed.
  std::unique_ptr<DictionaryInterface::Editor, void (*)(DictionaryInterface::Editor*)> editor(
      dictionary->CreateEditor(), [](DictionaryInterface::Editor* e) {
        if (e != nullptr) e->Release();
      });
  if (editor == nullptr) return nullptr;
  for (size_t i = 0; i < entries->size(); ++i) {
    const DictionaryBuilderEntry& e = (*entries)[i];
    // After the sort equal pairs are neighbours, and a strict order is false for them, so one
    // comparison with the previous entry finds a repeat.
    if (i > 0 && !KeyThenValueOrder((*entries)[i - 1], e)) {
      LOG(ERROR) << "A key-value pair occurs twice.";
      return nullptr;
    }
    DictionaryInterface::Editor::Value value;
    value.value = e.value;
    value.value_length = e.value_length;
    // Empty chunks are passed as null pointers.
    value.payload = e.payload.size() > 0 ? &e.payload : nullptr;
    value.value_data = e.value_data.size() > 0 ? &e.value_data : nullptr;
    if (!editor->Insert(e.key, e.key_length, value)) {
      LOG(ERROR) << "Failed to insert an entry into the mutable dictionary.";
      return nullptr;
    }
  }
  // The editor must be gone before the dictionary passes to the caller.
  editor.reset();
  return dictionary.release();
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
