// Makes a trie by a type name taken from the input and loads the rest of the
// input into it, as the formats that embed tries do; the composite tries then
// load their inner tries by names from the input too.
//
// Input: one byte n, n bytes of type name, then the image.
// Build with clang (the CMake target exists only then) and run, e.g.:
//   ./trie_by_name_fuzzer -max_len=65536 -timeout=5 corpus/
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/readonly_trie/trie_exercise.h"
#include "quorra/engine/hmm/internal/storage/trie_factory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size - 1 < data[0]) return 0;
  const std::string name(reinterpret_cast<const char*>(data + 1), data[0]);
  const size_t at = 1 + data[0];
  std::unique_ptr<quorra::engine::hmm::TrieInterface> trie(
      quorra::engine::hmm::CreateTrie(name));
  if (trie == nullptr) return 0;
  if (trie->Load(readonly_trie_fuzz::ChunkOf(data + at, size - at)) == 0) return 0;
  readonly_trie_fuzz::ExerciseTrie(
      trie.get(), std::string(reinterpret_cast<const char*>(data + at), size - at < 12 ? size - at : 12));
  return 0;
}
