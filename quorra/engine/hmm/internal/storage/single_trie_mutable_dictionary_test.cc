/*
 * Checks the mutable dictionary against a plain map and against fixed cases. Helpers build an
 * empty dictionary with 6-byte payloads and value fingerprints, wrap the editor calls for strings,
 * and compare the pairs seen from either side with a model. The tests cover random edits mixed
 * with saving and reloading, the slot limit of one string, fingerprints and removal, and images
 * with an older head or cut short.
 */
#include "quorra/engine/hmm/internal/storage/single_trie_mutable_dictionary.h"

#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/storage/dictionary_build_options.h"
#include "quorra/engine/hmm/internal/storage/dictionary_builder_interface.h"
#include "quorra/engine/hmm/internal/storage/trie_test_util.h"
#include "quorra/engine/lib/storage_persister.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using trie_test::BytesOf;
using trie_test::ChunkOf;
using Editor = DictionaryInterface::Editor;

// Starts from no entries, so each test fills the dictionary through the editor. with_fingerprint
// makes the builder ask for fingerprints on values and none on keys.
std::unique_ptr<SingleTrieMutableDictionary> NewDictionary(bool key_fingerprint = false) {
  DictionaryBuildOptions options;
  options.key_trie_type = "VariableValueLengthTrie";
  options.key_trie_options.inner_trie_type = "DATrie";
  options.payload_size = 6;
  options.with_fingerprint = true;
  std::vector<DictionaryBuilderEntry> none;
  auto d = std::unique_ptr<SingleTrieMutableDictionary>(static_cast<SingleTrieMutableDictionary*>(
      BuildDictionaryByTypeName("SingleTrieMutableDictionary", options, &none)));
  (void)key_fingerprint;
  return d;
}

struct EditorDeleter {
  void operator()(Editor* e) const { e->Release(); }
};
using EditorPtr = std::unique_ptr<Editor, EditorDeleter>;

// The payload defaults to six zero bytes to match the payload_size of NewDictionary; a payload of
// another length makes the insert fail, which one test relies on.
bool Insert(Editor* e, const std::string& key, const std::string& value,
            const std::string& payload = std::string(6, '\0')) {
  MemoryChunk p = ChunkOf(payload);
  return e->Insert(key.data(), key.size(), {value.data(), static_cast<int>(value.size()), &p, nullptr});
}
bool Remove(Editor* e, const std::string& key, const std::string& value) {
  return e->Remove(key.data(), key.size(), {value.data(), static_cast<int>(value.size()), nullptr, nullptr});
}

// Saving also checks that GetSerializedSize predicts the exact number of bytes written.
std::string Image(DictionaryInterface* d) {
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  EXPECT_TRUE(d->Save(&persister));
  EXPECT_EQ(out.size(), d->GetSerializedSize());
  return BytesOf(out);
}

using Model = std::map<std::pair<std::string, std::string>, std::string>;

// Walks the dictionary once by keys and once by values; both walks must produce exactly the pairs
// of the model. The id of each position is also resolved through the dictionary, so iterator and
// id lookups have to agree. The seen.count check catches a pair delivered twice, which the map
// would otherwise hide.
void ExpectMatches(SingleTrieMutableDictionary* d, const Model& model) {
  for (bool key_side : {true, false}) {
    Model seen;
    DictionaryInterface::Iterator* it = key_side ? d->CreateKeyIterator(1) : d->CreateValueIterator(1);
    ASSERT_NE(it, nullptr);
    it->Extend("", 0);
    for (; !it->IsEnd(); it->Next()) {
      std::string key, value, k2, v2;
      MemoryChunk payload;
      DictionaryEntryId id;
      ASSERT_TRUE(it->GetKey(&key));
      ASSERT_TRUE(it->GetValue(&value));
      ASSERT_TRUE(it->GetPayload(&payload));
      ASSERT_TRUE(it->GetEntryId(&id));
      ASSERT_TRUE(d->GetKey(id, &k2));
      ASSERT_TRUE(d->GetValue(id, &v2));
      EXPECT_EQ(k2, key);
      EXPECT_EQ(v2, value);
      EXPECT_EQ(seen.count({key, value}), 0u);
      seen[{key, value}] = BytesOf(payload);
    }
    it->Release();
    EXPECT_EQ(seen, model) << key_side;
  }
  EXPECT_EQ(d->GetEntryCount(), model.size());
}

// Words have one to three letters out of six, at most 6 + 36 + 216 = 258 strings, so 900 steps
// often hit a string again, in the same role or the other. The fixed seed keeps a failure
// repeatable.
TEST(SingleTrieMutableDictionaryTest, RandomEditsAgainstAModelWithSavesAndReloads) {
  auto current = NewDictionary();
  ASSERT_NE(current, nullptr);
  std::mt19937 rng(11);
  Model model;
  for (int batch = 0; batch < 6; ++batch) {
    EditorPtr e(current->CreateEditor());
    ASSERT_NE(e, nullptr);
    for (int step = 0; step < 150; ++step) {
      auto word = [&rng]() {
        std::string s;
        const int n = 1 + rng() % 3;
        for (int i = 0; i < n; ++i) s.push_back("abcxyz"[rng() % 6]);
        return s;
      };
      const std::string key = word();
      const std::string value = rng() % 5 == 0 ? key : word();
      std::string payload(6, '\0');
      for (char& c : payload) c = static_cast<char>(rng());
      if (rng() % 4 != 0) {
        // Inserting a pair that exists must succeed and replace its payload, as the map assignment
        // does.
        ASSERT_TRUE(Insert(e.get(), key, value, payload));
        model[{key, value}] = payload;
      } else {
        EXPECT_EQ(Remove(e.get(), key, value), model.erase({key, value}) == 1);
      }
    }
    e.reset();
    ExpectMatches(current.get(), model);
    auto reloaded = std::make_unique<SingleTrieMutableDictionary>();
    ASSERT_TRUE(reloaded->LoadFromMemoryChunk(ChunkOf(Image(current.get())), "").ok());
    // Later batches edit the reloaded dictionary, so an image must also serve as the base for
    // further changes.
    current = std::move(reloaded);
    ExpectMatches(current.get(), model);
  }
}

TEST(SingleTrieMutableDictionaryTest, SelfLinksLimitsAndFingerprints) {
  auto d = NewDictionary();
  EditorPtr e(d->CreateEditor());
  // A string linked to itself takes one slot and counts once.
  ASSERT_TRUE(Insert(e.get(), "s", "s"));
  EXPECT_EQ(d->GetEntryCount(), 1u);
  int node;
  DictionaryInterface::Iterator* it = d->CreateKeyIterator(0);
  ASSERT_TRUE(it->Extend("s", 1));
  DictionaryEntryId id;
  ASSERT_TRUE(it->GetEntryId(&id));
  it->Release();
  EXPECT_EQ(d->GetLinkCount(id), 1);
  MemoryChunk data;
  EXPECT_FALSE(d->GetValueData(id, &data));
  (void)node;
  // 300 links as key and 211 as value: 511 slots, then no more.
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(Insert(e.get(), "n", "v" + std::to_string(i)));
  for (int i = 0; i < 211; ++i) ASSERT_TRUE(Insert(e.get(), "k" + std::to_string(i), "n"));
  // The limit counts the links of "n" in both roles together, so it is refused as key and as
  // value, although its partner string is new.
  EXPECT_FALSE(Insert(e.get(), "n", "extra"));
  EXPECT_FALSE(Insert(e.get(), "extra", "n"));
  // Values carry fingerprints, keys do not: "n" entered as a key, so its
  // fingerprint reads 0; "v0" entered as a value.
  uint16_t f = 1;
  it = d->CreateValueIterator(0);
  ASSERT_TRUE(it->Extend("n", 1));
  ASSERT_TRUE(it->GetFingerprint(&f));
  EXPECT_EQ(f, 0);
  it->Release();
  it = d->CreateValueIterator(0);
  ASSERT_TRUE(it->Extend("v0", 2));
  ASSERT_TRUE(it->GetFingerprint(&f));
  EXPECT_EQ(f, dictionary_utils::Fingerprint("v0", 2));
  it->Release();
  // Removing one role keeps a string that still has the other.
  ASSERT_TRUE(Insert(e.get(), "a", "b"));
  ASSERT_TRUE(Insert(e.get(), "b", "c"));
  ASSERT_TRUE(Remove(e.get(), "b", "c"));
  EXPECT_TRUE(d->GetPayloadByKeyAndValue("a", 1, "b", 1, &data));
  // This takes away the last link of "b", so the lookup below must no longer find it.
  ASSERT_TRUE(Remove(e.get(), "a", "b"));
  it = d->CreateKeyIterator(0);
  EXPECT_FALSE(it->Extend("b", 1));
  it->Release();
  // The wrong payload size is refused.
  EXPECT_FALSE(Insert(e.get(), "q", "r", "123"));
}

TEST(SingleTrieMutableDictionaryTest, LegacyAndCutImages) {
  auto d = NewDictionary();
  EditorPtr e(d->CreateEditor());
  ASSERT_TRUE(Insert(e.get(), "ab", "AB", std::string(6, '\x03')));
  const std::string image = Image(d.get());
  uint32_t length;
  std::memcpy(&length, image.data(), 4);
  std::string legacy;
  for (uint32_t w : {0u, 6u, 0u, 0u, 1u, 1u}) trie_test::AppendU32(w, &legacy);
  // The newer head is cut off at its padded end: a length of 10 would give (4 + 10 + 7) / 8 * 8 =
  // 16. The six words put in its place take 24 bytes, so the pieces that follow stay on 8-byte
  // boundaries.
  legacy += image.substr((4 + length + 7) / 8 * 8);
  SingleTrieMutableDictionary loaded;
  EXPECT_EQ(loaded.LoadWithOptions(ChunkOf(legacy), LoadVersion{2}), legacy.size());
  EXPECT_EQ(loaded.GetSerializedSizeByVersion(2), legacy.size());
  ExpectMatches(&loaded, {{{"ab", "AB"}, std::string(6, '\x03')}});
  // Every proper prefix has to be refused, from the empty image to one that lacks a single byte.
  for (size_t cut = 0; cut < image.size(); ++cut) {
    SingleTrieMutableDictionary target;
    EXPECT_FALSE(target.LoadFromMemoryChunk(ChunkOf(image.substr(0, cut)), "").ok()) << cut;
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
