// Small pieces shared by the dictionaries' image readers and writers.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_IMAGE_UTIL_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_IMAGE_UTIL_H_

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "quorra/engine/hmm/internal/storage/trie_factory.h"
#include "quorra/engine/hmm/internal/storage/trie_interface.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/storage_persister.h"
#include "quorra/engine/lib/storage_stream.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace dictionary_image {

inline uint64_t Pad8(uint64_t n) { return n + PaddingOf(n, 8); }

inline bool WriteZeros(uint64_t n, StoragePersisterInterface* persister) {
  static const char kZeros[8] = {};
  while (n > 0) {
    const uint32_t step = n > 8 ? 8 : static_cast<uint32_t>(n);
    if (!persister->Write(kZeros, step)) return false;
    n -= step;
  }
  return true;
}

// A trie's image followed by its padding.
inline bool WriteTrie(TrieInterface* trie, StoragePersisterInterface* persister) {
  return trie->Write(persister) && WriteZeros(PaddingOf(trie->GetSerializedSize(), 8), persister);
}

// Loads a trie of the named type at *cursor, which then passes the trie's
// padded size; false when the name is unknown, the load fails or the padded
// size does not fit.
inline bool LoadTrie(const MemoryChunk& chunk, const std::string& type, uint32_t* cursor,
                     std::unique_ptr<TrieInterface>* out) {
  if (!IsValidTrieTypeName(type) || *cursor >= chunk.size()) return false;
  std::unique_ptr<TrieInterface> trie(CreateTrie(type));
  if (trie == nullptr) return false;
  const uint32_t rest = chunk.size() - *cursor;
  const uint32_t n = trie->Load(chunk.GetSubChunk(*cursor, rest));
  if (n == 0 || Pad8(n) > rest) return false;
  *cursor += static_cast<uint32_t>(Pad8(n));
  *out = std::move(trie);
  return true;
}

inline bool ReadU32(const MemoryChunk& chunk, uint32_t at, uint32_t* out) {
  if (at > chunk.size() || chunk.size() - at < 4) return false;
  std::memcpy(out, chunk.data() + at, 4);
  return true;
}

}  // namespace dictionary_image
}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_IMAGE_UTIL_H_
