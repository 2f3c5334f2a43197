/*
 * Checks three expander formats and the manager that chains them, with all data held in memory.
 * The format tests load an image, save it back byte for byte, look tokens up through an iterator
 * and then load damaged images that must be refused with an exact message. The manager tests store
 * such images as data items, name them in the setting and refresh the manager before asking it for
 * iterators. Writers from the token tools build the images, and two hand-written ones check the
 * writers themselves.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/android/log.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/direct_mapping_token_expander.h"
#include "quorra/engine/hmm/internal/storage/in_memory_token_expander.h"
#include "quorra/engine/hmm/internal/storage/korean_sm_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"
#include "quorra/engine/hmm/internal/storage/token_expander_manager.h"
#include "quorra/engine/hmm/internal/storage/trie_token_expander.h"
#include "quorra/engine/hmm/proto/setting.pb.h"
#include "quorra/engine/lib/storage_persister.h"
#include "testing/log_capture.h"
#include "tools/tokens/token_writers.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using Expansions = std::vector<std::pair<uint32_t, float>>;

// Copies the bytes into a chunk of their exact size. Empty input skips the copy, so memcpy never
// gets a pointer from an empty chunk.
MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

std::string Saved(TokenExpanderInterface* expander) {
  MemoryChunk saved;
  MemoryChunkStoragePersister persister(&saved);
  EXPECT_TRUE(expander->Save(&persister));
  return std::string(saved.data(), saved.size());
}

// The text "src" lets a test tell a passed-through source record from a target that only had its
// id and language set.
TokenInfo Source(uint32_t id, int language = 9) {
  TokenInfo token;
  token.id = id;
  token.language = static_cast<int16_t>(language);
  token.text = "src";
  return token;
}

// Runs the iterator to its end and collects ids and scores. It also does so after a refused Reset,
// so callers can check that a refusal leaves nothing to read.
Expansions Expand(TokenExpanderInterface::Iterator* it, const TokenInfo& source,
                  bool* accepted = nullptr) {
  Expansions out;
  const bool ok = it->Reset(source);
  if (accepted != nullptr) *accepted = ok;
  for (; !it->IsDone(); it->Next()) {
    TokenInfo target;
    // No expected result here has the score 1, so a Get that leaves the score untouched makes the
    // comparison fail.
    float score = 1.0f;
    EXPECT_TRUE(it->Get(&target, &score));
    out.emplace_back(target.id, score);
  }
  return out;
}

// Runs 0x30 (two values: one target, then a list of two) and 0x41.
const char kDirectImage[] =
    "\x08\x00\x00\x00\x08\x03\x10\x00\x18\x09\x20\x01\x00\x00\x00\x00"  // metadata
    "\x02\x00\x00\x00\x07\x00\x00\x00\xb0\x20\x00\x00\x00\x00\x00\x00"  // keys 0x30 0x41
    "\x02\x00\x00\x00\x02\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00\x00"  // starts 0 2
    "\x14\x00\x00\x00\x00\x00\x00\x00"
    "\x01\x00\x80\x00\x03\x00\x00\x80\x05\x00\x80\x00\x10\x00\x80\x00\x11\x00\x80\x00"
    "\x00\x00\x00\x00"
    "\x05\x00\x00\x00\x00\x00\x00\x00\x00\x02\x33\xff\x00\x00\x00\x00";

TEST(DirectMappingTokenExpanderTest, HandDerivedImageAndLookups) {
  // The length is given because the image contains zero bytes; the minus one drops the literal's
  // own terminator.
  const std::string image(kDirectImage, sizeof(kDirectImage) - 1);
  ASSERT_EQ(image.size(), 96u);
  // The writer has to produce the hand-written bytes exactly, so a change of layout in either one
  // shows up here.
  EXPECT_EQ(WriteDirectMappingTokenExpander(
                3, 0, 9, true,
                {{0x30, {{{0x800001, 0}}, {{0x800010, 255}, {0x800011, 0}}}},
                 {0x41, {{{0x800005, 51}}}}}),
            image);
  DirectMappingTokenExpander expander;
  // Before a load the type is 0 and there is no iterator to be had.
  EXPECT_EQ(expander.GetType(), 0);
  EXPECT_EQ(expander.CreateIterator(), nullptr);
  auto loaded = expander.LoadFromMemoryChunk(ChunkOf(image), "");
  ASSERT_TRUE(loaded.ok());
  // The value of a successful load is the number of bytes used, here the whole image.
  EXPECT_EQ(loaded.value(), 96u);
  EXPECT_EQ(expander.GetType(), 3);
  EXPECT_EQ(expander.GetSerializedSize(), 96u);
  EXPECT_EQ(Saved(&expander), image);

  // Plain deletion by the smart pointer does the same as Release, which is a delete through the
  // virtual destructor.
  std::unique_ptr<TokenExpanderInterface::Iterator> it(expander.CreateIterator());
  // A source is found by its distance from the first key of its run. 0x31 is one past 0x30 and so
  // takes the second value, the list of two. 0x32 would be the third value of a run that has two,
  // so it counts as unknown. Scores are -(20 x i / 255): index 51 gives -4 and index 255 gives
  // -20.
  const struct {
    uint32_t source;
    Expansions expected;
  } kCases[] = {
      {0x30, {{0x800001, 0.0f}}},
      {0x31, {{0x800010, -20.0f}, {0x800011, 0.0f}}},
      {0x41, {{0x800005, -4.0f}}},
      {0x32, {{0x32, 0.0f}}},  // past the run's end: passed through
      {0x42, {{0x42, 0.0f}}},  // the last key maps its own value only
      {0x2F, {{0x2F, 0.0f}}},  // before the first key
      {0x01000030, {{0x800001, 0.0f}}},  // only the value bits are looked up
  };
  for (const auto& c : kCases) {
    const Expansions got = Expand(it.get(), Source(c.source));
    ASSERT_EQ(got.size(), c.expected.size()) << std::hex << c.source;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, c.expected[i].first) << std::hex << c.source;
      EXPECT_FLOAT_EQ(got[i].second, c.expected[i].second) << std::hex << c.source;
    }
  }
  // Targets get the expander's language and keep the caller's text; a
  // passed-through source is the whole source record.
  TokenInfo target;
  target.text = "kept";
  // Language 26 on the source matches the expander's 9, and the target then reports 9, not 26.
  it->Reset(Source(0x41, 26));
  ASSERT_TRUE(it->Get(&target, nullptr));
  EXPECT_EQ(target.language, 9);
  EXPECT_EQ(target.text, "kept");
  it->Reset(Source(0x42));
  ASSERT_TRUE(it->Get(&target, nullptr));
  EXPECT_EQ(target.text, "src");
  // Category and language must match.
  bool accepted = true;
  // The category sits in the top four bits of the id, so this source has category 1 while the
  // expander takes 0. That is a refusal and not an unknown source, so pass-through doesn't apply.
  EXPECT_TRUE(Expand(it.get(), Source(0x10000030), &accepted).empty());
  EXPECT_FALSE(accepted);
  EXPECT_TRUE(Expand(it.get(), Source(0x30, 8), &accepted).empty());
  EXPECT_FALSE(accepted);
}

TEST(DirectMappingTokenExpanderTest, RunsOfTheShippedLayout) {
  // The runs of the reconversion table, on own targets.
  const uint32_t kKeys[] = {0x30,   0x41,   0x61,   0x3131, 0x3134, 0x3137, 0x3141,
                            0x3145, 0x315B, 0x3160, 0x3163, 0x318D, 0xAC00, 0xFF1A};
  // One entry more than there are keys: run r covers positions kStarts[r] up to, but not
  // including, kStarts[r + 1]. The run at 0xAC00 covers 11268 - 96 = 11172 positions, one for each
  // Hangul syllable.
  const uint32_t kStarts[] = {0, 10, 36, 62, 64, 65, 68, 71, 90, 92, 94, 95, 96, 11268, 11269};
  std::vector<ExpansionRun> runs;
  for (int r = 0; r < 14; ++r) {
    ExpansionRun run;
    run.first_source = kKeys[r];
    for (uint32_t p = kStarts[r]; p < kStarts[r + 1]; ++p) {
      // The target is the position plus one, so an expected id shows which position was looked up.
      run.targets.push_back({{0x800000 | (p + 1), 0}});
    }
    runs.push_back(run);
  }
  DirectMappingTokenExpander expander;
  ASSERT_TRUE(
      expander.LoadFromMemoryChunk(ChunkOf(WriteDirectMappingTokenExpander(3, 0, 9, true, runs)), "")
          .ok());
  EXPECT_EQ(expander.target_count(), 11269u);
  std::unique_ptr<TokenExpanderInterface::Iterator> it(expander.CreateIterator());
  // 0x35 is 5 past the key 0x30, whose run starts at position 0; the target is 5 + 1 = 6.
  EXPECT_EQ(Expand(it.get(), Source(0x35)), (Expansions{{0x800006, 0.0f}}));      // position 5
  // The run of 0xAC00 starts at 96, so 0xAC01 is position 97 and its target is 98, or 0x62.
  EXPECT_EQ(Expand(it.get(), Source(0xAC01)), (Expansions{{0x800062, 0.0f}}));    // position 97
  EXPECT_EQ(Expand(it.get(), Source(0xFF1B)), (Expansions{{0xFF1B, 0.0f}}));      // no entry
}

TEST(DirectMappingTokenExpanderTest, BadImagesFail) {
  const std::string good(kDirectImage, sizeof(kDirectImage) - 1);
  // Overwrites bytes in place and keeps the image's length, so the tables behind the damaged spot
  // stay where they were.
  auto with = [&](size_t offset, const std::string& bytes) {
    std::string image = good;
    image.replace(offset, bytes.size(), bytes);
    return image;
  };
  // Each case damages one table and leaves those before it intact, so the message names the first
  // table that can't be read. Cutting at 16, for example, leaves the metadata whole and nothing
  // after it.
  const struct {
    const char* name;
    std::string image;
    const char* error;
  } kCases[] = {
      {"empty", "", "[DirectMappingTokenExpander] Failed to load the meta data table."},
      {"no keys", good.substr(0, 16), "[DirectMappingTokenExpander] Failed to load the key ids table."},
      {"keys not ascending", with(24, std::string("\x30\x00\x00\x00", 4)),
       "[DirectMappingTokenExpander] Failed to load the key ids table."},
      {"start past the targets", with(36, std::string("\x08\x00\x00\x00\x00\x06\x00\x00", 8)),
       "[DirectMappingTokenExpander] Failed to load the start position table."},
      {"targets past the end", good.substr(0, 60),
       "[DirectMappingTokenExpander] Failed to load target id table."},
      {"indirection past the table", with(60, std::string("\x04\x00\x00\x80", 4)),
       "[DirectMappingTokenExpander] Failed to load target id table."},
      {"scores of another count", with(80, std::string("\x04", 1)),
       "[DirectMappingTokenExpander] Failed to load expansion score table."},
  };
  for (const auto& c : kCases) {
    DirectMappingTokenExpander expander;
    auto status = expander.LoadFromMemoryChunk(ChunkOf(c.image), "");
    ASSERT_FALSE(status.ok()) << c.name;
    EXPECT_EQ(status.status().message(), c.error) << c.name;
    // A failed load must not leave a half-loaded expander that reports a usable type; the manager
    // skips type 0.
    EXPECT_EQ(expander.GetType(), 0) << c.name;
  }
}

// One source with two scored targets, written out by hand; the test below compares it with the
// writer's output for the same values.
const char kInMemoryImage[] =
    "\x08\x00\x00\x00\x08\x01\x10\x00\x18\x09\x20\x00\x00\x00\x00\x00"
    "\x01\x00\x00\x00"
    "\x01\x00\x80\x00\x02\x00\x00\x00"
    "\x02\x00\x80\x00\x00\x00\x80\xbf"
    "\x03\x00\x80\x00\x00\x00\x00\x3f";

TEST(InMemoryTokenExpanderTest, HandDerivedImageEditsAndErrors) {
  const std::string image(kInMemoryImage, sizeof(kInMemoryImage) - 1);
  ASSERT_EQ(image.size(), 44u);
  EXPECT_EQ(WriteInMemoryTokenExpander(1, 0, 9, false,
                                       {{0x800001, {{0x800002, -1.0f}, {0x800003, 0.5f}}}}),
            image);
  InMemoryTokenExpander expander;
  auto loaded = expander.LoadFromMemoryChunk(ChunkOf(image), "");
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded.value(), 44u);
  EXPECT_EQ(expander.GetSerializedSize(), 44u);
  EXPECT_EQ(Saved(&expander), image);

  std::unique_ptr<TokenExpanderInterface::Iterator> it(expander.CreateIterator());
  EXPECT_EQ(Expand(it.get(), Source(0x800001)), (Expansions{{0x800002, -1.0f}, {0x800003, 0.5f}}));
  // The source is accepted but has no entry, and without pass-through that gives an empty result.
  EXPECT_TRUE(Expand(it.get(), Source(0x800009)).empty());  // no pass-through
  TokenInfo target;
  target.text = "cleared";
  it->Reset(Source(0x800001));
  ASSERT_TRUE(it->Get(&target, nullptr));
  // Unlike the direct mapping expander, this one clears the text the caller had in the target.
  EXPECT_EQ(target.text, "");

  // The editor changes the loaded expander itself. The iterator made earlier sees each edit at its
  // next Reset, because its list is made there.
  std::unique_ptr<TokenExpanderInterface::Editor> editor(expander.CreateEditor());
  ASSERT_NE(editor, nullptr);
  TokenInfo a = Source(0x800001);
  TokenInfo b = Source(0x800002);
  EXPECT_TRUE(editor->InsertOrUpdate(a, b, -2.0f));
  // The same pair again replaces the score: the lookup below finds -3 and still just two targets.
  EXPECT_TRUE(editor->InsertOrUpdate(a, b, -3.0f));
  EXPECT_EQ(Expand(it.get(), a), (Expansions{{0x800002, -3.0f}, {0x800003, 0.5f}}));
  EXPECT_TRUE(editor->Remove(a, b));
  // Removing a pair that is no longer there reports false.
  EXPECT_FALSE(editor->Remove(a, b));
  EXPECT_TRUE(editor->Remove(a, Source(0x800003)));
  // Taking away the last target removes the source's entry too, so no source is left with an empty
  // list. The insert that follows gives RemoveSource something to remove.
  EXPECT_EQ(expander.expansions().count(0x800001), 0u);
  EXPECT_TRUE(editor->InsertOrUpdate(a, b, 0.0f));
  EXPECT_TRUE(editor->RemoveSource(a));
  EXPECT_FALSE(editor->RemoveSource(a));

  // Each length stops just before the field its message names: 16 bytes hold only the metadata,
  // and 4 more add the number of sources. The messages are compared whole, spacing included.
  const struct {
    size_t length;
    const char* error;
  } kCuts[] = {
      {0, "[InMemoryTokenExpander] Failed to read in the meta_data."},
      {16, "[InMemoryTokenExpander] Failed to read in the number of expansions."},
      {20, "[InMemoryTokenExpander] Failed to read in the source token."},
      {24, "[InMemoryTokenExpander] Failed to read in the number of expanding tokens."},
      {28, "[InMemoryTokenExpander] Failed to read in the0th expanding token."},
      {32, "[InMemoryTokenExpander] Failed to read in the 0th expanding score."},
      {36, "[InMemoryTokenExpander] Failed to read in the1th expanding token."},
      {40, "[InMemoryTokenExpander] Failed to read in the 1th expanding score."},
  };
  for (const auto& c : kCuts) {
    InMemoryTokenExpander cut;
    auto status = cut.LoadFromMemoryChunk(ChunkOf(image.substr(0, c.length)), "");
    ASSERT_FALSE(status.ok()) << c.length;
    EXPECT_EQ(status.status().message(), c.error);
    EXPECT_EQ(cut.GetType(), 0);
  }
  // A count far beyond the bytes left is read as far as the bytes go.
  std::string huge = image.substr(0, 20) + std::string("\x01\x00\x80\x00\xff\xff\xff\x7f", 8);
  InMemoryTokenExpander cut;
  EXPECT_FALSE(cut.LoadFromMemoryChunk(ChunkOf(huge), "").ok());
}

TEST(TrieTokenExpanderTest, LooksUpWholeWordsWithoutPassThrough) {
  // Category -1 and language 26 accept any source, which is why the lookup with language 3 below
  // succeeds.
  const std::string image = WriteTrieTokenExpander(
      2, -1, 26, {{0x05, {{0x800001, 0}, {0x800002, 51}}}, {0x800005, {{0x800003, 255}}}});
  ASSERT_FALSE(image.empty());
  TrieTokenExpander expander;
  auto loaded = expander.LoadFromMemoryChunk(ChunkOf(image), "");
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded.value(), image.size());
  EXPECT_EQ(expander.GetType(), 2);
  EXPECT_EQ(expander.GetSerializedSize(), image.size());
  EXPECT_EQ(Saved(&expander), image);
  std::unique_ptr<TokenExpanderInterface::Iterator> it(expander.CreateIterator());
  EXPECT_EQ(Expand(it.get(), Source(0x05)), (Expansions{{0x800001, 0.0f}, {0x800002, -4.0f}}));
  EXPECT_EQ(Expand(it.get(), Source(0x800005, 3)), (Expansions{{0x800003, -20.0f}}));
  EXPECT_TRUE(Expand(it.get(), Source(0x06)).empty());

  // The metadata is read first, so only the empty image fails there; the longer cuts get past it
  // and fail in the trie.
  for (size_t length : {size_t{0}, size_t{24}, image.size() - 16}) {
    TrieTokenExpander cut;
    auto status = cut.LoadFromMemoryChunk(ChunkOf(image.substr(0, length)), "");
    ASSERT_FALSE(status.ok()) << length;
    EXPECT_EQ(status.status().message(),
              length == 0 ? "[TrieTokenExpander] Failed to load the meta data table."
                          : "[TrieTokenExpander] Failed to create the underlying trie.");
  }
}

class TokenExpanderManagerTest : public ::testing::Test {
 protected:
  // Adding an id a second time replaces the item. A failed ASSERT leaves only this helper, and the
  // test itself goes on.
  void Add(const std::string& id, const std::string& class_name, const std::string& payload) {
    DataInfo info(35, ChunkOf(payload));
    info.type_name = class_name;
    ASSERT_TRUE(data_.AddData(id, info));
  }
  // Writes the id list for the scheme and user that the tests give their managers. The order of
  // ids is the order in which expanders of one type are chained. A manager sees the new list only
  // at its next refresh.
  void UseExpanders(const std::vector<std::string>& ids) {
    proto::DataIdList list;
    for (const auto& id : ids) list.add_data_id(id);
    ASSERT_TRUE(settings_.Set("ko", "u", TokenExpanderManager::kSettingType,
                              list.SerializeAsString()));
  }
  // Both stores belong to the fixture and so outlive the managers the tests create, which only
  // borrow them.
  DataManager data_;
  SettingManager settings_;
};

TEST_F(TokenExpanderManagerTest, ChainsExpandersByType) {
  // Puts category 3 into the top four bits of an id; c3 | 'x' is therefore a different token from
  // 'x'.
  const uint32_t c3 = 3u << 28;
  Add("one", "InMemoryTokenExpander",
      WriteInMemoryTokenExpander(1, -1, 26, false, {{'a', {{'x', -1.0f}, {'y', -2.0f}}}}));
  Add("two", "InMemoryTokenExpander",
      WriteInMemoryTokenExpander(2, -1, 26, true, {{'x', {{'z', -0.5f}}}, {'y', {{'z', 1.0f}}}}));
  Add("three", "InMemoryTokenExpander",
      WriteInMemoryTokenExpander(2, 3, 26, false, {{c3 | 'x', {{'w', 0.5f}}}}));
  Add("category", "InMemoryTokenExpander",
      WriteInMemoryTokenExpander(1, 5, 26, false, {{'a', {{'q', 0.0f}}}}));
  UseExpanders({"one", "two", "three", "category"});
  TokenExpanderManager manager(&data_, &settings_, "ko", "u");
  // The constructor loads nothing; the first refresh below does.
  EXPECT_EQ(manager.expander_count(), 0u);
  EXPECT_TRUE(manager.ReloadOnDataOrSettingChanged());
  EXPECT_EQ(manager.expander_count(), 4u);
  // Nothing has changed since the last call, so nothing is reloaded.
  EXPECT_FALSE(manager.ReloadOnDataOrSettingChanged());

  // x and y both give z: the larger total (-2 + 1) stays. "three" and
  // "category" refuse category 0 and pass the results on.
  std::unique_ptr<TokenExpanderInterface::Iterator> it(manager.CreateIterator({1, 2}));
  // The path through x gives -1 - 0.5 = -1.5 and loses to the one through y.
  EXPECT_EQ(Expand(it.get(), Source('a', 26)), (Expansions{{'z', -1.0f}}));
  // An expander that accepts a source without an entry drops it.
  EXPECT_EQ(Expand(it.get(), Source('q', 26)), Expansions{});
  // No expander has type 4, so the chain is empty and hands back the source with score 0.
  std::unique_ptr<TokenExpanderInterface::Iterator> none(manager.CreateIterator({4}));
  EXPECT_EQ(Expand(none.get(), Source('a')), (Expansions{{'a', 0.0f}}));
  std::unique_ptr<TokenExpanderInterface::Iterator> two(manager.CreateIterator({2}));
  // "two" takes any category but has no entry for this id, so it passes it through at 0; "three"
  // then maps it to w and adds 0.5.
  EXPECT_EQ(Expand(two.get(), Source(c3 | 'x', 26)), (Expansions{{'w', 0.5f}}));
  // The iterators go first, because the reload below gives up the expanders they point into.
  it.reset();
  none.reset();
  two.reset();
  UseExpanders({"one", "three"});
  EXPECT_TRUE(manager.ReloadOnDataOrSettingChanged());
  EXPECT_EQ(manager.expander_count(), 2u);
}

TEST_F(TokenExpanderManagerTest, BadIdsAreLoggedAndSkipped) {
  KoreanSMTokenDictionary linked;  // keeps its registration in the binary
  // Type 0 loads as data but is refused by the manager.
  Add("invalid", "InMemoryTokenExpander", WriteInMemoryTokenExpander(0, -1, 26, false, {}));
  // This item is a model of another class, so it gets the same message as an id that doesn't
  // exist.
  Add("dictionary", "KoreanSMTokenDictionary", std::string(24, '\0') +
                                                   std::string("\x00\x00\x00\x00\x00\x00\x00\x00", 8));
  Add("ok", "InMemoryTokenExpander", WriteInMemoryTokenExpander(1, -1, 26, false, {}));
  UseExpanders({"missing", "invalid", "dictionary", "ok"});
  testing_util::ScopedLogCapture log;
  TokenExpanderManager manager(&data_, &settings_, "ko", "u");
  manager.ReloadOnDataOrSettingChanged();
  // The valid id comes last in the list, so it is counted only if each bad one before it was
  // skipped and the loop went on.
  EXPECT_EQ(manager.expander_count(), 1u);
  EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "Could not find token expander interface with id missing"),
            1);
  EXPECT_EQ(
      log.Count(ANDROID_LOG_ERROR, "Could not find token expander interface with id dictionary"), 1);
  EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "The type of token expander invalidis invalid."), 1);

  // These bytes don't parse as an id list. The expander held until now is released all the same,
  // so the count drops to 0.
  ASSERT_TRUE(settings_.Set("ko", "u", TokenExpanderManager::kSettingType, "\xff"));
  manager.ReloadOnDataOrSettingChanged();
  EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "Parse token expansion setting failed."), 1);
  EXPECT_EQ(manager.expander_count(), 0u);
}

TEST_F(TokenExpanderManagerTest, StaleExpandersAreReloaded) {
  Add("one", "InMemoryTokenExpander",
      WriteInMemoryTokenExpander(1, -1, 26, false, {{'a', {{'x', -1.0f}}}}));
  UseExpanders({"one"});
  TokenExpanderManager manager(&data_, &settings_, "ko", "u");
  manager.ReloadOnDataOrSettingChanged();
  // Replacing the item marks the held model stale.
  Add("one", "InMemoryTokenExpander",
      WriteInMemoryTokenExpander(1, -1, 26, false, {{'a', {{'w', -1.0f}}}}));
  // The setting is as it was, so the true here comes from the stale check alone.
  EXPECT_TRUE(manager.ReloadOnDataOrSettingChanged());
  std::unique_ptr<TokenExpanderInterface::Iterator> it(manager.CreateIterator({1}));
  EXPECT_EQ(Expand(it.get(), Source('a')), (Expansions{{'w', -1.0f}}));
  it.reset();
  // The reload took a fresh model, so neither the setting nor a stale mark calls for another one.
  // Setting the same user again changes nothing either.
  EXPECT_FALSE(manager.ReloadOnDataOrSettingChanged());
  EXPECT_FALSE(manager.ResetUserId("u"));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
