/*
 * Moves items between data images and memory, with a cursor for reads and a persister for writes.
 * Readers first locate the bytes inside the range, then work out the next cursor, and only then
 * store results, so a failed bounds check changes nothing. The chunk overloads either pass the
 * chunk's bytes to the range readers or hand out sub-chunks. Writers emit an item's length, bytes
 * and padding in that order and stop at the first refusal; both sides take the padding from
 * PaddingOf, which keeps them in step.
 */
#include "quorra/engine/lib/storage_stream.h"

#include <cstring>

#include "base/byte_reader.h"

namespace quorra {
namespace engine {

// Readers copy integers with memcpy and do no byte swap, so a big-endian host would get them
// reversed.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "images store integers as the host does: little-endian");

namespace {

// The cursor after skipping `padding` from `position`; an end the 32-bit
// cursor cannot hold is refused (no image reaches it).
bool Advance(uint64_t position, uint64_t padding, uint32_t* cursor) {
  // The sum is made in 64 bits, where a 32-bit cursor, an item length and its padding cannot wrap.
  const uint64_t end = position + padding;
  if (end > UINT32_MAX) return false;
  *cursor = static_cast<uint32_t>(end);
  return true;
}

// Points *bytes at the n bytes at `cursor` inside [base, base + size).
bool LocateBytes(const char* base, uint32_t size, uint32_t cursor, uint32_t n,
                 const uint8_t** bytes) {
  ByteReader reader(base, size);
  return reader.Seek(cursor) && reader.ReadBytes(n, bytes);
}

// Persister writes take a signed 32-bit length: larger runs go in pieces.
bool WriteBytes(const void* bytes, uint64_t n, StoragePersisterInterface* persister) {
  // 2^30 fits a signed 32-bit length. The longest run, 4294967295 bytes, goes out as three full
  // pieces and one of 1073741823.
  constexpr uint64_t kPiece = uint64_t{1} << 30;
  const char* p = static_cast<const char*>(bytes);
  while (n > 0) {
    const uint64_t piece = n < kPiece ? n : kPiece;
    if (!persister->Write(p, static_cast<int32_t>(piece))) return false;
    p += piece;
    n -= piece;
  }
  return true;
}

// Padding longer than the zero block goes in pieces: n = 100 at align 256 needs 156 bytes, written
// as 64, 64 and 28. With no padding due, the persister is not called.
bool WritePadding(uint64_t n, uint32_t align, StoragePersisterInterface* persister) {
  static const char kZeros[64] = {};
  uint64_t padding = PaddingOf(n, align);
  while (padding > 0) {
    const uint64_t piece = padding < sizeof(kZeros) ? padding : sizeof(kZeros);
    if (!persister->Write(kZeros, static_cast<int32_t>(piece))) return false;
    padding -= piece;
  }
  return true;
}

}  // namespace

// A string of 21 bytes counts as 25 with its length field; 25 % 8 is 1, so 7 zero bytes follow.
// Returning early for align 0 also keeps the division below from dividing by zero.
uint64_t PaddingOf(uint64_t n, uint32_t align) {
  if (align <= 1) return 0;
  const uint64_t rest = n % align;
  return rest == 0 ? 0 : align - rest;
}

bool ReadFromBuffer(const char* base, uint32_t size, uint32_t n, uint32_t* cursor,
                    void* destination) {
  const uint8_t* bytes;
  if (cursor == nullptr || !LocateBytes(base, size, *cursor, n, &bytes)) return false;
  // The guard lets a read of zero bytes pass a null destination, which memcpy does not allow.
  if (n > 0) memcpy(destination, bytes, n);
  *cursor += n;
  return true;
}

bool ReadFromBufferAligned(const char* base, uint32_t size, uint32_t n, uint32_t align,
                           uint32_t* cursor, void* destination) {
  const uint8_t* bytes;
  uint32_t next;
  if (cursor == nullptr || !LocateBytes(base, size, *cursor, n, &bytes) ||
      !Advance(uint64_t{*cursor} + n, PaddingOf(n, align), &next)) {
    return false;
  }
  // Copied only after both the bytes and the next cursor have been accepted, so a refused read
  // leaves the destination as it was.
  if (n > 0) memcpy(destination, bytes, n);
  *cursor = next;
  return true;
}

namespace {

// Reads the u32 length and locates the bytes; *end is the offset past them.
bool LocateString(const char* base, uint32_t size, uint32_t cursor, uint32_t* length,
                  const uint8_t** bytes) {
  ByteReader reader(base, size);
  // The length comes from the image and is not trusted: ReadBytes checks it against what remains
  // after the length field.
  return reader.Seek(cursor) && reader.ReadU32LE(length) && reader.ReadBytes(*length, bytes);
}

}  // namespace

bool ReadLengthPrefixedString(const char* base, uint32_t size, uint32_t* cursor,
                              std::string* out) {
  uint32_t length;
  const uint8_t* bytes;
  if (cursor == nullptr || out == nullptr || !LocateString(base, size, *cursor, &length, &bytes)) {
    return false;
  }
  out->assign(reinterpret_cast<const char*>(bytes), length);
  *cursor += 4 + length;
  return true;
}

bool ReadLengthPrefixedStringAligned(const char* base, uint32_t size, uint32_t align,
                                     uint32_t* cursor, std::string* out) {
  uint32_t length;
  const uint8_t* bytes;
  uint32_t next;
  if (cursor == nullptr || out == nullptr ||
      !LocateString(base, size, *cursor, &length, &bytes) ||
      !Advance(uint64_t{*cursor} + 4 + length, PaddingOf(uint64_t{4} + length, align), &next)) {
    return false;
  }
  out->assign(reinterpret_cast<const char*>(bytes), length);
  *cursor = next;
  return true;
}

// Stricter than the other string readers, since the padding must lie inside the range too: a
// 21-byte name at align 8 takes 32 bytes, and a range of 31 is refused.
bool ReadClassName(const char* base, uint32_t size, uint32_t align, uint32_t* cursor,
                   std::string* out) {
  if (cursor == nullptr || out == nullptr) return false;
  ByteReader reader(base, size);
  uint32_t length;
  if (!reader.Seek(*cursor) || !reader.ReadU32LE(&length)) return false;
  // Kept in 64 bits because a length near 2^32 would wrap a 32-bit total to a small number. Seek
  // has already shown that the cursor is not past `size`, so the subtraction below cannot wrap
  // either.
  const uint64_t total = uint64_t{4} + length + PaddingOf(uint64_t{4} + length, align);
  if (length > kMaxClassNameLength || total > size - uint64_t{*cursor}) return false;
  const uint8_t* name;
  if (!reader.ReadBytes(length, &name)) return false;
  out->assign(reinterpret_cast<const char*>(name), length);
  // The cursor moves only after this loop, so a non-ASCII name empties *out but leaves the cursor
  // on the head.
  for (uint32_t i = 0; i < length; ++i) {
    if (name[i] >= 0x80) {
      out->clear();
      return false;
    }
  }
  *cursor += static_cast<uint32_t>(total);
  return true;
}

bool ReadMemoryChunk(const MemoryChunk& chunk, uint32_t n, uint32_t* cursor, MemoryChunk* out) {
  return ReadMemoryChunkAligned(chunk, n, 1, cursor, out);
}

bool ReadMemoryChunkAligned(const MemoryChunk& chunk, uint32_t n, uint32_t align,
                            uint32_t* cursor, MemoryChunk* out) {
  const uint8_t* bytes;
  uint32_t next;
  if (cursor == nullptr || out == nullptr ||
      !LocateBytes(chunk.data(), chunk.size(), *cursor, n, &bytes) ||
      !Advance(uint64_t{*cursor} + n, PaddingOf(n, align), &next)) {
    return false;
  }
  // `out` may be the same object as `chunk`, so from here on nothing may read `chunk` again; the
  // next cursor is already worked out.
  if (n == 0) {
    out->Reset();
  } else if (!chunk.GetSubChunkInto(*cursor, n, out)) {
    return false;
  }
  *cursor = next;
  return true;
}

bool ReadSizedMemoryChunkAligned(const MemoryChunk& chunk, uint32_t align, uint32_t* cursor,
                                 MemoryChunk* out) {
  if (cursor == nullptr) return false;
  // Works on a copy, so that when the length reads well but the block does not fit, the caller's
  // cursor still points at the length.
  uint32_t position = *cursor;
  uint64_t length;
  if (!ReadFromBufferAligned(chunk.data(), chunk.size(), 8, align, &position, &length) ||
      !ReadMemoryChunkAligned(chunk, static_cast<uint32_t>(length), align, &position, out)) {
    return false;
  }
  *cursor = position;
  return true;
}

bool ReadFromBuffer(const MemoryChunk& chunk, uint32_t n, uint32_t* cursor, void* destination) {
  return ReadFromBuffer(chunk.data(), chunk.size(), n, cursor, destination);
}

bool ReadFromBufferAligned(const MemoryChunk& chunk, uint32_t n, uint32_t align,
                           uint32_t* cursor, void* destination) {
  return ReadFromBufferAligned(chunk.data(), chunk.size(), n, align, cursor, destination);
}

bool ReadLengthPrefixedStringAligned(const MemoryChunk& chunk, uint32_t align, uint32_t* cursor,
                                     std::string* out) {
  return ReadLengthPrefixedStringAligned(chunk.data(), chunk.size(), align, cursor, out);
}

bool ReadClassName(const MemoryChunk& chunk, uint32_t align, uint32_t* cursor, std::string* out) {
  return ReadClassName(chunk.data(), chunk.size(), align, cursor, out);
}

bool WriteToBuffer(const void* source, uint32_t n, uint32_t capacity, uint32_t* cursor,
                   char* destination) {
  // The range is checked even for n = 0, so a cursor past the capacity fails although nothing
  // would be copied.
  if (cursor == nullptr || !byte_reader_internal::InRange(capacity, *cursor, n)) return false;
  if (n > 0) {
    if (source == nullptr || destination == nullptr) return false;
    memcpy(destination + *cursor, source, n);
  }
  *cursor += n;
  return true;
}

bool WriteAligned(const void* bytes, uint32_t n, uint32_t align,
                  StoragePersisterInterface* persister) {
  if (persister == nullptr || (n > 0 && bytes == nullptr)) return false;
  return WriteBytes(bytes, n, persister) && WritePadding(n, align, persister);
}

bool WriteLengthPrefixedString(const void* bytes, uint32_t n, uint32_t align,
                               StoragePersisterInterface* persister) {
  if (persister == nullptr || (n > 0 && bytes == nullptr)) return false;
  uint8_t length[4];
  // Lowest byte first: n = 300 gives 2C 01 00 00.
  for (int i = 0; i < 4; ++i) length[i] = static_cast<uint8_t>(n >> (8 * i));
  return WriteBytes(length, sizeof(length), persister) && WriteBytes(bytes, n, persister) &&
         WritePadding(uint64_t{4} + n, align, persister);
}

bool WriteMemoryChunkAligned(const MemoryChunk& chunk, uint32_t align,
                             StoragePersisterInterface* persister) {
  return WriteAligned(chunk.data(), chunk.size(), align, persister);
}

// Length and bytes are padded as two separate items. Five bytes at align 8 take 8 + 0 and 5 + 3,
// 16 in all; at align 16 the length alone takes 16.
bool WriteSizedMemoryChunk(const MemoryChunk& chunk, uint32_t align,
                           StoragePersisterInterface* persister) {
  uint8_t length[8];
  const uint64_t size = chunk.size();
  for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(size >> (8 * i));
  return WriteAligned(length, sizeof(length), align, persister) &&
         WriteMemoryChunkAligned(chunk, align, persister);
}

}  // namespace engine
}  // namespace quorra
