#include "util/hash/crc.h"

#include <cstring>
#include <type_traits>
#include <vector>

#include "base/byte_reader.h"
#include "base/logging.h"
#include "base/mutex.h"

namespace crc_internal {
namespace {

// A 128-bit word with just the operations the engines need; the platform has
// no native 128-bit integer.
struct Uint128 {
  uint64_t lo = 0;
  uint64_t hi = 0;

  constexpr Uint128() = default;
  constexpr Uint128(uint64_t l, uint64_t h) : lo(l), hi(h) {}
  explicit constexpr Uint128(int v) : lo(static_cast<uint64_t>(v)), hi(0) {}

  friend Uint128 operator^(Uint128 a, Uint128 b) { return {a.lo ^ b.lo, a.hi ^ b.hi}; }
  friend Uint128 operator|(Uint128 a, Uint128 b) { return {a.lo | b.lo, a.hi | b.hi}; }
  friend Uint128 operator&(Uint128 a, Uint128 b) { return {a.lo & b.lo, a.hi & b.hi}; }
  friend Uint128 operator+(Uint128 a, Uint128 b) {
    uint64_t lo = a.lo + b.lo;
    return {lo, a.hi + b.hi + (lo < a.lo ? 1 : 0)};
  }
  friend Uint128 operator-(Uint128 a, Uint128 b) {
    return {a.lo - b.lo, a.hi - b.hi - (a.lo < b.lo ? 1 : 0)};
  }
  // Shifts by 0 <= n < 128.
  friend Uint128 operator>>(Uint128 a, int n) {
    if (n == 0) return a;
    if (n >= 64) return {a.hi >> (n - 64), 0};
    return {(a.lo >> n) | (a.hi << (64 - n)), a.hi >> n};
  }
  friend Uint128 operator<<(Uint128 a, int n) {
    if (n == 0) return a;
    if (n >= 64) return {0, a.lo << (n - 64)};
    return {a.lo << n, (a.hi << n) | (a.lo >> (64 - n))};
  }
  Uint128& operator^=(Uint128 b) { return *this = *this ^ b; }
  explicit operator bool() const { return (lo | hi) != 0; }
};

inline unsigned LowByte(uint32_t v) { return v & 0xFF; }
inline unsigned LowByte(uint64_t v) { return v & 0xFF; }
inline unsigned LowByte(Uint128 v) { return v.lo & 0xFF; }
inline bool IsOdd(uint32_t v) { return v & 1; }
inline bool IsOdd(uint64_t v) { return v & 1; }
inline bool IsOdd(Uint128 v) { return v.lo & 1; }

template <typename Word>
Word FromWords(uint64_t lo, uint64_t hi) {
  if constexpr (std::is_same_v<Word, Uint128>) {
    return Word(lo, hi);
  } else {
    (void)hi;
    return static_cast<Word>(lo);
  }
}

// Engines of degree up to 64 keep hi as it is (0 after Empty()).
template <typename Word>
void ToWords(Word v, uint64_t* lo, uint64_t* hi) {
  if constexpr (std::is_same_v<Word, Uint128>) {
    *lo = v.lo;
    *hi = v.hi;
  } else {
    (void)hi;
    *lo = v;
  }
}


constexpr uint64_t kScramble32 = 0x2E76E41B;
constexpr uint64_t kScramble64 = 0xF9CE5EB02E76E41BULL;

// Runs of zero bytes are handled in units of 256 bytes, one table row of
// powers of x per nibble of the unit count (a 64-bit count has 14 of them).
constexpr int kZeroesNibbles = 14;

}  // namespace

// Fields and checks shared by every engine.
class CRCImpl : public CRC {
 public:
  ~CRCImpl() override { CHECK(!this->is_default_); }

  // Builds the tables from the fields; runs once, before first use.
  virtual void InitTables() = 0;

 protected:
  CRCImpl() = default;

 private:
  friend class ::CRC;

  bool is_default_ = false;
  CRCImpl* next_ = nullptr;  // the next engine in the default cache

 protected:
  size_t roll_length_ = 0;
  int degree_ = 0;
  int rotation_ = 0;  // degree / 2 + 1
  uint64_t poly_lo_ = 0;
  uint64_t poly_hi_ = 0;
};

namespace {

// The engine over one word type. Values live in the low degree bits of the
// word, in reflected form: bit degree-1 is the coefficient of x^0, bit 0 the
// coefficient of x^(degree-1).
template <typename Word>
class CRCWord : public CRCImpl {
 public:
  void Empty(uint64_t* lo, uint64_t* hi) const override {
    *lo = poly_lo_;
    *hi = poly_hi_;
  }

  void Extend(uint64_t* lo, uint64_t* hi, const void* bytes,
              uint64_t length) const override {
    Word v = FromWords<Word>(*lo, *hi);
    v = ExtendBytes(v, static_cast<const uint8_t*>(bytes), length);
    ToWords(v, lo, hi);
  }

  void ExtendByZeroes(uint64_t* lo, uint64_t* hi, uint64_t count) const override {
    ToWords(Zeroes(FromWords<Word>(*lo, *hi), count), lo, hi);
  }

  void Scramble(uint64_t* lo, uint64_t* hi) const override {
    Word v = (FromWords<Word>(*lo, *hi) + ScrambleConstant()) & mask_;
    v = ((v >> rotation_) | (v << (degree_ - rotation_))) & mask_;
    ToWords(v, lo, hi);
  }

  void Unscramble(uint64_t* lo, uint64_t* hi) const override {
    Word v = FromWords<Word>(*lo, *hi);
    v = ((v << rotation_) | (v >> (degree_ - rotation_))) & mask_;
    v = (v - ScrambleConstant()) & mask_;
    ToWords(v, lo, hi);
  }

  void Roll(uint64_t* lo, uint64_t* hi, uint8_t outgoing,
            uint8_t incoming) const override {
    Word v = FromWords<Word>(*lo, *hi);
    v = roll_[outgoing] ^ Step(v, incoming);
    ToWords(v, lo, hi);
  }

  void InitTables() override {
    poly_ = FromWords<Word>(poly_lo_, poly_hi_);
    mask_ = Word(0);
    for (int i = 0; i < degree_; ++i) mask_ = mask_ | (Word(1) << i);
    one_ = Word(1) << (degree_ - 1);

    // The byte table: T[0x80] is the polynomial, each smaller power of two
    // is one step of x further, and the rest follow by linearity.
    Word* t = slices_[0];
    t[0] = Word(0);
    t[0x80] = poly_;
    for (int d = 0x40; d != 0; d >>= 1) {
      t[d] = (t[2 * d] >> 1) ^ (IsOdd(t[2 * d]) ? poly_ : Word(0));
    }
    for (int j = 2; j <= 128; j <<= 1) {
      for (int k = j + 1; k < 2 * j; ++k) t[k] = t[j] ^ t[k - j];
    }

    // Slice j gives a byte's contribution when j more bytes follow it.
    for (int j = 1; j < kSlices; ++j) {
      for (int b = 0; b < 256; ++b) slices_[j][b] = Step(slices_[j - 1][b], 0);
    }

    // zeroes_[n][i - 1] = x^(8 * 256 * i * 16^n).
    Word base = one_;
    for (int i = 0; i < 256; ++i) base = Step(base, 0);
    for (int n = 0; n < kZeroesNibbles; ++n) {
      Word power = base;
      for (int i = 1; i <= 15; ++i) {
        zeroes_[n][i - 1] = power;
        power = MultiplyMod(power, base);
      }
      base = power;  // base^16
    }

    // Roll table. For a window W of L bytes, value(W) = p x^8L + W x^d; moving
    // the window on by one byte differs from one plain byte step by
    // out x^(8L+d) + p x^8L + p x^(8L+8), which R[out] supplies.
    Word x8l = Zeroes(one_, roll_length_);
    Word x8l8 = Step(x8l, 0);
    Word constant = MultiplyMod(poly_, x8l) ^ MultiplyMod(poly_, x8l8);
    for (int b = 0; b < 256; ++b) roll_[b] = MultiplyMod(t[b], x8l) ^ constant;
  }

 private:
  // The native words take eight bytes per step; the 128-bit engine, which
  // nothing uses on a hot path, goes byte by byte.
  static constexpr bool kSliced = !std::is_same_v<Word, Uint128>;
  static constexpr int kSlices = kSliced ? 8 : 1;

  static Word ScrambleConstant() {
    return FromWords<Word>(sizeof(Word) == 4 ? kScramble32 : kScramble64, 0);
  }

  // v x^8 + b x^d: one byte through the register.
  Word Step(Word v, uint8_t b) const {
    return slices_[0][LowByte(v) ^ b] ^ (v >> 8);
  }

  Word ExtendBytes(Word v, const uint8_t* p, uint64_t n) const {
    if constexpr (kSliced) {
      // The register's bytes enter the next eight message bytes, so a whole
      // group of eight is eight independent table lookups.
      for (; n >= 8; n -= 8, p += 8) {
        if constexpr (sizeof(Word) == 4) {
          uint32_t a = DecodeLittleEndian<uint32_t>(p) ^ v;
          uint32_t b = DecodeLittleEndian<uint32_t>(p + 4);
          v = slices_[7][a & 0xFF] ^ slices_[6][(a >> 8) & 0xFF] ^
              slices_[5][(a >> 16) & 0xFF] ^ slices_[4][a >> 24] ^
              slices_[3][b & 0xFF] ^ slices_[2][(b >> 8) & 0xFF] ^
              slices_[1][(b >> 16) & 0xFF] ^ slices_[0][b >> 24];
        } else {
          uint64_t a = DecodeLittleEndian<uint64_t>(p) ^ v;
          v = slices_[7][a & 0xFF] ^ slices_[6][(a >> 8) & 0xFF] ^
              slices_[5][(a >> 16) & 0xFF] ^ slices_[4][(a >> 24) & 0xFF] ^
              slices_[3][(a >> 32) & 0xFF] ^ slices_[2][(a >> 40) & 0xFF] ^
              slices_[1][(a >> 48) & 0xFF] ^ slices_[0][a >> 56];
        }
      }
    }
    for (; n > 0; --n, ++p) v = Step(v, *p);
    return v;
  }

  // a * b modulo the polynomial (carry-less), both in register form.
  Word MultiplyMod(Word a, Word b) const {
    Word product = Word(0);
    for (int i = 0; i < degree_; ++i) {
      // Bit degree-1-i of a is its coefficient of x^i; b is b0 * x^i here.
      if (IsOdd(a >> (degree_ - 1 - i))) product ^= b;
      b = (b >> 1) ^ (IsOdd(b) ? poly_ : Word(0));
    }
    return product;
  }

  Word Zeroes(Word v, uint64_t count) const {
    for (unsigned i = count & 0xFF; i > 0; --i) v = Step(v, 0);
    uint64_t units = count >> 8;
    for (int n = 0; units != 0; ++n, units >>= 4) {
      unsigned nibble = units & 0xF;
      if (nibble != 0) v = MultiplyMod(v, zeroes_[n][nibble - 1]);
    }
    return v;
  }

  Word poly_{};
  Word mask_{};
  Word one_{};  // x^0
  Word slices_[kSlices][256];
  Word roll_[256];
  Word zeroes_[kZeroesNibbles][15];
};

}  // namespace

// Degrees 8 to 32, 32-bit arithmetic.
class CRC32 final : public CRCWord<uint32_t> {};
// Degrees 33 to 64, 64-bit arithmetic.
class CRC64 final : public CRCWord<uint64_t> {};
// Degrees 65 to 128, two 64-bit words.
class CRC128 final : public CRCWord<Uint128> {};

}  // namespace crc_internal

namespace {

// Reflected polynomials of the default engines, lo and hi words. Degrees 16,
// 32 and 64 are part of stored formats. The others only need to be fixed and
// non-zero: they are drawn from a fixed generator, with the x^0 coefficient
// (bit degree-1) set.
void DefaultPolynomial(int degree, uint64_t* lo, uint64_t* hi) {
  switch (degree) {
    case 16: *lo = 0x9F18; *hi = 0; return;
    case 32: *lo = 0xB9E50C1D; *hi = 0; return;
    case 64: *lo = 0xAB0547580DAAC74EULL; *hi = 0; return;
    default: break;
  }
  auto splitmix64 = [](uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
  };
  uint64_t l = splitmix64(static_cast<uint64_t>(degree));
  uint64_t h = splitmix64(static_cast<uint64_t>(degree) + 0x100);
  if (degree <= 64) {
    if (degree < 64) l &= (uint64_t{1} << degree) - 1;
    l |= uint64_t{1} << (degree - 1);
    h = 0;
  } else {
    if (degree < 128) h &= (uint64_t{1} << (degree - 64)) - 1;
    h |= uint64_t{1} << (degree - 65);
  }
  *lo = l;
  *hi = h;
}

constexpr int kMaxDegree = 128;

// The default cache: one list of engines per degree, linked through their
// next_ fields. The lock is constant-initialised and the engines are never
// destroyed, so callers during load or at process exit are safe.
Mutex defaults_mu;
crc_internal::CRCImpl* default_engines[kMaxDegree + 1];

}  // namespace

CRC::~CRC() = default;

CRC* CRC::New(uint64_t lo, uint64_t hi, int degree, size_t roll_length) {
  CHECK(8 <= degree && degree <= 128);
  CHECK(lo != 0 || hi != 0);
  crc_internal::CRCImpl* crc;
  if (degree <= 32) {
    crc = new crc_internal::CRC32();
  } else if (degree <= 64) {
    crc = new crc_internal::CRC64();
  } else {
    crc = new crc_internal::CRC128();
  }
  crc->roll_length_ = roll_length;
  crc->degree_ = degree;
  crc->rotation_ = degree / 2 + 1;
  crc->poly_lo_ = lo;
  crc->poly_hi_ = hi;
  crc->InitTables();
  return crc;
}

CRC* CRC::Default(int degree, size_t roll_length) {
  CHECK(8 <= degree && degree <= 128);
  {
    ReaderMutexLock lock(&defaults_mu);
    for (crc_internal::CRCImpl* e = default_engines[degree]; e != nullptr; e = e->next_) {
      if (e->roll_length_ == roll_length) return e;
    }
  }
  MutexLock lock(&defaults_mu);
  // Another thread may have made it between the two locks.
  for (crc_internal::CRCImpl* e = default_engines[degree]; e != nullptr; e = e->next_) {
    if (e->roll_length_ == roll_length) return e;
  }
  uint64_t lo, hi;
  DefaultPolynomial(degree, &lo, &hi);
  auto* crc = static_cast<crc_internal::CRCImpl*>(New(lo, hi, degree, roll_length));
  crc->is_default_ = true;
  crc->next_ = default_engines[degree];
  default_engines[degree] = crc;
  return crc;
}
