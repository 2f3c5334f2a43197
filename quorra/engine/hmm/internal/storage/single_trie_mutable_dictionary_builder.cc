/*
 * Turns a list of key-value entries into a filled mutable dictionary, and registers the builder
 * under its name and alias at static initialization. The dictionary starts empty over a trie made
 * by the trie builder factory; the entries are then sorted in place and inserted one at a time
 * through the dictionary's own editor. A failure on the way returns null and drops the partly
 * filled dictionary, while success hands ownership to the caller.
 */
#include "quorra/engine/hmm/internal/storage/single_trie_mutable_dictionary_builder.h"

#include <algorithm>
#include <memory>

#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/single_trie_mutable_dictionary.h"
#include "quorra/engine/hmm/internal/storage/trie_builder_factory.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr char kHeader[] =
    "quorra/engine/hmm/internal/storage/single_trie_mutable_dictionary_builder";

const auto kRegistration = DictionaryBuilderRegisterer::Register(
    "SingleTrieMutableDictionaryBuilder", kHeader,
    &DictionaryBuilderRegisterer::Construct<SingleTrieMutableDictionaryBuilder>);
const auto kAlias = DictionaryBuilderRegisterer::RegisterAlias(
    "SingleTrieMutableDictionaryBuilder", kHeader, "SingleTrieMutableDictionary");

}  // namespace

DictionaryInterface* SingleTrieMutableDictionaryBuilder::Build(
    const DictionaryBuildOptions& options, std::vector<DictionaryBuilderEntry>* entries) {
  if (entries == nullptr || options.payload_size < 0) return nullptr;
  std::unique_ptr<TrieBuilderInterface> builder(CreateTrieBuilder(options.key_trie_type));
  if (builder == nullptr) {
    LOG(ERROR) << "Failed to create the trie of a mutable dictionary.";
    return nullptr;
  }
  TrieBuildOptions trie_options = options.key_trie_options;
  // InitEmpty expects values of 6 bytes when a fingerprint flag is set and 4 otherwise, so this
  // choice has to follow the flags put into the metadata below.
  trie_options.value_size = options.with_fingerprint ? 6 : 4;
  if (trie_options.inner_trie_type.empty()) trie_options.inner_trie_type = "DATrie";
  std::vector<TrieBuilderEntry> none;
  std::unique_ptr<TrieInterface> trie(builder->Build(trie_options, &none));
  proto::MutableDictionaryMetaData meta;
  meta.set_payload_size(options.payload_size);
  meta.set_value_data_size(options.value_data_size);
  meta.set_key_fingerprint(false);
  meta.set_value_fingerprint(options.with_fingerprint);
  meta.set_entry_count(0);
  meta.set_token_category(options.token_category);
  auto dictionary = std::make_unique<SingleTrieMutableDictionary>();
  if (!dictionary->InitEmpty(std::move(trie), meta)) {
    LOG(ERROR) << "Failed to create the trie of a mutable dictionary.";
    return nullptr;
  }
  // Sorting reorders the caller's vector. It also brings equal pairs together, so the loop below
  // finds duplicates by comparing neighbours only: in sorted order, an entry that is not less than
  // its successor must equal it.
  std::sort(entries->begin(), entries->end(), KeyThenValueOrder);
  std::unique_ptr<DictionaryInterface::Editor, void (*)(DictionaryInterface::Editor*)> editor(
      dictionary->CreateEditor(), [](DictionaryInterface::Editor* e) {
        if (e != nullptr) e->Release();
      });
  if (editor == nullptr) return nullptr;
  for (size_t i = 0; i < entries->size(); ++i) {
    const DictionaryBuilderEntry& e = (*entries)[i];
    if (i > 0 && !KeyThenValueOrder((*entries)[i - 1], e)) {
      LOG(ERROR) << "A key-value pair occurs twice.";
      return nullptr;
    }
    DictionaryInterface::Editor::Value value;
    value.value = e.value;
    value.value_length = e.value_length;
    value.payload = e.payload.size() > 0 ? &e.payload : nullptr;
    if (!editor->Insert(e.key, e.key_length, value)) {
      LOG(ERROR) << "Failed to insert an entry into the mutable dictionary.";
      return nullptr;
    }
  }
  // The editor works on the dictionary, so it is released before ownership goes to the caller.
  editor.reset();
  return dictionary.release();
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
