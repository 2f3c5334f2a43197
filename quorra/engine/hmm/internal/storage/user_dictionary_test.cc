/*
 * Tests the user dictionary by building files in memory, loading, editing and saving them, and by
 * driving iterators while the contents change beneath them. Empty() gives a dictionary ready for
 * edits, Image() turns one into file bytes, and Header() makes a version prefix with a matching
 * checksum, from which damaged and old files are pieced together. Iterators come as raw pointers
 * and are handed back with Release(). The locking tests start from the three entries of Walked()
 * and check which calls wait for each other, and that a walk older than an edit has no position
 * until it returns to the root.
 */
#include "quorra/engine/hmm/internal/storage/user_dictionary.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/mutex.h"
#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/proto/wire_test_util.h"
#include "platform/android/log.h"
#include "quorra/engine/hmm/internal/storage/dictionary_build_options.h"
#include "quorra/engine/hmm/internal/storage/dictionary_builder_interface.h"
#include "quorra/engine/hmm/internal/storage/mutable_dictionary.h"
#include "quorra/engine/hmm/internal/storage/trie_test_util.h"
#include "quorra/engine/hmm/proto/data.pb.h"
#include "quorra/engine/lib/internal/storage_utils.h"
#include "quorra/engine/lib/storage_persister.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"
#include "util/hash/crc_digest.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using trie_test::AppendU32;
using trie_test::AppendU64;
using trie_test::BytesOf;
using trie_test::ChunkOf;

// Checks along the way that GetSerializedSize() gives the exact saved length, so each test that
// takes an image covers that promise too. The expectations do not stop the test: after a failed
// save, whatever was written is returned.
std::string Image(DictionaryInterface* d) {
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  EXPECT_TRUE(d->Save(&persister));
  EXPECT_EQ(out.size(), d->GetSerializedSize());
  return BytesOf(out);
}

// Serializes the option that carries the category, which is the form LoadFromMemoryChunk takes as
// its second argument.
std::string Params(int32_t token_category) {
  proto::LoadOption option;
  option.set_token_category(token_category);
  return option.SerializeAsString();
}

// A load from an empty chunk reports success and leaves an empty dictionary that accepts edits at
// once. UnreadableFilesStartEmpty shows that such a load still counts as a fallback.
std::unique_ptr<DoubleTrieUserDictionary> Empty(int32_t token_category = 0) {
  auto d = std::make_unique<DoubleTrieUserDictionary>();
  EXPECT_TRUE(d->LoadFromMemoryChunk(MemoryChunk(), Params(token_category)).ok());
  return d;
}

// Builds the 16 bytes at the head of a file: an 8-byte checksum, then the major and the minor
// version in 4 bytes each. The checksum covers just the two versions, so a test can ask for an
// unsupported version and still have a checksum that matches.
std::string Header(uint32_t major, uint32_t minor) {
  std::string versions;
  AppendU32(major, &versions);
  AppendU32(minor, &versions);
  CrcDigest digest(32);
  digest.Update(versions.data(), 8);
  std::string header;
  AppendU64(digest.lo(), &header);
  return header + versions;
}

// Compares the head with literal bytes, so that a change of format shows up even when saving and
// loading still agree with each other.
TEST(UserDictionaryTest, FileHeadIsPinnedAndReloads) {
  auto d = Empty(4);
  ASSERT_TRUE(d->AddCount("ab", "AB", 3, true, false, 0));
  ASSERT_TRUE(d->SetLastSyncTime(77));
  const std::string file = Image(d.get());
  EXPECT_EQ(file.substr(0, 16), Header(3, 1));
  // The metadata: dictionary_count 3, last_sync_time 77.
  EXPECT_EQ(file.substr(16, 8), std::string("\x04\0\0\0\x08\x03\x10\x4d", 8));
  // Skips the 16 header bytes and the 4-byte length, which leaves the four message bytes that the
  // length counts.
  std::string raw;
  ASSERT_TRUE(keyboard::decoder::wire_test::DecodeRaw(file.substr(20, 4), &raw));
  EXPECT_EQ(raw, "1: 3\n2: 77\n");
  DoubleTrieUserDictionary loaded;
  auto size = loaded.LoadFromMemoryChunk(ChunkOf(file), "");
  ASSERT_TRUE(size.ok());
  EXPECT_EQ(size.value(), file.size());
  EXPECT_FALSE(loaded.LoadFellBack());
  EXPECT_EQ(loaded.GetDictionaryCount(), 3);
  EXPECT_EQ(loaded.GetLastSyncTime(), 77);
  // This load was not given Params(4), so the category must have come out of the file.
  EXPECT_EQ(loaded.GetTokenCategory(), 4);
  UserEntryFields f;
  ASSERT_TRUE(loaded.LookupEntry("ab", "AB", &f));
  EXPECT_EQ(f.count, 3);
  EXPECT_TRUE(f.modified);
  EXPECT_TRUE(f.flag_a);
  // AddCount was given no day, so the entry carries the day on which it was made.
  EXPECT_EQ(f.day, UserDictionaryToday());
  // Saving what was just loaded gives the same bytes again, so a load loses nothing and a save
  // adds nothing of its own.
  EXPECT_EQ(Image(&loaded), file);
}

// A file that cannot be read is no error to the caller: the load returns ok, the dictionary is
// empty, and LoadFellBack() and one logged reason tell what happened. Each case breaks the file
// one stage later than the checks it has to pass.
TEST(UserDictionaryTest, UnreadableFilesStartEmpty) {
  auto d = Empty();
  ASSERT_TRUE(d->AddCount("k", "v", 2, false, false, 0));
  const std::string good = Image(d.get());
  // An inner dictionary whose payloads are 7 bytes.
  DictionaryBuildOptions options;
  options.key_trie_type = options.value_trie_type = "VariableValueLengthTrie";
  options.payload_size = 7;
  std::vector<DictionaryBuilderEntry> none;
  std::unique_ptr<DictionaryInterface> seven(
      BuildDictionaryByTypeName("MutableDictionary", options, &none));
  ASSERT_NE(seven, nullptr);
  // The first 24 bytes are the header and the metadata of a good file, so the load gets as far as
  // the inner dictionary before anything is wrong.
  std::string seven_file = good.substr(0, 24) + Image(seven.get());
  std::string changed_versions = good;
  // Byte 12 is the first byte of the minor version, after 8 bytes of checksum and 4 of major
  // version. The checksum is left as it was and no longer matches.
  changed_versions[12] = 2;
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  // The cuts are placed by the layout: 15 bytes is one short of a header, and 18 leaves two of the
  // four bytes of the metadata length. Header(4, 1) has a correct checksum, so there the major
  // version alone is refused.
  const std::vector<Case> cases = {
      {"empty", "", "Empty chunk."},
      {"short", good.substr(0, 15), "Failed to read header."},
      {"checksum", changed_versions, "Unsupported header version."},
      {"major 4", Header(4, 1) + good.substr(16), "Unsupported header version."},
      {"cut metadata", good.substr(0, 18), "Failed to read meta_data."},
      {"cut inner", good.substr(0, good.size() - 8), "Failed to load mutable dictionary."},
      {"payload size 7", seven_file, "Key-value payload size check failure."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case keeps the count of 1 below from including messages of the cases
    // before it.
    testing_util::ScopedLogCapture log;
    DoubleTrieUserDictionary u;
    auto size = u.LoadFromMemoryChunk(ChunkOf(c.bytes), Params(6));
    ASSERT_TRUE(size.ok());
    EXPECT_TRUE(u.LoadFellBack());
    // After a fallback the returned size is that of the new empty dictionary, not the number of
    // bytes read from the damaged chunk.
    EXPECT_EQ(size.value(), u.GetSerializedSize());
    EXPECT_EQ(u.GetEntryCount(), 0u);
    EXPECT_EQ(u.GetTokenCategory(), 6);
    EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, c.reason), 1);
  }
  testing_util::ScopedLogCapture log;
  DoubleTrieUserDictionary u;
  ASSERT_TRUE(u.LoadFromMemoryChunk(ChunkOf(changed_versions), "").ok());
  // The major versions in this message are equal because the damage is in the minor version and
  // shows only through the checksum.
  EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "The header versions are unsupported.major: 3 vs. latest supported: 3, checksum: "), 1);
  EXPECT_EQ(log.Count(ANDROID_LOG_WARN, "Using default token category 0"), 1);
}

// Each row stores at most one entry, applies one operation and checks count, category and total.
// The rows show that a lower category number wins over a higher one, and that entries of category
// 2 stay out of the total while 0 and 1 are summed.
TEST(UserDictionaryTest, CountsAndCategories) {
  struct Case {
    const char* name;
    // A value of -1 means that nothing is stored before the operation.
    int32_t stored_category;
    int64_t stored_count;
    // The operation: 0 InsertOrUpdate, 1 UpdateCount (accumulating), 2
    // DecreaseCount, 3 RemoveEntry keeping the entry.
    int op;
    int64_t amount;
    int32_t category;
    int64_t count_after;
    int32_t category_after;
    int64_t total_after;
  };
  // In "2 goes to 0" the entry holds 1 under category 2; adding 4 under category 0 gives 4 and not
  // 5, because the count of a category 2 entry is replaced when the entry moves. In "saturated",
  // 0x7FFFFFE + 10 stops at 0x7FFFFFF, the largest count kept. A plain insert never adds: 9 over 5
  // gives 9, and 3 over 5 leaves 5.
  const std::vector<Case> cases = {
      {"category 2 stores 1", -1, 0, 0, 7, 2, 1, 2, 0},
      {"0 takes delta under 1", 0, 5, 1, 3, 1, 8, 0, 8},
      {"1 refuses 2", 1, 5, 1, 3, 2, 5, 1, 5},
      {"2 goes to 0", 2, 1, 1, 4, 0, 4, 0, 4},
      {"insert lower count keeps", 0, 5, 0, 3, 0, 5, 0, 5},
      {"insert higher count", 0, 5, 0, 9, 0, 9, 0, 9},
      {"insert higher category keeps", 0, 5, 0, 9, 1, 5, 0, 5},
      {"decrease clamps at 0", 0, 5, 2, 9, 0, 0, 0, 0},
      {"keep as deleted", 1, 4, 3, 0, 0, 0, 1, 0},
      {"saturated", 0, 0x7FFFFFE, 1, 10, 0, 0x7FFFFFF, 0, 0x7FFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = Empty();
    if (c.stored_category >= 0) {
      ASSERT_TRUE(d->InsertOrUpdate("k", "v", c.stored_count, false, false, false,
                                    c.stored_category));
    }
    switch (c.op) {
      case 0:
        // True is expected also in the rows where the insert changes nothing, so the result does
        // not tell whether the stored count moved.
        EXPECT_TRUE(d->InsertOrUpdate("k", "v", c.amount, false, false, false, c.category));
        break;
      case 1:
        EXPECT_TRUE(d->UpdateCount("k", "v", c.amount, true, false, c.category));
        break;
      case 2:
        EXPECT_TRUE(d->DecreaseCount("k", "v", c.amount, false, c.category));
        break;
      case 3:
        // Remove keeps the entry with count 0, which is why the lookup below must still find it.
        EXPECT_TRUE(d->Remove("k", "v"));
        break;
    }
    UserEntryFields f;
    ASSERT_TRUE(d->LookupEntry("k", "v", &f));
    EXPECT_EQ(f.count, c.count_after);
    EXPECT_EQ(f.category, c.category_after);
    EXPECT_EQ(d->GetDictionaryCount(), c.total_after);
  }
  auto d = Empty();
  // None of the four refused calls may leave an entry behind, since the counts checked further
  // down start from nothing.
  EXPECT_FALSE(d->InsertOrUpdate("k", "v", -1, false, false, false, 0));
  EXPECT_FALSE(d->InsertOrUpdate("k", "v", 0, true, false, false, 0));
  EXPECT_FALSE(d->UpdateCount("k", "v", 1, true, false, 0));  // no entry
  EXPECT_FALSE(d->AddCount("k", "v", 0, false, false, 0));
  // AddCount makes a missing entry, where UpdateCount above refused to. The second call adds 2 to
  // reach 4 and sets flag_b on the entry that is already there.
  EXPECT_TRUE(d->AddCount("k", "v", 2, false, false, 0));
  EXPECT_TRUE(d->AddCount("k", "v", 2, false, true, 0));
  UserEntryFields f;
  ASSERT_TRUE(d->LookupEntry("k", "v", &f));
  EXPECT_EQ(f.count, 4);
  EXPECT_TRUE(f.flag_b);
  EXPECT_EQ(d->GetDictionaryCount(), 4);
  // With false as its last argument RemoveEntry drops the entry itself, so the lookup fails and
  // the entry count falls to 0, unlike after Remove.
  ASSERT_TRUE(d->RemoveEntry("k", "v", false));
  EXPECT_FALSE(d->LookupEntry("k", "v", &f));
  EXPECT_EQ(d->GetDictionaryCount(), 0);
  EXPECT_EQ(d->GetEntryCount(), 0u);
}

// A score is the quantized -log of an entry's share of the total count, so each expected value
// here follows from the counts inserted before it.
TEST(UserDictionaryTest, ScoresAndDeletedEntries) {
  auto d = Empty();
  ASSERT_TRUE(d->InsertOrUpdate("a", "A", 1, false, false, false, 2));
  DictionaryInterface::Iterator* it = d->CreateKeyIterator(0);
  ASSERT_TRUE(it->Extend("a", 1));
  MemoryChunk score;
  // The walk did reach a:A, but its category 2 adds nothing to the total, and without a total
  // there is no share to score.
  EXPECT_FALSE(it->GetPayload(&score));  // the total is 0
  it->Release();
  ASSERT_TRUE(d->InsertOrUpdate("a", "B", 3, false, false, false, 0));
  ASSERT_TRUE(d->InsertOrUpdate("b", "B", 1, false, false, false, 0));
  d->SetExtraTotalCount(0);
  it = d->CreateKeyIterator(0);
  ASSERT_TRUE(it->Extend("b", 1));
  ASSERT_TRUE(it->GetPayload(&score));
  UniformQuantizer q;
  // The total is 3 + 1 = 4 and b:B holds 1 of it, so the cost is -log(1/4), about 1.39, packed
  // into one byte.
  EXPECT_EQ(static_cast<uint8_t>(score.data()[0]), q.Encode(-std::log(1.0f / 4)));
  it->Release();
  // The value B sums its links.
  it = d->CreateValueIterator(0);
  ASSERT_TRUE(it->Extend("B", 1));
  ASSERT_TRUE(it->GetPayload(&score));
  // a:B has 3 and b:B has 1, together the whole total of 4, so the cost is -log(4/4) = 0.
  EXPECT_EQ(static_cast<uint8_t>(score.data()[0]), q.Encode(0.0f));
  DictionaryEntryId id;
  ASSERT_TRUE(it->GetEntryId(&id));
  // Asking by entry id has to give the same score as the iterator that handed out the id.
  ASSERT_TRUE(d->GetValueData(id, &score));
  EXPECT_EQ(static_cast<uint8_t>(score.data()[0]), q.Encode(0.0f));
  it->Next();
  EXPECT_TRUE(it->IsEnd());  // one stop per value
  it->Release();
  // Deleted entries are hidden from iterators, not from the entry iterator.
  ASSERT_TRUE(d->Remove("b", "B"));
  it = d->CreateKeyIterator(0);
  // Extend succeeds because the key is still in the trie; it is the entry below it that is passed
  // over, so the walk is at its end at once.
  EXPECT_TRUE(it->Extend("b", 1));
  EXPECT_TRUE(it->IsEnd());
  it->Release();
  UserDictionary::EntryIterator* entries = d->CreateEntryIterator();
  // A set, so that the test does not depend on the order in which entries are visited.
  std::set<std::string> seen;
  for (; !entries->IsEnd(); entries->Next()) {
    std::string k, v;
    UserEntryFields f;
    ASSERT_TRUE(entries->GetEntry(&k, &v, &f));
    seen.insert(k + v + std::to_string(f.count));
  }
  entries->Release();
  // Key, value and count run together: a:A keeps the 1 it was inserted with, and the deleted b:B
  // is listed with count 0.
  EXPECT_EQ(seen, (std::set<std::string>{"aA1", "aB3", "bB0"}));
  testing_util::ScopedLogCapture log;
  // This iterator can walk to an entry but has no payload to give; the request must fail and log
  // one error.
  it = d->CreateTraverseByEntryValueIterator(0);
  ASSERT_TRUE(it->Extend("B", 1));
  EXPECT_FALSE(it->GetPayload(&score));
  EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "Not implemented, should not be called."), 1);
  it->Release();
}

// Compact(n) refuses a limit below 1, leaves a dictionary with fewer than n entries alone, and
// otherwise goes below n: here 10 leaves 9 and 5 leaves 4.
TEST(UserDictionaryTest, CompactKeepsTheBest) {
  auto d = Empty();
  // Entry i has count i; entry 3 has flag_a, entry 5 is deleted.
  for (int i = 1; i <= 10; ++i) {
    ASSERT_TRUE(d->InsertOrUpdate("k" + std::to_string(i), "v", i, true, i == 3, false, 0));
  }
  // Marking an entry that still has a count only clears its modified state. The DecreaseCount that
  // follows needs the entry to be there.
  ASSERT_TRUE(d->MarkAsUnmodified("k5", "v"));
  ASSERT_TRUE(d->DecreaseCount("k5", "v", 5, false, 0));
  ASSERT_TRUE(d->MarkAsUnmodified("k5", "v"));  // count 0: erased
  ASSERT_TRUE(d->InsertOrUpdate("k5", "v", 5, false, false, false, 0));
  // The same erasure reached through Remove: count 0 and then the mark takes the entry out, so the
  // insert after it makes a new one.
  ASSERT_TRUE(d->Remove("k5", "v"));
  ASSERT_TRUE(d->MarkAsUnmodified("k5", "v"));
  ASSERT_TRUE(d->InsertOrUpdate("k5", "v", 5, false, false, false, 0));
  // No mark follows this time, so k5 stays as a deleted entry and is the tenth one counted below.
  ASSERT_TRUE(d->Remove("k5", "v"));
  EXPECT_FALSE(d->Compact(0));
  EXPECT_FALSE(d->Compact(-3));
  EXPECT_EQ(d->GetEntryCount(), 10u);
  EXPECT_TRUE(d->Compact(11));
  EXPECT_EQ(d->GetEntryCount(), 10u);
  // 9 kept of 10: every day is today, so flag_a first, then the count; the
  // deleted, modified entry k5 still ranks by its count 0.
  EXPECT_TRUE(d->Compact(10));
  EXPECT_EQ(d->GetEntryCount(), 9u);
  UserEntryFields f;
  EXPECT_FALSE(d->LookupEntry("k5", "v", &f));
  EXPECT_TRUE(d->LookupEntry("k3", "v", &f));
  // Of the nine left, k3 comes first through flag_a although its count is just 3, then k10, k9 and
  // k8 by count. k7 is the first to fall out.
  EXPECT_TRUE(d->Compact(5));  // keeps 4
  EXPECT_EQ(d->GetEntryCount(), 4u);
  for (const char* k : {"k3", "k10", "k9", "k8"}) EXPECT_TRUE(d->LookupEntry(k, "v", &f)) << k;
}

// Builds an old file by hand from a current inner image, loads it, and checks that the entries
// survive a save in the current format.
TEST(UserDictionaryTest, LegacyFileReadsV10AndSavesAsV21) {
  // A version-1 file: the fixed metadata and the inner image in version 1,
  // whose payloads are V10 words.
  auto d = Empty();
  PayloadEncoderV10 v10;
  // Writing through the inner dictionary's editor puts the V10 words in as they are; the user
  // dictionary's own calls would encode them its own way.
  MutableDictionary* inner = static_cast<MutableDictionary*>(d->inner());
  DictionaryInterface::Editor* editor = inner->CreateEditor();
  for (int i = 0; i < 2; ++i) {
    UserEntryFields f;
    f.count = 5 + i;
    // X gets flag_a and Y does not. This is the difference that becomes category 0 for X and
    // category 2 for Y when the old words are read.
    f.flag_a = i == 0;
    f.day = 100;
    MemoryChunk payload;
    ASSERT_TRUE(v10.Encode(f, &payload));
    DictionaryInterface::Editor::Value value{i == 0 ? "X" : "Y", 1, &payload, nullptr};
    ASSERT_TRUE(editor->Insert("k", 1, value));
  }
  editor->Release();
  const std::string image = Image(inner);
  std::string legacy = Header(1, 0);
  // The fixed metadata is two 64-bit numbers, the total count 5 and the sync time 9, both checked
  // after the load.
  AppendU64(5, &legacy);
  AppendU64(9, &legacy);
  // Six words of 4 bytes replace the length-prefixed metadata of the current inner image. They
  // take 24 bytes, so the data after them still starts at a multiple of 8.
  for (uint32_t w : {0u, 6u, 0u, 0u, 1u, 2u}) AppendU32(w, &legacy);
  uint32_t meta_length;
  std::memcpy(&meta_length, image.data(), 4);
  // Skips the inner metadata with its 4-byte length and padding. A meta_length of 10 gives (4 + 10
  // + 7) / 8 * 8 = 16 bytes to skip.
  legacy += image.substr((4 + meta_length + 7) / 8 * 8);
  DoubleTrieUserDictionary loaded;
  ASSERT_TRUE(loaded.LoadFromMemoryChunk(ChunkOf(legacy), "").ok());
  ASSERT_FALSE(loaded.LoadFellBack());
  UserEntryFields f;
  ASSERT_TRUE(loaded.LookupEntry("k", "X", &f));
  EXPECT_EQ(f.category, 0);
  EXPECT_EQ(f.count, 5);
  EXPECT_EQ(f.day, 100);
  ASSERT_TRUE(loaded.LookupEntry("k", "Y", &f));
  EXPECT_EQ(f.category, 2);
  // The total is X's 5 alone; Y's 6 is left out because its category is 2.
  EXPECT_EQ(loaded.GetDictionaryCount(), 5);
  EXPECT_EQ(loaded.GetLastSyncTime(), 9);
  const std::string saved = Image(&loaded);
  // A save writes the current version whatever version was loaded.
  EXPECT_EQ(saved.substr(0, 16), Header(3, 1));
  DoubleTrieUserDictionary again;
  ASSERT_TRUE(again.LoadFromMemoryChunk(ChunkOf(saved), "").ok());
  ASSERT_TRUE(again.LookupEntry("k", "Y", &f));
  EXPECT_EQ(f.category, 2);
  // Y keeps the 6 it was read with, though an insert under category 2 would have stored 1.
  EXPECT_EQ(f.count, 6);
}

// Passes writes to a file persister until a chosen write or the commit,
// which then fails.
class FailingPersister : public StoragePersisterInterface {
 public:
  // Writes are numbered from 0, so fail_at_write 0 refuses the very first one and -1 matches none.
  FailingPersister(const std::string& path, int fail_at_write, bool fail_commit)
      : fail_at_write_(fail_at_write), fail_commit_(fail_commit) {
    inner_.Open(path);
  }
  bool Write(const void* bytes, int32_t n) override {
    // The refused write is counted too but never reaches the file persister.
    if (writes_++ == fail_at_write_) return false;
    return inner_.Write(bytes, n);
  }
  bool Flush() override { return inner_.Flush(); }
  // With fail_commit_ set the inner Close() is not even called, so what was written is never
  // committed.
  bool Close() override { return !fail_commit_ && inner_.Close(); }

 private:
  FileStoragePersister inner_;
  int writes_ = 0;
  const int fail_at_write_;
  const bool fail_commit_;
};

// Reads in binary mode, because the result is compared byte for byte. A file that cannot be opened
// gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A save must replace the file as a whole: dictionaries that still read the old file through a map
// keep their data, and a save that fails leaves the old bytes in place.
TEST(UserDictionaryTest, SavesOverItsOwnFileAndFailedSavesKeepTheOldOne) {
  testing_util::ScopedTempDir dir;
  const std::string path = dir.path() + "/user_dict";
  auto d = Empty();
  ASSERT_TRUE(d->AddCount("ab", "AB", 3, false, false, 0));
  ASSERT_TRUE(d->SaveToFile(path));
  // Loaded from its map, edited, saved over the mapped file, reloaded.
  DoubleTrieUserDictionary mapped;
  ASSERT_TRUE(mapped.LoadFromMemoryChunk(CreateMemoryChunkFromFile(path), "").ok());
  ASSERT_FALSE(mapped.LoadFellBack());
  ASSERT_TRUE(mapped.AddCount("cd", "CD", 2, false, false, 0));
  // The target is the very file this dictionary is mapped from, so writing into it in place would
  // change the data being saved.
  ASSERT_TRUE(mapped.SaveToFile(path));
  UserEntryFields f;
  ASSERT_TRUE(mapped.LookupEntry("ab", "AB", &f));  // the old map is still whole
  DoubleTrieUserDictionary reloaded;
  ASSERT_TRUE(reloaded.LoadFromMemoryChunk(CreateMemoryChunkFromFile(path), "").ok());
  EXPECT_FALSE(reloaded.LoadFellBack());
  // 3 from the first save and 2 added through the mapped dictionary.
  EXPECT_EQ(reloaded.GetDictionaryCount(), 5);
  EXPECT_TRUE(reloaded.LookupEntry("cd", "CD", &f));
  const std::string before = ReadAll(path);
  ASSERT_TRUE(reloaded.AddCount("ef", "EF", 1, false, false, 0));
  // Fails at the start and further into the save. Since Save must return false each time, a save
  // has to make at least six writes for the 5 to be reached.
  for (int fail_at : {0, 1, 2, 5}) {
    {
      // The inner scope destroys the persister before the file is read, so anything its destructor
      // does is checked as well.
      FailingPersister persister(path, fail_at, false);
      EXPECT_FALSE(reloaded.Save(&persister));
    }
    EXPECT_EQ(ReadAll(path), before) << fail_at;
  }
  {
    FailingPersister persister(path, -1, true);
    // Every write succeeded, so Save returns true; only Close tells that the commit failed, and a
    // caller has to check both.
    EXPECT_TRUE(reloaded.Save(&persister));
    EXPECT_FALSE(persister.Close());
  }
  EXPECT_EQ(ReadAll(path), before);
}

// ab:AB (3), abc:ABC (1), b:B (2).
template <typename T = DoubleTrieUserDictionary>
std::unique_ptr<T> Walked() {
  // The template argument picks the inner form. The counts add up to 6, and abc, with the lowest
  // one, is the first that a compaction drops.
  auto d = std::make_unique<T>();
  EXPECT_TRUE(d->LoadFromMemoryChunk(MemoryChunk(), Params(0)).ok());
  EXPECT_TRUE(d->InsertOrUpdate("ab", "AB", 3, false, false, false, 0));
  EXPECT_TRUE(d->InsertOrUpdate("abc", "ABC", 1, false, false, false, 0));
  EXPECT_TRUE(d->InsertOrUpdate("b", "B", 2, false, false, false, 0));
  return d;
}

// The keys (or values) a walk from the root by `prefix` yields.
std::vector<std::string> Walk(DictionaryInterface::Iterator* it, const std::string& prefix,
                              bool values) {
  std::vector<std::string> out;
  // Starts from the root whatever position the iterator had. A prefix that leads nowhere gives an
  // empty list.
  it->Reset();
  if (!it->Extend(prefix.data(), static_cast<int>(prefix.size()))) return out;
  for (; !it->IsEnd(); it->Next()) {
    std::string text;
    EXPECT_TRUE(values ? it->GetValue(&text) : it->GetKey(&text));
    out.push_back(text);
  }
  // Sorted so that callers can compare with a fixed list whatever order the trie yields.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(UserDictionaryLockingTest, DepthFirstWalksRestartAfterEveryEdit) {
  using Edit = std::function<void(UserDictionary*)>;
  const struct {
    const char* name;
    Edit edit;
    bool restarts;
    // Compact(3) on three entries keeps ab and b, so only ab is left under "a". The deletion of ab
    // keeps its entry with count 0, which walks do not show.
    std::vector<std::string> keys_after;  // under "a"
  } kCases[] = {
      {"lookup", [](UserDictionary* d) { UserEntryFields f; d->LookupEntry("ab", "AB", &f); },
       false, {"ab", "abc"}},
      {"insert",
       [](UserDictionary* d) { d->InsertOrUpdate("ax", "AX", 1, false, false, false, 0); }, true,
       {"ab", "abc", "ax"}},
      {"update", [](UserDictionary* d) { d->AddCount("abc", "ABC", 4, false, false, 0); }, true,
       {"ab", "abc"}},
      {"remove", [](UserDictionary* d) { d->RemoveEntry("abc", "ABC", false); }, true, {"ab"}},
      {"delete", [](UserDictionary* d) { d->Remove("ab", "AB"); }, true, {"abc"}},
      {"compact", [](UserDictionary* d) { d->Compact(3); }, true, {"ab"}},
      {"clear", [](UserDictionary* d) { d->Clear(); }, true, {}},
      {"reload",
       [](UserDictionary* d) {
         // Ends with aa:AA alone, loaded from an image that was taken before the last Clear. The
         // image is copied into a string first, so clearing cannot touch it.
         d->Clear();
         d->InsertOrUpdate("aa", "AA", 1, false, false, false, 0);
         const std::string image = Image(d);
         d->Clear();
         d->LoadFromMemoryChunk(ChunkOf(image), "");
       },
       true, {"aa"}},
  };
  // Both inner forms; a clearing or a load frees the tries the old walks
  // stood on.
  const std::vector<std::function<std::unique_ptr<UserDictionary>()>> kForms = {
      [] { return std::unique_ptr<UserDictionary>(Walked<DoubleTrieUserDictionary>()); },
      [] { return std::unique_ptr<UserDictionary>(Walked<SingleTrieUserDictionary>()); },
  };
  for (const auto& c : kCases) {
    for (const auto& form : kForms) {
      auto d = form();
      SCOPED_TRACE(std::string(c.name) + " in a " + d->GetUserDictionaryTypeName());
      // An iterator of type 1 goes on to longer keys: after "a" it stops at both ab and abc.
      DictionaryInterface::Iterator* keys = d->CreateKeyIterator(1);
      DictionaryInterface::Iterator* values = d->CreateValueIterator(1);
      ASSERT_TRUE(keys->Extend("a", 1));
      ASSERT_TRUE(values->Extend("A", 1));
      {
        // The lock is released before the iterators are used again, because their reads wait for
        // it.
        MutexLock lock(d->mutex());
        c.edit(d.get());
      }
      for (DictionaryInterface::Iterator* it : {keys, values}) {
        std::string text;
        MemoryChunk payload;
        DictionaryEntryId id;
        if (c.restarts) {
          // No position, but the depth its caller counts: nothing extends
          // until a Pop brings it back to the root.
          EXPECT_TRUE(it->IsEnd());
          EXPECT_FALSE(it->GetKey(&text));
          EXPECT_FALSE(it->GetPayload(&payload));
          EXPECT_FALSE(it->GetEntryId(&id));
          it->Next();
          EXPECT_EQ(it->GetDepth(), 1);
          EXPECT_FALSE(it->Extend("b", 1));
          // One Pop undoes the one Extend made before the edit; the next one finds the root and
          // fails.
          EXPECT_TRUE(it->Pop());
          EXPECT_EQ(it->GetDepth(), 0);
          EXPECT_TRUE(it->IsEnd());
          EXPECT_FALSE(it->Pop());
        } else {
          EXPECT_FALSE(it->IsEnd());
          EXPECT_EQ(it->GetDepth(), 1);
        }
      }
      // Walked again from the root, both see the new contents.
      if (!c.restarts) {
        // A walk that was not interrupted is still one byte deep, so it is popped here to let both
        // kinds start the next Extend at the root.
        EXPECT_TRUE(keys->Pop());
        EXPECT_TRUE(values->Pop());
      }
      for (DictionaryInterface::Iterator* it : {keys, values}) {
        const char* first = it == keys ? "a" : "A";
        // After the clearing no key begins with this byte, so there the Extend itself must fail.
        EXPECT_EQ(it->Extend(first, 1), !c.keys_after.empty());
      }
      EXPECT_EQ(Walk(keys, "a", false), c.keys_after);
      std::vector<std::string> upper;
      for (const std::string& k : c.keys_after) {
        std::string u = k;
        // Each value is its key in capitals, so the expected values come from the keys and stay in
        // sorted order.
        for (char& ch : u) ch = static_cast<char>(ch - 'a' + 'A');
        upper.push_back(u);
      }
      EXPECT_EQ(Walk(values, "A", true), upper);
      keys->Release();
      values->Release();
    }
  }
}

TEST(UserDictionaryLockingTest, ScoresRestartWhenTheExtraTotalCountChanges) {
  auto d = Walked();
  DictionaryInterface::Iterator* it = d->CreateKeyIterator(0);
  ASSERT_TRUE(it->Extend("b", 1));
  // The edit count is how a change shows from outside: it must stay the same for a call that
  // changes nothing and differ after one that does.
  const uint64_t edits = d->GetEditCount();
  d->SetExtraTotalCount(0);  // unchanged: the walk goes on
  EXPECT_FALSE(it->IsEnd());
  EXPECT_EQ(d->GetEditCount(), edits);
  MemoryChunk before, after;
  ASSERT_TRUE(it->GetPayload(&before));
  // The extra count raises the total from 6 to 100. Every score changes with it, so a walk that
  // went on would mix scores taken from two totals.
  d->SetExtraTotalCount(94);
  EXPECT_NE(d->GetEditCount(), edits);
  EXPECT_TRUE(it->IsEnd());
  // Reset brings the walk back to life as well as a Pop to the root does.
  it->Reset();
  ASSERT_TRUE(it->Extend("b", 1));
  ASSERT_TRUE(it->GetPayload(&after));
  UniformQuantizer q;
  // b:B has count 2: -log(2/6) is about 1.10 and -log(2/100) about 3.91.
  EXPECT_EQ(static_cast<uint8_t>(before.data()[0]), q.Encode(-std::log(2.0f / 6)));
  EXPECT_EQ(static_cast<uint8_t>(after.data()[0]), q.Encode(-std::log(2.0f / 100)));
  it->Release();
}

class CountingPruner : public BFSPrunerInterface {
 public:
  // Prunes nothing and counts how often it is asked, which shows whether the iterator still uses
  // it.
  bool ShouldPrune(int, int, float) override {
    ++calls;
    return false;
  }
  int calls = 0;
};

// Feeds a lattice of two edges, "a" from vertex 0 to 1 and "b" from 1 to 2. Keys can start at
// either vertex, so at vertex 2 both "ab" and "b" have been read.
void Feed(DictionaryInterface::BFSIterator* it) {
  BFSInputEdge a;
  a.start = 0;
  a.end = 1;
  a.text = "a";
  a.text_length = 1;
  it->AddEdge(a);
  // The copy keeps the text length and the defaults; only the ends and the text differ.
  BFSInputEdge b = a;
  b.start = 1;
  b.end = 2;
  b.text = "b";
  it->AddEdge(b);
}

// "key@origin" of every result at `vertex`, sorted.
std::vector<std::string> Results(DictionaryInterface::BFSIterator* it, uint32_t vertex) {
  std::vector<std::string> out;
  // The result of Seek is not checked, because a vertex without results is done at once and gives
  // an empty list.
  for (it->Seek(vertex); !it->IsDone(); it->Next()) {
    std::string key;
    uint32_t id;
    int32_t origin[2];
    EXPECT_TRUE(it->GetKey(&key));
    EXPECT_TRUE(it->GetResultId(&id));
    EXPECT_TRUE(it->GetOrigin(id, origin));
    // origin[0] is the vertex where the key began: "ab@0" used both edges and "b@1" just the
    // second.
    out.push_back(key + "@" + std::to_string(origin[0]));
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(UserDictionaryLockingTest, BestFirstWalkInterruptedByAnInsertAndACompactionRestarts) {
  auto d = Walked();
  DictionaryInterface::BFSIteratorOptions options;
  // With type 1 the results include longer keys, which is why abc appears although only "ab" was
  // fed.
  options.type = 1;
  DictionaryInterface::BFSIterator* it = d->CreateBFSKeyIterator(options);
  CountingPruner pruner;
  it->SetPruner(&pruner);
  Feed(it);
  EXPECT_EQ(Results(it, 2), (std::vector<std::string>{"ab@0", "abc@0", "b@1"}));

  // An insert in the middle of the results: the walk yields nothing more,
  // forgets its result ids and the edges it was given.
  ASSERT_TRUE(it->Seek(2));
  uint32_t id;
  ASSERT_TRUE(it->GetResultId(&id));
  it->Next();
  {
    MutexLock lock(d->mutex());
    ASSERT_TRUE(d->InsertOrUpdate("abd", "ABD", 5, false, false, false, 0));
  }
  EXPECT_TRUE(it->IsDone());
  std::vector<std::pair<uint32_t, int32_t>> path;
  float score;
  std::string key;
  EXPECT_FALSE(it->GetPath(id, &path));
  EXPECT_FALSE(it->GetScore(id, &score));
  EXPECT_FALSE(it->GetKey(&key));
  EXPECT_FALSE(it->Seek(2));
  BFSInputEdge d_edge;
  d_edge.start = 2;
  d_edge.end = 3;
  d_edge.text = "d";
  d_edge.text_length = 1;
  // The edge may not begin a key of its own, so it could give results only by continuing a path
  // through vertex 2.
  d_edge.may_start = false;
  it->AddEdge(d_edge);  // continues nothing: the lattice was forgotten
  EXPECT_TRUE(Results(it, 3).empty());

  // Re-fed, it walks the new contents with the pruner it had.
  it->Truncate(0);
  // Set to 0 so that the check after Feed counts new calls only; SetPruner is not called again.
  pruner.calls = 0;
  Feed(it);
  EXPECT_GT(pruner.calls, 0);
  EXPECT_EQ(Results(it, 2), (std::vector<std::string>{"ab@0", "abc@0", "abd@0", "b@1"}));

  // A compaction (4 entries, 3 kept: abc has the lowest count) in the middle
  // of the results.
  ASSERT_TRUE(it->Seek(2));
  {
    MutexLock lock(d->mutex());
    ASSERT_TRUE(d->Compact(4));
  }
  EXPECT_TRUE(it->IsDone());
  // Moving on from an interrupted walk must be harmless and must not bring results back.
  it->Next();
  EXPECT_TRUE(it->IsDone());
  it->Truncate(0);
  Feed(it);
  EXPECT_EQ(Results(it, 2), (std::vector<std::string>{"ab@0", "abd@0", "b@1"}));
  it->Release();
}

// Each engine read waits while the accessor's side holds the writer lock.
TEST(UserDictionaryLockingTest, EngineReadsWaitForTheWriter) {
  auto d = Walked();
  // The id is fetched before any thread takes the lock, for the GetValue read below.
  DictionaryEntryId id;
  {
    DictionaryInterface::Iterator* it = d->CreateKeyIterator(0);
    ASSERT_TRUE(it->Extend("b", 1));
    ASSERT_TRUE(it->GetEntryId(&id));
    it->Release();
  }
  // Both iterators are made before the lock is held, since making one is itself a read that waits.
  DictionaryInterface::Iterator* walk = d->CreateKeyIterator(1);
  DictionaryInterface::BFSIterator* bfs = d->CreateBFSKeyIterator({});
  const std::vector<std::pair<const char*, std::function<void()>>> kReads = {
      {"GetValue", [&] { std::string v; d->GetValue(id, &v); }},
      {"GetDictionaryCount", [&] { d->GetDictionaryCount(); }},
      {"CreateKeyIterator", [&] { d->CreateKeyIterator(0)->Release(); }},
      {"Extend", [&] { walk->Extend("a", 1); }},
      {"Seek", [&] { bfs->Seek(0); }},
  };
  for (const auto& read : kReads) {
    SCOPED_TRACE(read.first);
    std::atomic<bool> done{false};
    // Declared outside the locked scope so that it can be joined after the lock is released.
    // Joining inside would wait forever for a reader that is waiting for this lock.
    std::thread reader;
    {
      MutexLock lock(d->mutex());
      reader = std::thread([&] {
        read.second();
        done = true;
      });
      // Gives the reader time to get through if the lock did not stop it.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_FALSE(done);
    }
    reader.join();
    EXPECT_TRUE(done);
  }
  // Released after the last join, because the reader threads use both iterators.
  walk->Release();
  bfs->Release();
}

// A read session keeps edits out until it ends; the reads inside it take no
// lock of their own, so a writer waiting meanwhile blocks none of them.
TEST(UserDictionaryLockingTest, AReadSessionKeepsEditsOutUntilItEnds) {
  auto d = Walked();
  DictionaryInterface::Iterator* walk = d->CreateKeyIterator(1);
  DictionaryInterface::BFSIterator* bfs = d->CreateBFSKeyIterator({});
  std::atomic<bool> written{false};
  std::thread writer;
  {
    UserDictionary::ReadSession session(d.get());
    // A second session on the same thread must neither block nor let the writer in when it ends,
    // as the outer one still stands.
    UserDictionary::ReadSession nested(d.get());
    writer = std::thread([&] {
      MutexLock lock(d->mutex());
      written = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(written);
    // If these reads queued for the lock behind the waiting writer, neither thread could go on:
    // the session ends only after they return.
    EXPECT_TRUE(walk->Extend("b", 1));
    bfs->Seek(0);
    EXPECT_GT(d->GetDictionaryCount(), 0);
    EXPECT_FALSE(written);
  }
  // The writer gets the lock once both sessions are gone, so joining before the end of the scope
  // would hang.
  writer.join();
  EXPECT_TRUE(written);
  walk->Release();
  bfs->Release();
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// The keys "ab" and "AB" differ only in case and share one value, so they must stay two entries: 3
// + 1 = 4 for the first, 2 for the second, 6 in all.
TEST(SingleTrieUserDictionaryTest, CountsSavesAndReloads) {
  SingleTrieUserDictionary d;
  ASSERT_TRUE(d.LoadFromMemoryChunk(MemoryChunk(), "").ok());
  EXPECT_TRUE(d.LoadFellBack());
  EXPECT_EQ(d.GetMutableDictionaryTypeName(), "SingleTrieMutableDictionary");
  ASSERT_TRUE(d.AddCount("ab", "AB", 3, false, false, 0));
  ASSERT_TRUE(d.AddCount("AB", "AB", 2, false, false, 0));
  ASSERT_TRUE(d.AddCount("ab", "AB", 1, false, false, 0));
  EXPECT_EQ(d.GetDictionaryCount(), 6);
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  ASSERT_TRUE(d.Save(&persister));
  SingleTrieUserDictionary loaded;
  ASSERT_TRUE(loaded.LoadFromMemoryChunk(out, "").ok());
  EXPECT_FALSE(loaded.LoadFellBack());
  UserEntryFields f;
  ASSERT_TRUE(loaded.LookupEntry("ab", "AB", &f));
  EXPECT_EQ(f.count, 4);
  ASSERT_TRUE(loaded.LookupEntry("AB", "AB", &f));
  EXPECT_EQ(f.count, 2);
  EXPECT_EQ(loaded.GetEntryCount(), 2u);
  // A double-trie file is not a single-trie one.
  DoubleTrieUserDictionary other;
  // Loading the other form's file also reports ok, so LoadFellBack() is what a caller must ask to
  // learn that the contents were not taken.
  ASSERT_TRUE(other.LoadFromMemoryChunk(out, "").ok());
  EXPECT_TRUE(other.LoadFellBack());
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
