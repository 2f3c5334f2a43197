// Loads fuzzer input as a darts-based trie image and uses whatever loads:
// the unit array, the value map and the values are all outside input.
//
// Build with clang (the CMake target exists only then) and run, e.g.:
//   ./darts_clone_trie_fuzzer -max_len=65536 -timeout=5 corpus/
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/readonly_trie/trie_exercise.h"
#include "quorra/engine/hmm/internal/storage/darts_clone_trie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quorra::engine::hmm::DartsCloneTrie trie;
  if (trie.Load(readonly_trie_fuzz::ChunkOf(data, size)) == 0) return 0;
  readonly_trie_fuzz::ExerciseTrie(&trie, std::string(reinterpret_cast<const char*>(data),
                                                      size < 12 ? size : 12));
  return 0;
}
