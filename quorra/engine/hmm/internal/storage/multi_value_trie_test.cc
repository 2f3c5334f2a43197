/*
 * Checks the multi-value trie and its builder from three sides: the exact bytes of an image, the
 * answers of tries built in memory and loaded back, and the refusal of damaged images. BuildSample
 * makes the tries over a DATrie, and HandMadeImage assembles images field by field so that a
 * single field can be wrong. The traits at the end plug the trie into a shared conformance suite,
 * where a trie made from entries goes through an image before it is tested.
 */
#include "quorra/engine/hmm/internal/storage/multi_value_trie.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "platform/android/log.h"
#include "quorra/engine/hmm/internal/storage/da_trie.h"
#include "quorra/engine/hmm/internal/storage/multi_value_trie_builder.h"
#include "quorra/engine/hmm/internal/storage/trie_test_util.h"
#include "testing/log_capture.h"
#include "testing/trie_conformance.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using trie_test::AppendU32;
using trie_test::BytesOf;
using trie_test::ChunkOf;
using trie_test::Serialize;

MemoryChunk Word(uint32_t v) {
  MemoryChunk chunk;
  chunk.Resize(4);
  std::memcpy(chunk.mutable_data(), &v, 4);
  return chunk;
}

// Reports a wrong size as a test failure but copies only when 4 bytes are there, so a short chunk
// gives 0 instead of a read past its end.
uint32_t WordOf(const MemoryChunk& chunk) {
  uint32_t v = 0;
  EXPECT_EQ(chunk.size(), 4u);
  if (chunk.size() >= 4) std::memcpy(&v, chunk.data(), 4);
  return v;
}

// Keys with 3, 1 and 2 values, built over a DATrie.
std::unique_ptr<TrieInterface> BuildSample(std::vector<TrieBuilderEntry>* entries,
                                           const std::vector<std::string>& keys,
                                           const std::vector<std::vector<uint32_t>>& values) {
  entries->clear();
  for (size_t i = 0; i < keys.size(); ++i) {
    TrieBuilderEntry entry;
    entry.key = keys[i].data();
    entry.key_length = static_cast<int32_t>(keys[i].size());
    for (uint32_t v : values[i]) entry.values.push_back(Word(v));
    entries->push_back(entry);
  }
  TrieBuildOptions options;
  // The outer builder looks up its inner builder by this name, and the name is also what the image
  // header stores.
  options.inner_trie_type = "DATrie";
  return std::unique_ptr<TrieInterface>(MultiValueTrieBuilder().Build(options, entries));
}

// The five values of "one" and "three" go to the array as 10, 11, 12, 20, 21, with runs starting
// at 0 and 3; "two" keeps 17 in its own word.
const std::vector<std::string> kKeys = {"one", "two", "three"};
const std::vector<std::vector<uint32_t>> kValues = {{10, 11, 12}, {17}, {20, 21}};

TEST(MultiValueTrieTest, ImageOfThreeKeys) {
  std::vector<TrieBuilderEntry> entries;
  auto built = BuildSample(&entries, kKeys, kValues);
  ASSERT_NE(built, nullptr);
  auto* trie = static_cast<MultiValueTrie*>(built.get());
  // 5 array values need Log2Ceiling(6) = 3 index bits, and the longest run of 3 needs
  // Log2Ceiling(4) = 2 count bits.
  EXPECT_EQ(trie->header().value_count, 5u);
  EXPECT_EQ(trie->header().index_bits, 3u);
  EXPECT_EQ(trie->header().count_bits, 2u);
  const std::string image = Serialize(trie);
  ASSERT_EQ(image.size(), trie->GetSerializedSize());

  // Head: V, w, k, the name and 2 zero bytes up to 24.
  std::string head;
  for (uint32_t v : {5, 3, 2, 6}) AppendU32(v, &head);
  head += std::string("DATrie") + std::string(2, '\0');
  EXPECT_EQ(image.substr(0, 24), head);
  // The inner trie: the DATrie of the packed words, then the value array.
  DATrie inner;
  const uint32_t inner_size = inner.Load(ChunkOf(image.substr(24)));
  ASSERT_GT(inner_size, 0u);
  const std::map<std::string, uint32_t> words = {
      {"one", 0x40000000 | 3 << 3 | 0}, {"two", 17}, {"three", 0x40000000 | 2 << 3 | 3}};
  for (const auto& [key, word] : words) {
    int node = -1;
    MemoryChunk value;
    ASSERT_TRUE(inner.Find(key.data(), static_cast<int>(key.size()), &node));
    ASSERT_TRUE(inner.GetValue(node, 0, &value));
    EXPECT_EQ(WordOf(value), word) << key;
  }
  std::string array;
  // The trailing 0 stands for the padding: 5 values take 20 bytes, which are rounded up to 24.
  for (uint32_t v : {10, 11, 12, 20, 21, 0}) AppendU32(v, &array);
  EXPECT_EQ(image.substr(24 + (inner_size + 7) / 8 * 8), array);

  // Loaded back, the image answers the same and writes the same bytes.
  MultiValueTrie loaded;
  ASSERT_EQ(loaded.Load(ChunkOf(image)), image.size());
  EXPECT_EQ(Serialize(&loaded), image);
  for (TrieInterface* t : {static_cast<TrieInterface*>(trie), static_cast<TrieInterface*>(&loaded)}) {
    for (size_t i = 0; i < kKeys.size(); ++i) {
      int node = -1;
      ASSERT_TRUE(t->Find(kKeys[i].data(), static_cast<int>(kKeys[i].size()), &node));
      // Node ids survive the round trip: the ids the builder wrote into the entries must find the
      // same keys in the loaded trie.
      EXPECT_EQ(node, entries[i].node_id);
      for (size_t j = 0; j < kValues[i].size(); ++j) {
        MemoryChunk value;
        ASSERT_TRUE(t->GetValue(node, static_cast<int>(j), &value));
        EXPECT_EQ(WordOf(value), kValues[i][j]);
      }
      // Past a run, and below 0, there is no value; a single value answers
      // whatever the index.
      MemoryChunk value;
      EXPECT_FALSE(t->GetValue(node, -1, &value));
      if (kValues[i].size() > 1) {
        EXPECT_FALSE(t->GetValue(node, static_cast<int>(kValues[i].size()), &value));
      } else {
        ASSERT_TRUE(t->GetValue(node, 3, &value));
        EXPECT_EQ(WordOf(value), 17u);
      }
    }
  }
  // "one" has 3 values: index 3 is inside the array (element 3 is 20) but
  // past the key's own run.
  int node = -1;
  ASSERT_TRUE(loaded.Find("one", 3, &node));
  EXPECT_FALSE(loaded.GetValue(node, 3, nullptr));
}

TEST(MultiValueTrieTest, IteratorsExpandEveryValue) {
  std::vector<TrieBuilderEntry> entries;
  auto trie = BuildSample(&entries, {"a", "ab", "abc", "b"}, {{1, 2}, {3}, {4, 5, 6}, {7}});
  ASSERT_NE(trie, nullptr);
  std::unique_ptr<TrieInterface::Iterator> it(trie->CreateIterator(1));
  // Everything from "a" downwards is wanted, so "b" must not turn up. A key with several values
  // comes back once per value, with the index counting from 0.
  ASSERT_TRUE(it->Extend("a", 1));
  std::vector<std::pair<std::string, std::pair<int, uint32_t>>> seen;
  for (; !it->IsEnd(); it->Next()) {
    std::string key;
    int index = -1;
    MemoryChunk value;
    ASSERT_TRUE(it->GetKey(&key));
    ASSERT_TRUE(it->GetValueIndex(&index));
    ASSERT_TRUE(it->GetValue(&value));
    seen.push_back({key, {index, WordOf(value)}});
  }
  const std::vector<std::pair<std::string, std::pair<int, uint32_t>>> expected = {
      {"a", {0, 1}}, {"a", {1, 2}}, {"ab", {0, 3}}, {"abc", {0, 4}}, {"abc", {1, 5}}, {"abc", {2, 6}}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(trie->CreateIterator(5), nullptr);
  // MultiValueTrie overrides neither of these two calls, so the base class answers, and it offers
  // no breadth-first iterator and no editor.
  EXPECT_EQ(trie->CreateBFSIterator({}), nullptr);
  EXPECT_EQ(trie->CreateEditor(), nullptr);
}

TEST(MultiValueTrieTest, SingleValueWithTheRunFlagIsKept) {
  std::vector<TrieBuilderEntry> entries;
  auto trie = BuildSample(&entries, {"k", "m"}, {{0x40000005}, {9}});
  ASSERT_NE(trie, nullptr);
  // 0x40000005 has bit 30 set, so it is stored as a run of one: w and k are both 1, and the key's
  // word is 0x40000000 | 1 << 1 | 0 = 0x40000002. The plain 9 of "m" stays in its word.
  EXPECT_EQ(static_cast<MultiValueTrie*>(trie.get())->header().value_count, 1u);
  int node = -1;
  MemoryChunk value;
  ASSERT_TRUE(trie->Find("k", 1, &node));
  ASSERT_TRUE(trie->GetValue(node, 0, &value));
  EXPECT_EQ(WordOf(value), 0x40000005u);
  // A run of one is still bounded by its length, unlike a value kept in the word, which answers
  // for an index above 0 too.
  EXPECT_FALSE(trie->GetValue(node, 1, &value));
  std::unique_ptr<TrieInterface::Iterator> it(trie->CreateIterator(0));
  ASSERT_TRUE(it->Extend("k", 1));
  ASSERT_TRUE(it->GetValue(&value));
  EXPECT_EQ(WordOf(value), 0x40000005u);
  it->Next();
  EXPECT_TRUE(it->IsEnd());
}

// Images made by hand around a real inner image.
std::string HandMadeImage(uint32_t v, uint32_t w, uint32_t k, const std::string& name,
                          const std::string& inner, const std::string& array) {
  // The numbers are written as given and, apart from the name length, not derived from the parts,
  // so v, w and k can disagree with the array.
  std::string image;
  for (uint32_t x : {v, w, k, static_cast<uint32_t>(name.size())}) AppendU32(x, &image);
  image += name;
  trie_test::Pad8(&image);
  image += inner;
  trie_test::Pad8(&image);
  image += array;
  trie_test::Pad8(&image);
  return image;
}

TEST(MultiValueTrieTest, RefusesDamagedImages) {
  std::vector<TrieBuilderEntry> entries;
  auto built = BuildSample(&entries, kKeys, kValues);
  // The inner image, cut from the built trie's image.
  const std::string image = Serialize(built.get());
  DATrie da;
  const uint32_t inner_size = da.Load(ChunkOf(image.substr(24)));
  ASSERT_GT(inner_size, 0u);
  const std::string inner_image = image.substr(24, inner_size);
  std::string array;
  for (uint32_t v : {10, 11, 12, 20, 21}) AppendU32(v, &array);
  // Shows first that the helper gives the built trie's exact bytes from correct fields; otherwise
  // the cases below could be refused for a wrong reason.
  ASSERT_EQ(HandMadeImage(5, 3, 2, "DATrie", inner_image, array), image);

  // Sums that wrap are covered as well: 2 + 0xFFFFFFFF is 1 in 32 bits, and 4 * 0x40000001 is 4,
  // so a check done in 32 bits would let both pass. Seven values need 28 bytes where the padded
  // array has 24.
  const struct {
    const char* name;
    std::string image;
  } cases[] = {
      {"w + k = 31", HandMadeImage(5, 16, 15, "DATrie", inner_image, array)},
      {"w of 40", HandMadeImage(5, 40, 0, "DATrie", inner_image, array)},
      {"k above 2^32 - w", HandMadeImage(5, 2, 0xFFFFFFFF, "DATrie", inner_image, array)},
      {"unknown name", HandMadeImage(5, 3, 2, "datrie", inner_image, array)},
      {"itself inside", HandMadeImage(5, 3, 2, "NoSuchTr1", inner_image, array)},
      {"damaged inner", HandMadeImage(5, 3, 2, "DATrie", inner_image.substr(0, 600), "")},
      {"array past the end", HandMadeImage(7, 3, 2, "DATrie", inner_image, array)},
      {"4V past 32 bits", HandMadeImage(0x40000001, 3, 2, "DATrie", inner_image, array)},
      {"name past the end", image.substr(0, 20)},
      {"short head", image.substr(0, 10)},
  };
  for (const auto& c : cases) {
    MultiValueTrie trie;
    EXPECT_EQ(trie.Load(ChunkOf(c.image)), 0u) << c.name;
    EXPECT_EQ(trie.GetKeyCount(), 0u);
  }
  testing_util::ScopedLogCapture log;
  MultiValueTrie trie;
  // A refused load leaves the object usable: the same trie takes a good image further down.
  EXPECT_EQ(trie.Load(ChunkOf(HandMadeImage(5, 3, 2, "MarisaTri", inner_image, array))), 0u);
  EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "Invalid trie type name: MarisaTri"), 1);

  // A run that leaves a (smaller) array: the key is skipped by iterators
  // and has no values.
  ASSERT_GT(trie.Load(ChunkOf(HandMadeImage(4, 3, 2, "DATrie", inner_image, array.substr(0, 16)))),
            0u);
  int node = -1;
  // With V = 4 the run of "three", first 3 and count 2, would end at 5. The load still succeeds
  // and Find still knows the key, because the run is only refused when the key's values are read.
  ASSERT_TRUE(trie.Find("three", 5, &node));
  EXPECT_FALSE(trie.GetValue(node, 0, nullptr));
  std::unique_ptr<TrieInterface::Iterator> it(trie.CreateIterator(1));
  ASSERT_TRUE(it->Extend("t", 1));
  std::vector<std::string> keys;
  for (; !it->IsEnd(); it->Next()) {
    std::string key;
    it->GetKey(&key);
    keys.push_back(key);
  }
  EXPECT_EQ(keys, std::vector<std::string>{"two"});
}

// The name is padded to round8(16 + L): none for 8 bytes, 7 zero bytes for 9.
TEST(MultiValueTrieTest, NamePadding) {
  for (const std::string name : {"ABCDEFGH", "ABCDEFGHI"}) {
    auto inner = std::make_unique<DATrie>();
    ASSERT_TRUE(inner->Init({'a'}, 0));
    MultiValueTrie::Header header;
    // The name need not belong to a known type here: the constructor takes the parts as they are,
    // and only a load has to find the type.
    header.inner_type = name;
    MultiValueTrie trie(header, std::move(inner), MemoryChunk());
    const std::string image = Serialize(&trie);
    ASSERT_EQ(image.size(), trie.GetSerializedSize());
    const size_t padding = name.size() == 8 ? 0 : 7;
    EXPECT_EQ(image.substr(16, name.size()), name);
    EXPECT_EQ(image.substr(16 + name.size(), padding), std::string(padding, '\0'));
    // The explicit length keeps the zero byte, at which a plain literal would end.
    EXPECT_EQ(image.substr(16 + name.size() + padding, 8), std::string("DA-TRIE\0", 8));
  }
}

// The conformance suite over an inner DATrie, each key with a single value.
struct MultiValueTrieTraits {
  static std::unique_ptr<TrieInterface> Make(const std::map<std::string, int32_t>& entries) {
    std::vector<std::string> keys;
    std::vector<std::vector<uint32_t>> values;
    for (const auto& e : entries) {
      keys.push_back(e.first);
      // The cast keeps the bits: -1 becomes 0xFFFFFFFF, which has bit 30 set and so passes through
      // a run of one.
      values.push_back({static_cast<uint32_t>(e.second)});
    }
    std::vector<TrieBuilderEntry> built_entries;
    auto built = BuildSample(&built_entries, keys, values);
    if (built == nullptr) return nullptr;
    auto loaded = std::make_unique<MultiValueTrie>();
    if (loaded->Load(ChunkOf(Serialize(built.get()))) == 0) return nullptr;
    return loaded;
  }
  static std::unique_ptr<TrieInterface> MakeUnloaded() { return std::make_unique<MultiValueTrie>(); }
  // Tells the suite what to expect: CreateIterator(1) gives an iterator, while CreateBFSIterator
  // gives null.
  static constexpr bool kPrefixIterator = true;
  static constexpr bool kPrefixBFSIterator = false;
  static constexpr bool kBFSIterator = false;
};

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra

namespace testing_util {
INSTANTIATE_TYPED_TEST_SUITE_P(MultiValueTrie, TrieConformanceTest,
                               ::testing::Types<quorra::engine::hmm::MultiValueTrieTraits>);
}  // namespace testing_util
