#include "quorra/engine/lib/memory_chunk.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "quorra/engine/lib/mmap.h"

namespace quorra {
namespace engine {

// Kinds: a view has a parent; a mapped buffer has a map; a buffer with
// neither is heap memory of its own (malloc/realloc, freed with free). Parent
// and map are never both set.
struct MemoryChunk::Buffer {
  Buffer* parent = nullptr;
  char* data = nullptr;
  uint32_t size = 0;
  uint32_t capacity = 0;
  std::atomic<int32_t> references{1};
  MMap* map = nullptr;
};

namespace {

using Buffer = MemoryChunk::Buffer;

void AddReference(Buffer* buffer) { buffer->references.fetch_add(1, std::memory_order_relaxed); }

bool HeldAlone(const Buffer* buffer) {
  return buffer->references.load(std::memory_order_acquire) == 1;
}

// Frees what the buffer holds other than its parent, and clears its fields;
// returns the parent, whose reference the caller must drop.
Buffer* ReleaseOwnBytes(Buffer* buffer) {
  Buffer* parent = buffer->parent;
  if (buffer->map != nullptr) {
    delete buffer->map;
  } else if (parent == nullptr) {
    free(buffer->data);
  }
  buffer->parent = nullptr;
  buffer->map = nullptr;
  buffer->data = nullptr;
  buffer->size = 0;
  buffer->capacity = 0;
  return parent;
}

// Drops one reference; whoever brings the count to 0 releases the buffer.
// The walk up a chain of views is a loop, so a long chain cannot overflow
// the stack.
void DropReference(Buffer* buffer) {
  while (buffer != nullptr &&
         buffer->references.fetch_sub(1, std::memory_order_seq_cst) == 1) {
    Buffer* parent = ReleaseOwnBytes(buffer);
    delete buffer;
    buffer = parent;
  }
}

// Releases the buffer's bytes in place (the record survives).
void ReleaseBytes(Buffer* buffer) { DropReference(ReleaseOwnBytes(buffer)); }

void MakeView(Buffer* source, uint32_t offset, uint32_t length, Buffer* view) {
  AddReference(source);
  view->parent = source;
  view->data = source->data + offset;
  view->size = length;
  view->capacity = length;
}

// Replaces a view's or a map's bytes by n bytes of heap memory: the first
// min(n, size) copied, the rest zero. False, nothing changed, when the
// memory cannot be allocated.
bool CopyIntoOwnMemory(Buffer* buffer, uint32_t n) {
  char* bytes = static_cast<char*>(malloc(n == 0 ? 1 : n));
  if (bytes == nullptr) return false;
  const uint32_t kept = n < buffer->size ? n : buffer->size;
  if (kept > 0) memcpy(bytes, buffer->data, kept);
  if (n > kept) memset(bytes + kept, 0, n - kept);
  ReleaseBytes(buffer);
  buffer->data = bytes;
  buffer->size = n;
  buffer->capacity = n;
  return true;
}

// The capacity that heap memory of n bytes gets on the append path: the
// smallest power of two >= n, or n itself when no 32-bit power covers it.
uint32_t PowerOfTwoCapacity(uint32_t n) {
  if (n > (uint32_t{1} << 31)) return n;
  if (n <= 1) return 1;
  return uint32_t{1} << (32 - __builtin_clz(n - 1));
}

bool ResizeBuffer(Buffer* buffer, uint32_t n, bool power_of_two) {
  if (n == buffer->size) return true;
  if (n == 0) {
    ReleaseBytes(buffer);
    return true;
  }
  if (buffer->parent != nullptr || buffer->map != nullptr) return CopyIntoOwnMemory(buffer, n);
  const uint32_t wanted = power_of_two ? PowerOfTwoCapacity(n) : n;
  if (!(power_of_two && wanted == buffer->capacity)) {
    char* bytes = static_cast<char*>(realloc(buffer->data, wanted));
    if (bytes == nullptr) return false;
    buffer->data = bytes;
    buffer->capacity = wanted;
  }
  if (n > buffer->size) memset(buffer->data + buffer->size, 0, n - buffer->size);
  buffer->size = n;
  return true;
}

// A new heap-memory record holding a copy of the buffer's bytes (none for
// null); null when it cannot be allocated.
Buffer* Clone(const Buffer* buffer) {
  Buffer* clone = new (std::nothrow) Buffer;
  if (clone == nullptr || buffer == nullptr || buffer->size == 0) return clone;
  clone->data = static_cast<char*>(malloc(buffer->size));
  if (clone->data == nullptr) {
    delete clone;
    return nullptr;
  }
  memcpy(clone->data, buffer->data, buffer->size);
  clone->size = buffer->size;
  clone->capacity = buffer->size;
  return clone;
}

bool InsideChunk(uint32_t size, uint32_t offset, uint32_t length) {
  return length != 0 && offset <= size && length <= size - offset;
}

}  // namespace

MemoryChunk::MemoryChunk(MMap* map) {
  buffer_ = new (std::nothrow) Buffer;
  if (map == nullptr) return;
  if (buffer_ == nullptr || map->data() == nullptr || map->size() == 0) {
    delete map;
    return;
  }
  buffer_->map = map;
  buffer_->data = map->data();
  buffer_->size = map->size();
}

MemoryChunk::MemoryChunk(const MemoryChunk& other) : buffer_(other.buffer_) {
  if (buffer_ != nullptr) AddReference(buffer_);
}

MemoryChunk& MemoryChunk::operator=(const MemoryChunk& other) {
  if (other.buffer_ != nullptr) AddReference(other.buffer_);
  Buffer* old = buffer_;
  buffer_ = other.buffer_;
  DropReference(old);
  return *this;
}

MemoryChunk& MemoryChunk::operator=(MemoryChunk&& other) noexcept {
  if (this != &other) {
    Buffer* old = buffer_;
    buffer_ = other.buffer_;
    other.buffer_ = nullptr;
    DropReference(old);
  }
  return *this;
}

void MemoryChunk::Reset() {
  Buffer* old = buffer_;
  buffer_ = nullptr;
  DropReference(old);
}

const char* MemoryChunk::data() const { return buffer_ != nullptr ? buffer_->data : nullptr; }

uint32_t MemoryChunk::size() const { return buffer_ != nullptr ? buffer_->size : 0; }

uint32_t MemoryChunk::capacity() const { return buffer_ != nullptr ? buffer_->capacity : 0; }

char* MemoryChunk::mutable_data() {
  if (buffer_ == nullptr || buffer_->size == 0) return nullptr;
  if (HeldAlone(buffer_)) {
    const bool read_only_map = buffer_->map != nullptr && buffer_->map->mode() == MMAP_READ_ONLY;
    if ((buffer_->parent != nullptr || read_only_map) &&
        !CopyIntoOwnMemory(buffer_, buffer_->size)) {
      return nullptr;
    }
    return buffer_->data;
  }
  Buffer* clone = Clone(buffer_);
  if (clone == nullptr) return nullptr;
  Buffer* old = buffer_;
  buffer_ = clone;
  DropReference(old);
  return buffer_->data;
}

MemoryChunk MemoryChunk::GetSubChunk(uint32_t offset, uint32_t length) const {
  MemoryChunk result;
  if (buffer_ == nullptr || !InsideChunk(buffer_->size, offset, length)) return result;
  result.buffer_ = new (std::nothrow) Buffer;
  if (result.buffer_ != nullptr) MakeView(buffer_, offset, length, result.buffer_);
  return result;
}

bool MemoryChunk::GetSubChunkInto(uint32_t offset, uint32_t length, MemoryChunk* target) const {
  Buffer* source = buffer_;
  if (source == nullptr || target == nullptr || !InsideChunk(source->size, offset, length)) {
    return false;
  }
  Buffer* record = target->buffer_;
  // The target's record is reused when nobody else holds it, unless it is the
  // source itself (a view into this very handle): releasing it would free the
  // bytes the view is to show.
  if (record != nullptr && record != source && HeldAlone(record)) {
    if (record->parent == source) {
      record->data = source->data + offset;
      record->size = length;
      record->capacity = length;
    } else {
      ReleaseBytes(record);
      MakeView(source, offset, length, record);
    }
    return true;
  }
  Buffer* view = new (std::nothrow) Buffer;
  if (view == nullptr) return false;
  MakeView(source, offset, length, view);
  target->buffer_ = view;
  DropReference(record);
  return true;
}

bool MemoryChunk::ResizeImpl(uint32_t n, bool power_of_two) {
  if (buffer_ != nullptr && HeldAlone(buffer_)) return ResizeBuffer(buffer_, n, power_of_two);
  if (buffer_ != nullptr && n == buffer_->size) return true;
  Buffer* fresh = Clone(buffer_);
  if (fresh == nullptr) return false;
  if (!ResizeBuffer(fresh, n, power_of_two)) {
    DropReference(fresh);
    return false;
  }
  Buffer* old = buffer_;
  buffer_ = fresh;
  DropReference(old);
  return true;
}

bool MemoryChunk::Resize(uint32_t n) { return ResizeImpl(n, false); }

bool MemoryChunk::GrowTo(uint32_t n) { return ResizeImpl(n, true); }

void MemoryChunk::FillZero() {
  char* bytes = mutable_data();
  if (bytes != nullptr) memset(bytes, 0, buffer_->size);
}

}  // namespace engine
}  // namespace quorra
