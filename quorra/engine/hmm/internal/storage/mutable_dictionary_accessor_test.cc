#include "quorra/engine/hmm/internal/storage/mutable_dictionary_accessor.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/direct_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/generation_model.h"
#include "quorra/engine/hmm/internal/storage/in_memory_token_expander.h"
#include "quorra/engine/hmm/proto/data.pb.h"
#include "quorra/engine/hmm/proto/setting.pb.h"
#include "quorra/engine/lib/storage_persister.h"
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

  // Not strict: the source a begins the value; the further c is also
  // spelled d, with weight e^-1: 1 x 0.37 stores 1, never 0, and so does
  // 5 x 0.37. Forward keys of this dictionary hold the letters last first.
  EXPECT_TRUE(accessor->InsertOrUpdate({"a"}, kLang9, "ac", 1, true, false));
  EXPECT_EQ(StoredCount("ca", "ac"), 1);
  EXPECT_EQ(StoredCount("da", "ac"), 1);
  EXPECT_TRUE(accessor->InsertOrUpdate({"a"}, kLang9, "ac", 5, true, false));
  EXPECT_EQ(StoredCount("ca", "ac"), 5);
  EXPECT_EQ(StoredCount("da", "ac"), 1);
  EXPECT_FALSE(accessor->InsertOrUpdate({"a"}, kLang9, "ec", 1, true, false));
  EXPECT_EQ(StoredCount("ce", "ec"), -1);  // e is no spelling of source a
  EXPECT_EQ(StoredCount("da", "ac"), 1);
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

// The generator lists the tokens of this dictionary (no reversed tokens)
// last first: forward keys keep that order, backward keys turn it into input
// order. The exported tokens are in input order either way.
TEST_F(AccessorTest, TokenOrderSettingDecidesKeyOrder) {
  for (const bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "forward" : "backward");
    ASSERT_TRUE(data_.RemoveData("user"));
    EnrollEmptyUserDictionary("user");
    proto::MutableDictionaryAccessorSetting setting;
    setting.set_forward_token_order(forward);
    SetAccessorSetting(setting);
    auto accessor = Open();
    EXPECT_EQ(accessor->forward_token_order_for_testing(), forward);
    EXPECT_TRUE(accessor->InsertOrUpdate({"c", "a"}, kLang99, "ca", 2, true, true));
    EXPECT_EQ(StoredCount(forward ? "ac" : "ca", "ca"), 2);
    EXPECT_EQ(StoredCount(forward ? "ca" : "ac", "ca"), -1);
    std::vector<DictionaryAccessorEntry> all;
    ASSERT_TRUE(accessor->ExportAllEntries(&all));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].tokens, (std::vector<std::string>{"c", "a"}));
    EXPECT_TRUE(accessor->RemoveByTokenAndValue({"c", "a"}, kLang99, "ca"));
    EXPECT_EQ(StoredCount(forward ? "ac" : "ca", "ca"), 0);
  }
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

// Words of the letters a-h; the accessor stores each under its own letters.
std::vector<std::string> StressWords() {
  std::vector<std::string> words;
  for (char a = 'a'; a <= 'h'; ++a) {
    words.push_back(std::string(1, a));
    for (char b = 'a'; b <= 'h'; ++b) {
      words.push_back(std::string{a, b});
      words.push_back(std::string{a, b, static_cast<char>('a' + (a + b) % 8)});
    }
  }
  return words;
}

std::vector<std::string> Letters(const std::string& word) {
  std::vector<std::string> letters;
  for (char c : word) letters.push_back(std::string(1, c));
  return letters;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// An engine's reads of the shared user dictionary on one thread, the
// accessor's edits on another. Every answer must belong to the dictionary
// before or after some edit: a stored word (key and value are its letters)
// under the prefix that was walked.
TEST_F(AccessorTest, EngineReadsWhileTheAccessorEdits) {
  ASSERT_TRUE(settings_.Set("ko", kDefaultUserId, 21, proto::DataIdList().SerializeAsString()));
  // Keys in input order (a word's letters), as the best-first walk spells
  // them.
  proto::MutableDictionaryAccessorSetting setting;
  setting.set_forward_token_order(false);
  SetAccessorSetting(setting);
  auto accessor = Open();
  ASSERT_TRUE(accessor->loaded_for_testing());
  const std::vector<std::string> words = StressWords();
  const std::set<std::string> known(words.begin(), words.end());
  for (size_t i = 0; i < words.size(); i += 3) {
    ASSERT_TRUE(accessor->InsertOrUpdate(Letters(words[i]), words[i], 2, true)) << words[i];
  }
  RefCountedDataModel* holder = data_.GetModel("user");
  auto* dictionary = holder->model_as<UserDictionary>();
  ASSERT_NE(dictionary, nullptr);

  std::atomic<bool> stop{false};
  std::atomic<int> edits{0};
  std::thread editor([&] {
    std::mt19937 random(7);
    while (!stop) {
      const std::string& word = words[random() % words.size()];
      const unsigned op = random() % 100;
      if (op < 60) {
        accessor->InsertOrUpdate(Letters(word), word, 1 + random() % 5, true);
      } else if (op < 85) {
        accessor->RemoveByTokenAndValue(Letters(word), word);
      } else if (op < 90) {
        accessor->Compact(40);
      } else if (op < 98) {
        // Reads under the dictionary's reader lock, beside the engine's.
        std::vector<DictionaryAccessorEntry> entries;
        accessor->ExportAllEntries(&entries);
        MemoryChunk image;
        MemoryChunkStoragePersister persister(&image);
        accessor->Persist(&persister);
      } else {
        accessor->Clear();
      }
      ++edits;
    }
  });

  // The engine's long-lived walks, straight over the dictionary and through a
  // generation model that holds it as its user dictionary.
  proto::DictionaryDataSetting generation;
  auto* item = generation.add_item();
  item->set_data_id("user");
  item->set_dictionary_type(proto::DictionaryDataSetting::Item::DictionaryType(2));
  ASSERT_TRUE(settings_.Set("ko", kDefaultUserId, GenerationModel::kConversionSettingType,
                            generation.SerializeAsString()));
  GenerationModel model(&data_, &settings_, "ko", kDefaultUserId,
                        GenerationModel::kConversionSettingType);
  model.ReloadOnDataOrSettingChanged();
  ASSERT_EQ(model.GetDictionaryCount(), 1);
  DictionaryInterface::BFSIteratorOptions options;
  options.type = 1;
  DictionaryInterface::Iterator* walk = dictionary->CreateKeyIterator(1);
  DictionaryInterface::BFSIterator* bfs = dictionary->CreateBFSKeyIterator(options);
  GenerationModelInterface::TokenIterator* tokens = model.CreateTokenIterator(1);
  GenerationModelInterface::WordIterator* values = model.CreateWordIterator(true);
  GenerationModelInterface::BFSIterator* lattice = model.CreateBFSKeyIterator(options);
  ASSERT_TRUE(walk != nullptr && bfs != nullptr && tokens != nullptr && values != nullptr &&
              lattice != nullptr);

  // Only the first letter starts a match: a walk that restarted while being
  // fed finds nothing.
  auto edge = [](const std::string& prefix, size_t i) {
    BFSInputEdge e;
    e.start = static_cast<uint32_t>(i);
    e.end = static_cast<uint32_t>(i + 1);
    e.text = &prefix[i];
    e.text_length = 1;
    e.may_start = i == 0;
    return e;
  };
  std::map<std::string, int> answers;
  auto expect_word = [&](const std::string& key, const std::string& value,
                         const std::string& prefix, const char* leg) {
    ++answers[leg];
    EXPECT_TRUE(StartsWith(key, prefix)) << leg << ": " << key << " under " << prefix;
    EXPECT_EQ(key, value);
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  std::mt19937 random(11);
  while (std::chrono::steady_clock::now() < until) {
    const std::string& word = words[random() % words.size()];
    const std::string prefix = word.substr(0, 1 + random() % word.size());
    // Depth-first, a letter at a time: a walk that restarted refuses to
    // extend until it is back at the root.
    walk->Reset();
    bool walked = true;
    for (char c : prefix) walked = walked && walk->Extend(&c, 1);
    for (; walked && !walk->IsEnd(); walk->Next()) {
      std::string key, value;
      MemoryChunk score;
      DictionaryEntryId id;
      if (!walk->GetKey(&key) || !walk->GetValue(&value)) continue;
      expect_word(key, value, prefix, "walk");
      if (walk->GetPayload(&score)) {
        EXPECT_EQ(score.size(), 1u);
      }
      // An id kept past an edit may name another stored word, never
      // anything else.
      if (walk->GetEntryId(&id) && dictionary->GetValue(id, &value)) {
        EXPECT_EQ(known.count(value), 1u) << value;
      }
    }
    bfs->Truncate(0);
    for (size_t i = 0; i < prefix.size(); ++i) bfs->AddEdge(edge(prefix, i));
    for (bfs->Seek(static_cast<uint32_t>(prefix.size())); !bfs->IsDone(); bfs->Next()) {
      std::string key, value;
      if (bfs->GetKey(&key) && bfs->GetValue(&value)) expect_word(key, value, prefix, "bfs");
    }
    // The generation model's walks: keys and values are the same letters.
    tokens->Reset();
    walked = true;
    for (char c : prefix) walked = walked && tokens->Extend(-1, &c, 1);
    for (; walked && !tokens->IsEnd(); tokens->Next()) {
      std::string value;
      WordInfo info;
      if (!tokens->GetValue(&value) || !tokens->GetWordInfo(&info)) continue;
      expect_word(value, value, prefix, "tokens");
      if (model.GetValue(info.entry_id, &value)) {
        EXPECT_EQ(known.count(value), 1u) << value;
      }
    }
    values->Reset();
    walked = true;
    for (char c : prefix) walked = walked && values->Extend(&c, 1);
    for (; walked && !values->IsEnd(); values->Next()) {
      std::string value;
      if (values->GetValue(&value)) expect_word(value, value, prefix, "values");
    }
    // One walk for the whole run, fed afresh each round: values it read by
    // entry id before an edit must not name the entries that took the ids.
    lattice->Truncate(0);
    for (size_t i = 0; i < prefix.size(); ++i) lattice->AddEdge(-1, edge(prefix, i));
    for (lattice->Seek(static_cast<int>(prefix.size())); !lattice->IsEnd(); lattice->Next()) {
      std::string value;
      if (lattice->GetValue(&value)) expect_word(value, value, prefix, "lattice");
    }
    dictionary->GetDictionaryCount();
    dictionary->GetEntryCount();
  }
  stop = true;
  editor.join();
  walk->Release();
  bfs->Release();
  tokens->Release();
  values->Release();
  lattice->Release();
  RefCountedDataModel::Unref(holder);
  // Both sides did work.
  for (const char* leg : {"walk", "bfs", "tokens", "values", "lattice"}) {
    EXPECT_GT(answers[leg], 0) << leg;
  }
  EXPECT_GT(edits.load(), 0);
}

// A dictionary that the accessor or the data manager replaces stays usable
// by the engine that holds it until it lets it go.
TEST_F(AccessorTest, ReplacedDictionariesLiveOnWithTheirHolders) {
  auto accessor = Open();
  ASSERT_TRUE(accessor->InsertOrUpdate({"b"}, kLang9, "b", 3, true, true));
  RefCountedDataModel* holder = data_.GetModel("user");
  auto* dictionary = holder->model_as<UserDictionary>();
  DictionaryInterface::Iterator* walk = dictionary->CreateKeyIterator(0);
  ASSERT_TRUE(accessor->NewEmptyDictionary());
  EnrollEmptyUserDictionary("user");  // the data manager lets its model go
  EXPECT_TRUE(holder->stale());
  EXPECT_EQ(holder->ref_count_for_testing(), 1);
  ASSERT_TRUE(walk->Extend("b", 1));
  std::string value;
  ASSERT_TRUE(walk->GetValue(&value));
  EXPECT_EQ(value, "b");
  walk->Release();
  EXPECT_TRUE(RefCountedDataModel::Unref(holder));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
