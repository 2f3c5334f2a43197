#include "quorra/engine/lib/mmap.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "util/memory/page_size.h"

namespace quorra {
namespace engine {

namespace {

struct ModeFlags {
  int open_flags;
  int protection;
  int mapping;
};

bool FlagsOfMode(int mode, ModeFlags* flags) {
  switch (mode) {
    case MMAP_READ_ONLY:
      *flags = {O_RDONLY, PROT_READ, MAP_SHARED};
      return true;
    case MMAP_READ_WRITE:
      *flags = {O_RDWR, PROT_READ | PROT_WRITE, MAP_SHARED};
      return true;
    case MMAP_COPY_ON_WRITE:
      *flags = {O_RDONLY, PROT_READ | PROT_WRITE, MAP_PRIVATE};
      return true;
    default:
      return false;
  }
}

void SetStatus(MMapStatus* status, MMapStatus value) {
  if (status != nullptr) *status = value;
}

// Creates `path` exclusively (never through a link) with `size` zero bytes.
// EEXIST in *error when a file (or link) is already there.
bool CreateFile(const std::string& path, uint32_t size, int* error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = errno;
    return false;
  }
  const bool ok = ftruncate(fd, static_cast<off_t>(size)) == 0;
  *error = errno;
  if (close(fd) != 0 || !ok) {
    unlink(path.c_str());
    return false;
  }
  return true;
}

}  // namespace

FileMMap* FileMMap::Create(const std::string& path, int mode, bool create, uint32_t size,
                           MMapStatus* status) {
  if (path.empty()) {
    SetStatus(status, MMAP_EMPTY_PATH);
    return nullptr;
  }
  FileMMap* map = new (std::nothrow) FileMMap(path);
  if (map == nullptr) {
    SetStatus(status, MMAP_ALLOCATION_FAILED);
    return nullptr;
  }
  bool created = false;
  if (create && size > 0) {
    // One exclusive create instead of a check and a create: nothing made in
    // between is followed or truncated.
    int error = 0;
    created = CreateFile(path, size, &error);
    if (!created && error != EEXIST) {
      SetStatus(status, MMAP_CREATE_FAILED);
      delete map;
      return nullptr;
    }
  } else if (access(path.c_str(), F_OK) != 0) {
    SetStatus(status, create ? MMAP_ZERO_SIZE : MMAP_NO_FILE);
    delete map;
    return nullptr;
  }
  if (!map->Map(mode, status)) {
    delete map;
    return nullptr;
  }
  SetStatus(status, created ? MMAP_CREATED : MMAP_MAPPED);
  return map;
}

bool FileMMap::Map(int mode, MMapStatus* status) {
  Unmap();
  mode_ = mode;
  ModeFlags flags;
  if (!FlagsOfMode(mode, &flags)) {
    SetStatus(status, MMAP_OPEN_FAILED);
    return false;
  }
  // Non-blocking, so that a FIFO planted at the path is refused below instead
  // of waiting for a writer; regular files ignore the flag.
  fd_ = open(path_.c_str(), flags.open_flags | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) {
    SetStatus(status, MMAP_OPEN_FAILED);
    return false;
  }
  struct stat st;
  // A size that does not fit the 32-bit size of a map is refused rather than
  // shown truncated.
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
      static_cast<uint64_t>(st.st_size) > UINT32_MAX) {
    SetStatus(status, MMAP_STAT_FAILED);
    Unmap();
    return false;
  }
  const uint32_t file_size = static_cast<uint32_t>(st.st_size);
  void* view = mapping_.MapFileRegion(fd_, 0, file_size, static_cast<size_t>(SystemPageSize()),
                                      flags.protection, flags.mapping);
  if (view == nullptr) {
    SetStatus(status, MMAP_MAP_FAILED);
    Unmap();
    return false;
  }
  data_ = static_cast<char*>(view);
  size_ = file_size;
  return true;
}

void FileMMap::Unmap() {
  mapping_.Unmap();
  data_ = nullptr;
  size_ = 0;
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

FileMMapByFileDescriptor* FileMMapByFileDescriptor::Create(int fd, int32_t offset,
                                                           int32_t length, int mode,
                                                           MMapStatus* status) {
  if (offset < 0) {
    SetStatus(status, MMAP_NEGATIVE_OFFSET);
    return nullptr;
  }
  if (length < 0) {
    SetStatus(status, MMAP_NEGATIVE_LENGTH);
    return nullptr;
  }
  FileMMapByFileDescriptor* map = new (std::nothrow) FileMMapByFileDescriptor(fd, offset, length);
  if (map == nullptr) {
    SetStatus(status, MMAP_ALLOCATION_FAILED);
    return nullptr;
  }
  if (!map->Map(mode, status)) {
    delete map;
    return nullptr;
  }
  SetStatus(status, MMAP_MAPPED);
  return map;
}

bool FileMMapByFileDescriptor::Map(int mode, MMapStatus* status) {
  Unmap();
  mode_ = mode;
  ModeFlags flags;
  if (!FlagsOfMode(mode, &flags) || offset_ < 0 || length_ <= 0 || fd_ < 0) {
    SetStatus(status, MMAP_MAP_FAILED);
    return false;
  }
  // Touching a mapped page past the end of the file raises SIGBUS, so the
  // range must lie inside the file as it is now; the sums are 64-bit.
  struct stat st;
  if (fstat(fd_, &st) != 0) {
    SetStatus(status, MMAP_STAT_FAILED);
    return false;
  }
  const uint64_t end = static_cast<uint64_t>(offset_) + static_cast<uint64_t>(length_);
  if (!S_ISREG(st.st_mode) || st.st_size < 0 || end > static_cast<uint64_t>(st.st_size)) {
    SetStatus(status, MMAP_RANGE_OUTSIDE_FILE);
    return false;
  }
  void* view = mapping_.MapFileRegion(fd_, offset_, static_cast<size_t>(length_),
                                      static_cast<size_t>(SystemPageSize()), flags.protection,
                                      flags.mapping);
  if (view == nullptr) {
    SetStatus(status, MMAP_MAP_FAILED);
    return false;
  }
  data_ = static_cast<char*>(view);
  size_ = static_cast<uint32_t>(length_);
  return true;
}

void FileMMapByFileDescriptor::Unmap() {
  mapping_.Unmap();
  data_ = nullptr;
  size_ = 0;
}

}  // namespace engine
}  // namespace quorra
