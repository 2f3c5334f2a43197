// A byte buffer made of two regions addressed by one global position:
//
//   [0, base size)                          the base region: bytes the buffer
//                                           does not own (a memory map or the
//                                           caller's array), used in place;
//   [base size, base size + used size)      the additional region: an owned,
//                                           growable vector.
//
// Integers are big-endian. Every access is checked: a read or write that is
// not wholly inside one region is refused and sets the error flag, which then
// stays set for the buffer's life. Owners test it to detect damaged data.
#ifndef BYTEBUFFER_BUFFER_WITH_EXTENDABLE_BUFFER_H_
#define BYTEBUFFER_BUFFER_WITH_EXTENDABLE_BUFFER_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class BufferWithExtendableBuffer {
 public:
  // The additional region grows by at least this many bytes at a time.
  static constexpr int64_t kExtendStep = 128 * 1024;
  // The largest base region; a larger one is refused (see below).
  static constexpr size_t kMaxBaseSize = 0x7FFFFFFF;

  // An empty base region.
  explicit BufferWithExtendableBuffer(uint32_t max_additional_size);
  // A base region that is written in place (a private writable map, or an
  // array the caller owns and lets the buffer change).
  BufferWithExtendableBuffer(uint8_t* base, size_t base_size, uint32_t max_additional_size);
  // A read-only base region: writes into it are refused.
  BufferWithExtendableBuffer(const uint8_t* base, size_t base_size,
                             uint32_t max_additional_size);
  // A base region larger than kMaxBaseSize is not used: the buffer starts
  // empty with the error flag set.

  BufferWithExtendableBuffer(const BufferWithExtendableBuffer&) = delete;
  BufferWithExtendableBuffer& operator=(const BufferWithExtendableBuffer&) = delete;

  // The `size`-byte number (1 to 4, a fatal check) at `position`; 0 with an
  // ERROR line and the error flag set when its bytes are not all inside one
  // region (the additional region counts its allocated, zeroed bytes too).
  uint32_t readUint(int size, int64_t position) const;
  // The same, reporting success instead of returning 0.
  bool readUint(int size, int64_t position, uint32_t* value) const;

  // Writes the low `size` bytes of `value` at *position and advances it.
  // A write may overwrite bytes of either region in place or append at the
  // total size (growing the additional region); anything else (a gap, a write
  // across the end of the base region, into a read-only base, or beyond the
  // maximum additional size) writes nothing, sets the error flag and gives
  // false. A size outside 1 to 4 is a fatal check.
  bool writeUintAndAdvancePosition(uint32_t value, int size, int64_t* position);
  bool writeUint(uint32_t value, int size, int64_t position) {
    return writeUintAndAdvancePosition(value, size, &position);
  }

  // Appends `size` zero bytes at the total size. False (error flag set) when
  // they do not fit.
  bool Reserve(int64_t size);

  // The degree-32 CRC of the total content (base bytes, then used additional
  // bytes), scrambled: independent of how the bytes are split between the
  // regions.
  uint32_t ComputeChecksum() const;

  int64_t total_size() const { return base_size_ + used_additional_size_; }
  const uint8_t* base_data() const { return base_; }
  int64_t base_size() const { return base_size_; }
  bool base_writable() const { return writable_base_ != nullptr; }
  const uint8_t* additional_data() const { return additional_.data(); }
  int64_t used_additional_size() const { return used_additional_size_; }
  // Allocated bytes of the additional region (used ones and zeroed spare).
  int64_t additional_capacity() const { return static_cast<int64_t>(additional_.size()); }
  uint32_t max_additional_size() const { return max_additional_size_; }

  bool has_error() const { return error_.load(std::memory_order_relaxed); }
  // Records that the content was found damaged. Readers may call it too.
  void MarkError() const { error_.store(true, std::memory_order_relaxed); }

 private:
  // Checks a write of `size` bytes at `position` and, for an append, grows
  // the additional region; sets the error flag and gives false otherwise.
  bool PrepareWrite(int64_t position, int64_t size);
  // Grows the additional vector by at least `missing` bytes.
  bool ExtendAdditional(int64_t missing);
  bool Fail() const {
    MarkError();
    return false;
  }

  const uint8_t* base_ = nullptr;
  uint8_t* writable_base_ = nullptr;  // base_ when it may be written, else null
  int64_t base_size_ = 0;
  std::vector<uint8_t> additional_;
  int64_t used_additional_size_ = 0;
  uint32_t max_additional_size_;
  // Set by readers as well as writers; atomic so that concurrent readers of a
  // damaged buffer do not race on it.
  mutable std::atomic<bool> error_{false};
};

#endif  // BYTEBUFFER_BUFFER_WITH_EXTENDABLE_BUFFER_H_
