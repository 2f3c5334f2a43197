// Loads fuzzer input as a marisa-based trie image and uses whatever loads.
// A damaged image must fail to load or answer nothing, never crash.
//
// Build with clang (the CMake target exists only then) and run, e.g.:
//   ./marisa_trie_fuzzer -max_len=65536 -timeout=5 corpus/
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/readonly_trie/trie_exercise.h"
#include "quorra/engine/hmm/internal/storage/marisa_trie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quorra::engine::hmm::MarisaTrie trie;
  if (trie.Load(readonly_trie_fuzz::ChunkOf(data, size)) == 0) return 0;
  readonly_trie_fuzz::ExerciseTrie(&trie, std::string(reinterpret_cast<const char*>(data),
                                                      size < 12 ? size : 12));
  return 0;
}
