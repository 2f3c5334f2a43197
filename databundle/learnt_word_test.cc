// A word learnt through the dictionary accessor of the built-in accessor
// scheme is offered by an engine of the built-in Korean scheme when its jamo
// are typed again, over the real libmoravel.so: the key the accessor stores
// is the one the engine's best-first walk spells from the typed syllables,
// the tokens' texts in input order, as the system dictionaries hold them.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/decoder/hmm_engine.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/generation_model.h"
#include "quorra/engine/hmm/internal/storage/mutable_dictionary_accessor.h"
#include "quorra/engine/hmm/internal/storage/ref_counted_data_model.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"
#include "quorra/engine/hmm/internal/storage/token_dict_utils.h"
#include "quorra/engine/hmm/internal/storage/token_dictionary_interface.h"
#include "quorra/engine/hmm/internal/storage/user_dictionary.h"
#include "quorra/engine/hmm/proto/data.pb.h"
#include "quorra/engine/hmm/proto/setting.pb.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr int kLast = 0x7fff;  // the largest input vertex, in a range
constexpr char kScheme[] = "ko-t-i0-und";
constexpr char kAccessorScheme[] = "ko-t-i0-und-android-mutable-dictionary-accessor";
constexpr char kUserDictionary[] = "user_dict_3_3";
constexpr char kTokenDictionary[] = "ko_t_i0_und_android_token_dictionary";

struct Word {
  const char* text;
  std::vector<std::string> syllables;
  std::vector<std::string> jamo;  // as a 2-set keyboard sends them
};

// 모라벨 is no Korean word (the system dictionaries lack it); 사람 is one.
const Word kNewWord = {"모라벨", {"모", "라", "벨"}, {"ㅁ", "ㅗ", "ㄹ", "ㅏ", "ㅂ", "ㅔ", "ㄹ"}};
const Word kKnownWord = {"사람", {"사", "람"}, {"ㅅ", "ㅏ", "ㄹ", "ㅏ", "ㅁ"}};

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// The built-in schemes enrolled, an empty user dictionary in the engine's
// conversion model (as the application adds its user data), an accessor of
// the built-in accessor scheme on it and an engine of the Korean scheme.
class LearntWordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string setting_scheme, accessor_scheme, data_scheme;
    const std::string dir = KE_SCHEME_DIR;
    ASSERT_TRUE(ReadFileToString(dir + "/setting_scheme", &setting_scheme));
    ASSERT_TRUE(ReadFileToString(dir + "/mutable_dictionary_accessor_setting_scheme",
                                 &accessor_scheme));
    ASSERT_TRUE(ReadFileToString(dir + "/data_scheme", &data_scheme));
    ASSERT_TRUE(settings_.LoadSettingScheme(kScheme, kDefaultUserId, setting_scheme));
    ASSERT_TRUE(settings_.LoadSettingScheme(kAccessorScheme, kDefaultUserId, accessor_scheme));
    ASSERT_TRUE(data_.LoadDataScheme(data_scheme));

    const int category = GetTokenCategoryFromDataId(kTokenDictionary, &data_);
    ASSERT_GE(category, 0);
    DataInfo info(2, MemoryChunk());
    proto::LoadOption option;
    option.set_token_category(category);
    info.params = option.SerializeAsString();
    ASSERT_TRUE(data_.AddData(kUserDictionary, info));
    proto::DictionaryDataSetting conversion;
    SettingEntry* entry =
        settings_.Get(kScheme, kDefaultUserId, GenerationModel::kConversionSettingType);
    ASSERT_NE(entry, nullptr);
    const bool parsed = conversion.ParseFromString(entry->value());
    entry->Unref();
    ASSERT_TRUE(parsed);
    auto* item = conversion.add_item();
    item->set_dictionary_type(proto::DictionaryDataSetting::Item::USER_DICTIONARY);
    item->set_data_id(kUserDictionary);
    ASSERT_TRUE(settings_.Set(kScheme, kDefaultUserId, GenerationModel::kConversionSettingType,
                              conversion.SerializeAsString()));

    accessor_ = std::make_unique<MutableDictionaryAccessor>(kAccessorScheme, kDefaultUserId,
                                                            kUserDictionary, &data_, &settings_);
    ASSERT_TRUE(accessor_->loaded_for_testing());
    engine_ = std::make_unique<HmmEngine>(kScheme, kDefaultUserId, &data_, &settings_);
    engine_->RefreshData();
    ASSERT_GE(engine_->GetDataSourceIndex(kUserDictionary), 0);
  }

  // The key the engine walks for a word: each syllable's token text as the
  // token dictionary gives it, in input order.
  std::string WalkedKey(const Word& word) {
    RefCountedDataModel* holder = data_.GetModel(kTokenDictionary);
    EXPECT_NE(holder, nullptr);
    if (holder == nullptr) return std::string();
    auto* tokens = holder->model_as<TokenDictionaryInterface>();
    std::string key;
    for (const std::string& syllable : word.syllables) {
      std::vector<TokenInfo> token;
      EXPECT_TRUE(LookupTokens(tokens, false, {syllable}, {9}, &token)) << syllable;
      if (!token.empty()) key += token[0].text;
    }
    RefCountedDataModel::Unref(holder);
    return key;
  }

  // Every key stored with `value` in the user dictionary.
  std::vector<std::string> StoredKeys(const std::string& value) {
    std::vector<std::string> keys;
    RefCountedDataModel* holder = data_.GetModel(kUserDictionary);
    EXPECT_NE(holder, nullptr);
    if (holder == nullptr) return keys;
    UserDictionary* user = holder->model_as<UserDictionary>();
    UserDictionary::EntryIterator* it = user->CreateEntryIterator();
    for (; it != nullptr && !it->IsEnd(); it->Next()) {
      std::string key, stored;
      UserEntryFields fields;
      if (it->GetEntry(&key, &stored, &fields) && stored == value && fields.count > 0) {
        keys.push_back(key);
      }
    }
    if (it != nullptr) it->Release();
    RefCountedDataModel::Unref(holder);
    return keys;
  }

  // Types the word's jamo key by key into a fresh input; the candidates of
  // the whole input, best first, and those of them that come from the user
  // dictionary.
  std::vector<std::string> TypeAgain(const Word& word,
                                     std::vector<std::string>* from_user = nullptr) {
    engine_->RefreshData();
    engine_->Reset();
    for (const std::string& key : word.jamo) {
      EXPECT_GE(engine_->Append({ScoredInput{key, 0.0f, 0.0f}}, 0), 0) << key;
    }
    std::vector<std::string> candidates;
    if (!engine_->FillCandidateList(VertexRange{0, kLast})) return candidates;
    const int user = engine_->GetDataSourceIndex(kUserDictionary);
    for (int i = 0; i < engine_->GetCandidateCount(); ++i) {
      candidates.push_back(engine_->GetCandidateString(i));
      if (from_user != nullptr && engine_->GetCandidatePrimaryDataSource(i) == user) {
        from_user->push_back(candidates.back());
      }
    }
    return candidates;
  }

  DataManager data_;
  SettingManager settings_;
  std::unique_ptr<MutableDictionaryAccessor> accessor_;
  std::unique_ptr<HmmEngine> engine_;
};

TEST_F(LearntWordTest, NewWordIsStoredAsWalkedAndOfferedFirst) {
  ASSERT_FALSE(accessor_->forward_token_order_for_testing());
  std::vector<std::string> from_user;
  TypeAgain(kNewWord, &from_user);
  ASSERT_TRUE(from_user.empty());

  ASSERT_TRUE(accessor_->InsertOrUpdate(kNewWord.syllables, kNewWord.text, 5, true));
  const std::string walked = WalkedKey(kNewWord);
  const std::vector<std::string> stored = StoredKeys(kNewWord.text);
  std::string shown;
  for (const std::string& key : stored) shown += "\n  stored " + Hex(key);
  SCOPED_TRACE("walked " + Hex(walked) + shown);
  EXPECT_THAT(stored, ::testing::Contains(walked));

  const std::vector<std::string> after = TypeAgain(kNewWord, &from_user);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after[0], kNewWord.text);
  EXPECT_EQ(from_user, std::vector<std::string>{kNewWord.text});
}

TEST_F(LearntWordTest, ExportedTokensComeInInputOrderAndRemoveTheWord) {
  ASSERT_TRUE(accessor_->InsertOrUpdate(kNewWord.syllables, kNewWord.text, 5, true));
  std::vector<DictionaryAccessorEntry> exported;
  ASSERT_TRUE(accessor_->ExportAllEntries(&exported));
  const auto learnt = std::find_if(exported.begin(), exported.end(),
                                   [](const DictionaryAccessorEntry& e) {
                                     return e.value == kNewWord.text &&
                                            e.tokens.size() == kNewWord.syllables.size();
                                   });
  ASSERT_NE(learnt, exported.end());
  EXPECT_EQ(learnt->tokens, std::vector<std::string>({"ㅁㅗ", "ㄹㅏ", "ㅂㅔㄹ"}));

  // Removed by the syllables it was learnt with, and no longer offered.
  EXPECT_TRUE(accessor_->RemoveByTokenAndValue(kNewWord.syllables, kNewWord.text));
  EXPECT_TRUE(StoredKeys(kNewWord.text).empty());
  std::vector<std::string> from_user;
  TypeAgain(kNewWord, &from_user);
  EXPECT_TRUE(from_user.empty());
}

// A learnt word the system dictionaries also hold is offered once: the user
// and system entries under the same key merge into one word.
TEST_F(LearntWordTest, KnownWordLearntMergesWithTheSystemEntry) {
  ASSERT_TRUE(accessor_->InsertOrUpdate(kKnownWord.syllables, kKnownWord.text, 5, true));
  const std::vector<std::string> stored = StoredKeys(kKnownWord.text);
  EXPECT_THAT(stored, ::testing::Contains(WalkedKey(kKnownWord)));
  const std::vector<std::string> after = TypeAgain(kKnownWord);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after[0], kKnownWord.text);
  EXPECT_EQ(std::count(after.begin(), after.end(), kKnownWord.text), 1);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
