/*
 * Opens a file read-only, takes its size from the same descriptor and maps the requested range
 * privately through the hooked mmap calls. Both openBuffer overloads end in MapDescriptor, which
 * checks the range and widens it to a page boundary. From a successful open onward, each failing
 * step closes the descriptor before null is returned. On success the buffer keeps the descriptor
 * together with the mapping, and the destructor releases both.
 */
#include "bytebuffer/mmapped_buffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>

#include "base/logging.h"
#include "base/malloc_hook.h"
#include "base/stringprintf.h"

namespace {

// Every mapping of this file goes through the memory-map hooks.
void* MapPages(size_t length, int protection, int fd, int64_t offset) {
  return HookedMmap64(nullptr, length, protection, MAP_PRIVATE, fd, offset);
}

int UnmapPages(void* address, size_t length) { return HookedMunmap(address, length); }

int OpenReadOnly(const std::string& path) {
  int fd;
  do {
    // A signal can interrupt open, so EINTR is retried and not reported. O_CLOEXEC keeps the
    // descriptor from leaking into programs started by exec.
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    LOG(ERROR) << StringPrintf("DICT: Can't open the source. path=%s errno=%d\n", path.c_str(),
                               errno);
  }
  return fd;
}

// The size of the open file, or -1 (logged, descriptor closed).
int64_t FileSizeOrClose(int fd, const std::string& path) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    // Logged before close, which could overwrite errno.
    LOG(ERROR) << StringPrintf("DICT: Can't stat the source. path=%s errno=%d\n", path.c_str(),
                               errno);
    close(fd);
    return -1;
  }
  return static_cast<int64_t>(st.st_size);
}

}  // namespace

std::unique_ptr<MmappedBuffer> MmappedBuffer::openBuffer(const std::string& path,
                                                         bool updatable) {
  // One descriptor serves for the size and the mapping, so both describe the
  // same file even when the path is replaced meanwhile.
  const int fd = OpenReadOnly(path);
  if (fd < 0) return nullptr;
  const int64_t file_size = FileSizeOrClose(fd, path);
  if (file_size < 0) return nullptr;
  return MapDescriptor(fd, path, file_size, 0, file_size, updatable);
}

std::unique_ptr<MmappedBuffer> MmappedBuffer::openBuffer(const std::string& path,
                                                         int64_t offset, int64_t size,
                                                         bool updatable) {
  const int fd = OpenReadOnly(path);
  if (fd < 0) return nullptr;
  const int64_t file_size = FileSizeOrClose(fd, path);
  if (file_size < 0) return nullptr;
  return MapDescriptor(fd, path, file_size, offset, size, updatable);
}

std::unique_ptr<MmappedBuffer> MmappedBuffer::MapDescriptor(int fd, const std::string& path,
                                                            int64_t file_size, int64_t offset,
                                                            int64_t size, bool updatable) {
  // The order matters: once offset is known to lie in 0 to file_size, the subtraction cannot
  // overflow, whereas offset + size could. For a 100-byte file with offset 60, a size of 50 is
  // refused because only 40 bytes remain.
  if (offset < 0 || size < 0 || offset > file_size || size > file_size - offset) {
    LOG(ERROR) << StringPrintf(
        "DICT: Requested range is outside the file. path=%s offset=%lld size=%lld "
        "file_size=%lld\n",
        path.c_str(), static_cast<long long>(offset), static_cast<long long>(size),
        static_cast<long long>(file_size));
    close(fd);
    return nullptr;
  }
  // mmap rejects a length of 0, so an empty range becomes a buffer with no mapping and no
  // descriptor, and its destructor has nothing to release.
  if (size == 0) {
    close(fd);
    return std::unique_ptr<MmappedBuffer>(
        new MmappedBuffer(nullptr, 0, nullptr, 0, -1, updatable));
  }
  // The mapping starts at the page that holds `offset`.
  const int64_t page_size = sysconf(_SC_PAGESIZE);
  // mmap needs a page-aligned file offset. With 4096-byte pages, offset 5000 and size 100, delta
  // is 904 and 1004 bytes are mapped from offset 4096.
  const int64_t delta = offset % page_size;
  const int64_t map_size = size + delta;
  // Can be true only where size_t is narrower than 64 bits; there the cast below would cut the
  // length short.
  if (static_cast<uint64_t>(map_size) > std::numeric_limits<size_t>::max()) {
    LOG(ERROR) << StringPrintf("DICT: Can't mmap dictionary. errno=%d\n", EOVERFLOW);
    close(fd);
    return nullptr;
  }
  // Private in both cases: writes to an updatable buffer are copy-on-write.
  const int protection = updatable ? (PROT_READ | PROT_WRITE) : PROT_READ;
  void* mapped = MapPages(static_cast<size_t>(map_size), protection, fd, offset - delta);
  // mmap reports failure with MAP_FAILED, which is not a null pointer.
  if (mapped == MAP_FAILED) {
    LOG(ERROR) << StringPrintf("DICT: Can't mmap dictionary. errno=%d\n", errno);
    close(fd);
    return nullptr;
  }
  // Both addresses are kept: callers see the requested first byte, while unmapping needs the start
  // and length of the whole mapping.
  return std::unique_ptr<MmappedBuffer>(new MmappedBuffer(
      static_cast<uint8_t*>(mapped) + delta, static_cast<size_t>(size), mapped,
      static_cast<size_t>(map_size), fd, updatable));
}

MmappedBuffer::~MmappedBuffer() {
  // A null mapping also means that fd_ is -1, so there is nothing to close either.
  if (mapped_ == nullptr) return;
  int ret = UnmapPages(mapped_, mapped_size_);
  if (ret != 0) {
    LOG(ERROR) << StringPrintf("DICT: Failure in munmap. ret=%d errno=%d\n", ret, errno);
  }
  ret = close(fd_);
  if (ret != 0) {
    LOG(ERROR) << StringPrintf("DICT: Failure in close. ret=%d errno=%d\n", ret, errno);
  }
}
