// Helpers shared by the trie and storage fuzzers.
#ifndef FUZZ_TRIE_FUZZ_UTIL_H_
#define FUZZ_TRIE_FUZZ_UTIL_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "quorra/engine/lib/memory_chunk.h"
#include "util/hash/crc.h"

namespace trie_fuzz {

// The bytes in a heap chunk of exactly their size, so that any read past
// them is caught.
inline quorra::engine::MemoryChunk ChunkOf(const uint8_t* data, size_t size) {
  quorra::engine::MemoryChunk chunk;
  if (size > 0 && chunk.Resize(static_cast<uint32_t>(size))) {
    std::memcpy(chunk.mutable_data(), data, size);
  }
  return chunk;
}

// Writes the CRC-64 of bytes [16, 16 + length) into bytes 8..15, so that a
// damaged image reaches the structural checks behind its checksum.
inline void Restamp(std::string* image, uint64_t length) {
  if (image->size() < 16) return;
  if (length > image->size() - 16) length = image->size() - 16;
  const CRC* crc = CRC::Default(64, 0);
  uint64_t lo, hi;
  crc->Empty(&lo, &hi);
  crc->Extend(&lo, &hi, image->data() + 16, length);
  std::memcpy(&(*image)[8], &lo, 8);
}

}  // namespace trie_fuzz

#endif  // FUZZ_TRIE_FUZZ_UTIL_H_
