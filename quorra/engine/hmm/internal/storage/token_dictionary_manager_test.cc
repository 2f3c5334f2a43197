/*
 * Exercises the merged dictionary against real data and setting managers: dictionaries are written
 * in memory, stored under ids, named in a setting and loaded by a reload call. The cases cover
 * merged category and language values, both kinds of merged cursor, bad ids, stale data and the
 * lookup helpers. The fixture owns the data and settings, while each token dictionary manager is a
 * local of its test and so is destroyed first. A last test without the fixture checks the class
 * registrations.
 */
#include "quorra/engine/hmm/internal/storage/token_dictionary_manager.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/android/log.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/direct_mapping_token_expander.h"
#include "quorra/engine/hmm/internal/storage/direct_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/forward_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/in_memory_token_expander.h"
#include "quorra/engine/hmm/internal/storage/korean_sm_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/korean_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"
#include "quorra/engine/hmm/internal/storage/simple_mapping_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/token_dict_utils.h"
#include "quorra/engine/hmm/internal/storage/token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/trie_token_expander.h"
#include "quorra/engine/hmm/proto/setting.pb.h"
#include "quorra/engine/lib/public/storage_utils.h"
#include "testing/log_capture.h"
#include "tools/tokens/token_writers.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

// The edge borrows the text, so the string must outlive its use; callers keep it in a named local.
// In these tests type 2 leads to code point tokens and the default 0 to the dictionaries' own
// tokens.
TokenBFSInputEdge Edge(int start, int end, const std::string& text, int type = 0) {
  TokenBFSInputEdge edge;
  edge.start = static_cast<uint32_t>(start);
  edge.end = static_cast<uint32_t>(end);
  edge.text = text.data();
  edge.text_length = static_cast<int32_t>(text.size());
  edge.weight = 1;
  edge.type = type;
  return edge;
}

class TokenDictionaryManagerTest : public ::testing::Test {
 protected:
  // A direct dictionary of a-z as a self-describing data item.
  void AddDirect(const std::string& id, int category, int language) {
    DataInfo info(4, ChunkOf(WithDataFileHead(
                         "DirectTokenDictionary",
                         WriteDirectTokenDictionary(category, language, true, false, {{'a', 26}}))));
    // A failed ASSERT leaves just this helper, not the calling test.
    ASSERT_TRUE(data_.AddData(id, info));
  }
  // Stores the ids under the scheme and user that the tests give their managers. A source manager
  // reads type 20, a target one 32.
  void Use(const std::vector<std::string>& ids, int type = 20) {
    proto::TokenDictionaryDataSetting setting;
    for (const auto& id : ids) setting.add_data_id(id);
    ASSERT_TRUE(settings_.Set("ko", "u", type, setting.SerializeAsString()));
  }
  DirectTokenDictionary linked_;  // keeps the class registered in the binary
  KoreanSMTokenDictionary linked_sm_;
  InMemoryTokenExpander linked_expander_;
  DataManager data_;
  SettingManager settings_;
};

TEST_F(TokenDictionaryManagerTest, MergesCategoriesAndLanguages) {
  AddDirect("c0", 0, 9);
  AddDirect("c1", 1, 9);
  AddDirect("l26", 0, 26);
  AddDirect("again", 0, 9);
  // Expected values after one reload. Categories 0 and 1 merge to -1 while the shared language 9
  // stays; languages 9 and 26 merge to 26; "again" repeats the key (0, 9) and is not counted. The
  // empty row keeps the initial -2 and 26.
  const struct {
    std::vector<std::string> ids;
    int category;
    int language;
    size_t count;
  } kCases[] = {
      {{"c0", "c1"}, -1, 9, 2},
      {{"c0", "l26"}, 0, 26, 2},
      {{"c0", "again"}, 0, 9, 1},
      {{}, -2, 26, 0},
  };
  for (const auto& c : kCases) {
    TokenDictionaryManager manager(&data_, &settings_, "ko", "u", false);
    // Construction alone loads nothing, even when the previous round has left a setting in place.
    EXPECT_EQ(manager.GetCategory(), -2);
    Use(c.ids);
    // An empty setting reads like an absent one: nothing changes.
    EXPECT_EQ(manager.ReloadOnDataOrSettingChanged(), c.count > 0);
    EXPECT_EQ(manager.GetCategory(), c.category) << c.ids.size();
    EXPECT_EQ(manager.GetLanguageId(), c.language) << c.ids.size();
    EXPECT_EQ(manager.dictionary_count(), c.count) << c.ids.size();
    // The initial true survives only where no dictionary was loaded; the direct dictionaries
    // report false.
    EXPECT_EQ(manager.IsUsingReversedToken(), c.count == 0);
  }
}

// The three dictionaries have the keys (0, 9), (0, 10) and (1, 9), which is also the order of
// their cursors. Two share a category, so duplicates can arise there, and the third shows that
// categories are kept apart.
TEST_F(TokenDictionaryManagerTest, MergedCursors) {
  AddDirect("first", 0, 9);
  AddDirect("second", 0, 10);
  AddDirect("third", 1, 9);
  Use({"first", "second", "third"});
  TokenDictionaryManager manager(&data_, &settings_, "ko", "u", false);
  manager.ReloadOnDataOrSettingChanged();
  ASSERT_EQ(manager.dictionary_count(), 3u);

  std::unique_ptr<TokenDictionaryIterator> it(manager.CreateIterator());
  EXPECT_TRUE(it->IsEnd());  // nothing pushed
  // Reads the cursor to its end. It uses EXPECT because a fatal ASSERT cannot be used in a
  // function that returns a value.
  auto drain = [&it]() {
    std::vector<TokenInfo> out;
    for (; !it->IsEnd(); it->Next()) {
      TokenInfo t;
      EXPECT_TRUE(it->GetToken(&t));
      out.push_back(t);
    }
    return out;
  };
  // Category -1 and language 26 match all three dictionaries, and source mode keeps duplicates.
  ASSERT_TRUE(it->ExtendSource(-1, 26, "a"));
  EXPECT_EQ(drain().size(), 3u);
  EXPECT_TRUE(it->Pop());
  // The first Pop went back to the base level, which cannot be popped.
  EXPECT_FALSE(it->Pop());
  // In target mode the same character of one category appears once.
  ASSERT_TRUE(it->ExtendTarget(-1, 26, "a"));
  const auto targets = drain();
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(TokenCategory(targets[0].id), 0);
  EXPECT_EQ(TokenCategory(targets[1].id), 1);
  it->Reset();
  EXPECT_EQ(it->GetDepth(), 0);

  std::unique_ptr<TokenDictionaryBFSIterator> bfs(manager.CreateBFSIterator());
  // A named string, because the edge keeps a pointer to its characters.
  const std::string x = "x";
  bfs->Extend(Edge(0, 1, x, 2));
  bfs->Start(1);
  std::vector<uint32_t> ids;
  for (; !bfs->IsDone(); bfs->Next()) {
    TokenInfo t;
    ASSERT_TRUE(bfs->GetToken(&t));
    ids.push_back(t.id);
  }
  // One code point per (category, range, text).
  EXPECT_EQ(ids, (std::vector<uint32_t>{0x01000078u, 0x11000078u}));

  // Vertex 0 lies before the started vertex 1, so this ends the current reading as well as cutting
  // back the input for the next edge.
  bfs->Truncate(0);
  const std::string a = "a";
  bfs->Extend(Edge(0, 1, a));
  bfs->Start(1);
  uint64_t node = 0;
  // Each dictionary yields one token for "a", and tokens that are not code points are not merged.
  // Two steps therefore lead from cursor 0 to cursor 2, the index expected in the top bits.
  for (int i = 0; i < 2; ++i) bfs->Next();
  ASSERT_FALSE(bfs->IsDone());
  ASSERT_TRUE(bfs->GetNodeId(&node));
  EXPECT_EQ(node >> 48, 2u);
  int32_t range[2] = {-1, -1};
  ASSERT_TRUE(bfs->GetInputRange(node, range));
  EXPECT_EQ(range[0], 0);
  EXPECT_EQ(range[1], 1);
  // Index 2 combined with 7 gives 7, past the three cursors, so the query fails without reaching
  // one.
  EXPECT_FALSE(bfs->GetInputRange(node | (uint64_t{7} << 48), range));

  size_t position = 0;
  std::vector<std::string> texts;
  std::vector<int> languages;
  // Neither the any nor the unknown category selects a dictionary, so both calls return before the
  // position moves. The call for category 1 then starts at 0.
  EXPECT_FALSE(manager.Tokenize(-1, "ab", &position, &texts, &languages));
  EXPECT_FALSE(manager.Tokenize(-2, "ab", &position, &texts, &languages));
  EXPECT_TRUE(manager.Tokenize(1, "ab", &position, &texts, &languages));
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b"}));

  TokenInfo token;
  // An ordinary token of category 1 for 'a' (0x61). Its lookup needs the exact language, so 9
  // succeeds and 11 fails.
  token.id = 0x10800061;
  token.language = 9;
  std::string out;
  EXPECT_TRUE(manager.GetTokenString(token, &out));
  EXPECT_EQ(out, "a");
  token.language = 11;
  EXPECT_FALSE(manager.GetTokenString(token, &out));
  token.id = MakeCodepointToken('q', 1);
  EXPECT_TRUE(manager.FillTokenString(&token));  // any language of the category
  EXPECT_EQ(token.text, "q");
}

// Loads through the target setting, type 32, and follows one manager through partial failure, an
// unchanged state, replaced data and an unreadable setting.
TEST_F(TokenDictionaryManagerTest, BadIdsWrongClassesAndStaleData) {
  AddDirect("ok", 0, 9);
  // A valid item of another class: it loads as a model but is no token dictionary, so it is
  // reported like a missing id.
  DataInfo expander(35, ChunkOf(WriteInMemoryTokenExpander(1, -1, 26, false, {})));
  expander.type_name = "InMemoryTokenExpander";
  ASSERT_TRUE(data_.AddData("expander", expander));
  proto::TokenDictionaryDataSetting setting;
  setting.add_data_id("missing");
  setting.add_data_id("expander");
  setting.add_data_id("ok");
  // Options for an item that does not exist are logged and do not prevent the load.
  setting.add_iterator_options()->set_data_id("nowhere");
  ASSERT_TRUE(settings_.Set("ko", "u", 32, setting.SerializeAsString()));
  // Capturing starts before the first reload, which writes the expected errors.
  testing_util::ScopedLogCapture log;
  TokenDictionaryManager manager(&data_, &settings_, "ko", "u", true);
  EXPECT_TRUE(manager.ReloadOnDataOrSettingChanged());
  EXPECT_EQ(manager.dictionary_count(), 1u);
  EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "Unknown token dictionary data id : missing"), 1);
  EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "Unknown token dictionary data id : expander"), 1);
  EXPECT_EQ(log.Count(ANDROID_LOG_ERROR,
                      "Unknown token dictionary data id (in dict iter options) : nowhere"),
            1);
  // Nothing changed and nothing is stale, so the dictionaries are kept.
  EXPECT_FALSE(manager.ReloadOnDataOrSettingChanged());
  // Replacing the item marks the held model stale: reloaded from the
  // setting already delivered.
  AddDirect("ok", 0, 8);
  // The setting is the same, so the true comes from the staleness check. The language moves from 9
  // to 8 with the new data.
  EXPECT_TRUE(manager.ReloadOnDataOrSettingChanged());
  EXPECT_EQ(manager.GetLanguageId(), 8);
  ASSERT_TRUE(settings_.Set("ko", "u", 32, "\xff"));
  // True says that a reload took place, not that it succeeded: the old dictionaries are gone and
  // none replaced them.
  EXPECT_TRUE(manager.ReloadOnDataOrSettingChanged());
  EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "Unable to parse dictionary setting string."), 1);
  EXPECT_EQ(manager.dictionary_count(), 0u);
  EXPECT_EQ(manager.GetLanguageId(), 8);  // the previous merged values stay
  // With no dictionaries the two kinds of cursor differ: the breadth-first one is null, the other
  // exists but accepts nothing.
  EXPECT_EQ(manager.CreateBFSIterator(), nullptr);
  std::unique_ptr<TokenDictionaryIterator> it(manager.CreateIterator());
  ASSERT_NE(it, nullptr);
  EXPECT_FALSE(it->ExtendSource(-1, 26, "a"));
}

TEST_F(TokenDictionaryManagerTest, LookupHelpersOverTheManager) {
  AddDirect("ok", 0, 9);
  {
    HangulCombinationTable tables[3];
    DataInfo info(4, ChunkOf(WithDataFileHead("KoreanSMTokenDictionary",
                                              WriteKoreanSMTokenDictionary(tables, 0, 9, 0))));
    // Stored but not named in the setting below, so the manager does not include it; it is fetched
    // directly later on.
    ASSERT_TRUE(data_.AddData("sm", info));
  }
  Use({"ok"});
  TokenDictionaryManager manager(&data_, &settings_, "ko", "u", false);
  manager.ReloadOnDataOrSettingChanged();
  testing_util::ScopedLogCapture log;
  std::vector<TokenInfo> tokens;
  ASSERT_TRUE(LookupCharacterTokens(&manager, "ab", &tokens));
  ASSERT_EQ(tokens.size(), 2u);
  // The tokens come back last character first: 'b' (0x62), then 'a' (0x61).
  EXPECT_EQ(tokens[0].id, 0x01000062u);
  EXPECT_EQ(tokens[1].id, 0x01000061u);
  ASSERT_TRUE(LookupTokens(&manager, false, {"ab", "c"}, {9, 9}, &tokens));
  // Here too the last text comes first, so index 0 belongs to "c" (0x63).
  EXPECT_EQ(tokens[0].id, 0x00800063u);
  // The digit is not among the letters a-z that the dictionary holds.
  EXPECT_FALSE(LookupTokens(&manager, false, {"secret1"}, {9}, &tokens));
  // No line carries looked-up text.
  for (const auto& line : log.lines()) EXPECT_EQ(line.text.find("secret"), std::string::npos);
  EXPECT_EQ(manager.CollectMetaData().size(), 0u);

  // Through a breadth-first cursor: the KoreanSM dictionary has no other.
  KoreanSMTokenDictionary* sm = nullptr;
  // GetModel hands out a reference. sm borrows from it, so the Unref has to follow the last use of
  // sm.
  RefCountedDataModel* holder = data_.GetModel("sm");
  ASSERT_NE(holder, nullptr);
  sm = holder->model_as<KoreanSMTokenDictionary>();
  ASSERT_NE(sm, nullptr);
  ASSERT_TRUE(LookupTokens(sm, false, {"\xe3\x84\xb1"}, {9}, &tokens));  // ㄱ
  EXPECT_EQ(tokens[0].id, 0x200800u);
  RefCountedDataModel::Unref(holder);

  EXPECT_EQ(GetTokenCategoryFromDataId("ok", &data_), 0);
  // A missing item gives the unknown category, -2.
  EXPECT_EQ(GetTokenCategoryFromDataId("missing", &data_), -2);
}

TEST(TokenModelRegistrationTest, NamesAndAliases) {
  // Objects of every class keep their registrations in the binary.
  KoreanTokenDictionary korean;
  ForwardTokenDictionary forward;
  SimpleMappingTokenDictionary simple;
  TokenDictionary trie;
  DirectMappingTokenExpander direct_expander;
  TrieTokenExpander trie_expander;
  // Maps the name used for creation to the name the object reports. "TokenDictionary" and
  // "TrieTokenDictionary" both create the same class, which reports the latter.
  const struct {
    const char* name;
    const char* class_name;
  } kCases[] = {
      {"KoreanSMTokenDictionary", "KoreanSMTokenDictionary"},
      {"KoreanTokenDictionary", "KoreanTokenDictionary"},
      {"DirectTokenDictionary", "DirectTokenDictionary"},
      {"ForwardTokenDictionary", "ForwardTokenDictionary"},
      {"SimpleMappingTokenDictionary", "SimpleMappingTokenDictionary"},
      {"TokenDictionary", "TrieTokenDictionary"},
      {"TrieTokenDictionary", "TrieTokenDictionary"},
  };
  for (const auto& c : kCases) {
    std::unique_ptr<DataModelInterface> model(lib::CreateDataModel(c.name));
    auto* dict = dynamic_cast<TokenDictionaryInterface*>(model.get());
    ASSERT_NE(dict, nullptr) << c.name;
    EXPECT_EQ(dict->GetClassName(), c.class_name);
    // Nothing has been loaded into these objects: those that have metadata anyway report category
    // 0, the others -2.
    EXPECT_EQ(dict->GetCategory(), dict->GetMetaData() != nullptr ? 0 : -2) << c.name;
  }
  for (const char* name : {"DirectMappingTokenExpander", "InMemoryTokenExpander", "TrieTokenExpander"}) {
    std::unique_ptr<DataModelInterface> model(lib::CreateDataModel(name));
    auto* expander = dynamic_cast<TokenExpanderInterface*>(model.get());
    ASSERT_NE(expander, nullptr) << name;
    EXPECT_EQ(expander->GetClassName(), name);
    // An expander without data reports type 0 and offers no iterator.
    EXPECT_EQ(expander->GetType(), 0);
    EXPECT_EQ(expander->CreateIterator(), nullptr);
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
