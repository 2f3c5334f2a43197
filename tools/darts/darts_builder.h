// Writes the images that quorra::engine::hmm::DartsCloneTrie reads: a
// double array of darts-clone's unit format, the hashed value map that turns
// a key's text into a dense key index, and the whole trie image. For tests,
// benchmarks and tools; such tries are never built on the device.
#ifndef TOOLS_DARTS_DARTS_BUILDER_H_
#define TOOLS_DARTS_DARTS_BUILDER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace darts_tools {

// The unit array (4-byte little-endian units) of a double array over
// distinct keys, none of which holds a 0 byte. Key i's leaf holds values[i]
// (below 2^31), or 0 when `values` is null. False with a message in *error
// for a refused key set.
bool BuildDoubleArray(const std::vector<std::string>& keys, const std::vector<uint32_t>* values,
                      std::string* units, std::string* error);

// The value-map image (u64 seed, u32 n, 4 zero bytes, bit vectors A and B as
// sized marisa bit-vector images) over distinct keys, with n = 2K + 1. Seeds
// are tried from `seed` upward until every key can be given a position of
// its own among its two hashed ones. key_index[i] receives the index of
// keys[i], a permutation of 0..K-1.
bool BuildValueMap(const std::vector<std::string>& keys, uint64_t seed, std::string* image,
                   std::vector<uint32_t>* key_index, std::string* error);

// A whole trie image: K, the value size, the sized unit array (every leaf
// value 0), the sized value map and each key's value at its index. Every
// value must be `value_size` bytes.
bool BuildDartsCloneTrieImage(const std::vector<std::string>& keys,
                              const std::vector<std::string>& values, uint32_t value_size,
                              std::string* image, std::string* error);

// Assembles an image from its parts as they are, for tests of damaged
// images: K, V, the unit bytes, the value-map bytes and the value bytes, each
// padded as the reader expects.
std::string AssembleDartsCloneTrieImage(uint64_t num_keys, uint64_t value_size,
                                        const std::string& units, const std::string& value_map,
                                        const std::string& values);

}  // namespace darts_tools

#endif  // TOOLS_DARTS_DARTS_BUILDER_H_
