// One mapped byte region: a whole file mapped by path (FileMMap), a range of
// an open file descriptor (FileMMapByFileDescriptor), or memory owned by
// somebody else, such as a data blob of the bundle library
// (PointerWrapperMMap). A MemoryChunk takes ownership of a map and deletes
// it when it lets go of the bytes.
//
// Maps are made through ScopedMmap; nothing here logs but its failures.
#ifndef QUORRA_ENGINE_LIB_MMAP_H_
#define QUORRA_ENGINE_LIB_MMAP_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "util/memory/scoped_mmap.h"

namespace quorra {
namespace engine {

// How a region is mapped.
enum MMapMode : int {
  MMAP_READ_ONLY = 0,      // read only, shared
  MMAP_READ_WRITE = 1,     // read and write, shared: writes reach the file
  MMAP_COPY_ON_WRITE = 2,  // file opened read only, mapped private and writable
};

// What a factory reports through its optional status pointer.
enum MMapStatus : int {
  MMAP_CREATED = 0,             // the file did not exist; created and mapped
  MMAP_MAPPED = 1,              // the region was mapped
  MMAP_ALLOCATION_FAILED = 2,   // the map object could not be allocated
  MMAP_CREATE_FAILED = 3,       // creating the file or extending it failed
  MMAP_STAT_FAILED = 7,         // fstat failed, or the file is empty, not a
                                // regular file, or 4 GiB or larger
  MMAP_NO_FILE = 9,             // no such file, and creation was not asked for
  MMAP_EMPTY_PATH = 10,         // the path is empty
  MMAP_ZERO_SIZE = 11,          // creation was asked for with size 0
  MMAP_MAP_FAILED = 12,         // mmap failed, or the range is empty
  MMAP_OPEN_FAILED = 13,        // open failed, or the mode is unknown
  MMAP_NEGATIVE_OFFSET = 15,    // the offset is negative
  MMAP_NEGATIVE_LENGTH = 16,    // the length is negative
  MMAP_RANGE_OUTSIDE_FILE = 17, // the descriptor is not a regular file, or
                                // the range does not lie inside it
};

class MMap {
 public:
  virtual ~MMap() = default;
  virtual int mode() const = 0;
  // The first byte of the region; writable only for modes 1 and 2.
  virtual char* data() const = 0;
  virtual uint32_t size() const = 0;
};

class MMapBase : public MMap {
 public:
  int mode() const override { return mode_; }
  char* data() const override { return data_; }
  uint32_t size() const override { return size_; }

 protected:
  int mode_ = 0;
  char* data_ = nullptr;
  uint32_t size_ = 0;
};

// A whole file mapped by path. Owns its descriptor, kept open (close on exec)
// while mapped, and the mapping.
class FileMMap : public MMapBase {
 public:
  // Maps the file at `path`. When it does not exist and `create` is set, a
  // file of `size` zero bytes is made first (exclusively, never through a
  // link, mode 0600). Null on failure; *status (when given) says why, or
  // MMAP_MAPPED / MMAP_CREATED on success.
  static FileMMap* Create(const std::string& path, int mode, bool create, uint32_t size,
                          MMapStatus* status);

  explicit FileMMap(const std::string& path) : path_(path) {}
  FileMMap(const FileMMap&) = delete;
  FileMMap& operator=(const FileMMap&) = delete;
  ~FileMMap() override { Unmap(); }

  // (Re)maps the whole file with `mode`. A file that is empty, not regular or
  // 4 GiB or larger is refused (MMAP_STAT_FAILED).
  bool Map(int mode, MMapStatus* status);
  // Unmaps and closes the descriptor; idempotent.
  void Unmap();

  const std::string& path() const { return path_; }
  int file_descriptor() const { return fd_; }

 private:
  std::string path_;
  int fd_ = -1;
  ScopedMmap mapping_;
};

// [offset, offset + length) of an open descriptor. Owns the mapping, never
// the descriptor.
class FileMMapByFileDescriptor : public MMapBase {
 public:
  // Null on failure, with *status (when given): a negative offset or length,
  // a descriptor that is not a regular file, a range that is empty or not
  // inside the file, or a failed map.
  static FileMMapByFileDescriptor* Create(int fd, int32_t offset, int32_t length, int mode,
                                          MMapStatus* status);

  FileMMapByFileDescriptor(int fd, int32_t offset, int32_t length)
      : fd_(fd), offset_(offset), length_(length) {}
  FileMMapByFileDescriptor(const FileMMapByFileDescriptor&) = delete;
  FileMMapByFileDescriptor& operator=(const FileMMapByFileDescriptor&) = delete;
  ~FileMMapByFileDescriptor() override { Unmap(); }

  // Maps the range from the page at or below the offset. The descriptor must
  // be a regular file holding the whole range, which is checked first so
  // that no byte of the map lies past the end of the file.
  bool Map(int mode, MMapStatus* status);
  void Unmap();

  // The whole mapping, from its page-aligned start; null and 0 when unmapped.
  const void* map_start() const { return mapping_.mapped_address(); }
  size_t map_length() const { return mapping_.mapped_length(); }

 private:
  int fd_;
  int32_t offset_;
  int32_t length_;
  ScopedMmap mapping_;
};

// Memory that somebody else owns; never freed or unmapped here. The memory
// must outlive every chunk made from it; `keep_alive` (optional) is released
// with the map, so a blob can hold the library it lives in open.
class PointerWrapperMMap : public MMapBase {
 public:
  PointerWrapperMMap(const void* data, uint32_t size,
                     std::shared_ptr<void> keep_alive = nullptr)
      : keep_alive_(std::move(keep_alive)) {
    data_ = static_cast<char*>(const_cast<void*>(data));
    size_ = size;
  }

 private:
  std::shared_ptr<void> keep_alive_;
};

}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_LIB_MMAP_H_
