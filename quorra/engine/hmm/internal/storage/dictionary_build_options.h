// What a dictionary builder is given: the options of the build and the
// entries (key, value, payload, value data) to put in.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_BUILD_OPTIONS_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_BUILD_OPTIONS_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "quorra/engine/hmm/internal/storage/trie_builder_interface.h"
#include "quorra/engine/hmm/public/dictionary_interface.h"
#include "quorra/engine/lib/memory_chunk.h"

namespace quorra {
namespace engine {
namespace hmm {

struct DictionaryBuilderEntry {
  // Not owned: the bytes must outlive the build.
  const char* key = nullptr;
  int32_t key_length = 0;
  const char* value = nullptr;
  int32_t value_length = 0;
  MemoryChunk payload;
  MemoryChunk value_data;
  // Outputs of the static builders: the pair's and the value's ids in the
  // built dictionary.
  DictionaryEntryId key_entry_id = 0;
  DictionaryEntryId value_entry_id = 0;
};

// Byte-wise comparison, a string before its extensions.
inline int CompareBytes(const char* a, int32_t a_length, const char* b, int32_t b_length) {
  const int32_t n = std::min(a_length, b_length);
  const int c = n == 0 ? 0 : std::memcmp(a, b, n);
  if (c != 0) return c;
  return a_length < b_length ? -1 : (a_length > b_length ? 1 : 0);
}

// Key bytes, then value bytes.
inline bool KeyThenValueOrder(const DictionaryBuilderEntry& a, const DictionaryBuilderEntry& b) {
  const int c = CompareBytes(a.key, a.key_length, b.key, b.key_length);
  if (c != 0) return c < 0;
  return CompareBytes(a.value, a.value_length, b.value, b.value_length) < 0;
}

struct DictionaryBuildOptions {
  TrieBuildOptions key_trie_options;
  std::string key_trie_type = "MarisaTrie";
  TrieBuildOptions value_trie_options;
  std::string value_trie_type = "MarisaTrie";
  // The static builders sort with it; it must order by key first.
  std::function<bool(const DictionaryBuilderEntry&, const DictionaryBuilderEntry&)> entry_order =
      KeyThenValueOrder;
  // Bytes per key-value payload and per value's data.
  int32_t payload_size = 1;
  int32_t value_data_size = 0;
  bool with_fingerprint = false;
  bool compact = false;
  int32_t token_category = 0;
  bool build_value_only = false;
  bool option_a = true;
  bool option_b = true;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_BUILD_OPTIONS_H_
