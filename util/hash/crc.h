// Table-driven CRC engines of degree 8 to 128.
//
// Stored checksums and fingerprints depend on every bit of these engines: the
// reflected byte step, the initial value (the polynomial itself), the absence
// of a final XOR, and the scramble constant and rotation.
//
//   const CRC* crc = CRC::Default(32, 0);
//   uint64_t lo, hi;
//   crc->Empty(&lo, &hi);
//   crc->Extend(&lo, &hi, data, size);
//   crc->Scramble(&lo, &hi);          // only for stored checksums
//
// A value is two 64-bit words (lo, hi). Engines of degree up to 64 keep their
// value in the low `degree` bits of lo and never touch hi.
#ifndef UTIL_HASH_CRC_H_
#define UTIL_HASH_CRC_H_

#include <cstddef>
#include <cstdint>

class CRC {
 public:
  virtual ~CRC();

  // The shared engine of `degree`'s default polynomial (8 <= degree <= 128,
  // fatal otherwise), created on first use and kept until the process ends.
  // Callers keep the pointer and never delete it. Safe from any thread.
  static CRC* Default(int degree, size_t roll_length);

  // A new engine owned by the caller. The polynomial is given in reflected
  // form (the coefficient of x^0 in bit degree-1) and must not be zero.
  static CRC* New(uint64_t lo, uint64_t hi, int degree, size_t roll_length);

  // The value of the empty string: the polynomial words.
  virtual void Empty(uint64_t* lo, uint64_t* hi) const = 0;

  // Extends the value by `length` bytes. Extending by A and then by B equals
  // extending by A followed by B in one call.
  virtual void Extend(uint64_t* lo, uint64_t* hi, const void* bytes,
                      uint64_t length) const = 0;

  // The same as Extend() over `count` zero bytes, in time logarithmic in
  // `count`.
  virtual void ExtendByZeroes(uint64_t* lo, uint64_t* hi, uint64_t count) const = 0;

  // The final transform of stored checksums, and its inverse.
  virtual void Scramble(uint64_t* lo, uint64_t* hi) const = 0;
  virtual void Unscramble(uint64_t* lo, uint64_t* hi) const = 0;

  // For the value of a window of roll-length bytes whose first byte is
  // `outgoing`: the value of the window moved on by one byte, `incoming`
  // appended.
  virtual void Roll(uint64_t* lo, uint64_t* hi, uint8_t outgoing,
                    uint8_t incoming) const = 0;

 protected:
  CRC() = default;
  CRC(const CRC&) = delete;
  CRC& operator=(const CRC&) = delete;
};

#endif  // UTIL_HASH_CRC_H_
