// Byte sinks that receive data images: one appends to a MemoryChunk, one
// saves a file.
#ifndef QUORRA_ENGINE_LIB_STORAGE_PERSISTER_H_
#define QUORRA_ENGINE_LIB_STORAGE_PERSISTER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "quorra/engine/lib/memory_chunk.h"

class AtomicFileWriter;

namespace quorra {
namespace engine {

class StoragePersisterInterface {
 public:
  virtual ~StoragePersisterInterface() = default;
  // Appends n bytes. False when they could not all be taken (a negative n
  // included).
  virtual bool Write(const void* bytes, int32_t n) = 0;
  // Whether everything written so far has reached the sink.
  virtual bool Flush() = 0;
  // Finishes the sink; its result is the outcome of the whole save.
  virtual bool Close() = 0;
};

// Appends to a MemoryChunk that the caller owns; the chunk grows by powers of
// two. The chunk keeps the bytes when the persister goes away.
class MemoryChunkStoragePersister : public StoragePersisterInterface {
 public:
  // Resets *target to the null chunk and appends to it from then on.
  explicit MemoryChunkStoragePersister(MemoryChunk* target);

  // False without a target, for a null source or a negative n, when the
  // target would pass 2^32 - 1 bytes, or when it cannot grow.
  bool Write(const void* bytes, int32_t n) override;
  // Whether a target is attached.
  bool Flush() override;
  // Detaches the target; false when none was attached.
  bool Close() override;

 private:
  MemoryChunk* target_;
};

// Saves a file atomically: Open makes a temporary file beside the target,
// writes go there (small ones buffered), and Close commits it over the
// target. Until Close succeeds the target is untouched, so a failed or
// interrupted save keeps the old file (and any live map of it) whole.
// Destroyed without Close, the persister drops its temporary file with a
// WARNING.
class FileStoragePersister : public StoragePersisterInterface {
 public:
  FileStoragePersister();
  FileStoragePersister(const FileStoragePersister&) = delete;
  FileStoragePersister& operator=(const FileStoragePersister&) = delete;
  ~FileStoragePersister() override;

  // Closes (commits) a save still open, then starts one for `path`. False
  // when the temporary file cannot be made; every later write then fails.
  bool Open(const std::string& path);

  // False without an open save, for a negative n, or once a write has failed.
  bool Write(const void* bytes, int32_t n) override;
  // Writes out the buffer; whether everything so far was written.
  bool Flush() override;
  // Writes out the buffer and commits the file (synced, renamed over the
  // target, directory synced); whether the target now holds every byte.
  // The save is over either way.
  bool Close() override;

 private:
  bool WriteBuffer();

  std::unique_ptr<AtomicFileWriter> writer_;
  std::string path_;
  std::unique_ptr<char[]> buffer_;  // while a save is open
  size_t buffered_ = 0;
  bool failed_ = false;
};

}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_LIB_STORAGE_PERSISTER_H_
