// The application syncs a user dictionary by exporting its entries and
// editing them again with the exported tokens: the tokens must come back in
// the order that reaches the same stored key, whatever the key order and
// whichever token dictionary splits the keys. The stored key itself must be
// the one the engine's walks find for the typed tokens.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/direct_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/generation_model.h"
#include "quorra/engine/hmm/internal/storage/korean_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/mutable_dictionary_accessor.h"
#include "quorra/engine/hmm/internal/storage/token_dict_utils.h"
#include "quorra/engine/hmm/internal/storage/token_dictionary.h"
#include "quorra/engine/hmm/proto/data.pb.h"
#include "quorra/engine/hmm/proto/setting.pb.h"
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

struct TokenDictionaryCase {
  const char* name;
  std::string image;  // with its data-file head
  bool reversed_tokens;
  std::vector<std::string> typed;
  std::string value;
  // The tokens as the dictionary spells them, in input order.
  std::vector<std::string> spelled;
};

std::vector<TokenDictionaryCase> TokenDictionaryCases() {
  const std::vector<std::pair<uint32_t, uint32_t>> letters = {{'a', 26}};
  return {
      // Splits a key first token first.
      {"letters",
       WithDataFileHead("DirectTokenDictionary", WriteDirectTokenDictionary(0, 9, true, false,
                                                                           letters)),
       false,
       {"c", "a", "b"},
       "cab",
       {"c", "a", "b"}},
      {"reversed letters",
       WithDataFileHead("DirectTokenDictionary", WriteDirectTokenDictionary(0, 9, true, true,
                                                                           letters)),
       true,
       {"c", "a", "b"},
       "cab",
       {"c", "a", "b"}},
      // Keys of reversed characters; a key holds the tokens' varint codes.
      {"trie",
       WithDataFileHead("TrieTokenDictionary",
                        WriteTrieTokenDictionary(
                            {{"ba", 0x800001}, {"c", 0x800002}, {"ed", 0x800003}}, 0, 9, 1)),
       true,
       {"ab", "c", "de"},
       "abcde",
       {"ab", "c", "de"}},
      // Splits a key last token first; spells syllables in jamo (한국).
      {"korean",
       WithDataFileHead("KoreanTokenDictionary",
                        WriteTrieTokenDictionary({{"\u314e\u314f\u3134", 0x800001},
                                                  {"\u3131\u315c\u3131", 0x800002}},
                                                 0, 9, 0)),
       false,
       {"\ud55c", "\uad6d"},
       "\ud55c\uad6d",
       {"\u314e\u314f\u3134", "\u3131\u315c\u3131"}},
  };
}

class AccessorRoundTripTest : public ::testing::TestWithParam<bool> {
 protected:
  bool forward() const { return GetParam(); }

  void SetUpCase(const TokenDictionaryCase& c) {
    ASSERT_TRUE(data_->AddData("tokens", DataInfo(4, ChunkOf(c.image))));
    proto::TokenDictionaryDataSetting dictionaries;
    dictionaries.add_data_id("tokens");
    ASSERT_TRUE(settings_->Set("ko", kDefaultUserId, 20, dictionaries.SerializeAsString()));
    // No expanders: the keys are the typed tokens alone.
    ASSERT_TRUE(settings_->Set("ko", kDefaultUserId, 21, proto::DataIdList().SerializeAsString()));
    proto::MutableDictionaryAccessorSetting setting;
    setting.set_forward_token_order(forward());
    ASSERT_TRUE(settings_->Set("ko", kDefaultUserId, 31, setting.SerializeAsString()));
    DataInfo user(2, MemoryChunk());
    proto::LoadOption option;
    option.set_token_category(0);
    user.params = option.SerializeAsString();
    ASSERT_TRUE(data_->AddData("user", user));
    proto::DictionaryDataSetting generation;
    auto* item = generation.add_item();
    item->set_data_id("user");
    item->set_dictionary_type(proto::DictionaryDataSetting::Item::DictionaryType(2));
    ASSERT_TRUE(settings_->Set("ko", kDefaultUserId, GenerationModel::kConversionSettingType,
                              generation.SerializeAsString()));
  }

  // The token texts of the typed tokens, as a token lattice carries them.
  std::vector<std::string> TokenTexts(const std::vector<std::string>& typed, bool reversed_tokens) {
    RefCountedDataModel* holder = data_->GetModel("tokens");
    auto* dict = holder->model_as<TokenDictionaryInterface>();
    EXPECT_EQ(dict->IsUsingReversedToken(), reversed_tokens);
    std::vector<std::string> texts;
    for (const std::string& text : typed) {
      std::vector<TokenInfo> token;
      EXPECT_TRUE(LookupTokens(dict, dict->IsUsingReversedToken(), {text}, {9}, &token)) << text;
      texts.push_back(token.empty() ? std::string() : token[0].text);
    }
    RefCountedDataModel::Unref(holder);
    return texts;
  }

  // The values that a generation model over the user dictionary finds when
  // it is fed these token texts one after another.
  std::vector<std::string> EngineFinds(const std::vector<std::string>& fed) {
    GenerationModel model(data_.get(), settings_.get(), "ko", kDefaultUserId,
                          GenerationModel::kConversionSettingType);
    model.ReloadOnDataOrSettingChanged();
    std::vector<std::string> values;
    GenerationModelInterface::TokenIterator* walk = model.CreateTokenIterator(0);
    if (walk == nullptr) return values;
    bool walked = true;
    for (const std::string& text : fed) {
      walked = walked && walk->Extend(-1, text.data(), static_cast<int>(text.size()));
    }
    for (; walked && !walk->IsEnd(); walk->Next()) {
      std::string value;
      if (walk->GetValue(&value)) values.push_back(value);
    }
    walk->Release();
    return values;
  }

  int64_t StoredCount(const std::string& key, const std::string& value) {
    RefCountedDataModel* holder = data_->GetModel("user");
    UserEntryFields fields;
    const bool found = holder->model_as<UserDictionary>()->LookupEntry(key, value, &fields);
    RefCountedDataModel::Unref(holder);
    return found ? fields.count : -1;
  }

  DirectTokenDictionary linked_direct_;
  TokenDictionary linked_trie_;
  KoreanTokenDictionary linked_korean_;
  std::unique_ptr<DataManager> data_;
  std::unique_ptr<SettingManager> settings_;
};

TEST_P(AccessorRoundTripTest, ExportedTokensReachTheStoredEntry) {
  for (const TokenDictionaryCase& c : TokenDictionaryCases()) {
    SCOPED_TRACE(std::string(c.name) + (forward() ? ", forward keys" : ", backward keys"));
    data_ = std::make_unique<DataManager>();
    settings_ = std::make_unique<SettingManager>();
    SetUpCase(c);
    MutableDictionaryAccessor accessor("ko", "u", "user", data_.get(), settings_.get());
    ASSERT_TRUE(accessor.loaded_for_testing());
    ASSERT_EQ(accessor.forward_token_order_for_testing(), forward());
    const std::vector<int> languages(c.typed.size(), 9);
    ASSERT_TRUE(accessor.InsertOrUpdate(c.typed, languages, c.value, 3, true, true));
    ASSERT_EQ(accessor.GetDictionarySize(), 1);

    // The generator lists the tokens last first, or in input order for a
    // dictionary of reversed tokens; forward keys keep that order, backward
    // keys reverse it. A key in input order is walked from the first token
    // (best-first over the input), one last first from the last (depth-first
    // back through the token lattice).
    std::vector<std::string> fed = TokenTexts(c.typed, c.reversed_tokens);
    if (forward() != c.reversed_tokens) std::reverse(fed.begin(), fed.end());
    std::string key;
    for (const std::string& text : fed) key += text;
    EXPECT_EQ(StoredCount(key, c.value), 3);
    EXPECT_EQ(EngineFinds(fed), std::vector<std::string>{c.value});

    std::vector<DictionaryAccessorEntry> exported;
    ASSERT_TRUE(accessor.ExportAllEntries(&exported));
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_EQ(exported[0].tokens, c.spelled);
    EXPECT_EQ(exported[0].language_ids, languages);

    // The sync: counts and marks through the exported tokens, with and
    // without their languages.
    EXPECT_TRUE(accessor.AddCount(exported[0].tokens, exported[0].language_ids, c.value, 2, true));
    EXPECT_TRUE(accessor.AddCount(exported[0].tokens, c.value, 1));
    EXPECT_EQ(accessor.GetDictionarySize(), 1);
    EXPECT_EQ(StoredCount(key, c.value), 6);
    EXPECT_TRUE(accessor.MarkAsUnmodified(exported[0].tokens, c.value));
    std::vector<DictionaryAccessorEntry> modified;
    ASSERT_TRUE(accessor.ExportAllModifiedEntries(&modified));
    EXPECT_TRUE(modified.empty());
    EXPECT_TRUE(accessor.RemoveByTokenAndValue(exported[0].tokens, c.value));
    EXPECT_EQ(StoredCount(key, c.value), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(KeyOrders, AccessorRoundTripTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Forward" : "Backward";
                         });

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
