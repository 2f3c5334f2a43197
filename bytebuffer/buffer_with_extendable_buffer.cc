/*
 * Maps a global position onto the fixed base region or the growable additional one and passes the
 * bounded access to ByteArrayUtils. Writes and reservations first go through PrepareWrite, which
 * decides between overwrite, append and refusal and, for an append, enlarges the vector and counts
 * the new bytes as used. Refused accesses set an error flag that nothing here clears, and later
 * valid accesses still work. The checksum runs over used bytes only, not over spare capacity.
 */
#include "bytebuffer/buffer_with_extendable_buffer.h"

#include <algorithm>

#include "base/logging.h"
#include "base/stringprintf.h"
#include "bytebuffer/byte_array_utils.h"
#include "util/hash/crc.h"

BufferWithExtendableBuffer::BufferWithExtendableBuffer(uint32_t max_additional_size)
    : max_additional_size_(max_additional_size) {}

BufferWithExtendableBuffer::BufferWithExtendableBuffer(uint8_t* base, size_t base_size,
                                                       uint32_t max_additional_size)
    : BufferWithExtendableBuffer(static_cast<const uint8_t*>(base), base_size,
                                 max_additional_size) {
  // The delegated constructor leaves base_ null for an empty or refused region, and then the
  // buffer must not become writable either.
  if (base_ != nullptr) writable_base_ = base;
}

BufferWithExtendableBuffer::BufferWithExtendableBuffer(const uint8_t* base, size_t base_size,
                                                       uint32_t max_additional_size)
    : max_additional_size_(max_additional_size) {
  if (base_size > kMaxBaseSize || (base == nullptr && base_size != 0)) {
    LOG(ERROR) << "Cannot use a base region of " << base_size << " bytes.";
    MarkError();
    return;
  }
  base_ = base_size != 0 ? base : nullptr;
  base_size_ = static_cast<int64_t>(base_size);
}

bool BufferWithExtendableBuffer::readUint(int size, int64_t position, uint32_t* value) const {
  CHECK(size >= 1 && size <= 4);
  // Positions and sizes come from stored data: the whole range must lie in
  // one region, computed in 64 bits so that nothing wraps.
  bool ok;
  // The start position alone picks the region. With a base of 8 bytes, 4 bytes at position 6 would
  // end at 10, so the read fails and is not continued in the additional region.
  if (position >= 0 && position < base_size_) {
    ok = position + size <= base_size_ &&
         ByteArrayUtils::readUint(base_, static_cast<size_t>(base_size_), size, position, value);
  } else {
    // A negative position also lands here and fails this first test, before any offset is
    // computed.
    ok = position >= base_size_ &&
         ByteArrayUtils::readUint(additional_.data(), additional_.size(), size,
                                  position - base_size_, value);
  }
  if (!ok) {
    LOG(ERROR) << "Invalid readUint pos=" << position << " size=" << size;
    MarkError();
  }
  return ok;
}

uint32_t BufferWithExtendableBuffer::readUint(int size, int64_t position) const {
  uint32_t value = 0;
  // A stored zero and a failed read both give 0; has_error() or the other overload tells them
  // apart.
  return readUint(size, position, &value) ? value : 0;
}

bool BufferWithExtendableBuffer::ExtendAdditional(int64_t missing) {
  const int64_t length = static_cast<int64_t>(additional_.size());
  // Grows by a full step or by `missing` if that is larger, cut at the maximum. With 131072 bytes
  // allocated, a maximum of 200000 and 1 byte missing, the new length is 200000. The resize may
  // move the vector, so pointers taken from additional_data() do not survive it.
  const int64_t new_length =
      std::min<int64_t>(length + std::max(missing, kExtendStep), max_additional_size_);
  if (new_length < length + missing) return false;
  additional_.resize(static_cast<size_t>(new_length), 0);
  return true;
}

bool BufferWithExtendableBuffer::PrepareWrite(int64_t position, int64_t size) {
  if (position < 0 || size < 0) return Fail();
  if (position >= base_size_) {
    const int64_t total = total_size();
    if (position + size <= total) return true;  // an overwrite in place
    if (position != total) return Fail();       // it would leave a gap
    const int64_t capacity_end = base_size_ + additional_capacity();
    // Spare bytes from an earlier growth are used up first; only the part beyond the allocated end
    // counts as missing.
    if (position + size > capacity_end && !ExtendAdditional(position + size - capacity_end)) {
      return Fail();
    }
    // The bytes count as content from here on, before the caller has stored anything in them.
    used_additional_size_ += size;
    return true;
  }
  // Inside the base region: in place only, never across its end.
  if (writable_base_ == nullptr || position + size > base_size_) return Fail();
  return true;
}

bool BufferWithExtendableBuffer::writeUintAndAdvancePosition(uint32_t value, int size,
                                                             int64_t* position) {
  if (size < 1 || size > 4) {
    LOG(ERROR) << StringPrintf("writeUintAndAdvancePosition() is called with invalid size: %d\n",
                               size);
    CHECK(false);
  }
  const int64_t start = *position;
  if (!PrepareWrite(start, size)) return false;
  bool ok;
  if (start < base_size_) {
    ok = ByteArrayUtils::writeUintAndAdvancePosition(
        writable_base_, static_cast<size_t>(base_size_), value, size, position);
  } else {
    // ByteArrayUtils advances the offset it is given, which here is relative to the vector, so the
    // global position is moved separately.
    int64_t offset = start - base_size_;
    ok = ByteArrayUtils::writeUintAndAdvancePosition(additional_.data(), additional_.size(),
                                                     value, size, &offset);
    if (ok) *position = start + size;
  }
  return ok || Fail();
}

bool BufferWithExtendableBuffer::Reserve(int64_t size) {
  // No bytes need storing: growth fills the vector with zeros, and writes cannot reach past the
  // total size without claiming those bytes.
  return PrepareWrite(total_size(), size);
}

uint32_t BufferWithExtendableBuffer::ComputeChecksum() const {
  const CRC* crc = CRC::Default(32, 0);
  uint64_t lo;
  uint64_t hi;
  crc->Empty(&lo, &hi);
  if (base_size_ > 0) crc->Extend(&lo, &hi, base_, static_cast<uint64_t>(base_size_));
  if (used_additional_size_ > 0) {
    // Passes the used size, not the vector's size, so the result does not depend on how far the
    // region has grown.
    crc->Extend(&lo, &hi, additional_.data(), static_cast<uint64_t>(used_additional_size_));
  }
  crc->Scramble(&lo, &hi);
  return static_cast<uint32_t>(lo);
}
