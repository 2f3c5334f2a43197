// Helpers for the tries' tests: chunks from bytes and images back to bytes.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TRIE_TEST_UTIL_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TRIE_TEST_UTIL_H_

#include <cstdint>
#include <cstring>
#include <string>

#include "quorra/engine/hmm/internal/storage/trie_interface.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/storage_persister.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace trie_test {

// A chunk of its own memory (malloc'ed, so aligned to 8) holding `bytes`.
inline MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  if (!bytes.empty() && chunk.Resize(static_cast<uint32_t>(bytes.size()))) {
    std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  }
  return chunk;
}

inline std::string BytesOf(const MemoryChunk& chunk) {
  return chunk.data() == nullptr ? std::string() : std::string(chunk.data(), chunk.size());
}

// The trie's image as Write() produces it; "" when the write fails.
inline std::string Serialize(TrieInterface* trie) {
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  if (!trie->Write(&persister)) return "";
  return BytesOf(out);
}

inline void AppendU32(uint32_t v, std::string* out) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(v >> (8 * i)));
}
inline void AppendU64(uint64_t v, std::string* out) {
  for (int i = 0; i < 8; ++i) out->push_back(static_cast<char>(v >> (8 * i)));
}
inline void Pad8(std::string* out) {
  while (out->size() % 8 != 0) out->push_back('\0');
}

}  // namespace trie_test
}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TRIE_TEST_UTIL_H_
