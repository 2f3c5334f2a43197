/*
 * Two byte sinks behind one interface: one grows a memory chunk on each write, the other gathers
 * small writes in a buffer ahead of an atomic file writer. A file save runs Open, Write, Close. A
 * failed append sets a flag that makes every later Write, Flush and Close of that save return
 * false, so an image with a gap is never committed.
 */
#include "quorra/engine/lib/storage_persister.h"

#include <cstring>

#include "base/file_util.h"
#include "base/logging.h"

namespace quorra {
namespace engine {

namespace {

// Writes smaller than this are gathered before they reach the file.
constexpr size_t kFileBufferSize = 64 * 1024;

}  // namespace

MemoryChunkStoragePersister::MemoryChunkStoragePersister(MemoryChunk* target) : target_(target) {
  if (target_ != nullptr) target_->Reset();
}

bool MemoryChunkStoragePersister::Write(const void* bytes, int32_t n) {
  if (n == 0) return true;
  if (n < 0 || bytes == nullptr || target_ == nullptr) return false;
  const uint32_t old_size = target_->size();
  // Summed in 64 bits so the total cannot wrap: 4294967292 bytes held plus 8 gives 4294967300,
  // which is refused before the chunk is grown.
  const uint64_t new_size = static_cast<uint64_t>(old_size) + static_cast<uint32_t>(n);
  if (new_size > UINT32_MAX || !target_->GrowTo(static_cast<uint32_t>(new_size))) return false;
  char* data = target_->mutable_data();
  if (data == nullptr) return false;
  memcpy(data + old_size, bytes, static_cast<size_t>(n));
  return true;
}

bool MemoryChunkStoragePersister::Flush() { return target_ != nullptr; }

bool MemoryChunkStoragePersister::Close() {
  if (target_ == nullptr) return false;
  target_ = nullptr;
  return true;
}

FileStoragePersister::FileStoragePersister() = default;

FileStoragePersister::~FileStoragePersister() {
  if (writer_ != nullptr) {
    LOG(WARNING) << "Save of " << path_
                 << " was not closed; its temporary file is dropped and the file is unchanged.";
  }
}

bool FileStoragePersister::Open(const std::string& path) {
  if (writer_ != nullptr) Close();
  path_ = path;
  buffered_ = 0;
  failed_ = false;
  std::unique_ptr<AtomicFileWriter> writer(new AtomicFileWriter);
  // writer_ is set only after this succeeds, so a failed Open leaves it null and the other calls
  // return false.
  if (!writer->Open(path)) return false;
  if (buffer_ == nullptr) buffer_.reset(new char[kFileBufferSize]);
  writer_ = std::move(writer);
  return true;
}

bool FileStoragePersister::WriteBuffer() {
  if (failed_ || writer_ == nullptr) return false;
  if (buffered_ > 0) {
    failed_ = !writer_->Append(buffer_.get(), buffered_);
    buffered_ = 0;
  }
  return !failed_;
}

bool FileStoragePersister::Write(const void* bytes, int32_t n) {
  if (n < 0 || writer_ == nullptr || failed_) return false;
  if (n == 0) return true;
  if (bytes == nullptr) return false;
  const size_t size = static_cast<size_t>(n);
  // buffered_ never exceeds kFileBufferSize, so the subtraction cannot wrap. A write that exactly
  // fills the buffer is still just copied.
  if (size <= kFileBufferSize - buffered_) {
    memcpy(buffer_.get() + buffered_, bytes, size);
    buffered_ += size;
    return true;
  }
  if (!WriteBuffer()) return false;
  // The buffer has just been emptied, so a block of 65536 bytes or more can go straight to the
  // writer without overtaking earlier bytes.
  if (size >= kFileBufferSize) {
    failed_ = !writer_->Append(bytes, size);
    return !failed_;
  }
  memcpy(buffer_.get(), bytes, size);
  buffered_ = size;
  return true;
}

bool FileStoragePersister::Flush() { return WriteBuffer(); }

bool FileStoragePersister::Close() {
  if (writer_ == nullptr) return false;
  // On failure Commit (or the writer's destructor) removes the temporary file.
  const bool ok = WriteBuffer() && writer_->Commit();
  writer_.reset();
  buffer_.reset();
  buffered_ = 0;
  return ok;
}

}  // namespace engine
}  // namespace quorra
