/*
 * Tests the double-array trie through its public calls and through the raw bytes it writes. Small
 * helpers insert, remove and look up keys, turn a trie into an image string and back into a chunk,
 * and patch single words of that image, so a test can check unit links that the class keeps
 * private. The shared conformance suite runs on both a reloaded trie and a freshly edited one. The
 * remaining tests pin the image layout, growth, editing rules, node id checks and load refusals. A
 * long random run compares the trie with a std::map whose node ids are kept current only by the
 * move callback.
 */
#include "quorra/engine/hmm/internal/storage/da_trie.h"

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/callback.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/storage_persister.h"
#include "testing/log_capture.h"
#include "testing/trie_conformance.h"
#include "util/hash/crc.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr int kError = 6;

// Starts at 1 because label 0 marks the end of a key. With these 255 bytes the code of a byte
// equals the byte itself, and code 0 brings the alphabet size to 256, the most a header may state.
std::vector<char> AllBytes() {
  std::vector<char> bytes;
  for (int b = 1; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

// Holds exactly the 4 bytes that an insert needs, in the machine's own byte order.
MemoryChunk Value(int32_t v) {
  MemoryChunk chunk;
  chunk.Resize(4);
  std::memcpy(chunk.mutable_data(), &v, 4);
  return chunk;
}

// Makes a new editor for each call. A trie that is not loaded gives no editor, which is reported
// as a failed insert. `node` receives the key's terminal unit and `on_move` hears of terminals
// relocated on the way; both may be null.
bool Insert(DATrie* trie, const std::string& key, int32_t v, int* node = nullptr,
            Callback2<unsigned int, unsigned int>* on_move = nullptr) {
  std::unique_ptr<TrieInterface::Editor> editor(trie->CreateEditor());
  return editor != nullptr &&
         editor->Insert(key.data(), static_cast<int>(key.size()), Value(v), node, on_move);
}

// The trie must be loaded, since CreateEditor returns null otherwise.
bool Remove(DATrie* trie, const std::string& key) {
  std::unique_ptr<TrieInterface::Editor> editor(trie->CreateEditor());
  return editor->Remove(key.data(), static_cast<int>(key.size()));
}

// The returned string is a copy of the bytes, so later edits of the trie do not change it and
// tests may patch it freely.
std::string ImageOf(DATrie* trie) {
  MemoryChunk image;
  MemoryChunkStoragePersister persister(&image);
  EXPECT_TRUE(trie->Write(&persister));
  return std::string(image.data(), image.size());
}

// An empty string gives a default chunk, with no Resize call.
MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  if (!bytes.empty()) {
    chunk.Resize(static_cast<uint32_t>(bytes.size()));
    std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  }
  return chunk;
}

// Returns the node id or -1. The two cannot be confused, because a terminal is a unit numbered 2
// or higher.
int Find(DATrie* trie, const std::string& key) {
  int node = -1;
  return trie->Find(key.data(), static_cast<int>(key.size()), &node) ? node : -1;
}

// `node` must be the id of a present key: the expectations do not stop the function, and the 4
// bytes are read after them.
int32_t ValueAt(DATrie* trie, int node) {
  MemoryChunk value;
  int32_t v = 0;
  EXPECT_TRUE(trie->GetValue(node, 0, &value));
  EXPECT_EQ(value.size(), 4u);
  std::memcpy(&v, value.data(), 4);
  return v;
}

// Tells the conformance suite how to make a trie from a map. Make returns null when any step
// fails, from Init to the reload of the image.
struct DATrieTraits {
  static std::unique_ptr<TrieInterface> Make(const std::map<std::string, int32_t>& entries) {
    std::unique_ptr<DATrie> trie(new DATrie);
    if (!trie->Init(AllBytes(), 0)) return nullptr;
    for (const auto& e : entries) {
      if (!Insert(trie.get(), e.first, e.second)) return nullptr;
    }
    // Answers come from a loaded image, not from the editor's copy.
    std::unique_ptr<DATrie> loaded(new DATrie);
    if (loaded->Load(ChunkOf(ImageOf(trie.get()))) == 0) return nullptr;
    return loaded;
  }
  static std::unique_ptr<TrieInterface> MakeUnloaded() {
    return std::unique_ptr<TrieInterface>(new DATrie);
  }
  static constexpr bool kPrefixIterator = true;
  static constexpr bool kPrefixBFSIterator = true;
};

// The same answers straight from the editor's copy, before any image.
struct EditedDATrieTraits : DATrieTraits {
  // Hides the base's Make by name, as the suite picks the function through the type; MakeUnloaded
  // and the two flags are inherited.
  static std::unique_ptr<TrieInterface> Make(const std::map<std::string, int32_t>& entries) {
    std::unique_ptr<DATrie> trie(new DATrie);
    if (!trie->Init(AllBytes(), 0)) return nullptr;
    for (const auto& e : entries) {
      if (!Insert(trie.get(), e.first, e.second)) return nullptr;
    }
    return trie;
  }
};

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra

namespace testing_util {
using DATrieKinds = ::testing::Types<quorra::engine::hmm::DATrieTraits,
                                     quorra::engine::hmm::EditedDATrieTraits>;
// Instantiated in testing_util because the macro looks for the suite's registered names in the
// namespace where it is used.
INSTANTIATE_TYPED_TEST_SUITE_P(DATrie, TrieConformanceTest, DATrieKinds);
}  // namespace testing_util

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// `at` counts from the start of the image, not of the header, so a header field at offset 12 is at
// 28 here. The 4 bytes must lie inside the string.
void PutU32(std::string* image, size_t at, uint32_t v) { std::memcpy(&(*image)[at], &v, 4); }
uint32_t GetU32(const std::string& image, size_t at) {
  uint32_t v;
  std::memcpy(&v, &image[at], 4);
  return v;
}
// Units start at 552, after the 16 bytes of magic and checksum and the 536-byte header. Unit 6,
// for example, has its base at 600 and its check at 604. The checksum is left stale until Restamp
// runs.
void PutUnit(std::string* image, uint32_t unit, int32_t base, int32_t check) {
  std::memcpy(&(*image)[552 + 8 * unit], &base, 4);
  std::memcpy(&(*image)[552 + 8 * unit + 4], &check, 4);
}
int32_t BaseAt(const std::string& image, uint32_t unit) {
  int32_t v;
  std::memcpy(&v, &image[552 + 8 * unit], 4);
  return v;
}
int32_t CheckAt(const std::string& image, uint32_t unit) {
  int32_t v;
  std::memcpy(&v, &image[552 + 8 * unit + 4], 4);
  return v;
}
// Recomputes the checksum over the header and the stated units.
void Restamp(std::string* image) {
  // Reads N from the image itself, so a damaged N is honoured. The image must have at least 32
  // bytes for this read, and the size minus 16 below would wrap for anything under 16.
  const uint32_t n = GetU32(*image, 16 + 12);
  const CRC* crc = CRC::Default(64, 0);
  uint64_t lo, hi;
  crc->Empty(&lo, &hi);
  // The product is taken in 64 bits and capped at the bytes present, so a huge N cannot make the
  // checksum run past the image.
  const uint64_t length = std::min<uint64_t>(536 + 8ull * n, image->size() - 16);
  crc->Extend(&lo, &hi, image->data() + 16, length);
  std::memcpy(&(*image)[8], &lo, 8);
}

TEST(DATrieTest, FreshImageBytes) {
  DATrie trie;
  ASSERT_TRUE(trie.Init({'b', 'a', 'c', '*'}, '*'));
  EXPECT_EQ(trie.unit_count(), 256u);
  EXPECT_EQ(trie.GetKeyCount(), 0u);
  EXPECT_EQ(trie.GetSerializedSize(), 2600u);
  const std::string image = ImageOf(&trie);
  ASSERT_EQ(image.size(), 2600u);

  // Magic, then (after the checksum) reserved, wildcard, count, N, A, and
  // the code tables: 0 'a' 'b' 'c', with '*' taken out.
  EXPECT_EQ(image.substr(0, 8), std::string("DA-TRIE\0", 8));
  // Words are little-endian: N = 256 appears as 0, 1, 0, 0. The alphabet size is 4 for three
  // letters because code 0 is counted.
  const unsigned char head[] = {0, 0, 0, 0, '*', 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 4, 0, 0, 0,
                                0, 'a', 'b', 'c', 0};
  EXPECT_EQ(image.substr(16, sizeof(head)), std::string(reinterpret_cast<const char*>(head),
                                                         sizeof(head)));
  // Codes follow byte order, not the order given to Init, where 'b' came first. The wildcard has
  // code 0, like a byte outside the alphabet.
  EXPECT_EQ(image[16 + 276 + 'a'], 1);
  EXPECT_EQ(image[16 + 276 + 'b'], 2);
  EXPECT_EQ(image[16 + 276 + 'c'], 3);
  EXPECT_EQ(image[16 + 276 + '*'], 0);
  EXPECT_EQ(GetU32(image, 16 + 532), 0u);
  // Units 0-2: the head (last free 255, first free 2), the root, the first
  // free unit.
  const unsigned char units[] = {0x01, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF,  // -255, -2
                                 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // 1, 1
                                 0x00, 0x00, 0x00, 0x00, 0xFD, 0xFF, 0xFF, 0xFF};  // 0, -3
  EXPECT_EQ(image.substr(552, sizeof(units)), std::string(reinterpret_cast<const char*>(units),
                                                          sizeof(units)));
  int free_units = 0;
  // A free unit stores its neighbours negated: base is minus the previous free unit and check
  // minus the next. Unit 3 holds -2 and -4. The ends point to the head, unit 0, which gives unit 2
  // a base of 0 and unit 255 a check of 0.
  for (uint32_t u = 2; u < 256; ++u) {
    EXPECT_EQ(BaseAt(image, u), u == 2 ? 0 : -static_cast<int32_t>(u - 1));
    EXPECT_EQ(CheckAt(image, u), u == 255 ? 0 : -static_cast<int32_t>(u + 1));
    ++free_units;
  }
  EXPECT_EQ(free_units, 254);
  // The checksum is the shared CRC-64 over header and units, unscrambled.
  const CRC* crc = CRC::Default(64, 0);
  // Only the low word is stored, as a 64-bit CRC fits in it. Two Extend calls in a row give the
  // same result as one over all 2584 bytes.
  uint64_t lo, hi, stored;
  crc->Empty(&lo, &hi);
  crc->Extend(&lo, &hi, image.data() + 16, 536);
  crc->Extend(&lo, &hi, image.data() + 552, 2048);
  std::memcpy(&stored, image.data() + 8, 8);
  EXPECT_EQ(stored, lo);
}

TEST(DATrieTest, GrowthTo768Units) {
  DATrie trie;
  ASSERT_TRUE(trie.Init(AllBytes(), 0));
  EXPECT_EQ(trie.unit_capacity(), 256u);
  // Byte 255 under the root (base 1) needs unit 256.
  int node = -1;
  ASSERT_TRUE(Insert(&trie, "\xff", 42, &node));
  EXPECT_EQ(trie.unit_capacity(), 768u);  // 256 + 512 beats 256 x 1.25
  // The count grows less than the capacity, and the image follows the count: 552 + 8 * 512 = 4648
  // bytes, without the spare room.
  EXPECT_EQ(trie.unit_count(), 512u);
  EXPECT_EQ(trie.GetSerializedSize(), 552u + 8 * 512);
  const std::string image = ImageOf(&trie);
  // Unit 256 holds the byte's node (given base 2); its terminal is unit 2.
  EXPECT_EQ(node, 2);
  EXPECT_EQ(CheckAt(image, 256), 1);
  EXPECT_EQ(BaseAt(image, 256), 2);
  EXPECT_EQ(CheckAt(image, 2), 256);
  EXPECT_EQ(BaseAt(image, 2), 42);
  // The free list now runs 3 .. 255, 257 .. 511.
  EXPECT_EQ(CheckAt(image, 0), -3);
  // The head's base names the last free unit, now 511. Unit 256 is in use, so 255 and 257 must
  // link to each other across it.
  EXPECT_EQ(BaseAt(image, 0), -511);
  EXPECT_EQ(CheckAt(image, 255), -257);
  EXPECT_EQ(BaseAt(image, 257), -255);
  EXPECT_EQ(CheckAt(image, 511), 0);
  EXPECT_EQ(GetU32(image, 16 + 8), 1u);
  DATrie loaded;
  EXPECT_EQ(loaded.Load(ChunkOf(image)), 552u + 8 * 512);
  EXPECT_EQ(Find(&loaded, "\xff"), 2);
}

TEST(DATrieTest, EditingCases) {
  DATrie trie;
  ASSERT_TRUE(trie.Init(AllBytes(), 0));
  ASSERT_TRUE(Insert(&trie, "ab", 1));
  ASSERT_TRUE(Insert(&trie, "a", 2));
  EXPECT_EQ(trie.GetKeyCount(), 2u);
  std::unique_ptr<TrieInterface::Iterator> it(trie.CreateIterator(1));
  ASSERT_TRUE(it->Extend("a", 1));
  std::vector<std::string> keys;
  for (; !it->IsEnd(); it->Next()) {
    std::string key;
    ASSERT_TRUE(it->GetKey(&key));
    keys.push_back(key);
  }
  // "a" comes first although it was inserted second: its terminal has label 0, which sorts before
  // every byte that can follow.
  EXPECT_THAT(keys, ::testing::ElementsAre("a", "ab"));

  // Re-inserting replaces the value only.
  ASSERT_TRUE(Insert(&trie, "ab", 7));
  EXPECT_EQ(ValueAt(&trie, Find(&trie, "ab")), 7);
  EXPECT_EQ(trie.GetKeyCount(), 2u);

  // Removing "ab" below "abc" frees only the terminal.
  ASSERT_TRUE(Insert(&trie, "abc", 3));
  ASSERT_TRUE(Remove(&trie, "ab"));
  EXPECT_EQ(Find(&trie, "ab"), -1);
  EXPECT_NE(Find(&trie, "abc"), -1);
  std::unique_ptr<TrieInterface::Iterator> exact(trie.CreateIterator(0));
  // The walk succeeds because the node of "ab" still leads to "abc", but it has no terminal, so
  // there is no match to return.
  EXPECT_TRUE(exact->Extend("ab", 2));
  EXPECT_TRUE(exact->IsEnd());
  EXPECT_FALSE(Remove(&trie, "ab"));
  EXPECT_FALSE(Remove(&trie, "abcd"));
  ASSERT_TRUE(Remove(&trie, "abc"));
  ASSERT_TRUE(Remove(&trie, "a"));
  EXPECT_EQ(trie.GetKeyCount(), 0u);
  // Everything is free again but the head and the root.
  const std::string image = ImageOf(&trie);
  for (uint32_t u = 2; u < trie.unit_count(); ++u) {
    // A used unit has its parent, at least 1, in check, while free units hold only zero or
    // negative links. Testing base alone would not do, since a terminal's base may be a negative
    // value.
    EXPECT_TRUE(BaseAt(image, u) < 1 && CheckAt(image, u) < 1) << u;
  }

  // Refusals leave the trie as it was.
  std::unique_ptr<TrieInterface::Editor> editor(trie.CreateEditor());
  MemoryChunk short_value;
  short_value.Resize(3);
  EXPECT_FALSE(editor->Insert("a", 1, short_value, nullptr, nullptr));
  EXPECT_FALSE(editor->Insert("a", 1, MemoryChunk(), nullptr, nullptr));
  EXPECT_FALSE(editor->Insert("", 0, Value(1), nullptr, nullptr));
  EXPECT_FALSE(editor->Insert("a\0b", 3, Value(1), nullptr, nullptr));
  // Updating an absent key must fail rather than add it.
  EXPECT_FALSE(editor->Update("a", 1, Value(1)));
  ASSERT_TRUE(editor->Insert("a", 1, Value(1), nullptr, nullptr));
  // The key is present by now, so this refusal can come only from the 3-byte value.
  EXPECT_FALSE(editor->Update("a", 1, short_value));
  EXPECT_TRUE(editor->Update("a", 1, Value(-9)));
  EXPECT_EQ(ValueAt(&trie, Find(&trie, "a")), -9);
  EXPECT_EQ(trie.GetKeyCount(), 1u);

  // Bytes outside the alphabet, and the wildcard.
  DATrie small;
  ASSERT_TRUE(small.Init({'a', 'b', '?'}, '?'));
  EXPECT_FALSE(Insert(&small, "c", 1));
  EXPECT_FALSE(Insert(&small, "?", 1));
  EXPECT_TRUE(small.IsValidKey("ab", 2));
  EXPECT_FALSE(small.IsValidKey("a?", 2));
  EXPECT_TRUE(small.IsValidWildcardKey("a?", 2));
  EXPECT_FALSE(small.IsValidWildcardKey("c", 1));
  EXPECT_FALSE(small.Init({}, 256));
  EXPECT_EQ(DATrie().CreateEditor(), nullptr);
}

TEST(DATrieTest, NodeIdsAreChecked) {
  DATrie trie;
  ASSERT_TRUE(trie.Init(AllBytes(), 0));
  ASSERT_TRUE(Insert(&trie, "ab", 1));
  const int node = Find(&trie, "ab");
  std::string key;
  ASSERT_TRUE(trie.GetKey(node, &key));
  EXPECT_EQ(key, "ab");
  const int n = static_cast<int>(trie.unit_count());
  const std::string image = ImageOf(&trie);
  // An inner node is at its parent's base plus the label. The root's base is read from the image
  // rather than assumed; with base 1, 'a' (97) would be at unit 98.
  const int inner = BaseAt(image, 1) + 'a';
  ASSERT_EQ(CheckAt(image, inner), 1);
  // The head, the root, an inner node, a free unit, past the end.
  for (int bad : {-1, 0, 1, inner, 200, n, n + 1, 1 << 30}) {
    EXPECT_FALSE(trie.GetKey(bad, &key)) << bad;
    EXPECT_FALSE(trie.GetValue(bad, 0, nullptr)) << bad;
  }
}

// Random edits over a small alphabet (many relocations); node ids are kept
// only through the move reports and compared with a model.
class MoveTracker {
 public:
  // The model maps a key to its value and node id. It is not owned and must outlive the tracker.
  explicit MoveTracker(std::map<std::string, std::pair<int32_t, int>>* model) : model_(model) {}
  void Moved(unsigned int from, unsigned int to) {
    ++moves;
    for (auto& e : *model_) {
      // Searches by the old id, so the model must hold the current id of every key that can move.
      // One missed report makes a later one fail here as an unknown node.
      if (e.second.second == static_cast<int>(from)) {
        e.second.second = static_cast<int>(to);
        return;
      }
    }
    ADD_FAILURE() << "moved an unknown node " << from;
  }
  int moves = 0;

 private:
  std::map<std::string, std::pair<int32_t, int>>* model_;
};

// Compares both ways: each model key is looked up in the trie, then the trie is walked in order
// against the model. `check_nodes` also requires the ids kept through move reports to equal the
// ones Find returns.
void ExpectMatchesModel(DATrie* trie, const std::map<std::string, std::pair<int32_t, int>>& model,
                        bool check_nodes) {
  ASSERT_EQ(trie->GetKeyCount(), model.size());
  for (const auto& e : model) {
    const int node = Find(trie, e.first);
    ASSERT_NE(node, -1) << e.first;
    if (check_nodes) {
      ASSERT_EQ(node, e.second.second) << e.first;
    }
    EXPECT_EQ(ValueAt(trie, node), e.second.first);
    std::string key;
    ASSERT_TRUE(trie->GetKey(node, &key));
    EXPECT_EQ(key, e.first);
  }
  std::unique_ptr<TrieInterface::Iterator> it(trie->CreateIterator(1));
  ASSERT_TRUE(it->Extend("", 0));
  // std::string compares characters as unsigned bytes, so the map order matches the trie's byte
  // order even for '\xf0'. The end test inside the loop catches surplus trie keys before the
  // dereference, and the one after it catches missing keys.
  auto expected = model.begin();
  for (; !it->IsEnd(); it->Next(), ++expected) {
    ASSERT_NE(expected, model.end());
    std::string key;
    ASSERT_TRUE(it->GetKey(&key));
    ASSERT_EQ(key, expected->first);
  }
  EXPECT_EQ(expected, model.end());
}

TEST(DATrieTest, RandomEditsMatchAModel) {
  std::mt19937 rng(12345);
  DATrie trie;
  ASSERT_TRUE(trie.Init({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'x', 'y', 'z', '\xf0'}, 0));
  std::map<std::string, std::pair<int32_t, int>> model;
  MoveTracker tracker(&model);
  std::unique_ptr<Callback2<unsigned int, unsigned int>> on_move(
      NewPermanentCallback(&tracker, &MoveTracker::Moved));
  const std::string letters = "abcdefghxyz\xf0";
  std::unique_ptr<TrieInterface::Editor> editor(trie.CreateEditor());
  for (int step = 0; step < 6000; ++step) {
    std::string key;
    const int length = 1 + static_cast<int>(rng() % 6);
    // Mostly a few letters, so that siblings crowd and units move.
    for (int i = 0; i < length; ++i) {
      // Three draws in four use only the first 4 of the 12 letters, so about five letters in six
      // are 'a' to 'd'.
      key.push_back(letters[rng() % (rng() % 4 == 0 ? letters.size() : 4)]);
    }
    // Ranges from -1000000 to 1000000, so terminals also get negative bases, which must not be
    // mistaken for free-list links.
    const int32_t value = static_cast<int32_t>(rng() % 2000001) - 1000000;
    const int op = static_cast<int>(rng() % 10);
    // Six steps in ten insert, three remove and one updates, so the trie keeps growing while units
    // are freed and reused.
    if (op < 6) {
      int node = -1;
      ASSERT_TRUE(editor->Insert(key.data(), length, Value(value), &node, on_move.get()));
      // Written after Insert returns: moves reported during the call concern keys already in the
      // model, while `node` is the final id of this key.
      model[key] = {value, node};
    } else if (op < 9) {
      EXPECT_EQ(editor->Remove(key.data(), length), model.erase(key) == 1) << key;
    } else {
      const bool present = model.count(key) != 0;
      EXPECT_EQ(editor->Update(key.data(), length, Value(value)), present);
      if (present) model[key].first = value;
    }
    if (step % 500 == 499) {
      ExpectMatchesModel(&trie, model, true);
      // The loader accepts every state the editor reaches, and answers the
      // same.
      DATrie loaded;
      ASSERT_NE(loaded.Load(ChunkOf(ImageOf(&trie))), 0u) << step;
      // Node ids are unit numbers and the image stores the units in place, so the tracked ids must
      // hold in the loaded trie as well.
      ExpectMatchesModel(&loaded, model, true);
    }
  }
  // Without enough moves and surviving keys, the comparisons above would prove little about
  // relocation.
  EXPECT_GT(tracker.moves, 100);
  EXPECT_GT(model.size(), 100u);
  ExpectMatchesModel(&trie, model, true);

  // A loaded image is edited on a copy; the image stays unchanged.
  const std::string image = ImageOf(&trie);
  MemoryChunk chunk = ChunkOf(image);
  DATrie loaded;
  ASSERT_EQ(loaded.Load(chunk), image.size());
  ASSERT_TRUE(Insert(&loaded, "zzzzzz", 5));
  EXPECT_EQ(std::string(chunk.data(), chunk.size()), image);
  EXPECT_NE(Find(&loaded, "zzzzzz"), -1);
}

TEST(DATrieTest, LoadRefusals) {
  DATrie trie;
  ASSERT_TRUE(trie.Init(AllBytes(), 0));
  for (const char* key : {"a", "ab", "abc", "b", "bd"}) ASSERT_TRUE(Insert(&trie, key, 1));
  const std::string good = ImageOf(&trie);
  const uint32_t n = trie.unit_count();
  const int t_ab = Find(&trie, "ab");
  const int first_free = -CheckAt(good, 0);
  const int second_free = -CheckAt(good, first_free);
  ASSERT_GT(first_free, 1);
  // A next link of 0 would mean the end of the list, so this also proves that a second free unit
  // exists.
  ASSERT_GT(second_free, first_free);

  // `damage` edits a copy of the good image. With `restamp` the checksum is made valid again, so
  // that the refusal has to come from a later check; without it the checksum may be what fails.
  // `log` is text expected once in the error log, or null when none is checked.
  struct Case {
    const char* name;
    std::function<void(std::string*)> damage;
    bool restamp;
    const char* log;
  };
  // The two large counts target 32-bit wrap-around: 0x20000000 * 8 is 2^32, and kMaxUnits + 1 =
  // 536870843 units plus the 552 leading bytes also come to exactly 2^32. A loader computing sizes
  // in 32 bits would see 0 for either. 255 is one below the minimum count.
  const Case cases[] = {
      {"magic", [](std::string* s) { (*s)[3] = 'X'; }, true, nullptr},
      {"short chunk", [](std::string* s) { s->resize(15); }, false, nullptr},
      {"short units", [](std::string* s) { s->resize(s->size() - 1); }, false, nullptr},
      {"N 255", [](std::string* s) { PutU32(s, 28, 255); }, true, nullptr},
      {"N 0x20000000", [](std::string* s) { PutU32(s, 28, 0x20000000); }, true, nullptr},
      {"N past the 32-bit image size",
       [](std::string* s) { PutU32(s, 28, DATrie::kMaxUnits + 1); }, true, nullptr},
      {"A 0", [](std::string* s) { PutU32(s, 32, 0); }, true, nullptr},
      {"A 257", [](std::string* s) { PutU32(s, 32, 257); }, true, nullptr},
      {"code tables disagree", [](std::string* s) { (*s)[16 + 20 + 2] = 1; }, true, nullptr},
      {"flipped byte", [](std::string* s) { (*s)[600] ^= 0x10; }, false, nullptr},
      {"flipped header byte", [](std::string* s) { (*s)[16 + 300] ^= 1; }, false, nullptr},
      {"loop", [t_ab](std::string* s) { PutUnit(s, t_ab, 1, t_ab); }, true, "Loop detected. Cur "},
      {"cross boundary", [t_ab, n](std::string* s) { PutUnit(s, t_ab, 1, n + 5); }, true,
       "Cross boundary: Cur"},
      {"root without base", [](std::string* s) { PutUnit(s, 1, 0, 1); }, true, nullptr},
      {"broken back link",
       [second_free](std::string* s) { PutUnit(s, second_free, -0, CheckAt(*s, second_free)); },
       true, nullptr},
      {"free list off the end",
       [first_free, n](std::string* s) { PutUnit(s, first_free, 0, -static_cast<int32_t>(n)); },
       true, nullptr},
      {"free unit left out of the list",
       [first_free, second_free](std::string* s) {
         // first -> third, skipping the second (which still looks free).
         const int third = -CheckAt(*s, second_free);
         // Both links are rewritten, so the list is consistent in either direction. Only the
         // skipped unit, which still has free-style links but is never reached, shows the damage.
         PutUnit(s, first_free, BaseAt(*s, first_free), -third);
         PutUnit(s, third, -first_free, CheckAt(*s, third));
       },
       true, nullptr},
      {"head names another last unit",
       [](std::string* s) { PutUnit(s, 0, BaseAt(*s, 0) + 1, CheckAt(*s, 0)); }, true, nullptr},
      {"an inner base sending walks below 0",
       [](std::string* s) {
         const uint32_t a = static_cast<uint32_t>(BaseAt(*s, 1) + 'a');
         // Even the largest label stays negative: -1000 + 255 = -745.
         PutUnit(s, a, -1000, 1);
       },
       true, nullptr},
  };
  for (const Case& c : cases) {
    std::string image = good;
    c.damage(&image);
    if (c.restamp) Restamp(&image);
    testing_util::ScopedLogCapture capture;
    DATrie loaded;
    // An alphabet of just 'q' differs from the image's, so a refused load that had already taken
    // over the header would make "a" valid below.
    ASSERT_TRUE(loaded.Init({'q'}, 0));
    EXPECT_EQ(loaded.Load(ChunkOf(image)), 0u) << c.name;
    // The previous contents stay.
    EXPECT_TRUE(loaded.IsValidKey("q", 1)) << c.name;
    EXPECT_FALSE(loaded.IsValidKey("a", 1)) << c.name;
    if (c.log != nullptr) {
      EXPECT_EQ(capture.Count(kError, c.log), 1) << c.name;
    }
  }
  DATrie loaded;
  // The undamaged image loads, which ties the refusals above to the damage done.
  EXPECT_EQ(loaded.Load(ChunkOf(good)), good.size());
  EXPECT_EQ(loaded.Load(MemoryChunk()), 0u);
}

// Negative values are bases of terminals; walks never follow them. A
// damaged inner base that sends walks past the end passes the load checks,
// and every query and edit stays inside the array.
TEST(DATrieTest, BasesPastTheEndStayInside) {
  DATrie trie;
  ASSERT_TRUE(trie.Init(AllBytes(), 0));
  for (const char* key : {"a", "ab", "b"}) ASSERT_TRUE(Insert(&trie, key, 100000));
  std::string image = ImageOf(&trie);
  // Node "a": the root's child with label 'a'.
  const uint32_t a = static_cast<uint32_t>(BaseAt(image, 1) + 'a');
  ASSERT_EQ(CheckAt(image, a), 1);
  // The largest base for which any label still fits 32 bits: 0x7FFFFF00 + 0xFF = 0x7FFFFFFF. The
  // children of "a" keep their check, but the base no longer leads to them.
  PutUnit(&image, a, 0x7FFFFF00, 1);
  Restamp(&image);
  DATrie loaded;
  ASSERT_NE(loaded.Load(ChunkOf(image)), 0u);
  EXPECT_EQ(Find(&loaded, "a"), -1);
  EXPECT_EQ(Find(&loaded, "ab"), -1);
  EXPECT_NE(Find(&loaded, "b"), -1);
  std::unique_ptr<TrieInterface::Iterator> it(loaded.CreateIterator(1));
  ASSERT_TRUE(it->Extend("", 0));
  int count = 0;
  for (; !it->IsEnd(); it->Next()) ++count;
  // Only "b" is reached; the terminals of "a" and "ab" still occupy units but are cut off from the
  // root.
  EXPECT_EQ(count, 1);
  EXPECT_FALSE(it->Extend("a\xff", 2));
  TrieInterface::BFSIteratorOptions options;
  options.type = 1;
  std::unique_ptr<TrieInterface::BFSIterator> bfs(loaded.CreateBFSIterator(options));
  BFSInputEdge edge;
  edge.start = 0;
  edge.end = 1;
  edge.text = "a";
  edge.text_length = 1;
  // The two edges spell "aa" from position 0 to 2. The first reaches the damaged node, and the
  // second needs a child from its base, so nothing can arrive at 2.
  bfs->AddEdge(edge);
  edge.start = 1;
  edge.end = 2;
  bfs->AddEdge(edge);
  EXPECT_FALSE(bfs->Seek(2));
  // Edits below the damaged node move its children rather than reading
  // outside.
  ASSERT_TRUE(Insert(&loaded, "ac", 3));
  EXPECT_EQ(ValueAt(&loaded, Find(&loaded, "ac")), 3);
  EXPECT_TRUE(Remove(&loaded, "b"));
  DATrie again;
  // The edited trie, with the cut-off units still in it, must remain an image the loader accepts.
  EXPECT_NE(again.Load(ChunkOf(ImageOf(&loaded))), 0u);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
