// Mapping files and descriptor ranges into memory chunks, and a range helper.
#ifndef QUORRA_ENGINE_LIB_INTERNAL_STORAGE_UTILS_H_
#define QUORRA_ENGINE_LIB_INTERNAL_STORAGE_UTILS_H_

#include <cstdint>
#include <string>
#include <utility>

#include "quorra/engine/lib/memory_chunk.h"

namespace quorra {
namespace engine {

// Maps the file read-only into *out. False, *out unchanged, when it cannot be
// mapped (missing, empty, 4 GiB or larger, not a regular file).
bool LoadMemoryChunkFromFile(const std::string& path, MemoryChunk* out);

// The chunk over a read-only map of the file; an empty chunk, with the
// WARNING "Cannot create mmap from the file: <path>", when it cannot be mapped.
MemoryChunk CreateMemoryChunkFromFile(const std::string& path);

// The chunk over a read-only map of [offset, offset + length) of the
// descriptor, which stays the caller's; an empty chunk, with the WARNING
// "Cannot create mmap from fd: <fd>", when the range cannot be mapped (a
// negative or empty range, one not inside the regular file the descriptor
// names, or a failed map).
MemoryChunk CreateMemoryChunkFromFd(int fd, int32_t offset, int32_t length);

// The intersection of two half-open ranges {begin, end}: false when it is
// empty; otherwise true, with the range written to *out when given.
bool IntersectRanges(const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b,
                     std::pair<int32_t, int32_t>* out);

}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_LIB_INTERNAL_STORAGE_UTILS_H_
