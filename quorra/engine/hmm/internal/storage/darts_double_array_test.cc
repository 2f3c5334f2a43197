#include "quorra/engine/hmm/internal/storage/darts_double_array.h"

#include <random>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tools/darts/darts_builder.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

std::string Units(const std::vector<uint32_t>& units) {
  std::string bytes;
  for (uint32_t u : units) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(u >> (8 * i)));
  }
  return bytes;
}

int TraverseAll(const DartsDoubleArray& array, const std::string& key) {
  uint32_t node = 0;
  return array.Traverse(key.data(), key.size(), &node);
}

// A hand-made array: "a" (leaf 0), "ab" (leaf 5), "c" without a leaf whose
// children lie outside the array, "d" whose leaf lies outside, and "e" found
// through an offset in the extended encoding (bit 9).
TEST(DartsDoubleArrayTest, HandMadeArray) {
  std::vector<uint32_t> units(1536, 0);
  constexpr uint32_t kLeaf = 1U << 8;
  units[0] = 256 << 10;                              // children at 256 ^ byte
  units[256 ^ 'a'] = 'a' | kLeaf | ((353 ^ 512) << 10);  // children at 512 ^ byte
  units[512] = 0 | (1U << 31);                       // leaf of "a": 0
  units[512 ^ 'b'] = 'b' | kLeaf | (((512 ^ 'b') ^ 768) << 10);
  units[768] = 5 | (1U << 31);                       // leaf of "ab": 5
  units[256 ^ 'c'] = 'c' | (0x1FFFFF << 10);
  units[256 ^ 'd'] = 'd' | kLeaf | (0x1FFFFF << 10);
  units[256 ^ 'e'] = 'e' | kLeaf | ((1024 << 2) | (1U << 9));  // offset 1024
  units[(256 ^ 'e') ^ 1024] = 0 | (1U << 31);
  const std::string bytes = Units(units);
  DartsDoubleArray array;
  array.Set(reinterpret_cast<const uint8_t*>(bytes.data()), units.size());

  EXPECT_EQ(DartsDoubleArray::Offset(units[256 ^ 'e']), 1024u);
  const struct {
    std::string key;
    int result;
  } cases[] = {
      {"a", 0},   {"ab", 5},  {"", DartsDoubleArray::kNoLeaf},
      {"b", DartsDoubleArray::kNoPath},  {"abc", DartsDoubleArray::kNoPath},
      {"c", DartsDoubleArray::kNoLeaf},  {"cd", DartsDoubleArray::kNoPath},
      {"d", DartsDoubleArray::kNoPath},  {"e", 0},
      {std::string("a\0", 2), DartsDoubleArray::kNoPath},
      {std::string("\0", 1), DartsDoubleArray::kNoPath},
  };
  for (const auto& c : cases) EXPECT_EQ(TraverseAll(array, c.key), c.result) << c.key;

  // Piece by piece: a failed step leaves the node where it was, no bytes
  // read only the leaf.
  uint32_t node = 0;
  EXPECT_EQ(array.Traverse("a", 1, &node), 0);
  const uint32_t at_a = node;
  EXPECT_EQ(array.Traverse("x", 1, &node), DartsDoubleArray::kNoPath);
  EXPECT_EQ(node, at_a);
  EXPECT_EQ(array.Traverse("", 0, &node), 0);
  EXPECT_EQ(array.Traverse("b", 1, &node), 5);
  node = 5000;
  EXPECT_EQ(array.Traverse("", 0, &node), DartsDoubleArray::kNoPath);

  DartsDoubleArray empty;
  EXPECT_EQ(TraverseAll(empty, "a"), DartsDoubleArray::kNoPath);
}

// Random key sets through the tool's builder: every key reaches its value,
// whole or in pieces; every other text reaches no value.
TEST(DartsDoubleArrayTest, BuiltArraysHoldExactlyTheirKeys) {
  std::mt19937 random(3);
  for (int round = 0; round < 40; ++round) {
    const int alphabet = round % 2 == 0 ? 3 : 255;
    std::set<std::string> key_set;
    const int count = 1 + static_cast<int>(random() % (round < 20 ? 30 : 2000));
    while (static_cast<int>(key_set.size()) < count) {
      std::string key;
      const int length = static_cast<int>(random() % 9);
      for (int i = 0; i < length; ++i) key.push_back(static_cast<char>(1 + random() % alphabet));
      key_set.insert(key);
    }
    std::vector<std::string> keys(key_set.begin(), key_set.end());
    std::shuffle(keys.begin(), keys.end(), random);
    std::vector<uint32_t> values;
    for (size_t i = 0; i < keys.size(); ++i) values.push_back(random() & 0x7FFFFFFF);
    std::string bytes, error;
    ASSERT_TRUE(darts_tools::BuildDoubleArray(keys, &values, &bytes, &error)) << error;
    ASSERT_EQ(bytes.size() % 4, 0u);
    DartsDoubleArray array;
    array.Set(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size() / 4);
    for (size_t i = 0; i < keys.size(); ++i) {
      ASSERT_EQ(TraverseAll(array, keys[i]), static_cast<int>(values[i])) << round;
      uint32_t node = 0;
      int result = DartsDoubleArray::kNoLeaf;
      for (char c : keys[i]) {
        result = array.Traverse(&c, 1, &node);
        ASSERT_NE(result, DartsDoubleArray::kNoPath);
      }
      if (keys[i].empty()) result = array.Traverse("", 0, &node);
      EXPECT_EQ(result, static_cast<int>(values[i]));
    }
    for (int i = 0; i < 200; ++i) {
      std::string text;
      const int length = static_cast<int>(random() % 9);
      for (int j = 0; j < length; ++j) text.push_back(static_cast<char>(1 + random() % alphabet));
      if (key_set.count(text) == 0) {
        EXPECT_LT(TraverseAll(array, text), 0) << round;
      }
    }
  }
}

TEST(DartsDoubleArrayTest, BuilderRefusesKeysItCannotStore) {
  std::string bytes, error;
  EXPECT_FALSE(darts_tools::BuildDoubleArray({"a", std::string("b\0", 2)}, nullptr, &bytes, &error));
  EXPECT_FALSE(darts_tools::BuildDoubleArray({"a", "a"}, nullptr, &bytes, &error));
  const std::vector<uint32_t> values = {1U << 31};
  EXPECT_FALSE(darts_tools::BuildDoubleArray({"a"}, &values, &bytes, &error));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
