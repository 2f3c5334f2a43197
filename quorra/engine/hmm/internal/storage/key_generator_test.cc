#include "quorra/engine/hmm/internal/storage/key_generator.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/direct_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/in_memory_token_expander.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"
#include "quorra/engine/hmm/internal/storage/token_dictionary_manager.h"
#include "quorra/engine/hmm/internal/storage/token_expander_manager.h"
#include "quorra/engine/hmm/proto/setting.pb.h"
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

// The source token of a letter in the direct dictionary of a-z.
uint32_t T(char c) { return static_cast<uint32_t>(c) | kCompleteTokenBit; }

using Expansions = std::vector<std::pair<uint32_t, std::vector<std::pair<uint32_t, float>>>>;

// A token dictionary of a-z (category 0, language 9) and in-memory value
// (type 3) and variant (type 4) expanders of the same language:
//   value:   a -> a, b(-1);  c -> d;  e -> e (no change);  q -> q, r(-0.1)
//   variant: a -> a, z(-0.1);  b -> a(-0.5);  c -> c;  d -> c;  z -> z;
//            q, r -> q, r, s, t, u, v (-0.1 each but the first)
class KeyGeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AddDictionary("letters", 0, 9);
    AddExpander("value", 3,
                {{T('a'), {{T('a'), 0.0f}, {T('b'), -1.0f}}},
                 {T('c'), {{T('d'), 0.0f}}},
                 {T('e'), {{T('e'), 0.0f}}},
                 {T('q'), {{T('q'), 0.0f}, {T('r'), -0.1f}}}});
    std::vector<std::pair<uint32_t, float>> many;
    for (char c : std::string("qrstuv")) many.push_back({T(c), c == 'q' ? 0.0f : -0.1f});
    AddExpander("variant", 4,
                {{T('a'), {{T('a'), 0.0f}, {T('z'), -0.1f}}},
                 {T('b'), {{T('a'), -0.5f}}},
                 {T('c'), {{T('c'), 0.0f}}},
                 {T('d'), {{T('c'), 0.0f}}},
                 {T('z'), {{T('z'), 0.0f}}},
                 {T('q'), many},
                 {T('r'), many}});
    UseDictionaries({"letters"});
    proto::DataIdList expanders;
    expanders.add_data_id("value");
    expanders.add_data_id("variant");
    ASSERT_TRUE(settings_.Set("ko", "u", 21, expanders.SerializeAsString()));
    dictionaries_ = std::make_unique<TokenDictionaryManager>(&data_, &settings_, "ko", "u", false);
    dictionaries_->ReloadOnDataOrSettingChanged();
    expanders_ = std::make_unique<TokenExpanderManager>(&data_, &settings_, "ko", "u");
    expanders_->ReloadOnDataOrSettingChanged();
    generator_ =
        std::make_unique<KeyGenerator>(dictionaries_.get(), expanders_.get(), std::string(" '"));
  }

  void AddDictionary(const std::string& id, int category, int language) {
    ASSERT_TRUE(data_.AddData(
        id, DataInfo(4, ChunkOf(WithDataFileHead(
                            "DirectTokenDictionary",
                            WriteDirectTokenDictionary(category, language, true, false,
                                                       {{'a', 26}}))))));
  }
  void AddExpander(const std::string& id, int type, const Expansions& expansions) {
    DataInfo info(35, ChunkOf(WriteInMemoryTokenExpander(type, -1, 9, false, expansions)));
    info.type_name = "InMemoryTokenExpander";
    ASSERT_TRUE(data_.AddData(id, info));
  }
  void UseDictionaries(const std::vector<std::string>& ids) {
    proto::TokenDictionaryDataSetting setting;
    for (const auto& id : ids) setting.add_data_id(id);
    ASSERT_TRUE(settings_.Set("ko", "u", 20, setting.SerializeAsString()));
  }

  // The key's letters in input order: the generator lists the tokens of a
  // dictionary without reversed tokens last first.
  static std::string Ids(const ScoredKey& key) {
    std::string text;
    for (auto it = key.tokens.rbegin(); it != key.tokens.rend(); ++it) {
      text += static_cast<char>(it->id & 0x7f);
    }
    return text;
  }

  DirectTokenDictionary linked_dictionary_;  // keep the classes in the binary
  InMemoryTokenExpander linked_expander_;
  DataManager data_;
  SettingManager settings_;
  std::unique_ptr<TokenDictionaryManager> dictionaries_;
  std::unique_ptr<TokenExpanderManager> expanders_;
  std::unique_ptr<KeyGenerator> generator_;
};

TEST_F(KeyGeneratorTest, RefusesMismatchedLanguageLists) {
  testing_util::ScopedLogCapture log;
  EXPECT_FALSE(generator_->ValidateInput({"a", "b", "c"}, {9, 9}));
  EXPECT_EQ(log.Count(6, "The size of language_ids and source tokens are not equal.(2 vs 3)"), 1);
  EXPECT_TRUE(generator_->GenerateKeys({"a", "b", "c"}, {9, 9}, "abc", true).empty());
  EXPECT_TRUE(generator_->GenerateExactKey({"a"}, {}).empty());
  // One dictionary of its own language: an unknown language is fine.
  EXPECT_TRUE(generator_->ValidateInput({"a"}, {26}));
}

TEST_F(KeyGeneratorTest, DictionariesOfSeveralLanguagesNeedKnownLanguages) {
  generator_.reset();
  AddDictionary("other", 1, 10);
  UseDictionaries({"letters", "other"});
  dictionaries_->ReloadOnDataOrSettingChanged();
  expanders_->ReloadOnDataOrSettingChanged();
  generator_ = std::make_unique<KeyGenerator>(dictionaries_.get(), expanders_.get(), " '");
  testing_util::ScopedLogCapture log;
  EXPECT_FALSE(generator_->ValidateInput({"a", "b"}, {9, 26}));
  EXPECT_EQ(log.Count(6, "Token dictionary manager contains multi dictionaries but the source "
                         "token language id is: UNKNOWN_LANGUAGE."),
            1);
  EXPECT_TRUE(generator_->ValidateInput({"a", "b"}, {9, 9}));
}

TEST_F(KeyGeneratorTest, ExactKeyIsTheSourceTokens) {
  auto keys = generator_->GenerateExactKey({"a", "c"}, {9, 9});
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(Ids(keys[0]), "ac");
  EXPECT_EQ(keys[0].weight, 1.0f);
  EXPECT_TRUE(keys[0].all_source);
  EXPECT_EQ(keys[0].category, 0);
  EXPECT_TRUE(generator_->GenerateExactKey({"A"}, {9}).empty());  // not in the dictionary
}

struct KeyCase {
  const char* name;
  std::vector<std::string> source;
  std::string value;
  bool strict;
  // Keys in their order: token letters and category.
  std::vector<std::pair<std::string, int>> keys;
};

TEST_F(KeyGeneratorTest, GeneratesKeysInOrder) {
  const KeyCase kCases[] = {
      // The value is the source: its key, weight 1; the variant z of a too.
      {"value equals source", {"a"}, "a", true, {{"a", 0}, {"z", 2}}},
      // c is spelled d, whose variant is c again: d (is not the source) and c.
      {"spelled through variants", {"c"}, "c", true, {{"c", 0}, {"d", 2}}},
      // Strict with more value tokens than source tokens: the source alone
      // and its variants.
      {"strict fallback", {"a"}, "ca", true, {{"a", 0}, {"z", 2}}},
      // Not strict: the source tokens begin the value, whose further token
      // is added after them; its variant c is no source token.
      {"further value token", {"a"}, "ac", false, {{"ac", 2}, {"zc", 2}, {"ad", 1}, {"zd", 2}}},
      {"source not at the start", {"a"}, "ca", false, {}},
      // Separators are removed from the value.
      {"separators", {"c", "a"}, "c a", true, {{"ca", 0}, {"da", 2}, {"cz", 2}, {"dz", 2}}},
      // e does not change under the value expander: no alignment.
      {"unexpanded value", {"a"}, "ea", false, {}},
      {"fewer value tokens", {"a", "a"}, "a", false, {}},
  };
  for (const KeyCase& c : kCases) {
    std::vector<int> languages(c.source.size(), 9);
    auto keys = generator_->GenerateKeys(c.source, languages, c.value, c.strict);
    std::vector<std::pair<std::string, int>> got;
    for (const auto& key : keys) got.push_back({Ids(key), key.category});
    EXPECT_EQ(got, c.keys) << c.name;
  }
}

TEST_F(KeyGeneratorTest, KeyEqualToTheSourceHasWeightOne) {
  auto keys = generator_->GenerateKeys({"a"}, {9}, "a", true);
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(Ids(keys[0]), "a");
  EXPECT_FLOAT_EQ(keys[0].weight, 1.0f);
  EXPECT_TRUE(keys[0].all_source);
}

TEST_F(KeyGeneratorTest, AtMostTwentyKeys) {
  auto keys = generator_->GenerateKeysFromValue("qqq");
  EXPECT_EQ(keys.size(), 20u);
  for (size_t i = 1; i < keys.size(); ++i) EXPECT_TRUE(ScoredKeyLess(keys[i - 1], keys[i]));
  for (const auto& key : keys) EXPECT_EQ(key.category, key.all_source ? 0 : 2);
  EXPECT_TRUE(generator_->GenerateKeysFromValue("e").empty());  // no spelling of its own
}

TEST_F(KeyGeneratorTest, KeysWithTokenZeroAreLogged) {
  testing_util::ScopedLogCapture log;
  ScoredKey a, b;
  a.tokens.resize(1);
  b.tokens.resize(1);
  b.tokens[0].id = T('a');
  EXPECT_TRUE(ScoredKeyLess(a, b));
  EXPECT_EQ(log.Count(6, "Scored key contains invalid token. Left hand side token: Token id: "
                         "0x0, language id: 26, category: 0., right hand side token: Token id: "
                         "0x800061, language id: 26, category: 0."),
            1);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
