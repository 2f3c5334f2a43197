#include "quorra/engine/hmm/internal/storage/mutable_dictionary_accessor.h"

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/direct_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/in_memory_token_expander.h"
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

uint32_t T(char c) { return static_cast<uint32_t>(c) | kCompleteTokenBit; }

// Letters a-z (language 9); the value expander spells each letter as
// itself and c also as d; the variant expander gives a the variant z.
class AccessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data_.AddData(
        "letters", DataInfo(4, ChunkOf(WithDataFileHead(
                                   "DirectTokenDictionary",
                                   WriteDirectTokenDictionary(0, 9, true, false, {{'a', 26}}))))));
    std::vector<std::pair<uint32_t, std::vector<std::pair<uint32_t, float>>>> value, variant;
    for (char c = 'a'; c <= 'z'; ++c) {
      if (c == 'c') {
        value.push_back({T(c), {{T('c'), 0.0f}, {T('d'), -1.0f}}});
      } else {
        value.push_back({T(c), {{T(c), 0.0f}, {T(c == 'z' ? 'y' : c + 1), -3.0f}}});
      }
      variant.push_back({T(c), {{T(c), 0.0f}}});
    }
    variant[0].second.push_back({T('z'), -0.1f});
    AddExpander("value", 3, value);
    AddExpander("variant", 4, variant);
    proto::TokenDictionaryDataSetting dictionaries;
    dictionaries.add_data_id("letters");
    ASSERT_TRUE(settings_.Set("ko", kDefaultUserId, 20, dictionaries.SerializeAsString()));
    proto::DataIdList expanders;
    expanders.add_data_id("value");
    expanders.add_data_id("variant");
    ASSERT_TRUE(settings_.Set("ko", kDefaultUserId, 21, expanders.SerializeAsString()));
    EnrollEmptyUserDictionary("user");
  }

  void AddExpander(const std::string& id, int type,
                   const std::vector<std::pair<uint32_t, std::vector<std::pair<uint32_t, float>>>>&
                       expansions) {
    DataInfo info(35, ChunkOf(WriteInMemoryTokenExpander(type, -1, 9, false, expansions)));
    info.type_name = "InMemoryTokenExpander";
    ASSERT_TRUE(data_.AddData(id, info));
  }
  void EnrollEmptyUserDictionary(const std::string& id) {
    DataInfo info(2, MemoryChunk());
    proto::LoadOption option;
    option.set_token_category(0);
    info.params = option.SerializeAsString();
    ASSERT_TRUE(data_.AddData(id, info));
  }
  void SetAccessorSetting(const proto::MutableDictionaryAccessorSetting& setting) {
    ASSERT_TRUE(settings_.Set("ko", kDefaultUserId, 31, setting.SerializeAsString()));
  }
  std::unique_ptr<MutableDictionaryAccessor> Open() {
    return std::make_unique<MutableDictionaryAccessor>("ko", "u", "user", &data_, &settings_);
  }
  // Stored count of (key, value) in the data manager's dictionary; -1: none.
  int64_t StoredCount(const std::string& key, const std::string& value) {
    RefCountedDataModel* holder = data_.GetModel("user");
    UserEntryFields fields;
    const bool found = holder->model_as<UserDictionary>()->LookupEntry(key, value, &fields);
    RefCountedDataModel::Unref(holder);
    return found ? fields.count : -1;
  }

  DirectTokenDictionary linked_dictionary_;
  InMemoryTokenExpander linked_expander_;
  DataManager data_;
  SettingManager settings_;
};

const std::vector<int> kLang9 = {9};
const std::vector<int> kLang99 = {9, 9};

TEST_F(AccessorTest, EditsCountsAndExports) {
  auto accessor = Open();
  ASSERT_TRUE(accessor->loaded_for_testing());
  // a is stored with weight 1, its variant z with category 2 (presence
  // only: count 1).
  EXPECT_TRUE(accessor->InsertOrUpdate({"a"}, kLang9, "a", 5, true, true));
  EXPECT_EQ(StoredCount("a", "a"), 5);
  EXPECT_EQ(StoredCount("z", "a"), 1);
  EXPECT_TRUE(accessor->InsertOrUpdate({"c"}, kLang9, "c", 1, true, true));
  EXPECT_EQ(StoredCount("c", "c"), 1);
  EXPECT_EQ(accessor->GetDictionaryCount(), 6);

  std::vector<DictionaryAccessorEntry> all;
  ASSERT_TRUE(accessor->ExportAllEntries(&all));
  for (const auto& entry : all) EXPECT_NE(entry.category, 2) << entry.value;
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].tokens, std::vector<std::string>{"a"});
  EXPECT_EQ(all[0].language_ids, std::vector<int>{9});
  EXPECT_EQ(all[0].count, 5);

  // AddCount: 0 changes nothing, a negative count is refused.
  EXPECT_TRUE(accessor->AddCount({"a"}, kLang9, "a", 0, true));
  EXPECT_EQ(StoredCount("a", "a"), 5);
  EXPECT_FALSE(accessor->AddCount({"a"}, kLang9, "a", -1, true));
  EXPECT_TRUE(accessor->AddCount({"a"}, kLang9, "a", 2, true));
  EXPECT_EQ(StoredCount("a", "a"), 7);
  EXPECT_TRUE(accessor->DecreaseCount({"a"}, kLang9, "a", 3));
  EXPECT_EQ(StoredCount("a", "a"), 4);

  std::vector<DictionaryAccessorEntry> modified;
  ASSERT_TRUE(accessor->ExportAllModifiedEntries(&modified));
  EXPECT_EQ(modified.size(), 2u);
  EXPECT_TRUE(accessor->MarkAsUnmodified({"a"}, kLang9, "a"));
  modified.clear();
  ASSERT_TRUE(accessor->ExportAllModifiedEntries(&modified));
  ASSERT_EQ(modified.size(), 1u);
  EXPECT_EQ(modified[0].value, "c");

  EXPECT_TRUE(accessor->RemoveByTokenAndValue({"c"}, kLang9, "c"));
  EXPECT_EQ(StoredCount("c", "c"), 0);  // kept as deleted
  EXPECT_TRUE(accessor->RemoveByValue("a"));
  EXPECT_FALSE(accessor->RemoveByValue("a"));
  EXPECT_EQ(accessor->GetDictionaryCount(), 0);

  // Not strict: the leading c is also spelled d, with weight e^-1: 1 x 0.37
  // stores 1, never 0, and so does 5 x 0.37.
  EXPECT_TRUE(accessor->InsertOrUpdate({"a"}, kLang9, "ca", 1, true, false));
  EXPECT_EQ(StoredCount("ca", "ca"), 1);
  EXPECT_EQ(StoredCount("da", "ca"), 1);
  EXPECT_TRUE(accessor->InsertOrUpdate({"a"}, kLang9, "ca", 5, true, false));
  EXPECT_EQ(StoredCount("ca", "ca"), 5);
  EXPECT_EQ(StoredCount("da", "ca"), 1);
  EXPECT_FALSE(accessor->InsertOrUpdate({"a"}, kLang9, "ce", 1, true, false));
  EXPECT_EQ(StoredCount("de", "ce"), -1);  // e is no spelling of source a
  EXPECT_EQ(StoredCount("da", "ca"), 1);
}

TEST_F(AccessorTest, RefusesBadLimitsAndLongValues) {
  proto::MutableDictionaryAccessorSetting setting;
  setting.set_max_value_length(3);
  SetAccessorSetting(setting);
  auto accessor = Open();
  EXPECT_FALSE(accessor->InsertOrUpdate({"a", "b", "c"}, {9, 9, 9}, "abc", 1, true, true));
  EXPECT_TRUE(accessor->InsertOrUpdate({"a", "b"}, kLang99, "ab", 1, true, true));
  EXPECT_FALSE(accessor->AddCount({"a", "b", "c"}, {9, 9, 9}, "abc", 1, true));
  setting.set_max_value_length(0);
  SetAccessorSetting(setting);
  accessor->RefreshData();
  EXPECT_TRUE(accessor->InsertOrUpdate({"a", "b", "c"}, {9, 9, 9}, "abc", 1, true, true));
  // Compact(0) would erase everything; a negative limit means nothing.
  EXPECT_FALSE(accessor->Compact(0));
  EXPECT_FALSE(accessor->Compact(-5));
  EXPECT_TRUE(accessor->Compact(100));
  EXPECT_EQ(accessor->GetDictionarySize(), 4);
}

TEST_F(AccessorTest, BackwardTokenOrderReversesKeys) {
  proto::MutableDictionaryAccessorSetting setting;
  setting.set_forward_token_order(false);
  SetAccessorSetting(setting);
  auto accessor = Open();
  EXPECT_FALSE(accessor->forward_token_order_for_testing());
  EXPECT_TRUE(accessor->InsertOrUpdate({"c", "a"}, kLang99, "ca", 2, true, true));
  EXPECT_EQ(StoredCount("ac", "ca"), 2);
  EXPECT_EQ(StoredCount("ca", "ca"), -1);
  std::vector<DictionaryAccessorEntry> all;
  ASSERT_TRUE(accessor->ExportAllEntries(&all));
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].tokens, (std::vector<std::string>{"c", "a"}));
}

TEST_F(AccessorTest, NothingWorksWithoutAUserDictionary) {
  auto accessor =
      std::make_unique<MutableDictionaryAccessor>("ko", "u", "letters", &data_, &settings_);
  EXPECT_FALSE(accessor->loaded_for_testing());  // a token dictionary, not a user dictionary
  std::vector<DictionaryAccessorEntry> all;
  EXPECT_FALSE(accessor->InsertOrUpdate({"a"}, kLang9, "a", 1, true, true));
  EXPECT_FALSE(accessor->ExportAllEntries(&all));
  EXPECT_FALSE(accessor->DuplicateDictionary());
  EXPECT_EQ(accessor->GetDictionarySize(), 0);
}

TEST_F(AccessorTest, DuplicateAndNewDictionariesAreTheAccessorsOwn) {
  auto accessor = Open();
  ASSERT_TRUE(accessor->InsertOrUpdate({"a"}, kLang9, "a", 3, true, true));
  ASSERT_TRUE(accessor->DuplicateDictionary());
  EXPECT_EQ(accessor->GetDictionarySize(), 2);
  ASSERT_TRUE(accessor->InsertOrUpdate({"c"}, kLang9, "c", 1, true, true));
  EXPECT_EQ(StoredCount("c", "c"), -1);  // the shared model is untouched
  EXPECT_EQ(accessor->GetDictionarySize(), 3);
  ASSERT_TRUE(accessor->NewEmptyDictionary());
  EXPECT_EQ(accessor->GetDictionarySize(), 0);

  MutableDictionaryAccessor own("ko", "u", &data_, &settings_);
  ASSERT_TRUE(own.loaded_for_testing());
  EXPECT_TRUE(own.InsertOrUpdate({"a"}, kLang9, "a", 1, true, true));
  EXPECT_EQ(own.GetDictionarySize(), 2);
  EXPECT_EQ(StoredCount("a", "a"), 3);
}

TEST_F(AccessorTest, ThreadsEditAndExportTogether) {
  auto accessor = Open();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&accessor, t] {
      const std::string letter(1, static_cast<char>('e' + t));
      for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(accessor->AddCount({letter}, kLang9, letter, 1, true));
        std::vector<DictionaryAccessorEntry> entries;
        EXPECT_TRUE(accessor->ExportAllEntries(&entries));
        EXPECT_GE(accessor->GetDictionarySize(), 1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (char c = 'e'; c < 'i'; ++c) EXPECT_EQ(StoredCount(std::string(1, c), std::string(1, c)), 50);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
