/*
 * Checks the trie from three sides: the exact bytes of its image and what Load refuses, how edits
 * change or extend the record table, and how a value is refused when the key trie's offsets have
 * the wrong width. Small helpers build a trie over a DATrie from a map and read a record back by
 * key. A traits struct then plugs the same builder into the shared conformance suite.
 */
#include "quorra/engine/hmm/internal/storage/variable_value_length_trie.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/storage/da_trie.h"
#include "quorra/engine/hmm/internal/storage/fixed_phrase_table.h"
#include "quorra/engine/hmm/internal/storage/trie_test_util.h"
#include "quorra/engine/hmm/internal/storage/variable_value_length_trie_builder.h"
#include "testing/trie_conformance.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using trie_test::AppendU32;
using trie_test::BytesOf;
using trie_test::ChunkOf;
using trie_test::Serialize;

MemoryChunk Bytes(const std::string& bytes) { return ChunkOf(bytes); }

// The map hands over its keys sorted, so records enter the table in key order: "ab" then "b" gives
// "12345" followed by "67890". Entries point into the map's strings, which must stay alive until
// Build returns.
std::unique_ptr<TrieInterface> Build(const std::map<std::string, std::string>& entries,
                                     int value_size) {
  std::vector<TrieBuilderEntry> list;
  for (const auto& e : entries) {
    TrieBuilderEntry entry;
    entry.key = e.first.data();
    entry.key_length = static_cast<int32_t>(e.first.size());
    entry.values.push_back(Bytes(e.second));
    list.push_back(entry);
  }
  TrieBuildOptions options;
  options.inner_trie_type = "DATrie";
  options.value_size = value_size;
  return std::unique_ptr<TrieInterface>(VariableValueLengthTrieBuilder().Build(options, &list));
}

std::string ValueOf(TrieInterface* trie, const std::string& key) {
  int node = -1;
  MemoryChunk value;
  if (!trie->Find(key.data(), static_cast<int>(key.size()), &node) ||
      !trie->GetValue(node, 0, &value)) {
    return "<none>";
  }
  return BytesOf(value);
}

TEST(VariableValueLengthTrieTest, ImageAndRoundTrip) {
  auto trie = Build({{"ab", "12345"}, {"b", "67890"}}, 5);
  ASSERT_NE(trie, nullptr);
  const std::string image = Serialize(trie.get());
  ASSERT_EQ(image.size(), trie->GetSerializedSize());
  // The key trie's name padded to 16 bytes (4 + 6 = 10), its image, then
  // the table's name (4 + 16 = 20, padded to 24) and the table.
  std::string head;
  AppendU32(6, &head);
  head += "DATrie";
  head += std::string(6, '\0');
  EXPECT_EQ(image.substr(0, 16), head);
  // No length field precedes the key trie's image, so a separate DATrie loads everything after
  // byte 16 and its return value tells where the image ends. A size of 1001 would round up to 1008
  // and put the table at 1024.
  DATrie keys;
  const uint32_t key_size = keys.Load(ChunkOf(image.substr(16)));
  ASSERT_GT(key_size, 0u);
  const size_t table_at = 16 + (key_size + 7) / 8 * 8;
  std::string table_head;
  AppendU32(16, &table_head);
  table_head += "FixedPhraseTable";
  table_head += std::string(4, '\0');
  EXPECT_EQ(image.substr(table_at, 24), table_head);
  // The two counts take 8 bytes and the records 10; 6 zero bytes round these 18 up to 24.
  std::string table;
  AppendU32(2, &table);
  AppendU32(5, &table);
  table += "1234567890";
  table += std::string(6, '\0');
  EXPECT_EQ(image.substr(table_at + 24), table);

  VariableValueLengthTrie loaded;
  ASSERT_EQ(loaded.Load(ChunkOf(image)), image.size());
  EXPECT_EQ(Serialize(&loaded), image);
  EXPECT_EQ(ValueOf(&loaded, "ab"), "12345");
  EXPECT_EQ(ValueOf(&loaded, "b"), "67890");
  EXPECT_EQ(loaded.GetTypeName(), "VariableValueLengthTrie");

  // Refusals: another table name (also one of another length), a damaged
  // key trie, a table past the end.
  std::string other_table = image;
  other_table.replace(table_at + 4, 16, "FixedPhraseTablf");
  // The shorter name still fills 24 bytes (4 + 15 + 5), so the table image keeps its place and
  // only the name can cause the refusal.
  std::string other_length = image.substr(0, table_at);
  AppendU32(15, &other_length);
  other_length += std::string("FixedPhraseTabl") + std::string(5, '\0') + image.substr(table_at + 24);
  std::string damaged = image;
  damaged[16 + 100] ^= 1;
  // The three cuts end after the table's name, after the key trie's padding, and before any byte
  // at all.
  for (const std::string& bad : {other_table, other_length, damaged, image.substr(0, table_at + 24),
                                 image.substr(0, table_at), std::string()}) {
    VariableValueLengthTrie trie2;
    EXPECT_EQ(trie2.Load(ChunkOf(bad)), 0u);
  }
}

TEST(VariableValueLengthTrieTest, EditorKeepsRecordsInPlace) {
  auto trie = Build({{"a", "aaaa"}, {"b", "bbbb"}}, 4);
  ASSERT_NE(trie, nullptr);
  auto* vvl = static_cast<VariableValueLengthTrie*>(trie.get());
  std::unique_ptr<TrieInterface::Editor> editor(trie->CreateEditor());
  ASSERT_NE(editor, nullptr);
  // node starts at -7 so that its match with node_a below can only come from Insert writing it.
  int node_a = -1, node = -7;
  ASSERT_TRUE(trie->Find("a", 1, &node_a));
  // An existing key: its record is overwritten in place and its node id
  // reported.
  EXPECT_TRUE(editor->Insert("a", 1, Bytes("AAAA"), &node, nullptr));
  EXPECT_EQ(node, node_a);
  EXPECT_EQ(ValueOf(trie.get(), "a"), "AAAA");
  // Still two records, so the insert appended nothing.
  EXPECT_EQ(vvl->table()->GetCount(), 2u);
  // A value of another size fails the update and the append.
  EXPECT_FALSE(editor->Insert("a", 1, Bytes("AAA"), &node, nullptr));
  EXPECT_FALSE(editor->Update("a", 1, Bytes("AAAAA")));
  EXPECT_EQ(ValueOf(trie.get(), "a"), "AAAA");
  // A new key appends a record.
  EXPECT_TRUE(editor->Insert("c", 1, Bytes("cccc"), &node, nullptr));
  EXPECT_EQ(ValueOf(trie.get(), "c"), "cccc");
  EXPECT_EQ(vvl->table()->GetCount(), 3u);
  EXPECT_TRUE(editor->Update("b", 1, Bytes("BBBB")));
  EXPECT_EQ(ValueOf(trie.get(), "b"), "BBBB");
  // Update changes existing keys only; it does not add "d".
  EXPECT_FALSE(editor->Update("d", 1, Bytes("dddd")));
  // Removal drops the key and keeps its record.
  EXPECT_TRUE(editor->Remove("b", 1));
  EXPECT_FALSE(editor->Remove("b", 1));
  EXPECT_EQ(trie->GetKeyCount(), 2u);
  // Keys "a" and "c" remain beside three records.
  EXPECT_EQ(vvl->table()->GetCount(), 3u);
  EXPECT_EQ(ValueOf(trie.get(), "b"), "<none>");
}

// A key trie whose values are not 4-byte offsets gives no values.
TEST(VariableValueLengthTrieTest, OffsetsOfAnotherSizeGiveNoValue) {
  // One byte less and one byte more than an offset, so neither a short read nor ignored extra
  // bytes can pass.
  for (int size : {3, 5}) {
    auto table = std::make_unique<FixedPhraseTable>(4);
    ASSERT_TRUE(table->Init());
    int offset = 0;
    ASSERT_TRUE(table->Append("rec0", 4, &offset));
    // A stand-in key trie whose values have `size` bytes.
    class Sized : public TrieInterface {
     public:
      explicit Sized(int size) : size_(size) {}
      std::string GetTypeName() override { return "DATrie"; }
      uint32_t Load(const MemoryChunk&) override { return 0; }
      bool Write(StoragePersisterInterface*) override { return false; }
      uint32_t GetSerializedSize() override { return 0; }
      uint32_t GetKeyCount() override { return 1; }
      Iterator* CreateIterator(int) override { return nullptr; }
      bool GetKey(int, std::string*) override { return false; }
      bool GetValue(int, int, MemoryChunk* value) override {
        *value = ChunkOf(std::string(static_cast<size_t>(size_), '\0'));
        return true;
      }
      bool Find(const char*, int, int* node) override {
        *node = 2;
        return true;
      }
      bool IsValidKey(const char*, int) override { return true; }
      bool IsValidWildcardKey(const char*, int) override { return true; }

     private:
      int size_;
    };
    VariableValueLengthTrie trie(std::make_unique<Sized>(size), std::move(table));
    // A null target only asks whether there is a value, so the refusal has to come from the
    // offset's size and not from a failed copy.
    EXPECT_FALSE(trie.GetValue(2, 0, nullptr)) << size;
  }
}

struct VariableValueLengthTrieTraits {
  // Each int32 becomes a 6-byte record, its four bytes in memory order followed by "xx", so the
  // suite runs with records wider than the offsets. The built trie is serialized and loaded again,
  // so the suite sees one that came from an image.
  static std::unique_ptr<TrieInterface> Make(const std::map<std::string, int32_t>& entries) {
    std::map<std::string, std::string> records;
    for (const auto& e : entries) {
      std::string record(6, 'x');
      std::memcpy(&record[0], &e.second, 4);
      records[e.first] = record;
    }
    auto built = Build(records, 6);
    if (built == nullptr) return nullptr;
    auto loaded = std::make_unique<VariableValueLengthTrie>();
    if (loaded->Load(ChunkOf(Serialize(built.get()))) == 0) return nullptr;
    return loaded;
  }
  static std::unique_ptr<TrieInterface> MakeUnloaded() {
    return std::make_unique<VariableValueLengthTrie>();
  }
  static constexpr bool kPrefixIterator = true;
  static constexpr bool kPrefixBFSIterator = true;
};

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra

namespace testing_util {
INSTANTIATE_TYPED_TEST_SUITE_P(VariableValueLengthTrie, TrieConformanceTest,
                               ::testing::Types<quorra::engine::hmm::VariableValueLengthTrieTraits>);
}  // namespace testing_util
