// A range of a file mapped into memory. The mapping is always private: an
// updatable buffer may be written, but the writes stay in this process's
// copy and never reach the file (saving writes a new file instead).
#ifndef BYTEBUFFER_MMAPPED_BUFFER_H_
#define BYTEBUFFER_MMAPPED_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class MmappedBuffer {
 public:
  // Maps the whole file. An empty file gives an empty buffer (nothing mapped).
  // Null, with an ERROR line, when the file cannot be opened, examined or
  // mapped.
  static std::unique_ptr<MmappedBuffer> openBuffer(const std::string& path, bool updatable);
  // Maps `size` bytes from `offset`. The range must lie inside the file (an
  // access beyond its end would fault); otherwise null with an ERROR line.
  static std::unique_ptr<MmappedBuffer> openBuffer(const std::string& path, int64_t offset,
                                                   int64_t size, bool updatable);

  MmappedBuffer(const MmappedBuffer&) = delete;
  MmappedBuffer& operator=(const MmappedBuffer&) = delete;
  // Unmaps and closes the file; failures are logged only.
  ~MmappedBuffer();

  // The first byte of the requested range (null for an empty buffer).
  const uint8_t* data() const { return buffer_; }
  // The same for writing; null unless the buffer is updatable.
  uint8_t* mutable_data() { return updatable_ ? buffer_ : nullptr; }
  size_t size() const { return buffer_size_; }
  bool updatable() const { return updatable_; }

 private:
  MmappedBuffer(uint8_t* buffer, size_t buffer_size, void* mapped, size_t mapped_size, int fd,
                bool updatable)
      : buffer_(buffer),
        buffer_size_(buffer_size),
        mapped_(mapped),
        mapped_size_(mapped_size),
        fd_(fd),
        updatable_(updatable) {}

  // Maps [offset, offset + size) of the open descriptor, which the result
  // then owns; `file_size` is the descriptor's size from fstat. Closes the
  // descriptor on failure.
  static std::unique_ptr<MmappedBuffer> MapDescriptor(int fd, const std::string& path,
                                                      int64_t file_size, int64_t offset,
                                                      int64_t size, bool updatable);

  uint8_t* buffer_;
  size_t buffer_size_;
  void* mapped_;  // the page-aligned mapping, null when nothing is mapped
  size_t mapped_size_;
  int fd_;  // -1 when nothing is held
  bool updatable_;
};

#endif  // BYTEBUFFER_MMAPPED_BUFFER_H_
