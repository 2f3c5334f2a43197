/*
 * Checks the trie factories and builders from name to stored value. Keys and values are packed
 * into entries, a builder made by name turns them into a trie, and the node ids it writes back
 * into the entries are used to query that trie. Refused input is recognised by a null trie, in
 * many cases together with a captured log line. The last test sends one random lattice through
 * three kinds of trie and demands equal results, which ties their separate implementations
 * together.
 */
#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "gtest/gtest.h"
#include "platform/android/log.h"
#include "quorra/engine/hmm/internal/storage/darts_clone_trie.h"
#include "quorra/engine/hmm/internal/storage/marisa_trie.h"
#include "quorra/engine/hmm/internal/storage/multi_value_trie.h"
#include "quorra/engine/hmm/internal/storage/trie_builder_factory.h"
#include "quorra/engine/hmm/internal/storage/trie_factory.h"
#include "quorra/engine/hmm/internal/storage/trie_test_util.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"
#include "tools/darts/darts_builder.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using testing_util::ScopedLogCapture;
using trie_test::BytesOf;
using trie_test::ChunkOf;
using trie_test::Serialize;

// Copies the integer's bytes as they lie in memory; IntOf reads them back the same way, so the
// pair agrees on any byte order.
MemoryChunk Int(int32_t v) {
  MemoryChunk chunk;
  chunk.Resize(4);
  std::memcpy(chunk.mutable_data(), &v, 4);
  return chunk;
}

// A chunk shorter than 4 bytes gives 0, and bytes after the fourth are ignored.
int32_t IntOf(const MemoryChunk& chunk) {
  int32_t v = 0;
  if (chunk.size() >= 4) std::memcpy(&v, chunk.data(), 4);
  return v;
}

// Entries over keys that the caller keeps alive.
std::vector<TrieBuilderEntry> Entries(const std::vector<std::string>& keys,
                                      const std::vector<std::vector<MemoryChunk>>& values) {
  std::vector<TrieBuilderEntry> entries;
  // `values` is indexed by the position of the key, so it needs at least as many elements as
  // `keys`.
  for (size_t i = 0; i < keys.size(); ++i) {
    TrieBuilderEntry entry;
    entry.key = keys[i].data();
    entry.key_length = static_cast<int32_t>(keys[i].size());
    entry.values = values[i];
    entries.push_back(entry);
  }
  return entries;
}

// Null means either that the type has no builder or that the builder refused the entries; tests
// that care which one look at the log. The builder is destroyed on return, so the trie has to work
// without it.
std::unique_ptr<TrieInterface> BuildWith(const std::string& type, const TrieBuildOptions& options,
                                         std::vector<TrieBuilderEntry>* entries) {
  std::unique_ptr<TrieBuilderInterface> builder(CreateTrieBuilder(type));
  if (builder == nullptr) return nullptr;
  return std::unique_ptr<TrieInterface>(builder->Build(options, entries));
}

TEST(TrieFactoryTest, NamesAreComparedExactly) {
  for (const std::string name :
       {"DATrie", "DartsCloneTrie", "MarisaTrie", "MultiValueTrie", "VariableValueLengthTrie"}) {
    EXPECT_TRUE(IsValidTrieTypeName(name));
    std::unique_ptr<TrieInterface> trie(CreateTrie(name));
    ASSERT_NE(trie, nullptr);
    EXPECT_EQ(trie->GetTypeName(), name);
    EXPECT_EQ(trie->GetKeyCount(), 0u);
  }
  // Near misses: another case, a trailing space and an empty name must not be accepted as a type.
  for (const std::string name : {"datrie", "DATrie ", "", "FixedPhraseTable"}) {
    ScopedLogCapture log;
    EXPECT_FALSE(IsValidTrieTypeName(name));
    EXPECT_EQ(CreateTrie(name), nullptr);
    // The count covers both calls above, the name check and the creation. The capture is new in
    // each round, so lines of an earlier name do not add to it.
    EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "Invalid trie type name: " + name), 2) << name;
  }
}

TEST(TrieBuilderFactoryTest, BuildersByName) {
  for (const std::string name : {"DATrie", "MarisaTrie", "MultiValueTrie", "VariableValueLengthTrie"}) {
    std::unique_ptr<TrieBuilderInterface> builder(CreateTrieBuilder(name));
    EXPECT_NE(builder, nullptr) << name;
  }
  ScopedLogCapture log;
  EXPECT_EQ(CreateTrieBuilder("DartsCloneTrie"), nullptr);
  EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "Does not support building darts-clone in client."), 1);
  EXPECT_EQ(CreateTrieBuilder("Foo"), nullptr);
  EXPECT_EQ(CreateTrieBuilder("datrie"), nullptr);
  // Still the one darts line: the two unknown names before this were refused without logging.
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(DATrieBuilderTest, DuplicatesAndFailedKeys) {
  const std::vector<std::string> keys = {"a", "ab", "a", "ac", "b"};
  auto entries = Entries(keys, {{Int(1)}, {Int(3)}, {Int(2)}, {Int(5)}, {Int(7)}});
  TrieBuildOptions options;
  options.alphabet = {'a', 'b'};
  ScopedLogCapture log;
  auto trie = BuildWith("DATrie", options, &entries);
  ASSERT_NE(trie, nullptr);
  // The later "a" wins; the first is reported.
  EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "Duplicated entry: <key of 1 bytes>, 1"), 1);
  // Both entries of a repeated key get the same id, so the value read through the first entry is
  // the one given with the second.
  EXPECT_EQ(entries[0].node_id, entries[2].node_id);
  MemoryChunk value;
  ASSERT_TRUE(trie->GetValue(entries[0].node_id, 0, &value));
  EXPECT_EQ(IntOf(value), 2);
  // "ac" has a byte outside the alphabet: reported, no id, the build goes on.
  EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "Failed to insert key: <key of 2 bytes>"), 1);
  EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "Failed to insert entry: <key of 2 bytes>, 5"), 1);
  EXPECT_EQ(entries[3].node_id, -1);
  // These are "ab" and "b", one placed before the failing "ac" and one after it. Their reported
  // ids must be what a lookup finds.
  for (size_t i : {1, 4}) {
    int node = -1;
    ASSERT_TRUE(trie->Find(keys[i].data(), static_cast<int>(keys[i].size()), &node));
    EXPECT_EQ(node, entries[i].node_id);
  }
  // Five entries leave three keys: "a" counts once and "ac" is not stored.
  EXPECT_EQ(trie->GetKeyCount(), 3u);
}

TEST(DATrieBuilderTest, Refusals) {
  const std::vector<std::string> keys = {"a"};
  struct Case {
    const char* logged;
    int key_order;
    int wildcard;
    std::vector<MemoryChunk> values;
  };
  const Case cases[] = {
      {"Da trie only supports output keys in alphabet order.", 1, 0, {Int(1)}},
      {"Failed to initialize the da trie by: ", 0, 300, {Int(1)}},
      {"Each key should contains only 1 value.", 0, 0, {Int(1), Int(2)}},
      {"Each key should contains only 1 value.", 0, 0, {}},
  };
  // Each case departs from a valid build in one point: weight order, a wildcard of 300 that does
  // not fit in a byte, two values for a key, or none.
  for (const Case& c : cases) {
    auto entries = Entries(keys, {c.values});
    TrieBuildOptions options;
    options.key_order = c.key_order;
    options.wildcard = c.wildcard;
    ScopedLogCapture log;
    EXPECT_EQ(BuildWith("DATrie", options, &entries), nullptr);
    EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, c.logged), 1) << c.logged;
  }
  // A null entry list is refused as well, here without a check of the log.
  EXPECT_EQ(BuildWith("DATrie", TrieBuildOptions(), nullptr), nullptr);
}

// Returns the command's standard output, or an empty string when it can't be started; the exit
// status is dropped. pclose() waits for the command to end, so files it writes are ready when this
// returns.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Builds the same keys with the marisa-build tool and with the builder, compares the bytes, then
// reloads the image and looks every key up again.
TEST(MarisaTrieBuilderTest, ImageEqualsMarisaBuild) {
  if (std::string(KE_MARISA_BUILD).empty()) GTEST_SKIP() << "marisa-build is not installed";
  std::vector<std::string> keys;
  std::ifstream dict("/usr/share/dict/words");
  std::string line;
  for (int i = 0; std::getline(dict, line); ++i) {
    if (i % 40 == 0 && !line.empty()) keys.push_back(line);
  }
  // This key and the next contain bytes above 0x7F, which would sort differently if they were
  // compared as signed chars.
  keys.push_back("caf\xC3\xA9");
  keys.push_back("\xE6\x97\xA5\xE6\x9C\xAC");
  testing_util::ScopedTempDir dir;
  {
    // The stream lives in its own block so that it is flushed and closed before the tool reads the
    // file.
    std::ofstream out(dir.File("keys"));
    for (const std::string& k : keys) out << k << "\n";
  }
  // -l asks for label order, which corresponds to the default key_order of 0 used for the build
  // below; another order could give different bytes.
  RunCommand(std::string(KE_MARISA_BUILD) + " -l -o " + dir.File("dic") + " " + dir.File("keys") +
             " 2>/dev/null");
  std::ifstream dic(dir.File("dic"), std::ios::binary);
  const std::string expected((std::istreambuf_iterator<char>(dic)),
                             std::istreambuf_iterator<char>());
  ASSERT_FALSE(expected.empty());

  std::vector<std::vector<MemoryChunk>> values;
  // The value is the key's index, so a wrong value in the last loop shows which key it belongs to.
  for (size_t i = 0; i < keys.size(); ++i) values.push_back({Int(static_cast<int32_t>(i))});
  auto entries = Entries(keys, values);
  auto trie = BuildWith("MarisaTrie", TrieBuildOptions(), &entries);
  ASSERT_NE(trie, nullptr);
  const std::string image = Serialize(trie.get());
  // The marisa dictionary is expected from byte 16 on, and the strict comparison demands that
  // something follows it.
  ASSERT_GT(image.size(), 16 + expected.size());
  // marisa 0.2.6 leaves one 32-bit word uninitialised when it writes on a
  // 32-bit target, so the bytes are compared on 64-bit ones only.
  if (sizeof(void*) == 8) {
    EXPECT_EQ(image.substr(16, expected.size()), expected);
  }
  MarisaTrie loaded;
  // The load has to consume the whole image. The ids from the build must then hold in the reloaded
  // trie, since callers may keep them beside a saved image.
  ASSERT_EQ(loaded.Load(ChunkOf(image)), image.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    int node = -1;
    MemoryChunk value;
    ASSERT_TRUE(loaded.Find(keys[i].data(), static_cast<int>(keys[i].size()), &node));
    EXPECT_EQ(node, entries[i].node_id);
    ASSERT_TRUE(loaded.GetValue(node, 0, &value));
    EXPECT_EQ(IntOf(value), static_cast<int32_t>(i));
  }
}

TEST(MarisaTrieBuilderTest, DuplicatesAndRefusals) {
  {
    const std::vector<std::string> keys = {"same", "other", "same"};
    auto entries = Entries(keys, {{Int(1)}, {Int(2)}, {Int(3)}});
    ScopedLogCapture log;
    auto trie = BuildWith("MarisaTrie", TrieBuildOptions(), &entries);
    ASSERT_NE(trie, nullptr);
    // Three entries hold two distinct keys. A duplicate is logged as information and does not stop
    // the build.
    EXPECT_EQ(log.Count(ANDROID_LOG_INFO,
                        "The key set may contain duplicated entries: input 3 vs. output 2"),
              1);
    // The duplicates share an id; which of their values is kept is not checked here.
    EXPECT_EQ(entries[0].node_id, entries[2].node_id);
    EXPECT_NE(entries[0].node_id, entries[1].node_id);
  }
  const std::vector<std::string> keys = {"a", "b"};
  struct Case {
    const char* logged;
    std::vector<std::vector<MemoryChunk>> values;
  };
  const Case cases[] = {
      {"Each key should contains only 1 value.", {{Int(1), Int(2)}, {Int(3)}}},
      {"Each key should contains only 1 value.", {{Int(1)}, {}}},
      {"Length of each value should be same.", {{Int(1)}, {ChunkOf("xy")}}},
  };
  // Two values, no value, and a 4-byte value beside the 2-byte "xy" are refused, as a marisa trie
  // here takes one value of the same length for each key.
  for (const Case& c : cases) {
    auto entries = Entries(keys, c.values);
    ScopedLogCapture log;
    EXPECT_EQ(BuildWith("MarisaTrie", TrieBuildOptions(), &entries), nullptr);
    EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, c.logged), 1) << c.logged;
  }
  std::vector<TrieBuilderEntry> none;
  // An empty list is refused, which the MultiValueTrie test below uses to make an inner build
  // fail.
  EXPECT_EQ(BuildWith("MarisaTrie", TrieBuildOptions(), &none), nullptr);
  // Values of 0 bytes: a key trie without values.
  auto entries = Entries(keys, {{MemoryChunk()}, {MemoryChunk()}});
  auto trie = BuildWith("MarisaTrie", TrieBuildOptions(), &entries);
  ASSERT_NE(trie, nullptr);
  // No value is stored, so the call must return false and the null output is not needed.
  EXPECT_FALSE(trie->GetValue(entries[0].node_id, 0, nullptr));
  EXPECT_EQ(Serialize(trie.get()).size(), trie->GetSerializedSize());
}

TEST(MultiValueTrieBuilderTest, EdgeCases) {
  TrieBuildOptions options;
  options.inner_trie_type = "DATrie";
  {
    // No entries: an empty trie that still names its inner type.
    std::vector<TrieBuilderEntry> none;
    ScopedLogCapture log;
    auto trie = BuildWith("MultiValueTrie", options, &none);
    ASSERT_NE(trie, nullptr);
    EXPECT_EQ(log.Count(ANDROID_LOG_INFO, "There is no entry to build the trie."), 1);
    EXPECT_EQ(trie->GetKeyCount(), 0u);
    // A trie made without options reads the image, so the name of the inner type has to come from
    // the image itself.
    MultiValueTrie loaded;
    EXPECT_GT(loaded.Load(ChunkOf(Serialize(trie.get()))), 0u);
  }
  {
    // 2^15 values of one key: 16 index bits and 16 count bits.
    const std::vector<std::string> keys = {"k"};
    // 32768 is the smallest count that takes 16 bits; 32767 would fit in 15.
    std::vector<MemoryChunk> many(1 << 15, Int(1));
    auto entries = Entries(keys, {many});
    ScopedLogCapture log;
    EXPECT_EQ(BuildWith("MultiValueTrie", options, &entries), nullptr);
    EXPECT_EQ(log.Count(ANDROID_LOG_ERROR,
                        "The default number of bits for pointer value is not enough."),
              1);
  }
  const std::vector<std::string> keys = {"a", "b"};
  const struct {
    const char* inner;
    const char* logged;
  } inner_cases[] = {
      {"Foo", "Invalid trie type name: Foo"},
      {"DartsCloneTrie", "Does not support building darts-clone in client."},
      {"", "Invalid trie type name: "},
  };
  // CreateTrieBuilder does not log an unknown name, so the "Invalid trie type name" lines must
  // come from a check of the trie type. The darts name is a valid type and fails later, when a
  // builder is asked for.
  for (const auto& c : inner_cases) {
    auto entries = Entries(keys, {{Int(1), Int(2)}, {Int(3)}});
    TrieBuildOptions bad = options;
    bad.inner_trie_type = c.inner;
    ScopedLogCapture log;
    EXPECT_EQ(BuildWith("MultiValueTrie", bad, &entries), nullptr);
    EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, c.logged), 1) << c.inner;
  }
  {
    // The inner builder refuses the entries.
    std::vector<TrieBuilderEntry> none;
    TrieBuildOptions marisa = options;
    marisa.inner_trie_type = "MarisaTrie";
    ScopedLogCapture log;
    // With a DATrie inside, the same empty list gave an empty trie, so the outcome depends on the
    // inner type.
    EXPECT_EQ(BuildWith("MultiValueTrie", marisa, &none), nullptr);
    EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "Failed to build the key trie."), 1);
  }
  {
    // Over a marisa inner trie, node ids are marisa key ids.
    auto entries = Entries(keys, {{Int(1), Int(2)}, {Int(3)}});
    TrieBuildOptions marisa = options;
    marisa.inner_trie_type = "MarisaTrie";
    auto trie = BuildWith("MultiValueTrie", marisa, &entries);
    ASSERT_NE(trie, nullptr);
    MemoryChunk value;
    // The second argument picks among the values of one key: index 1 of "a" is 2, and index 0 of
    // "b" is 3.
    ASSERT_TRUE(trie->GetValue(entries[0].node_id, 1, &value));
    EXPECT_EQ(IntOf(value), 2);
    ASSERT_TRUE(trie->GetValue(entries[1].node_id, 0, &value));
    EXPECT_EQ(IntOf(value), 3);
  }
}

TEST(VariableValueLengthTrieBuilderTest, EdgeCases) {
  const std::vector<std::string> keys = {"a", "b"};
  TrieBuildOptions options;
  options.inner_trie_type = "DATrie";
  options.value_size = 2;
  {
    auto entries = Entries(keys, {{ChunkOf("xx")}, {ChunkOf("yy")}});
    auto trie = BuildWith("VariableValueLengthTrie", options, &entries);
    ASSERT_NE(trie, nullptr);
    MemoryChunk value;
    // With records of 2 bytes, the id of "b" must lead to its own record and not to the "xx"
    // before it.
    ASSERT_TRUE(trie->GetValue(entries[1].node_id, 0, &value));
    EXPECT_EQ(BytesOf(value), "yy");
  }
  const struct {
    const char* name;
    int value_size;
    const char* inner;
    std::vector<std::vector<MemoryChunk>> values;
  } cases[] = {
      {"value size not set", -1, "DATrie", {{ChunkOf("xx")}, {ChunkOf("yy")}}},
      {"value of another size", 2, "DATrie", {{ChunkOf("xx")}, {ChunkOf("yyy")}}},
      {"two values", 2, "DATrie", {{ChunkOf("xx"), ChunkOf("zz")}, {ChunkOf("yy")}}},
      {"unknown key trie", 2, "Foo", {{ChunkOf("xx")}, {ChunkOf("yy")}}},
      {"record size 0", 0, "DATrie", {{MemoryChunk()}, {MemoryChunk()}}},
  };
  // Each case is refused, even where the values seem to fit: two 2-byte values for "a" are one too
  // many, and a record size of 0 fails although the values have 0 bytes.
  for (const auto& c : cases) {
    auto entries = Entries(keys, c.values);
    TrieBuildOptions o = options;
    o.value_size = c.value_size;
    o.inner_trie_type = c.inner;
    EXPECT_EQ(BuildWith("VariableValueLengthTrie", o, &entries), nullptr) << c.name;
  }
}

// The same keys in the double-array, marisa and darts tries give the same
// best-first results on the same lattice; the double-array and marisa tries
// the same prefix results.
struct Result {
  uint32_t vertex;
  std::string key;
  float score;
  int origin;
  bool exact;
  int32_t value;
  std::vector<std::pair<uint32_t, int32_t>> path;
  // Gives sorting a fixed order; exact and value are left to the equality below, which compares
  // all fields.
  bool operator<(const Result& o) const {
    return std::tie(vertex, key, origin, score, path) <
           std::tie(o.vertex, o.key, o.origin, o.score, o.path);
  }
  // Scores are compared without a tolerance, so the tries must arrive at the same float and not
  // just a close one.
  bool operator==(const Result& o) const {
    return vertex == o.vertex && key == o.key && score == o.score && origin == o.origin &&
           exact == o.exact && value == o.value && path == o.path;
  }
};

// Collects the results at vertices 0 to `vertices` - 1 in an order that does not depend on the
// trie. In the test below, type 0 asks for exact matches and type 1 for prefix matches. The trie
// is borrowed, not owned.
std::vector<Result> Walk(TrieInterface* trie, int type, const std::vector<BFSInputEdge>& edges,
                         uint32_t vertices) {
  TrieInterface::BFSIteratorOptions options;
  options.type = type;
  // The lattice contains edges with no text, and paths may run through them.
  options.pass_empty_edges = true;
  std::unique_ptr<TrieInterface::BFSIterator> it(trie->CreateBFSIterator(options));
  EXPECT_NE(it, nullptr);
  // EXPECT_NE does not stop the function, and ASSERT_NE can't be used in one that returns a value,
  // so the null case leaves here.
  if (it == nullptr) return {};
  // All edges are in place before the first Seek(), so a vertex is visited with its incoming edges
  // known.
  for (const BFSInputEdge& edge : edges) it->AddEdge(edge);
  std::vector<Result> out;
  for (uint32_t v = 0; v < vertices; ++v) {
    for (it->Seek(v); !it->IsDone(); it->Next()) {
      Result r;
      uint32_t id = 0;
      int32_t origin[2];
      MemoryChunk value;
      // This id selects the score, origin and path of the current result, while the key and the
      // value are read from the iterator's position.
      EXPECT_TRUE(it->GetResultId(&id));
      EXPECT_TRUE(it->GetKey(&r.key));
      EXPECT_TRUE(it->GetScore(id, &r.score));
      EXPECT_TRUE(it->GetOrigin(id, origin));
      EXPECT_TRUE(it->GetPath(id, &r.path));
      EXPECT_TRUE(it->GetValue(&value));
      r.vertex = v;
      r.origin = origin[0];
      r.exact = it->IsExactMatch();
      r.value = IntOf(value);
      out.push_back(r);
    }
  }
  // Tries may yield the results of a vertex in different orders, so the lists are sorted before
  // they are compared.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ReadOnlyTriesTest, BestFirstResultsAgreeAcrossTries) {
  // The fixed seed gives the same keys and lattices on every run, so a failing round can be
  // repeated.
  std::mt19937 random(17);
  for (int round = 0; round < 20; ++round) {
    std::set<std::string> key_set;
    // The set drops repeats, so the loop runs until 60 distinct keys exist. Four bytes at lengths
    // 1 to 5 allow 4 + 16 + 64 + 256 + 1024 = 1364 keys, enough for it to end.
    while (key_set.size() < 60) {
      std::string key;
      const int length = 1 + static_cast<int>(random() % 5);
      // The index runs from 0 to 3 and does not reach the literal's closing zero. The byte 0xC3
      // brings in values above 0x7F.
      for (int i = 0; i < length; ++i) key.push_back("abc\xC3"[random() % 4]);
      key_set.insert(key);
    }
    const std::vector<std::string> keys(key_set.begin(), key_set.end());
    std::vector<std::vector<MemoryChunk>> values;
    std::vector<std::string> darts_values;
    for (size_t i = 0; i < keys.size(); ++i) {
      // The value is three times the index, so a trie that returned the index instead would fail
      // from the second key on.
      values.push_back({Int(static_cast<int32_t>(i) * 3)});
      darts_values.emplace_back(4, '\0');
      const int32_t v = static_cast<int32_t>(i) * 3;
      std::memcpy(&darts_values.back()[0], &v, 4);
    }
    auto da_entries = Entries(keys, values), marisa_entries = Entries(keys, values);
    auto da = BuildWith("DATrie", TrieBuildOptions(), &da_entries);
    auto marisa = BuildWith("MarisaTrie", TrieBuildOptions(), &marisa_entries);
    std::string image, error;
    // There is no builder for this type in the factory, so its image is made by the tool and then
    // loaded.
    ASSERT_TRUE(darts_tools::BuildDartsCloneTrieImage(keys, darts_values, 4, &image, &error));
    DartsCloneTrie darts;
    ASSERT_EQ(darts.Load(ChunkOf(image)), image.size());
    ASSERT_NE(da, nullptr);
    ASSERT_NE(marisa, nullptr);

    // A lattice of 7 vertices: 1 to 3 edges per vertex pair, 0 to 2 bytes.
    std::vector<std::string> texts;
    std::vector<BFSInputEdge> edges;
    // Edges point into these strings, and a short string may keep its bytes inside the object, so
    // the vector must not grow while edges are added. At most 11 vertex pairs with 3 edges make 33
    // texts, well below 100.
    texts.reserve(100);
    constexpr uint32_t kVertices = 7;
    for (uint32_t end = 1; end < kVertices; ++end) {
      // Edges span one or two vertices. The test on `end` keeps the unsigned subtraction from
      // wrapping at end = 1.
      for (uint32_t start = end >= 2 ? end - 2 : 0; start < end; ++start) {
        const int count = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < count; ++e) {
          std::string text;
          const int length = static_cast<int>(random() % 3);
          for (int i = 0; i < length; ++i) text.push_back("abc\xC3"[random() % 4]);
          texts.push_back(text);
          BFSInputEdge edge;
          edge.start = start;
          edge.end = end;
          edge.text = texts.back().data();
          edge.text_length = static_cast<int32_t>(texts.back().size());
          // Scores run from 0 down to -9.9 in steps of 0.1.
          edge.score = -static_cast<float>(random() % 100) / 10.0f;
          // The tag is the edge's position in `edges`, which gives each edge its own number.
          edge.tag = static_cast<int32_t>(edges.size());
          edges.push_back(edge);
        }
      }
    }
    const std::vector<Result> exact = Walk(da.get(), 0, edges, kVertices);
    // Without this, tries that found nothing at all would agree with each other and pass.
    EXPECT_FALSE(exact.empty());
    EXPECT_EQ(Walk(marisa.get(), 0, edges, kVertices), exact) << round;
    EXPECT_EQ(Walk(&darts, 0, edges, kVertices), exact) << round;
    // Prefix results are compared between these two tries and leave the darts trie out.
    EXPECT_EQ(Walk(marisa.get(), 1, edges, kVertices), Walk(da.get(), 1, edges, kVertices))
        << round;
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
