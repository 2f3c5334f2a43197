// Helpers shared by the trie map tests.
#ifndef BYTEBUFFER_TRIE_MAP_TEST_UTIL_H_
#define BYTEBUFFER_TRIE_MAP_TEST_UTIL_H_

#include <stdlib.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/file_util.h"
#include "bytebuffer/trie_map.h"
#include "gtest/gtest.h"
#include "testing/temp_dir.h"

namespace trie_map_test {

using testing_util::ScopedTempDir;

// The map's saved form, written to a file through Save and read back.
inline std::string SavedBytes(const TrieMap& map, const std::string& dir) {
  const std::string path = dir + "/map.bin";
  AtomicFileWriter writer;
  EXPECT_TRUE(writer.Open(path));
  EXPECT_TRUE(map.Save(&writer));
  EXPECT_TRUE(writer.Commit());
  std::string bytes;
  EXPECT_TRUE(ReadFileToString(path, &bytes));
  return bytes;
}

// The bytes of a map (its saved form without the size prefix) with the given
// free-list heads (block size -> entry index) and entries (field A, field B),
// laid out by hand.
inline std::string MapBytes(const std::map<int, uint32_t>& heads,
                            const std::vector<std::pair<uint32_t, uint32_t>>& entries) {
  std::string bytes(TrieMap::kHeaderSize, '\0');
  for (const auto& head : heads) {
    for (int i = 0; i < 3; ++i) {
      bytes[3 * (head.first - 1) + i] = static_cast<char>(head.second >> (16 - 8 * i));
    }
  }
  for (const auto& entry : entries) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(entry.first >> shift));
    for (int shift = 16; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(entry.second >> shift));
  }
  return bytes;
}

}  // namespace trie_map_test

#endif  // BYTEBUFFER_TRIE_MAP_TEST_UTIL_H_
