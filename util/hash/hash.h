// 32-bit string hashes for in-memory hash tables. Their values are never
// stored, but the tables depend on them being fixed functions of the bytes.
#ifndef UTIL_HASH_HASH_H_
#define UTIL_HASH_HASH_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

// The FarmHash 32-bit fingerprint ("mk" family).
uint32_t Hash32(const char* data, size_t length);

// Hash32 with a fixed twist; the hash of the class registries' name tables.
inline uint32_t HashStringPiece(const char* data, size_t length) {
  return Hash32(data, length) ^ 0x5B;
}

// Fold of 16-bit units through Jenkins' lookup2 mix. The empty input hashes
// to the seed itself.
uint32_t HashStringSeeded(const char* data, size_t length, uint32_t seed);

// The seed of the system's general string hash.
inline constexpr uint32_t kStringHashSeed = 314159265;

// Hash functor over HashStringPiece.
struct StringHash {
  size_t operator()(std::string_view s) const {
    return HashStringPiece(s.data(), s.size());
  }
};

// Hash functor over HashStringSeeded with kStringHashSeed: the hash of
// string-keyed maps and sets.
struct SeededStringHash {
  size_t operator()(std::string_view s) const {
    return HashStringSeeded(s.data(), s.size(), kStringHashSeed);
  }
};

#endif  // UTIL_HASH_HASH_H_
