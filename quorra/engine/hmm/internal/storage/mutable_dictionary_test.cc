/*
 * Exercises the mutable dictionary through its editor, its iterators and its saved images. Small
 * helpers wrap inserting, removing and saving, and ExpectMatches compares a dictionary with a
 * plain map from key-value pairs to payloads. The tests pin exact image bytes, replay random edits
 * across reloads, probe the link limits, and load older, cut and damaged images.
 */
#include "quorra/engine/hmm/internal/storage/mutable_dictionary.h"

#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/proto/wire_test_util.h"
#include "platform/android/log.h"
#include "quorra/engine/hmm/internal/storage/dictionary_build_options.h"
#include "quorra/engine/hmm/internal/storage/dictionary_builder_interface.h"
#include "quorra/engine/hmm/internal/storage/mutable_dictionary_builder.h"
#include "quorra/engine/hmm/internal/storage/trie_test_util.h"
#include "quorra/engine/lib/storage_persister.h"
#include "testing/log_capture.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using trie_test::BytesOf;
using trie_test::ChunkOf;
using Editor = DictionaryInterface::Editor;

// Payloads are 6 bytes, so the tests' inserts must pass exactly six; one test passes five to see
// it refused. Value data is off unless a size is given.
DictionaryBuildOptions UserOptions(int32_t value_data_size = 0) {
  DictionaryBuildOptions options;
  options.key_trie_type = options.value_trie_type = "VariableValueLengthTrie";
  options.key_trie_options.inner_trie_type = options.value_trie_options.inner_trie_type = "DATrie";
  options.payload_size = 6;
  options.value_data_size = value_data_size;
  options.with_fingerprint = true;
  options.token_category = 5;
  return options;
}

// Builds by the registered alias, so the registration is exercised too. The cast relies on that
// name yielding a MutableDictionary; a failed build comes back as null.
std::unique_ptr<MutableDictionary> NewDictionary(int32_t value_data_size = 0) {
  std::vector<DictionaryBuilderEntry> none;
  DictionaryInterface* d = BuildDictionaryByTypeName("MutableDictionary", UserOptions(value_data_size), &none);
  return std::unique_ptr<MutableDictionary>(static_cast<MutableDictionary*>(d));
}

// Editors are given back with Release, not deleted.
struct EditorDeleter {
  void operator()(Editor* e) const { e->Release(); }
};
using EditorPtr = std::unique_ptr<Editor, EditorDeleter>;

// Each save also checks that the announced size equals the bytes written.
std::string Image(DictionaryInterface* d) {
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  EXPECT_TRUE(d->Save(&persister));
  EXPECT_EQ(out.size(), d->GetSerializedSize());
  return BytesOf(out);
}

// The chunks are locals, so the entry's pointers to them hold only for the duration of the call.
// Without `data` the value data pointer is null.
bool Insert(Editor* e, const std::string& key, const std::string& value,
            const std::string& payload, const std::string* data = nullptr) {
  MemoryChunk p = ChunkOf(payload);
  MemoryChunk v = data == nullptr ? MemoryChunk() : ChunkOf(*data);
  Editor::Value entry{value.data(), static_cast<int>(value.size()), &p,
                      data == nullptr ? nullptr : &v};
  return e->Insert(key.data(), key.size(), entry);
}

// A link is found by its key and value alone, so no payload is passed.
bool Remove(Editor* e, const std::string& key, const std::string& value) {
  Editor::Value entry{value.data(), static_cast<int>(value.size()), nullptr, nullptr};
  return e->Remove(key.data(), key.size(), entry);
}

using Model = std::map<std::pair<std::string, std::string>, std::string>;

// Every link as the key iterators and the value iterators report it, with
// the ids they give resolving to the same strings.
void ExpectMatches(MutableDictionary* d, const Model& model) {
  // Collecting into a map leaves the order of iteration open; only the set of links and their
  // payloads is compared.
  Model by_keys;
  DictionaryInterface::Iterator* it = d->CreateKeyIterator(1);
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
    uint16_t f;
    ASSERT_TRUE(it->GetFingerprint(&f));
    // The fingerprint is that of the value string, not of the key, as the options turn on only the
    // value's.
    EXPECT_EQ(f, dictionary_utils::Fingerprint(value.data(), value.size()));
    by_keys[{key, value}] = BytesOf(payload);
  }
  it->Release();
  EXPECT_EQ(by_keys, model);
  Model by_values;
  it = d->CreateValueIterator(1);
  ASSERT_NE(it, nullptr);
  it->Extend("", 0);
  for (; !it->IsEnd(); it->Next()) {
    std::string key, value;
    MemoryChunk payload;
    DictionaryEntryId id;
    ASSERT_TRUE(it->GetKey(&key));
    ASSERT_TRUE(it->GetValue(&value));
    ASSERT_TRUE(it->GetPayload(&payload));
    ASSERT_TRUE(it->GetEntryId(&id));
    // Ids from value iterators have the key flag clear, the form for which GetLinkCount counts the
    // keys of a value.
    EXPECT_FALSE(dictionary_utils::HasKeyFlag(id));
    by_values[{key, value}] = BytesOf(payload);
  }
  it->Release();
  EXPECT_EQ(by_values, model);
  // The count is of links, not of strings: one key with two values counts as two.
  EXPECT_EQ(d->GetEntryCount(), model.size());
  // Direct lookup is a third way to the same payloads, checked apart from both iterators.
  for (const auto& [pair, payload] : model) {
    MemoryChunk out;
    ASSERT_TRUE(d->GetPayloadByKeyAndValue(pair.first.data(), pair.first.size(),
                                           pair.second.data(), pair.second.size(), &out));
    EXPECT_EQ(BytesOf(out), payload);
  }
}

TEST(MutableDictionaryTest, OneLinkImageIsPinned) {
  auto d = NewDictionary();
  ASSERT_NE(d, nullptr);
  // Declared after the dictionary, so it is released first when the test ends.
  EditorPtr e(d->CreateEditor());
  ASSERT_TRUE(Insert(e.get(), "ab", "AB", std::string("\x01\x02\x03\x04\x05\x06", 6)));
  const std::string image = Image(d.get());
  // The metadata message (every field present), then the key trie's name.
  const std::string head("\x0c\0\0\0\x08\x06\x10\x00\x18\x00\x20\x01\x28\x01\x30\x05"
                         "\x17\0\0\0VariableValueLengthTrie\0\0\0\0\0",
                         48);
  // The two lengths are little-endian words, 0x0c = 12 and 0x17 = 23. That gives 4 + 12 bytes for
  // the message, 4 + 23 for the name and 5 zeros: 48 in all.
  EXPECT_EQ(image.substr(0, 48), head);
  std::string raw;
  ASSERT_TRUE(keyboard::decoder::wire_test::DecodeRaw(image.substr(4, 12), &raw));
  // 6 is the payload size and 5 the token category. The ones are the value fingerprint flag and
  // the single link; the zeros are the value data size and the key fingerprint flag.
  EXPECT_EQ(raw, "1: 6\n2: 0\n3: 0\n4: 1\n5: 1\n6: 5\n");
  MutableDictionary loaded;
  // The extra bytes show that a load takes only its own image and reports where it ends.
  auto consumed = loaded.LoadFromMemoryChunk(ChunkOf(image + "tail"), "");
  ASSERT_TRUE(consumed.ok()) << consumed.status().message();
  EXPECT_EQ(consumed.value(), image.size());
  // Saving what was loaded must give the same bytes again.
  EXPECT_EQ(Image(&loaded), image);
  EXPECT_EQ(loaded.GetTokenCategory(), 5);
  EXPECT_EQ(loaded.GetPayloadSize(), 6);
  ExpectMatches(&loaded, {{{"ab", "AB"}, std::string("\x01\x02\x03\x04\x05\x06", 6)}});
}

// Range slots hold the byte offsets that the phrase table reports for its
// records (10-byte key-value records here), not record numbers.
TEST(MutableDictionaryTest, RangeSlotsHoldRecordOffsets) {
  auto d = NewDictionary();
  EditorPtr e(d->CreateEditor());
  ASSERT_TRUE(Insert(e.get(), "k", "a", std::string(6, '\0')));
  ASSERT_TRUE(Insert(e.get(), "k", "b", std::string(6, '\0')));
  const std::string image = Image(d.get());
  // The first P-TABLE is the key-value range table: magic, CRC-64, {0, M},
  // then M slots; used slots carry bit 31.
  const size_t table = image.find(std::string("P-TABLE\0", 8));
  ASSERT_NE(table, std::string::npos);
  uint32_t slots;
  // M follows 8 bytes of magic, 8 of checksum and one zero word, so it sits at byte 20 and the
  // slots start at byte 24.
  std::memcpy(&slots, image.data() + table + 20, 4);
  std::vector<uint32_t> used;
  // Slots 0 and 1 are the head of the free list, never part of a key's list.
  for (uint32_t i = 2; i < slots; ++i) {
    uint32_t slot;
    std::memcpy(&slot, image.data() + table + 24 + 4 * i, 4);
    if (slot >> 31) used.push_back(slot & 0x7fffffff);
  }
  // The second record starts after the first one's 10 bytes. Record numbers would have given 0 and
  // 1.
  EXPECT_EQ(used, (std::vector<uint32_t>{0, 10}));
}

TEST(MutableDictionaryTest, RandomEditsAgainstAModelWithSavesAndReloads) {
  auto d = NewDictionary(2);
  ASSERT_NE(d, nullptr);
  // The seed is fixed and the raw generator output is used, so each run replays the same edits.
  std::mt19937 rng(7);
  Model model;
  std::map<std::string, std::string> value_data;
  std::unique_ptr<MutableDictionary> current = std::move(d);
  for (int batch = 0; batch < 8; ++batch) {
    EditorPtr e(current->CreateEditor());
    ASSERT_NE(e, nullptr);
    for (int step = 0; step < 150; ++step) {
      // Short strings of a few letters share prefixes, so the double array
      // moves nodes often.
      auto word = [&rng]() {
        std::string s;
        const int n = 1 + rng() % 4;
        for (int i = 0; i < n; ++i) s.push_back("abcdxyz"[rng() % 7]);
        return s;
      };
      const std::string key = word();
      const std::string value = word();
      // Three of four steps insert and one removes. With so few letters, words recur, so some
      // inserts overwrite links and some removals hit them.
      const int op = rng() % 4;
      std::string payload(6, '\0');
      for (char& c : payload) c = static_cast<char>(rng());
      if (op < 3) {
        // Two equal bytes, to fit the value data size of 2 given above.
        std::string data(2, static_cast<char>(rng()));
        ASSERT_TRUE(Insert(e.get(), key, value, payload, &data));
        model[{key, value}] = payload;
        // Value data belongs to the value string, not to the link, so the latest insert of a value
        // under any key decides it. Entries for removed values may stay here: the check below only
        // looks up values that the dictionary still reports.
        value_data[value] = data;
      } else {
        // Erasing from the model returns 1 only if the pair was there, so removal must report
        // success in just those cases.
        EXPECT_EQ(Remove(e.get(), key, value), model.erase({key, value}) == 1);
      }
    }
    // Released before `current` is replaced at the end of the batch, which destroys the dictionary
    // it edits.
    e.reset();
    ExpectMatches(current.get(), model);
    // Value data by value id.
    DictionaryInterface::Iterator* it = current->CreateValueIterator(1);
    it->Extend("", 0);
    for (; !it->IsEnd(); it->Next()) {
      std::string value;
      MemoryChunk data;
      it->GetValue(&value);
      ASSERT_TRUE(it->GetValueData(&data));
      EXPECT_EQ(BytesOf(data), value_data[value]);
    }
    it->Release();
    auto reloaded = std::make_unique<MutableDictionary>();
    const std::string image = Image(current.get());
    ASSERT_TRUE(reloaded->LoadFromMemoryChunk(ChunkOf(image), "").ok());
    // The next batch edits the reloaded dictionary, so edits are also tried on tables that came
    // from an image, free slots included.
    current = std::move(reloaded);
    ExpectMatches(current.get(), model);
  }
}

TEST(MutableDictionaryTest, LinkLimitsAndOverwrites) {
  auto d = NewDictionary();
  EditorPtr e(d->CreateEditor());
  const std::string payload(6, '\x01');
  // A key takes 511 values, v0 to v510; the 512th is refused.
  for (int i = 0; i < 511; ++i) ASSERT_TRUE(Insert(e.get(), "k", "v" + std::to_string(i), payload));
  EXPECT_FALSE(Insert(e.get(), "k", "v511", payload));
  // The same for the keys of one value.
  for (int i = 0; i < 510; ++i) ASSERT_TRUE(Insert(e.get(), "k" + std::to_string(i), "v0", payload));
  // v0 already has the key k, so k0 to k509 bring it to 511 keys and k510 is one too many.
  EXPECT_FALSE(Insert(e.get(), "k510", "v0", payload));
  EXPECT_EQ(d->GetEntryCount(), 511u + 510u);
  int found;
  // The refused insert left no link behind. The payload output may be null when only the presence
  // of a link matters.
  EXPECT_FALSE(d->GetPayloadByKeyAndValue("k510", 4, "v0", 2, nullptr));
  (void)found;
  // An existing link takes the new payload; the count stays.
  ASSERT_TRUE(Insert(e.get(), "k", "v3", std::string(6, '\x09')));
  EXPECT_EQ(d->GetEntryCount(), 511u + 510u);
  MemoryChunk out;
  ASSERT_TRUE(d->GetPayloadByKeyAndValue("k", 1, "v3", 2, &out));
  EXPECT_EQ(BytesOf(out), std::string(6, '\x09'));
  // A payload of the wrong size is refused before anything changes.
  EXPECT_FALSE(Insert(e.get(), "new", "v", "12345"));
  std::string s;
  // The refused insert must not have left its key string in the key trie either.
  DictionaryInterface::Iterator* it = d->CreateKeyIterator(0);
  EXPECT_FALSE(it->Extend("new", 3));
  it->Release();
  // Update and UpdatePayload only touch existing links.
  MemoryChunk p = ChunkOf(std::string(6, '\x02'));
  Editor::Value missing{"zz", 2, &p, nullptr};
  EXPECT_FALSE(e->Update("k", 1, missing));
  EXPECT_FALSE(e->UpdatePayload("k", 1, missing));
  Editor::Value existing{"v3", 2, &p, nullptr};
  // This replaces the six 0x09 bytes written by the overwrite above.
  EXPECT_TRUE(e->UpdatePayload("k", 1, existing));
  ASSERT_TRUE(d->GetPayloadByKeyAndValue("k", 1, "v3", 2, &out));
  EXPECT_EQ(BytesOf(out), std::string(6, '\x02'));
}

TEST(MutableDictionaryTest, RemovingTheLastLinkRemovesTheStrings) {
  auto d = NewDictionary();
  EditorPtr e(d->CreateEditor());
  ASSERT_TRUE(Insert(e.get(), "k", "v", std::string(6, '\0')));
  ASSERT_TRUE(Insert(e.get(), "k", "w", std::string(6, '\0')));
  // The key still has the value w, so only v may disappear here; the key goes with its second
  // link.
  ASSERT_TRUE(Remove(e.get(), "k", "v"));
  // Removing a link that is already gone reports failure.
  EXPECT_FALSE(Remove(e.get(), "k", "v"));
  ASSERT_TRUE(Remove(e.get(), "k", "w"));
  EXPECT_EQ(d->GetEntryCount(), 0u);
  DictionaryInterface::Iterator* it = d->CreateKeyIterator(0);
  EXPECT_FALSE(it->Extend("k", 1));
  it->Release();
  it = d->CreateValueIterator(0);
  EXPECT_FALSE(it->Extend("v", 1));
  it->Release();
  ExpectMatches(d.get(), {});
  // A dictionary emptied by edits, unlike one never filled, can carry leftover free space in its
  // tables; its image must still load.
  MutableDictionary reloaded;
  EXPECT_TRUE(reloaded.LoadFromMemoryChunk(ChunkOf(Image(d.get())), "").ok());
}

TEST(MutableDictionaryTest, LegacyImagesLoadWithCategoryZeroAndSaveAsVersion3) {
  auto d = NewDictionary();
  EditorPtr e(d->CreateEditor());
  ASSERT_TRUE(Insert(e.get(), "ab", "AB", std::string(6, '\x07')));
  const std::string image = Image(d.get());
  // Version 2: six words in place of the 16-byte message chunk.
  std::string legacy;
  // Words 1 to 5 hold the same values, in the same order, as message fields 1 to 5. No word holds
  // the token category, so it reads as 0 after loading.
  for (uint32_t word : {0u, 6u, 0u, 0u, 1u, 1u}) trie_test::AppendU32(word, &legacy);
  legacy += image.substr(16);
  MutableDictionary loaded;
  EXPECT_EQ(loaded.LoadWithOptions(ChunkOf(legacy), LoadVersion{2}), legacy.size());
  EXPECT_EQ(loaded.GetTokenCategory(), 0);
  // Six words take 24 bytes where the message chunk takes 16, so the version-2 size is 8 bytes
  // more than the version-3 size.
  EXPECT_EQ(loaded.GetSerializedSizeByVersion(2), legacy.size());
  ExpectMatches(&loaded, {{{"ab", "AB"}, std::string(6, '\x07')}});
  const std::string saved = Image(&loaded);
  // Only the last byte differs from the first image's metadata: category 0 instead of 5.
  EXPECT_EQ(saved.substr(0, 16), std::string("\x0c\0\0\0\x08\x06\x10\x00\x18\x00\x20\x01\x28\x01\x30\x00", 16));
  EXPECT_EQ(saved.substr(16), image.substr(16));
  // A version-2 image read as version 3 fails, and the other way round.
  testing_util::ScopedLogCapture log;
  EXPECT_EQ(loaded.LoadWithOptions(ChunkOf(legacy), LoadVersion{3}), 0u);
  EXPECT_EQ(loaded.LoadWithOptions(ChunkOf(image), LoadVersion{2}), 0u);
  // Sizes that do not match the tables' records are refused.
  for (int word : {1, 2, 4}) {
    std::string resized = legacy;
    // Changes the low byte of one word: payload size 6 to 7, value data size 0 to 1, or the value
    // fingerprint flag 1 to 0. Each would make the records in the tables the wrong length.
    resized[4 * word] = static_cast<char>(word == 4 ? 0 : resized[4 * word] + 1);
    EXPECT_EQ(loaded.LoadWithOptions(ChunkOf(resized), LoadVersion{2}), 0u) << word;
  }
  // All the refused loads above went into this filled dictionary, and it must still hold its link.
  ExpectMatches(&loaded, {{{"ab", "AB"}, std::string(6, '\x07')}});
}

TEST(MutableDictionaryTest, CutAndDamagedImagesFail) {
  auto d = NewDictionary();
  EditorPtr e(d->CreateEditor());
  for (const char* k : {"a", "ab", "b"}) ASSERT_TRUE(Insert(e.get(), k, "v", std::string(6, '\0')));
  const std::string image = Image(d.get());
  // One message for each step of a load, in the order in which the steps run.
  const std::vector<std::string> rows = {
      "[MutableDictionary] Failed to read in the meta_data.",
      "[MutableDictionary] Failed to load the key trie.",
      "[MutableDictionary] Failed to load the value trie.",
      "[MutableDictionary] Failed to load the key-value range table.",
      "[MutableDictionary] Failed to load the value-key range table.",
      "[MutableDictionary] Failed to load the key-value phrase table.",
      "[MutableDictionary] Failed to load the value-key phrase table.",
  };
  MutableDictionary target;
  testing_util::ScopedLogCapture log;
  std::set<size_t> seen;
  // Every proper prefix is tried, from the empty one to the image less its last byte, and none may
  // load.
  for (size_t cut = 0; cut < image.size(); ++cut) {
    auto result = target.LoadFromMemoryChunk(ChunkOf(image.substr(0, cut)), "");
    ASSERT_FALSE(result.ok());
    size_t r = 0;
    while (r < rows.size() && result.status().message() != rows[r]) ++r;
    // An index at the end means the message matched no row.
    ASSERT_LT(r, rows.size()) << result.status().message();
    seen.insert(r);
  }
  // The cuts must have reached every step, so no message in the list goes untested.
  EXPECT_EQ(seen.size(), rows.size());
  // Flipped bytes never crash a load; what loads is consistent.
  for (size_t i = 0; i < image.size(); ++i) {
    std::string damaged = image;
    // XOR with a nonzero mask always changes the byte; a zero byte becomes 0x5a.
    damaged[i] ^= 0x5a;
    MutableDictionary m;
    // A changed byte may still give a loadable image. Then the walk over all links has to end, and
    // reading each value must not crash.
    if (m.LoadFromMemoryChunk(ChunkOf(damaged), "").ok()) {
      DictionaryInterface::Iterator* it = m.CreateKeyIterator(1);
      it->Extend("", 0);
      for (; !it->IsEnd(); it->Next()) {
        std::string s;
        it->GetValue(&s);
      }
      it->Release();
    }
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
