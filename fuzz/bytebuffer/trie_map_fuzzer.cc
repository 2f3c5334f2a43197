// Loads a saved trie map (its size prefix, then its bytes) from fuzzer input
// and runs every operation on it. A damaged map may fail any operation, but
// each must end, and nothing may touch memory outside the map's bytes.
//
// Build with clang (the CMake target exists only then) and run, e.g.:
//   ./trie_map_fuzzer -max_len=4096 -timeout=5 corpus/
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "base/byte_reader.h"
#include "bytebuffer/trie_map.h"

namespace {

// Walks every level reachable from the top one (at most `max_levels`, since
// a damaged map's next levels may form a cycle) and reads each key back.
std::vector<std::pair<int32_t, int32_t>> Walk(TrieMap* map, size_t max_levels) {
  std::vector<int32_t> levels = {0};
  std::vector<std::pair<int32_t, int32_t>> keys;
  for (size_t i = 0; i < levels.size() && levels.size() < max_levels; ++i) {
    for (TrieMap::Iterator it(map, levels[i]); !it.Done(); it.Next()) {
      keys.push_back({levels[i], it.key()});
      if (it.next_level() >= 0) levels.push_back(it.next_level());
    }
  }
  for (const auto& key : keys) map->Get(key.second, key.first);
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t length;
  if (!LoadU32BE(data, size, 0, &length) || length != size - 4) return 0;
  // An exactly sized copy, so that any access past the map's end is caught.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[length]);
  if (length > 0) memcpy(bytes.get(), data + 4, length);
  TrieMap map(bytes.get(), length);
  map.set_iteration_limit(100000);

  const std::vector<std::pair<int32_t, int32_t>> keys = Walk(&map, 64);
  if (std::unique_ptr<TrieMap> copy = map.Compact()) {
    // A copy is returned only whole and sound.
    if (copy->has_error()) __builtin_trap();
    Walk(copy.get(), 64);
  }
  map.buffer().ComputeChecksum();
  for (size_t i = 0; i < keys.size() && i < 64; ++i) {
    const int32_t level = keys[i].first;
    const int32_t key = keys[i].second;
    map.GetNextLevelBitmapEntryIndex(key, level);
    map.Put(static_cast<int32_t>(static_cast<uint32_t>(key) ^ 0x20), i * 0x123457, level);
    if (i % 3 == 0) map.Remove(key, level);
  }
  for (int32_t key : {0, 1, 0x41, 0x61, -2}) {
    map.Put(key, 0x3FFFFF, 0);
    map.Get(key, 0);
  }
  Walk(&map, 64);
  return 0;
}
