// A cheap, copyable handle to a shared, reference-counted byte buffer: heap
// memory of its own, the region of an owned memory map, or a view of a range
// of another buffer. Copies of a handle share the buffer; the first write
// through a handle whose buffer is shared, a view, or a read-only map copies
// the bytes into heap memory of its own first.
//
//   MemoryChunk file(FileMMap::Create(path, MMAP_READ_ONLY, false, 0, nullptr));
//   MemoryChunk header = file.GetSubChunk(0, 32);     // a view, no copy
//   char* bytes = header.mutable_data();              // now a private copy
//
// A null handle (default constructed, reset, or a failed lookup) and a handle
// whose buffer holds nothing both answer data() == nullptr and size() == 0;
// callers test size() or data(), never the handle itself.
//
// Handles may be copied and dropped on any thread; a buffer is released once.
// Writing through a handle (mutable_data, Resize, GrowTo, FillZero,
// GetSubChunkInto into it) needs that no other thread uses that same handle,
// and never changes bytes another handle sees.
#ifndef QUORRA_ENGINE_LIB_MEMORY_CHUNK_H_
#define QUORRA_ENGINE_LIB_MEMORY_CHUNK_H_

#include <cstdint>

namespace quorra {
namespace engine {

class MMap;

class MemoryChunk {
 public:
  // The shared record behind handles (defined in the .cc file).
  struct Buffer;

  MemoryChunk() = default;
  // Takes ownership of `map` and makes a new buffer over its region. A null
  // map gives an empty chunk; a map without data or of size 0 is deleted at
  // once and gives an empty chunk.
  explicit MemoryChunk(MMap* map);
  MemoryChunk(const MemoryChunk& other);
  MemoryChunk& operator=(const MemoryChunk& other);
  MemoryChunk(MemoryChunk&& other) noexcept : buffer_(other.buffer_) { other.buffer_ = nullptr; }
  MemoryChunk& operator=(MemoryChunk&& other) noexcept;
  ~MemoryChunk() { Reset(); }

  // Drops this handle's reference; the handle becomes null.
  void Reset();

  // The first byte, or null for a null or empty chunk.
  const char* data() const;
  uint32_t size() const;
  // Bytes allocated for heap memory of its own; a view's equals its size; 0
  // for a map or a null chunk.
  uint32_t capacity() const;

  // The chunk's size() bytes for writing, copied into heap memory of this
  // handle's own first unless they already are (or are a writable map). Null
  // for a null or empty chunk, or when the copy cannot be allocated (the
  // handle is then unchanged).
  char* mutable_data();

  // A view of [offset, offset + length), sharing the bytes. The null chunk
  // when this chunk is null, length is 0, the range is not inside, or the
  // view's record cannot be allocated.
  MemoryChunk GetSubChunk(uint32_t offset, uint32_t length) const;
  // The same view, written into *target (which may be this handle); reuses
  // the target's record when the target holds it alone, so that walking many
  // ranges allocates nothing. False, target unchanged, in the cases where
  // GetSubChunk gives the null chunk or when target is null.
  bool GetSubChunkInto(uint32_t offset, uint32_t length, MemoryChunk* target) const;

  // Makes the chunk exactly n bytes long: keeps the first min(n, size())
  // bytes and zero-fills any growth; a changed size leaves a capacity of
  // exactly n. Resizing the null chunk makes heap memory; resizing to 0
  // releases the bytes. False on allocation failure, the chunk unchanged.
  bool Resize(uint32_t n);
  // As Resize, but heap memory gets the smallest power-of-two capacity >= n
  // (n itself above 2^31) and is not reallocated while that stays the same:
  // the append path, O(log n) reallocations for n appends.
  bool GrowTo(uint32_t n);
  // Sets all size() bytes to 0 (through mutable_data).
  void FillZero();

 private:
  bool ResizeImpl(uint32_t n, bool power_of_two);

  Buffer* buffer_ = nullptr;
};

}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_LIB_MEMORY_CHUNK_H_
