// Owns one memory-mapped region of a file and unmaps it when it goes away.
//
//   ScopedMmap map;
//   if (!map.MapFile(path, offset, length)) return false;   // logged
//   Parse(map.data(), map.size());
//
// Maps are made through HookedMmap and removed through HookedMunmap.
#ifndef UTIL_MEMORY_SCOPED_MMAP_H_
#define UTIL_MEMORY_SCOPED_MMAP_H_

#include <cstddef>
#include <cstdint>
#include <string>

class ScopedMmap {
 public:
  // MapFile's length for "up to the end of the file".
  static constexpr uint64_t kToEndOfFile = UINT64_MAX;

  ScopedMmap() = default;
  ScopedMmap(const ScopedMmap&) = delete;
  ScopedMmap& operator=(const ScopedMmap&) = delete;
  ~ScopedMmap();

  // Maps `size` bytes at `offset` of the open file `file_descriptor`. The map
  // starts at the multiple of `alignment` at or below `offset` (mmap needs a
  // page-aligned offset) and is extended by the difference; the result is
  // the address of byte `offset`, or null (with a WARNING) when the map
  // fails. A negative descriptor, a zero size or a zero alignment is a fatal
  // check. Whatever was mapped before is unmapped first.
  void* MapFileRegion(int file_descriptor, int64_t offset, size_t size, size_t alignment,
                      int protection, int flags);

  // Maps [offset, offset + length) of the file at `path`, read-only and
  // private, page-aligned as above. The file is opened once, and its size
  // comes from fstat on the same descriptor that is mapped, so a rename or
  // truncation in between cannot leave a map past its end. An empty range
  // (an empty file, say) succeeds with nothing mapped. False, with a
  // WARNING, when the file cannot be opened, is not a regular file, or the
  // range is not inside it, or the map fails.
  bool MapFile(const std::string& path, uint64_t offset = 0, uint64_t length = kToEndOfFile);

  // Unmaps whatever is mapped (a failure is logged); afterwards nothing is.
  void Unmap();

  // The view of the last successful map: the requested bytes.
  const void* data() const { return view_; }
  size_t size() const { return view_size_; }

  // The whole mapping, from its aligned start; null and 0 when nothing is
  // mapped.
  void* mapped_address() const { return address_; }
  size_t mapped_length() const { return length_; }

 private:
  void* address_ = nullptr;
  size_t length_ = 0;
  const void* view_ = nullptr;
  size_t view_size_ = 0;
};

#endif  // UTIL_MEMORY_SCOPED_MMAP_H_
