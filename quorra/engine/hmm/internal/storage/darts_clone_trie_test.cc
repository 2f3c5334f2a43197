/*
 * Checks the trie on images made in two ways: one assembled by hand, with known units and hash
 * positions, and others made by the builder tool from key lists. The hand-made image reaches
 * special leaves and offsets and serves as the base for damaged variants. Built images cover
 * random key sets, wildcard expansion and best-first search over edges. A traits type at the end
 * plugs the trie into a shared conformance suite.
 */
#include "quorra/engine/hmm/internal/storage/darts_clone_trie.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "marisa/grimoire/io/writer.h"
#include "marisa/grimoire/vector/bit-vector.h"
#include "platform/android/log.h"
#include "quorra/engine/hmm/internal/storage/trie_test_util.h"
#include "testing/log_capture.h"
#include "testing/trie_conformance.h"
#include "tools/darts/darts_builder.h"
#include "util/hash/murmur.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using darts_tools::AssembleDartsCloneTrieImage;
using trie_test::AppendU32;
using trie_test::AppendU64;
using trie_test::ChunkOf;
using trie_test::Pad8;
using trie_test::Serialize;

// The stored length counts the image without its padding. Leaving out build() gives a vector
// without its rank index, which a damaged-image case needs for B.
std::string BitVectorImage(const std::vector<bool>& bits, bool with_index = true) {
  marisa::grimoire::vector::BitVector vector;
  for (bool bit : bits) vector.push_back(bit);
  if (with_index) vector.build(false, false);
  std::ostringstream stream;
  marisa::grimoire::io::Writer writer;
  writer.open(stream);
  vector.write(writer);
  std::string sized;
  AppendU64(stream.str().size(), &sized);
  sized += stream.str();
  Pad8(&sized);
  return sized;
}

// Takes A and B as finished images and does not compare their sizes with n, so a test can combine
// parts that do not fit.
std::string ValueMap(uint64_t seed, uint32_t n, const std::string& a, const std::string& b) {
  std::string map;
  AppendU64(seed, &map);
  AppendU32(n, &map);
  AppendU32(0, &map);
  return map + a + b;
}

std::string UnitBytes(const std::vector<uint32_t>& units) {
  std::string bytes;
  for (uint32_t u : units) AppendU32(u, &bytes);
  return bytes;
}

// The hand-made double array of the reader's test: "a" (leaf 0), "ab" (leaf
// 5, so no key), "c" without a leaf and children outside the array, "d"
// whose leaf lies outside, "e" (leaf 0) through the extended offset.
std::vector<uint32_t> HandMadeUnits() {
  // A child sits at node ^ offset ^ label. All units start as 0, so a label that was not set up,
  // such as "b" under the root, does not match.
  std::vector<uint32_t> units(1536, 0);
  constexpr uint32_t kLeaf = 1U << 8;
  // Offset 256 puts the root's child "a" at 256 ^ 97 = 353.
  units[0] = 256 << 10;
  // The offset 353 ^ 512 cancels the node's own position: the leaf is at 512 and the child "b" at
  // 512 ^ 98 = 610.
  units[256 ^ 'a'] = 'a' | kLeaf | ((353 ^ 512) << 10);
  units[512] = 1U << 31;
  units[512 ^ 'b'] = 'b' | kLeaf | (((512 ^ 'b') ^ 768) << 10);
  // Reached from 610 through the offset 610 ^ 768. The value 5 instead of 0 is what keeps "ab"
  // from being a key.
  units[768] = 5 | (1U << 31);
  // The largest plain offset leads far beyond the 1536 units.
  units[256 ^ 'c'] = 'c' | (0x1FFFFF << 10);
  units[256 ^ 'd'] = 'd' | kLeaf | (0x1FFFFF << 10);
  // Bit 9 makes the reader shift the offset by 8 more bits: the field holds 4, and 4 << 8 = 1024.
  // The leaf is thus at 357 ^ 1024 = 1381.
  units[256 ^ 'e'] = 'e' | kLeaf | ((1024 << 2) | (1U << 9));
  units[(256 ^ 'e') ^ 1024] = 1U << 31;
  return units;
}

struct Positions {
  uint32_t i1, i2;
};
// Repeats the hash arithmetic of the value map, so that a map can be laid out for chosen keys.
Positions PositionsOf(const std::string& key, uint64_t seed, uint32_t n) {
  const uint64_t h = MurmurHash64A(key.data(), key.size(), seed);
  return {static_cast<uint32_t>(h) % n, n + static_cast<uint32_t>(h >> 32) % n};
}

// A value map for the keys "a" and "e" in which "a" takes its first position
// (A's two bits equal) and "e" its second (A's bits differ).
std::string HandMadeValueMap(uint64_t* seed_out) {
  constexpr uint32_t n = 2;
  // Tries seeds until the two keys' position pairs allow the wanted pattern; if both pairs are the
  // same, no pattern of A fits and the next seed is tried.
  for (uint64_t seed = 0;; ++seed) {
    const Positions a = PositionsOf("a", seed, n), e = PositionsOf("e", seed, n);
    // A has 2n = 4 bits, hence 16 patterns. With "a" at (0, 2) and "e" at (0, 3), pattern 5 is the
    // first that fits: bits 0 and 2 are both 1, bit 3 is 0.
    for (int pattern = 0; pattern < 16; ++pattern) {
      auto bit = [&](uint32_t p) { return ((pattern >> p) & 1) != 0; };
      if (bit(a.i1) != bit(a.i2) || bit(e.i1) == bit(e.i2)) continue;
      std::vector<bool> a_bits(2 * n), b_bits(2 * n, false);
      for (uint32_t p = 0; p < 2 * n; ++p) a_bits[p] = bit(p);
      // The position of "a" is below n and that of "e" at least n, so counting B's set bits before
      // them gives 0 and 1 whatever the seed.
      b_bits[a.i1] = b_bits[e.i2] = true;
      *seed_out = seed;
      return ValueMap(seed, n, BitVectorImage(a_bits), BitVectorImage(b_bits));
    }
  }
}

// Follows both hash choices and the special leaves through lookup, iterator and rewriting. The
// expected ids are fixed by the way the map is built.
TEST(DartsCloneTrieTest, HandMadeImage) {
  uint64_t seed = 0;
  const std::string image = AssembleDartsCloneTrieImage(
      2, 3, UnitBytes(HandMadeUnits()), HandMadeValueMap(&seed), "AAAEEE");
  DartsCloneTrie trie;
  ASSERT_EQ(trie.Load(ChunkOf(image)), image.size());
  EXPECT_EQ(trie.GetTypeName(), "DartsCloneTrie");
  EXPECT_EQ(trie.GetKeyCount(), 2u);
  EXPECT_EQ(trie.GetSerializedSize(), image.size());
  EXPECT_EQ(Serialize(&trie), image);
  // "a" through its first position (index 0), "e" through its second (1).
  for (const auto& [key, index, value] :
       {std::make_tuple("a", 0, "AAA"), std::make_tuple("e", 1, "EEE")}) {
    int id = -1;
    ASSERT_TRUE(trie.Find(key, 1, &id)) << key;
    EXPECT_EQ(id, index);
    MemoryChunk chunk;
    // The index argument is ignored, so 9 works as well as 0.
    ASSERT_TRUE(trie.GetValue(id, 9, &chunk));
    EXPECT_EQ(std::string(chunk.data(), chunk.size()), value);
  }
  // These fail for different reasons: "ab" has a nonzero leaf, "abc" has no child to go to, the
  // empty text stops at a root without a leaf, and "d" has its leaf outside the array.
  for (const char* absent : {"ab", "abc", "c", "cd", "d", "", "b", "x"}) {
    EXPECT_FALSE(trie.Find(absent, static_cast<int>(std::string(absent).size()), nullptr))
        << absent;
  }
  // The leaf of value 5 is no key for the iterators either.
  std::unique_ptr<TrieInterface::Iterator> it(trie.CreateIterator(0));
  ASSERT_TRUE(it->Extend("a", 1));
  EXPECT_FALSE(it->IsEnd());
  // Extend succeeds because the path exists, although no key ends there.
  EXPECT_TRUE(it->Extend("b", 1));
  EXPECT_TRUE(it->IsEnd());
  EXPECT_FALSE(it->GetNodeId(nullptr));
  EXPECT_FALSE(it->Extend("c", 1));
  // The failed Extend left the two earlier steps in place.
  EXPECT_EQ(it->GetDepth(), 2);
  EXPECT_TRUE(it->Pop());
  // Back at "a", which is a key, yet Pop leaves no current result.
  EXPECT_TRUE(it->IsEnd());
  EXPECT_FALSE(it->Extend("d", 1));  // the root's child "d" is not below "a"
  it->Reset();
  EXPECT_FALSE(it->Extend("d", 1));  // its leaf lies outside the array
  EXPECT_TRUE(it->Extend("c", 1));
  EXPECT_TRUE(it->IsEnd());
  EXPECT_FALSE(it->Extend("d", 1));  // children outside the array

  // Ids run from 0 to K - 1 = 1; the null output makes this a pure range check.
  EXPECT_FALSE(trie.GetValue(2, 0, nullptr));
  EXPECT_FALSE(trie.GetValue(-1, 0, nullptr));
  EXPECT_EQ(trie.CreateIterator(1), nullptr);
  TrieInterface::BFSIteratorOptions prefix;
  prefix.type = 1;
  EXPECT_EQ(trie.CreateBFSIterator(prefix), nullptr);
  // The length is given by hand because the text holds a 0 byte in the middle.
  EXPECT_FALSE(trie.IsValidKey("a\0b", 3));
  EXPECT_TRUE(trie.IsValidKey("ab", 2));
  // Must exist before GetKey is called, or the message would not be counted.
  testing_util::ScopedLogCapture log;
  std::string key;
  EXPECT_FALSE(trie.GetKey(0, &key));
  EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "GetKey is not supported."), 1);
}

// Changes one part of a good image per case, so a refusal points to the check for that part.
TEST(DartsCloneTrieTest, RefusesDamagedImages) {
  uint64_t seed = 0;
  const std::string units = UnitBytes(HandMadeUnits());
  const std::string map = HandMadeValueMap(&seed);
  const std::string good = AssembleDartsCloneTrieImage(2, 3, units, map, "AAAEEE");
  // With n = 2 each vector needs 4 bits, so three bits are one too few.
  std::vector<bool> four(4, true), three(3, true);
  // Two cases aim at integer width: 2 x 2^63 is 2^64, which wraps to 0 in 64 bits, and K = 2^32
  // becomes 0 in 32 bits. Either could pass for an image without values if the sizes were not
  // limited.
  const struct {
    const char* name;
    std::string image;
  } cases[] = {
      {"n = 0 with keys", AssembleDartsCloneTrieImage(
                              2, 3, units, ValueMap(seed, 0, BitVectorImage(four), BitVectorImage(four)),
                              "AAAEEE")},
      {"units of 6 bytes", AssembleDartsCloneTrieImage(2, 3, units.substr(0, 6), map, "AAAEEE")},
      {"no units", AssembleDartsCloneTrieImage(2, 3, "", map, "AAAEEE")},
      {"short A", AssembleDartsCloneTrieImage(
                      2, 3, units, ValueMap(seed, 2, BitVectorImage(three), BitVectorImage(four)),
                      "AAAEEE")},
      {"short B", AssembleDartsCloneTrieImage(
                      2, 3, units, ValueMap(seed, 2, BitVectorImage(four), BitVectorImage(three)),
                      "AAAEEE")},
      {"B without rank index",
       AssembleDartsCloneTrieImage(
           2, 3, units, ValueMap(seed, 2, BitVectorImage(four), BitVectorImage(four, false)),
           "AAAEEE")},
      {"no B", AssembleDartsCloneTrieImage(2, 3, units, ValueMap(seed, 2, BitVectorImage(four), ""),
                                           "AAAEEE")},
      {"K x V overflows", AssembleDartsCloneTrieImage(2, 1ULL << 63, units, map, "AAAEEE")},
      {"K of 2^32", AssembleDartsCloneTrieImage(1ULL << 32, 0, units, map, "")},
      {"values missing", AssembleDartsCloneTrieImage(2, 3, units, map, "")},
  };
  for (const auto& c : cases) {
    DartsCloneTrie trie;
    EXPECT_EQ(trie.Load(ChunkOf(c.image)), 0u) << c.name;
    EXPECT_EQ(trie.GetKeyCount(), 0u) << c.name;
  }
  // Every truncation fails, and a failed load keeps what was loaded.
  DartsCloneTrie trie;
  ASSERT_EQ(trie.Load(ChunkOf(good)), good.size());
  // Even the longest cut fails: the last 8 bytes hold 6 value bytes and padding, and a cut of 4
  // leaves too few for K x V = 6.
  for (size_t size = 0; size < good.size(); size += 4) {
    EXPECT_EQ(trie.Load(ChunkOf(good.substr(0, size))), 0u) << size;
  }
  // The trie still answers from the good image after all the refused loads.
  EXPECT_TRUE(trie.Find("e", 1, nullptr));
  // An image that does not start on a multiple of 8 is read all the same.
  MemoryChunk shifted = ChunkOf("1234" + good);
  DartsCloneTrie moved;
  // The returned size counts from the start of the sub-chunk, without the four bytes before it.
  ASSERT_EQ(moved.Load(shifted.GetSubChunk(4, static_cast<uint32_t>(good.size()))), good.size());
  int id = -1;
  EXPECT_TRUE(moved.Find("e", 1, &id));
  EXPECT_EQ(id, 1);
}

// Random key sets through the tool's builder: every key is found with an
// index of its own in [0, K) and its value; other texts are absent.
TEST(DartsCloneTrieTest, BuiltTriesHoldExactlyTheirKeys) {
  // The fixed seed makes the rounds repeatable.
  std::mt19937 random(5);
  for (int round = 0; round < 30; ++round) {
    std::set<std::string> key_set;
    // Ten small rounds with 0 to 9 keys, which can include the empty trie, then rounds with up to
    // 2999.
    const int count = static_cast<int>(random() % (round < 10 ? 10 : 3000));
    while (static_cast<int>(key_set.size()) < count) {
      std::string key;
      const int length = 1 + static_cast<int>(random() % 8);
      // Bytes 1 to 6 avoid the forbidden 0, and so small an alphabet makes many keys share
      // prefixes.
      for (int i = 0; i < length; ++i) key.push_back(static_cast<char>(1 + random() % 6));
      key_set.insert(key);
    }
    std::vector<std::string> keys(key_set.begin(), key_set.end()), values;
    // The value depends on the first byte alone, so many keys have equal values; the set of ids
    // below is what shows that keys do not share an index.
    for (const std::string& key : keys) values.push_back(key.substr(0, 1) + "xy");
    std::string image, error;
    ASSERT_TRUE(darts_tools::BuildDartsCloneTrieImage(keys, values, 3, &image, &error)) << error;
    DartsCloneTrie trie;
    ASSERT_EQ(trie.Load(ChunkOf(image)), image.size());
    ASSERT_EQ(trie.GetKeyCount(), keys.size());
    std::set<int> ids;
    for (size_t i = 0; i < keys.size(); ++i) {
      int id = -1;
      ASSERT_TRUE(trie.Find(keys[i].data(), static_cast<int>(keys[i].size()), &id));
      ASSERT_GE(id, 0);
      ASSERT_LT(id, static_cast<int>(keys.size()));
      ids.insert(id);
      MemoryChunk value;
      ASSERT_TRUE(trie.GetValue(id, 0, &value));
      EXPECT_EQ(std::string(value.data(), value.size()), values[i]);
    }
    // K different ids within [0, K) mean that each index is used exactly once.
    EXPECT_EQ(ids.size(), keys.size());
    // Texts from the same alphabet, including the empty one, are often prefixes or near misses of
    // keys, which tests the leaves harder than unrelated text would.
    for (int i = 0; i < 300; ++i) {
      std::string text;
      const int length = static_cast<int>(random() % 9);
      for (int j = 0; j < length; ++j) text.push_back(static_cast<char>(1 + random() % 6));
      if (key_set.count(text) == 0) {
        EXPECT_FALSE(trie.Find(text.data(), static_cast<int>(text.size()), nullptr));
      }
    }
    EXPECT_EQ(Serialize(&trie), image);
  }
}

// "xcy" is a key while "xc" is not, and "c" is no alternative, so it can be reached by literal
// text but not through the wildcard.
TEST(DartsCloneTrieTest, WildcardIteratorExpandsAlternatives) {
  const std::vector<std::string> keys = {"xa", "xb", "xay", "xby", "xcy", "xb?", "y"};
  std::string image, error;
  ASSERT_TRUE(darts_tools::BuildDartsCloneTrieImage(keys, std::vector<std::string>(keys.size()), 0,
                                                    &image, &error));
  DartsCloneTrie trie;
  ASSERT_GT(trie.Load(ChunkOf(image)), 0u);
  TrieInterface::IteratorOptions options;
  options.type = 2;
  options.wildcard = "?";
  options.wildcard_alternatives = {"a", "b"};
  std::unique_ptr<TrieInterface::Iterator> it(trie.CreateIterator(options));
  ASSERT_NE(it, nullptr);
  // Uses up the results but not the nodes, so the next Extend can go on from the same level. Each
  // id is compared with the one Find gives for the rebuilt key.
  auto drain = [&] {
    std::vector<std::string> out;
    for (; !it->IsEnd(); it->Next()) {
      std::string key;
      EXPECT_TRUE(it->GetKey(&key));
      // Different start values, so that two outputs left unwritten would not compare equal.
      int id = -1, found = -2;
      EXPECT_TRUE(it->GetNodeId(&id));
      EXPECT_TRUE(trie.Find(key.data(), static_cast<int>(key.size()), &found));
      EXPECT_EQ(id, found);
      out.push_back(key);
    }
    return out;
  };
  ASSERT_TRUE(it->Extend("x", 1));
  EXPECT_TRUE(it->IsEnd());
  // Alternatives are tried from the last; the results come out in reverse
  // order of discovery.
  ASSERT_TRUE(it->Extend("?", 1));
  EXPECT_EQ(drain(), (std::vector<std::string>{"xa", "xb"}));
  // Both branches go on: the level holds "xb" and then "xa", so "xay" is found last and comes out
  // first.
  ASSERT_TRUE(it->Extend("y", 1));
  EXPECT_EQ(drain(), (std::vector<std::string>{"xay", "xby"}));
  // No branch can take "z", so no level is added and the two pops below lead back to "x".
  EXPECT_FALSE(it->Extend("z", 1));
  EXPECT_TRUE(it->IsEnd());
  EXPECT_TRUE(it->Pop());
  EXPECT_TRUE(it->Pop());
  ASSERT_TRUE(it->Extend("c", 1));  // not the wildcard text: taken as it is
  ASSERT_TRUE(it->Extend("y", 1));
  EXPECT_EQ(drain(), (std::vector<std::string>{"xcy"}));
  EXPECT_EQ(it->GetDepth(), 3);
  it->Reset();
  EXPECT_EQ(it->GetDepth(), 0);
  options.type = 1;
  EXPECT_EQ(trie.CreateIterator(options), nullptr);
}

// The edges form the chain 0-1-2-3 with the texts a, b and c. Keys ending at a vertex may start at
// different ones: at 2 these are "ab" from 0 and "b" from 1.
TEST(DartsCloneTrieTest, BestFirstExactIterator) {
  const std::vector<std::string> keys = {"ab", "abc", "b", "bc"};
  std::vector<std::string> values = {"1", "2", "3", "4"};
  std::string image, error;
  ASSERT_TRUE(darts_tools::BuildDartsCloneTrieImage(keys, values, 1, &image, &error));
  DartsCloneTrie trie;
  ASSERT_GT(trie.Load(ChunkOf(image)), 0u);
  std::unique_ptr<TrieInterface::BFSIterator> it(trie.CreateBFSIterator({}));
  ASSERT_NE(it, nullptr);
  // Named strings, because the edges keep pointers into their text and a temporary would be gone
  // too early.
  const std::string a = "a", b = "b", c = "c";
  auto edge = [](uint32_t start, uint32_t end, const std::string& text, float score) {
    BFSInputEdge e;
    e.start = start;
    e.end = end;
    e.text = text.data();
    e.text_length = static_cast<int32_t>(text.size());
    e.score = score;
    return e;
  };
  it->AddEdge(edge(0, 1, a, -1));
  it->AddEdge(edge(1, 2, b, -1));
  it->AddEdge(edge(2, 3, c, -1));
  std::vector<std::string> at2, at3;
  for (it->Seek(2); !it->IsDone(); it->Next()) {
    std::string key;
    ASSERT_TRUE(it->GetKey(&key));
    EXPECT_TRUE(it->IsExactMatch());
    MemoryChunk value;
    ASSERT_TRUE(it->GetValue(&value));
    EXPECT_EQ(std::string(value.data(), value.size()), key == "ab" ? "1" : "3");
    at2.push_back(key);
  }
  // Sorted because the test checks which keys are found, not their order.
  std::sort(at2.begin(), at2.end());
  EXPECT_EQ(at2, (std::vector<std::string>{"ab", "b"}));
  for (it->Seek(3); !it->IsDone(); it->Next()) {
    std::string key;
    ASSERT_TRUE(it->GetKey(&key));
    at3.push_back(key);
  }
  std::sort(at3.begin(), at3.end());
  EXPECT_EQ(at3, (std::vector<std::string>{"abc", "bc"}));
}

// The conformance suite: exact lookups and iterators only, no keys by id.
struct DartsCloneTrieTraits {
  // Returns null when building fails or the load does not consume the whole image.
  static std::unique_ptr<TrieInterface> Make(const std::map<std::string, int32_t>& entries) {
    std::vector<std::string> keys, values;
    for (const auto& e : entries) {
      keys.push_back(e.first);
      // Each value is the raw four bytes of the integer, matching the value size given to the
      // builder.
      values.emplace_back(4, '\0');
      std::memcpy(&values.back()[0], &e.second, 4);
    }
    std::string image, error;
    if (!darts_tools::BuildDartsCloneTrieImage(keys, values, 4, &image, &error)) return nullptr;
    auto trie = std::make_unique<DartsCloneTrie>();
    if (trie->Load(ChunkOf(image)) != image.size()) return nullptr;
    return trie;
  }
  static std::unique_ptr<TrieInterface> MakeUnloaded() { return std::make_unique<DartsCloneTrie>(); }
  // Set to false because the trie returns null for iterators of type 1 and its GetKey fails for
  // any id.
  static constexpr bool kPrefixIterator = false;
  static constexpr bool kPrefixBFSIterator = false;
  static constexpr bool kGetKey = false;
};

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra

namespace testing_util {
// Stands in this namespace because the typed suite is declared here and the macro refers to its
// generated names.
INSTANTIATE_TYPED_TEST_SUITE_P(DartsCloneTrie, TrieConformanceTest,
                               ::testing::Types<quorra::engine::hmm::DartsCloneTrieTraits>);
}  // namespace testing_util
