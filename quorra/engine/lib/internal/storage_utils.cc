/*
 * Opens read-only maps over files or descriptor ranges and hands each one to a MemoryChunk, which
 * owns it from then on. A failed map is reported either as false or as a logged warning with an
 * empty chunk.
 */
#include "quorra/engine/lib/internal/storage_utils.h"

#include <algorithm>

#include "base/logging.h"
#include "quorra/engine/lib/mmap.h"

namespace quorra {
namespace engine {

bool LoadMemoryChunkFromFile(const std::string& path, MemoryChunk* out) {
  if (out == nullptr) return false;
  FileMMap* map = FileMMap::Create(path, MMAP_READ_ONLY, false, 0, nullptr);
  if (map == nullptr) return false;
  *out = MemoryChunk(map);
  return true;
}

MemoryChunk CreateMemoryChunkFromFile(const std::string& path) {
  FileMMap* map = FileMMap::Create(path, MMAP_READ_ONLY, false, 0, nullptr);
  if (map == nullptr) LOG(WARNING) << "Cannot create mmap from the file: " << path;
  // A null map is passed on as it is, since MemoryChunk makes an empty chunk of it.
  return MemoryChunk(map);
}

MemoryChunk CreateMemoryChunkFromFd(int fd, int32_t offset, int32_t length) {
  FileMMapByFileDescriptor* map =
      FileMMapByFileDescriptor::Create(fd, offset, length, MMAP_READ_ONLY, nullptr);
  if (map == nullptr) LOG(WARNING) << "Cannot create mmap from fd: " << fd;
  return MemoryChunk(map);
}

bool IntersectRanges(const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b,
                     std::pair<int32_t, int32_t>* out) {
  const int32_t begin = std::max(a.first, b.first);
  const int32_t end = std::min(a.second, b.second);
  // {0, 5} and {5, 10} give begin 5 and end 5, so touching ranges count as disjoint.
  if (begin >= end) return false;
  if (out != nullptr) *out = std::make_pair(begin, end);
  return true;
}

}  // namespace engine
}  // namespace quorra
