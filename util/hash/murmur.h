// MurmurHash64A, the 64-bit variant of Austin Appleby's MurmurHash2. Its
// values are stored on disk (a trie's value map), so it is bit-exact with the
// published algorithm on every platform.
#ifndef UTIL_HASH_MURMUR_H_
#define UTIL_HASH_MURMUR_H_

#include <cstddef>
#include <cstdint>

uint64_t MurmurHash64A(const void* data, size_t length, uint64_t seed);

#endif  // UTIL_HASH_MURMUR_H_
