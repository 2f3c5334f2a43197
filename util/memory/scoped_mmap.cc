/*
 * Maps file regions whose offset need not be aligned and keeps two ranges for each: the whole
 * mapping, which munmap needs, and the requested view inside it. MapFile checks the path and
 * range, then hands the open descriptor to MapFileRegion. Both drop the old map before trying the
 * new one, so after a failure the object is empty and does not still show the earlier file.
 */
#include "util/memory/scoped_mmap.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "base/logging.h"
#include "base/malloc_hook.h"
#include "base/strerror.h"
#include "util/memory/page_size.h"

ScopedMmap::~ScopedMmap() {
  if (address_ != nullptr && length_ != 0) Unmap();
}

void* ScopedMmap::MapFileRegion(int file_descriptor, int64_t offset, size_t size, size_t alignment,
                                int protection, int flags) {
  CHECK_GE(file_descriptor, 0);
  CHECK(size);
  CHECK(alignment);
  Unmap();
  // A negative offset would put the view before the map; a size that
  // overflows with the alignment slack cannot be mapped.
  const size_t slack =
      offset >= 0 ? static_cast<size_t>(offset % static_cast<int64_t>(alignment)) : 0;
  // Stays MAP_FAILED when the arguments are refused, so they share the failure path of mmap
  // itself.
  void* address = MAP_FAILED;
  if (offset >= 0 && size <= SIZE_MAX - slack) {
    // Offset 5000 with alignment 4096 has slack 904: a region of 100 bytes maps 1004 bytes from
    // offset 4096.
    address = HookedMmap64(nullptr, size + slack, protection, flags, file_descriptor,
                           offset - static_cast<int64_t>(slack));
  }
  if (address == MAP_FAILED) {
    LOG(WARNING) << "Failed to map file region " << offset << " length " << size;
    return nullptr;
  }
  address_ = address;
  length_ = size + slack;
  view_ = static_cast<char*>(address) + slack;
  view_size_ = size;
  return static_cast<char*>(address) + slack;
}

bool ScopedMmap::MapFile(const std::string& path, uint64_t offset, uint64_t length) {
  Unmap();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    LOG(WARNING) << "Failed to open " << path << " for mapping: " << StrError(errno);
    return false;
  }
  bool ok = false;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    LOG(WARNING) << "Failed to stat " << path << ": " << StrError(errno);
  } else if (!S_ISREG(st.st_mode)) {
    LOG(WARNING) << "Not a regular file: " << path;
  } else {
    const uint64_t file_size = static_cast<uint64_t>(st.st_size);
    // Must come before the subtractions below, which would wrap around for an offset past the end.
    if (offset > file_size) {
      LOG(WARNING) << "Offset " << offset << " is past the end of " << path << " (size "
                   << file_size << ")";
    } else {
      if (length == kToEndOfFile) length = file_size - offset;
      // Compares with the bytes that remain, because offset + length could overflow.
      if (length > file_size - offset || length > SIZE_MAX) {
        LOG(WARNING) << "Region " << offset << " length " << length << " is not inside " << path
                     << " (size " << file_size << ")";
      } else if (length == 0) {
        ok = true;  // nothing to map
      } else {
        ok =
            MapFileRegion(fd, static_cast<int64_t>(offset), static_cast<size_t>(length),
                          static_cast<size_t>(SystemPageSize()), PROT_READ, MAP_PRIVATE) != nullptr;
      }
    }
  }
  close(fd);  // the map keeps the file
  return ok;
}

void ScopedMmap::Unmap() {
  // The fields are cleared even when unmapping fails, so the destructor does not try the same
  // range again.
  if (address_ != nullptr && length_ != 0 && HookedMunmap(address_, length_) < 0) {
    LOG(WARNING) << "Failed to unmap address " << address_ << " size " << length_
                 << " errno=" << errno;
  }
  address_ = nullptr;
  length_ = 0;
  view_ = nullptr;
  view_size_ = 0;
}
