/*
 * Tests the static dictionary from end to end: small sets of pairs are built, saved, loaded and
 * read back through iterators and entry ids. Most tests turn a dictionary into a nested map with
 * ListByPrefix and compare it with the map Expected derives from the input, so iteration order
 * plays no part. Others pin bytes of the image, cut or patch it, or check the message logged when
 * a build is refused.
 */
#include "quorra/engine/hmm/internal/storage/static_dictionary.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/android/log.h"
#include "quorra/engine/hmm/internal/storage/dictionary_build_options.h"
#include "quorra/engine/hmm/internal/storage/static_dictionary_builder.h"
#include "quorra/engine/hmm/internal/storage/trie_test_util.h"
#include "quorra/engine/lib/storage_persister.h"
#include "testing/log_capture.h"
#include "util/hash/crc.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using dictionary_utils::MakeEntryId;
using trie_test::BytesOf;
using trie_test::ChunkOf;

// Owns the strings that the builder entries merely point to, so a Pair must stay alive and unmoved
// while entries made from it are in use.
struct Pair {
  std::string key;
  std::string value;
  char payload;
  std::string value_data;
};

// Keys with one, two and three values; a value shared by two keys.
const std::vector<Pair>& Pairs() {
  // Allocated once and never freed, so entries that point into it stay valid for the whole run.
  static const auto* pairs = new std::vector<Pair>{
      {"a", "A", 1, "\x05"},     {"ab", "AB", 2, ""},    {"ab", "Ab", 3, "\x07"},
      {"abc", "ABC", 4, ""},     {"b", "B", 5, "\x01"},  {"b", "Bee", 6, ""},
      {"b", "Be", 7, ""},        {"c", "A", 8, "\x05"},  {"cd", "CD", 9, ""},
  };
  return *pairs;
}

// Keys and values are borrowed from `pairs`. The payload is built with an explicit length of one,
// so a payload of 0 still gives one byte.
std::vector<DictionaryBuilderEntry> Entries(const std::vector<Pair>& pairs) {
  std::vector<DictionaryBuilderEntry> entries(pairs.size());
  for (size_t i = 0; i < pairs.size(); ++i) {
    entries[i].key = pairs[i].key.data();
    entries[i].key_length = pairs[i].key.size();
    entries[i].value = pairs[i].value.data();
    entries[i].value_length = pairs[i].value.size();
    entries[i].payload = ChunkOf(std::string(1, pairs[i].payload));
    entries[i].value_data = ChunkOf(pairs[i].value_data);
  }
  return entries;
}

// `out` receives the entries as the build left them, sorted and with ids filled in. They still
// point into `pairs`, which must outlive them.
std::unique_ptr<DictionaryInterface> BuildFrom(const std::vector<Pair>& pairs,
                                               const DictionaryBuildOptions& options,
                                               std::vector<DictionaryBuilderEntry>* out = nullptr) {
  std::vector<DictionaryBuilderEntry> entries = Entries(pairs);
  std::unique_ptr<DictionaryInterface> d(StaticDictionaryBuilder().Build(options, &entries));
  if (out != nullptr) *out = entries;
  return d;
}

// The category 3 and the false option differ from the 0 and true that an unloaded dictionary
// answers, so a test can tell stored values from those.
DictionaryBuildOptions Options(bool compact) {
  DictionaryBuildOptions options;
  options.compact = compact;
  options.token_category = 3;
  options.option_b = false;
  return options;
}

// Each use also checks that the size announced by GetSerializedSize is the number of bytes Save
// really writes.
std::string Image(DictionaryInterface* d) {
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  EXPECT_TRUE(d->Save(&persister));
  EXPECT_EQ(out.size(), d->GetSerializedSize());
  return BytesOf(out);
}

// Computes the checksum through the CRC library and not through the dictionary's own Fingerprint,
// so that comparing the two means something. The 16-bit result is in the low word.
uint16_t Crc16(const std::string& s) {
  uint64_t lo, hi;
  CRC::Default(16, 0)->Empty(&lo, &hi);
  CRC::Default(16, 0)->Extend(&lo, &hi, s.data(), s.size());
  return static_cast<uint16_t>(lo);
}

// key -> value -> (payload, value data) as the key iterators report them.
using Listing = std::map<std::string, std::map<std::string, std::pair<int, std::string>>>;

// Walks the whole dictionary by extending a prefix iterator with the empty string, which every key
// starts with. Along the way it checks that each entry's id and fingerprint agree with its value.
Listing ListByPrefix(DictionaryInterface* d) {
  Listing listing;
  std::unique_ptr<DictionaryInterface::Iterator, void (*)(DictionaryInterface::Iterator*)> it(
      d->CreateKeyIterator(1), [](DictionaryInterface::Iterator* i) { i->Release(); });
  EXPECT_NE(it, nullptr);
  if (it == nullptr) return listing;
  EXPECT_TRUE(it->Extend("", 0));
  for (; !it->IsEnd(); it->Next()) {
    std::string key, value;
    MemoryChunk payload, data;
    DictionaryEntryId id;
    EXPECT_TRUE(it->GetKey(&key));
    EXPECT_TRUE(it->GetValue(&value));
    EXPECT_TRUE(it->GetPayload(&payload));
    EXPECT_TRUE(it->GetEntryId(&id));
    // The result is not asserted. Data left empty and data of nothing but zero bytes both end up
    // as the empty string below.
    it->GetValueData(&data);
    std::string by_id;
    EXPECT_TRUE(d->GetValue(id, &by_id));
    EXPECT_EQ(by_id, value);
    uint16_t f = 0;
    EXPECT_TRUE(it->GetFingerprint(&f));
    EXPECT_EQ(f, Crc16(value));
    // Records are stored at one common length, so shorter data can come back with zero bytes at
    // its end. Trimming makes it comparable with the input, which has no trailing zeros.
    std::string trimmed = BytesOf(data);
    while (!trimmed.empty() && trimmed.back() == 0) trimmed.pop_back();
    listing[key][value] = {payload.data()[0], trimmed};
  }
  return listing;
}

Listing Expected(const std::vector<Pair>& pairs) {
  Listing listing;
  // A value shared by two keys keeps the data of the last one.
  std::map<std::string, std::string> data;
  // The data per value is settled in a pass of its own. In a single pass, the first of two keys
  // sharing a value would be listed with its own data instead of the last one's.
  for (const Pair& p : pairs) data[p.value] = p.value_data;
  for (const Pair& p : pairs) listing[p.key][p.value] = {p.payload, data[p.value]};
  return listing;
}

// Fixes the exact bytes of the head, so a change of field order, width or padding shows up even if
// saving and loading still agree with each other.
TEST(StaticDictionaryTest, HeadOfAMarisaImageIsPinned) {
  auto d = BuildFrom(Pairs(), Options(true));
  ASSERT_NE(d, nullptr);
  const std::string image = Image(d.get());
  // The length is passed explicitly because the literal contains zero bytes. Ten-letter names, 9
  // entries, category 3 and five flags take 41 bytes; seven zeros fill up to 48.
  const std::string head("\x0a\0\0\0MarisaTrie\x0a\0\0\0MarisaTrie\x09\0\0\0\x03\0\0\0"
                         "\x01\x01\x00\x01\x00\0\0\0\0\0\0\0",
                         48);
  EXPECT_EQ(image.substr(0, 48), head);
}

TEST(StaticDictionaryTest, BasicAndCompactAnswerTheSameAfterSaveAndLoad) {
  for (bool compact : {false, true}) {
    SCOPED_TRACE(compact);
    std::vector<DictionaryBuilderEntry> entries;
    auto built = BuildFrom(Pairs(), Options(compact), &entries);
    ASSERT_NE(built, nullptr);
    StaticDictionary loaded;
    const std::string image = Image(built.get());
    // The extra bytes show that loading stops at the end of the image and reports only what it
    // consumed.
    auto consumed = loaded.LoadFromMemoryChunk(ChunkOf(image + "trailing"), "");
    ASSERT_TRUE(consumed.ok());
    EXPECT_EQ(consumed.value(), image.size());
    // Saving a loaded dictionary must reproduce the image byte for byte.
    EXPECT_EQ(Image(&loaded), image);
    EXPECT_EQ(loaded.meta_data().compact, compact);
    // The same checks run on the built and the reloaded dictionary. The cast gives both list items
    // one pointer type, which the braced list needs.
    for (DictionaryInterface* d : {built.get(), static_cast<DictionaryInterface*>(&loaded)}) {
      EXPECT_EQ(d->GetEntryCount(), Pairs().size());
      EXPECT_EQ(d->GetTokenCategory(), 3);
      EXPECT_FALSE(d->GetOptionFlag());
      EXPECT_EQ(ListByPrefix(d), Expected(Pairs()));
      // The ids written back into the entries resolve.
      for (const DictionaryBuilderEntry& e : entries) {
        std::string key, value, by_value_id;
        MemoryChunk payload;
        ASSERT_TRUE(d->GetKey(e.key_entry_id, &key));
        EXPECT_EQ(key, std::string(e.key, e.key_length));
        ASSERT_TRUE(d->GetValue(e.key_entry_id, &value));
        EXPECT_EQ(value, std::string(e.value, e.value_length));
        ASSERT_TRUE(d->GetValue(e.value_entry_id, &by_value_id));
        EXPECT_EQ(by_value_id, value);
        ASSERT_TRUE(d->GetPayload(e.key_entry_id, &payload));
        EXPECT_EQ(BytesOf(payload), BytesOf(e.payload));
        // Value ids name no pair.
        EXPECT_FALSE(d->GetPayload(e.value_entry_id, &payload));
        EXPECT_FALSE(d->GetKey(e.value_entry_id, &key));
        // Reserved bits are refused.
        EXPECT_FALSE(d->GetValue(e.key_entry_id | uint64_t{1} << 50, &value));
      }
      // An exact iterator of "b" visits its three values.
      DictionaryInterface::Iterator* it = d->CreateKeyIterator(0);
      ASSERT_NE(it, nullptr);
      // Type 0 matches the key exactly, type 1 by prefix. "b" has three values here, so one key
      // yields three steps.
      ASSERT_TRUE(it->Extend("b", 1));
      std::set<std::string> values;
      for (; !it->IsEnd(); it->Next()) {
        std::string v;
        ASSERT_TRUE(it->GetValue(&v));
        values.insert(v);
      }
      EXPECT_EQ(values, (std::set<std::string>{"B", "Be", "Bee"}));
      // An iterator that has reached its end can be extended again, and a key that does not exist
      // makes Extend return false.
      EXPECT_FALSE(it->Extend("x", 1));
      it->Release();
      // Type 2 is neither exact nor prefix, and gives null.
      EXPECT_EQ(d->CreateKeyIterator(2), nullptr);
    }
  }
}

// Value iterators walk the value trie, where an entry belongs to no particular key. Keys and
// payloads are therefore refused while values, ids and fingerprints are available.
TEST(StaticDictionaryTest, ValueIteratorsAndFingerprints) {
  auto d = BuildFrom(Pairs(), Options(false));
  ASSERT_NE(d, nullptr);
  DictionaryInterface::Iterator* it = d->CreateValueIterator(1);
  ASSERT_NE(it, nullptr);
  ASSERT_TRUE(it->Extend("A", 1));
  std::set<std::string> values;
  for (; !it->IsEnd(); it->Next()) {
    std::string v, k;
    MemoryChunk p;
    DictionaryEntryId id;
    uint16_t f;
    ASSERT_TRUE(it->GetValue(&v));
    EXPECT_FALSE(it->GetKey(&k));
    EXPECT_FALSE(it->GetPayload(&p));
    ASSERT_TRUE(it->GetEntryId(&id));
    EXPECT_FALSE(dictionary_utils::HasKeyFlag(id));
    ASSERT_TRUE(d->GetFingerprint(id, &f));
    EXPECT_EQ(f, Crc16(v));
    values.insert(v);
  }
  // The prefix is compared by bytes: "Ab" matches "A" as "AB" does, and no value starting with "B"
  // appears.
  EXPECT_EQ(values, (std::set<std::string>{"A", "AB", "ABC", "Ab"}));
  it->Release();
  // The CRC-16 of a reference string, as every image stores it.
  EXPECT_EQ(Crc16("123456789"), dictionary_utils::Fingerprint("123456789", 9));
  uint16_t f;
  // The nine pairs hold eight distinct values, so node 1000 is far out of range.
  EXPECT_FALSE(d->GetFingerprint(MakeEntryId(1000, 0), &f));  // beyond the value trie
}

// An unknown iterator type is logged as an error but still yields a working iterator, unlike
// CreateKeyIterator, which returns null.
TEST(StaticDictionaryTest, BestFirstKeyIterator) {
  auto d = BuildFrom(Pairs(), Options(true));
  ASSERT_NE(d, nullptr);
  DictionaryInterface::BFSIteratorOptions options;
  options.type = 7;
  testing_util::ScopedLogCapture log;
  DictionaryInterface::BFSIterator* it = d->CreateBFSKeyIterator(options);
  EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "Unknown BFSIterator Type : 7"), 1);
  ASSERT_NE(it, nullptr);
  // The edge places the text "b" between positions 0 and 1. Seek(1) then asks for the keys that
  // end at position 1, and each value of "b" is reported separately.
  BFSInputEdge edge;
  edge.start = 0;
  edge.end = 1;
  edge.text = "b";
  edge.text_length = 1;
  it->AddEdge(edge);
  std::set<std::string> values;
  for (it->Seek(1); !it->IsDone(); it->Next()) {
    std::string key, value;
    MemoryChunk payload;
    ASSERT_TRUE(it->GetKey(&key));
    EXPECT_EQ(key, "b");
    ASSERT_TRUE(it->GetValue(&value));
    ASSERT_TRUE(it->GetPayload(&payload));
    values.insert(value);
  }
  EXPECT_EQ(values, (std::set<std::string>{"B", "Be", "Bee"}));
  it->Release();
}

// Each row is one build with either the message it must log or, with null, a result whose content
// is compared with the input.
TEST(StaticDictionaryTest, BuildCases) {
  struct Case {
    const char* name;
    std::vector<Pair> pairs;
    std::string key_type;
    std::string value_type;
    bool compact;
    const char* logged;  // null: the build succeeds
  };
  // 512 values for one key is one more than the 9-bit count can hold. Dropping the last gives 511,
  // the largest count allowed, which the table tries in compact form.
  std::vector<Pair> too_many;
  for (int i = 0; i < 512; ++i) too_many.push_back({"k", "v" + std::to_string(i), 0, ""});
  std::vector<Pair> most = too_many;
  most.pop_back();
  const std::vector<Case> cases = {
      {"empty", {}, "MarisaTrie", "MarisaTrie", false, "There is no input entries."},
      {"unknown key trie", Pairs(), "NoTrie", "MarisaTrie", false,
       "Invalid underlying trie type for keys: NoTrie"},
      {"unknown value trie", Pairs(), "MarisaTrie", "NoTrie", false,
       "Invalid underlying trie type for values: NoTrie"},
      {"compact over DATrie", Pairs(), "DATrie", "MarisaTrie", true,
       "Invalid underlying trie type for compacted dictionary."},
      {"DATrie values", {{"a", "A", 1, "\x01\x02\x03\x04"}, {"b", "B", 1, "\x01"}},
       "MarisaTrie", "DATrie", false,
       "Failed to build the fingerprint table."},
      {"duplicate pair", {{"a", "A", 1, ""}, {"a", "A", 2, ""}}, "MarisaTrie", "MarisaTrie",
       false, "A key-value pair occurs twice."},
      {"512 values", too_many, "MarisaTrie", "MarisaTrie", false, "Too many values for one key: 512"},
      {"511 values", most, "MarisaTrie", "MarisaTrie", true, nullptr},
      {"DATrie keys", Pairs(), "DATrie", "MarisaTrie", false, nullptr},
      {"two-byte payload", {{"a", "A", 1, ""}}, "MarisaTrie", "MarisaTrie", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DictionaryBuildOptions options = Options(c.compact);
    options.key_trie_type = c.key_type;
    options.value_trie_type = c.value_type;
    testing_util::ScopedLogCapture log;
    std::vector<DictionaryBuilderEntry> entries = Entries(c.pairs);
    // A Pair holds a single payload character, so this case has to patch the entry by hand. It
    // checks its own message and skips the common part, so the null in its row does not mean
    // success.
    if (std::string(c.name) == "two-byte payload") {
      entries[0].payload = ChunkOf("xy");
      EXPECT_EQ(StaticDictionaryBuilder().Build(options, &entries), nullptr);
      EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "Failed to build the key value table."), 1);
      continue;
    }
    std::unique_ptr<DictionaryInterface> d(StaticDictionaryBuilder().Build(options, &entries));
    if (c.logged == nullptr) {
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(ListByPrefix(d.get()), Expected(c.pairs));
    } else {
      EXPECT_EQ(d, nullptr);
      // Empty input is reported as a warning and the other refusals as errors, so both levels are
      // added up. The message must appear exactly once.
      EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, c.logged) + log.Count(ANDROID_LOG_WARN, c.logged), 1);
    }
  }
}

// Without a key trie, key iterators of both kinds are null and key lookups fail, while value ids
// and value iterators work as usual.
TEST(StaticDictionaryTest, ValueOnlyImagesHaveNoKeys) {
  DictionaryBuildOptions options = Options(false);
  options.build_value_only = true;
  std::vector<DictionaryBuilderEntry> entries;
  auto d = BuildFrom(Pairs(), options, &entries);
  ASSERT_NE(d, nullptr);
  StaticDictionary loaded;
  ASSERT_TRUE(loaded.LoadFromMemoryChunk(ChunkOf(Image(d.get())), "").ok());
  EXPECT_EQ(loaded.CreateKeyIterator(0), nullptr);
  EXPECT_EQ(loaded.CreateBFSKeyIterator({}), nullptr);
  std::string s;
  EXPECT_FALSE(loaded.GetKey(entries[0].key_entry_id, &s));
  // Sorting puts the pair of key "a" first, so entries[0] carries the id of "A".
  ASSERT_TRUE(loaded.GetValue(entries[0].value_entry_id, &s));
  EXPECT_EQ(s, "A");
  DictionaryInterface::Iterator* it = loaded.CreateValueIterator(0);
  ASSERT_NE(it, nullptr);
  EXPECT_TRUE(it->Extend("Bee", 3));
  EXPECT_FALSE(it->IsEnd());
  it->Release();
}

// Every cut of an image fails with the message of the row it falls in, the
// rows in order.
TEST(StaticDictionaryTest, ACutImageFailsWithItsRowsMessage) {
  // Listed in the order in which the pieces are read, since the loop below compares positions in
  // this list.
  const std::vector<std::string> rows = {
      "[StaticDictionary] Failed to load the meta data.",
      "[StaticDictionary] Failed to load the key trie.",
      "[StaticDictionary] Failed to load the key value node chunk size.",
      "[StaticDictionary] Failed to load the key-value trie node table.",
      "[StaticDictionary] Failed to load the key-value payload table.",
      "[StaticDictionary] Failed to load key node id to key-value table mapping.",
      "[StaticDictionary] Failed to load the value trie.",
      "[StaticDictionary] Failed to load the fingerprint table.",
  };
  for (bool compact : {false, true}) {
    auto d = BuildFrom(Pairs(), Options(compact));
    ASSERT_NE(d, nullptr);
    const std::string image = Image(d.get());
    StaticDictionary target;
    // The target starts with complete content, so the end of the loop can show that none of the
    // failed loads replaced it.
    ASSERT_TRUE(target.LoadFromMemoryChunk(ChunkOf(image), "").ok());
    testing_util::ScopedLogCapture log;
    size_t row = 0;
    std::set<size_t> seen;
    // Covers every proper prefix, from no bytes at all to one byte short of the whole image.
    for (size_t cut = 0; cut < image.size(); ++cut) {
      auto result = target.LoadFromMemoryChunk(ChunkOf(image.substr(0, cut)), "");
      ASSERT_FALSE(result.ok()) << cut;
      size_t r = 0;
      while (r < rows.size() && result.status().message() != rows[r]) ++r;
      ASSERT_LT(r, rows.size()) << result.status().message();
      // A longer cut may fail in the same piece or a later one, never in an earlier one.
      ASSERT_GE(r, row) << cut;
      row = r;
      seen.insert(r);
    }
    // Seven messages apply to both forms. The one about the mapping from key node to table belongs
    // to the index that only compact images have.
    EXPECT_EQ(seen.size(), compact ? 8u : 7u);
    // The failed loads kept the content.
    EXPECT_EQ(ListByPrefix(&target), Expected(Pairs()));
  }
}

// A range in the key trie that points outside the tables does not stop the load. It is noticed on
// use, where iterators pass over the key and lookups fail; a wrong entry count is refused at load
// time.
TEST(StaticDictionaryTest, RangesPastTheTableAreSkippedOrRefused) {
  auto d = BuildFrom(Pairs(), Options(false));
  ASSERT_NE(d, nullptr);
  std::string image = Image(d.get());
  // The key trie (a MarisaTrie image: u64 S, u64 V, S bytes, K x V values)
  // follows the 48-byte head. Point key id 0's range past the table.
  uint64_t s;
  std::memcpy(&s, image.data() + 48, 8);
  // Skips the head, the two u64 sizes and the S bytes with their padding. For S = 20 the padding
  // is 4; for S = 24 the outer % 8 turns 8 into 0. The plain form's first 4-byte range word sits
  // there.
  const size_t values = 48 + 16 + s + (8 - s % 8) % 8;
  // The nine entries have indexes 0 to 8, so a range starting at 9 begins just past the table.
  const uint32_t word = dictionary_utils::MakeRangeWord(9, 1);
  std::memcpy(&image[values], &word, 4);
  StaticDictionary bad;
  ASSERT_TRUE(bad.LoadFromMemoryChunk(ChunkOf(image), "").ok());
  Listing listing = ListByPrefix(&bad);
  Listing expected = Expected(Pairs());
  // Only the patched key disappears; the other keys are still listed.
  EXPECT_EQ(listing.size(), expected.size() - 1);
  std::string value;
  EXPECT_FALSE(bad.GetValue(dictionary_utils::MakeKeyEntryId(0, 0), &value));

  // Tables that do not match their counts are refused.
  std::string short_table = Image(d.get());
  const uint32_t more = 10;
  // Offset 28 follows two lengths and two ten-letter names, 4 + 10 + 4 + 10. A count of 10 calls
  // for 40 bytes of nodes, but the image holds 36.
  std::memcpy(&short_table[28], &more, 4);  // entry_count
  EXPECT_FALSE(bad.LoadFromMemoryChunk(ChunkOf(short_table), "").ok());
}

// A dictionary that was never loaded must answer each call with its neutral result, without
// touching parts that do not exist: zero, null or false, except the option flag, which is true.
TEST(StaticDictionaryTest, UnloadedAnswersNothing) {
  StaticDictionary d;
  std::string s;
  MemoryChunk chunk;
  EXPECT_EQ(d.GetEntryCount(), 0u);
  EXPECT_TRUE(d.GetOptionFlag());
  EXPECT_EQ(d.GetSerializedSize(), 0u);
  EXPECT_EQ(d.CreateKeyIterator(0), nullptr);
  EXPECT_EQ(d.CreateValueIterator(0), nullptr);
  EXPECT_FALSE(d.GetKey(dictionary_utils::MakeKeyEntryId(0, 0), &s));
  EXPECT_FALSE(d.GetPayload(dictionary_utils::MakeKeyEntryId(0, 0), &chunk));
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  EXPECT_FALSE(d.Save(&persister));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
