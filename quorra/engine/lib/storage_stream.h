// Reading and writing data images: sequences of little-endian integers,
// length-prefixed byte strings (u32 length, then the bytes) and sized blocks
// (u64 length, then the bytes), each followed, when written or read with an
// alignment, by zero bytes up to a multiple of the alignment counted over the
// item's own length (4 + L for a string), not over the cursor.
//
//   uint32_t cursor = 0;
//   std::string name;
//   if (!ReadClassName(base, size, 8, &cursor, &name)) return LoadError();
//   uint32_t count;
//   if (!ReadFromBufferAligned(base, size, 4, 8, &cursor, &count)) ...
//
// Readers treat every byte as outside input: a read that does not fit fails,
// leaving the cursor and the outputs as they were. A cursor may pass the end
// by an item's padding; every later read then fails. Integers are copied as
// stored, little-endian being the order of every host the system runs on.
//
// Writers return false at the first failed persister write; what was written
// stays in the sink.
#ifndef QUORRA_ENGINE_LIB_STORAGE_STREAM_H_
#define QUORRA_ENGINE_LIB_STORAGE_STREAM_H_

#include <cstdint>
#include <string>

#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/storage_persister.h"

namespace quorra {
namespace engine {

// The longest class name a data-file head may hold.
constexpr uint32_t kMaxClassNameLength = 128;

// The zero bytes that follow an item of n bytes at `align` (0 or 1: none).
uint64_t PaddingOf(uint64_t n, uint32_t align);

// Over a byte range [base, base + size), *cursor an offset from base.

// Copies n bytes at the cursor to `destination` and advances the cursor.
bool ReadFromBuffer(const char* base, uint32_t size, uint32_t n, uint32_t* cursor,
                    void* destination);
// As ReadFromBuffer, then skips the padding of n.
bool ReadFromBufferAligned(const char* base, uint32_t size, uint32_t n, uint32_t align,
                           uint32_t* cursor, void* destination);
// A u32 length and that many bytes into *out.
bool ReadLengthPrefixedString(const char* base, uint32_t size, uint32_t* cursor,
                              std::string* out);
// As ReadLengthPrefixedString, then skips the padding of 4 + length.
bool ReadLengthPrefixedStringAligned(const char* base, uint32_t size, uint32_t align,
                                     uint32_t* cursor, std::string* out);
// The head of a self-describing data file: a length-prefixed ASCII class name
// of at most kMaxClassNameLength bytes, whose padded total must lie inside
// the range. A name with a byte of 0x80 or above fails and leaves *out empty.
bool ReadClassName(const char* base, uint32_t size, uint32_t align, uint32_t* cursor,
                   std::string* out);

// Over a MemoryChunk: the outputs are views, never copies.

// *out becomes a view of n bytes at the cursor (the null chunk for n = 0).
// `out` may be `&chunk`.
bool ReadMemoryChunk(const MemoryChunk& chunk, uint32_t n, uint32_t* cursor, MemoryChunk* out);
// As ReadMemoryChunk, then skips the padding of n.
bool ReadMemoryChunkAligned(const MemoryChunk& chunk, uint32_t n, uint32_t align,
                            uint32_t* cursor, MemoryChunk* out);
// A sized block: the u64 length read aligned (its upper 32 bits ignored),
// then ReadMemoryChunkAligned of that length.
bool ReadSizedMemoryChunkAligned(const MemoryChunk& chunk, uint32_t align, uint32_t* cursor,
                                 MemoryChunk* out);
// The range readers over a chunk's bytes, for convenience.
bool ReadFromBuffer(const MemoryChunk& chunk, uint32_t n, uint32_t* cursor, void* destination);
bool ReadFromBufferAligned(const MemoryChunk& chunk, uint32_t n, uint32_t align,
                           uint32_t* cursor, void* destination);
bool ReadLengthPrefixedStringAligned(const MemoryChunk& chunk, uint32_t align, uint32_t* cursor,
                                     std::string* out);
bool ReadClassName(const MemoryChunk& chunk, uint32_t align, uint32_t* cursor, std::string* out);

// Copies n bytes to destination + *cursor and advances the cursor; false
// when fewer than n bytes of `capacity` remain there.
bool WriteToBuffer(const void* source, uint32_t n, uint32_t capacity, uint32_t* cursor,
                   char* destination);

// To a persister.

// The n bytes, then the padding of n.
bool WriteAligned(const void* bytes, uint32_t n, uint32_t align,
                  StoragePersisterInterface* persister);
// u32 n, the bytes, then the padding of 4 + n.
bool WriteLengthPrefixedString(const void* bytes, uint32_t n, uint32_t align,
                               StoragePersisterInterface* persister);
// The chunk's bytes, then the padding of its size.
bool WriteMemoryChunkAligned(const MemoryChunk& chunk, uint32_t align,
                             StoragePersisterInterface* persister);
// A sized block: u64 size written aligned, then WriteMemoryChunkAligned.
bool WriteSizedMemoryChunk(const MemoryChunk& chunk, uint32_t align,
                           StoragePersisterInterface* persister);

}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_LIB_STORAGE_STREAM_H_
