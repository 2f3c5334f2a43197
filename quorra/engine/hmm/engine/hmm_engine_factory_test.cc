/*
 * Runs the factory with real managers, engines and accessors, mostly over the small scheme that
 * EnrollScheme installs: a system dictionary holding "cat" and an empty user dictionary. The tests
 * cover what the factory owns, what creation leaves on disk, engines with and without a usable
 * scheme, the sharing of loaded models, and edits that reach a live engine. In each test the
 * factory is declared before the engines and accessors, so they are destroyed before the managers
 * they borrow.
 */
#include "quorra/engine/hmm/engine/hmm_engine_factory.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/engine/engine_test_scheme.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/dictionary_build_options.h"
#include "quorra/engine/hmm/internal/storage/mutable_dictionary_accessor.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"
#include "quorra/engine/hmm/internal/storage/static_dictionary_builder.h"
#include "quorra/engine/hmm/proto/data.pb.h"
#include "quorra/engine/hmm/proto/setting.pb.h"
#include "quorra/engine/hmm/public/hmm_engine_interface.h"
#include "quorra/engine/lib/storage_persister.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"
#include "tools/tokens/token_writers.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using namespace engine_test;  // NOLINT: the fixture's helpers

TEST(HmmEngineFactoryTest, OwnsOneManagerPairThatSurvivesUse) {
  HmmEngineFactory factory;
  DataManager* data = factory.GetDataManager();
  SettingManager* settings = factory.GetSettingManager();
  ASSERT_NE(data, nullptr);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(factory.GetDataManager(), data);
  EXPECT_EQ(factory.GetSettingManager(), settings);

  EXPECT_TRUE(settings->Set("ko", kDefaultUserId, 21, "value"));
  // The value was stored for the default user only; another user without a value of their own gets
  // that one.
  SettingEntry* entry = settings->Get("ko", "someone", 21);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->value(), "value");
  // Get hands out a reference, which the caller has to give back.
  entry->Unref();
  EXPECT_TRUE(data->AddData("empty", DataInfo(2, MemoryChunk())));
  EXPECT_TRUE(data->HasData("empty"));
}

// Neither the factory nor an engine made from it writes anything: a user
// dictionary enrolled by a path that does not exist yet stays absent.
TEST(HmmEngineFactoryTest, CreateAndDestroyTouchesNoFile) {
  testing_util::ScopedTempDir dir;
  const std::string path = dir.File("dict.bin");
  {
    HmmEngineFactory factory;
    EXPECT_TRUE(factory.GetDataManager()->AddData("dict", DataInfo(2, path)));
  }
  {
    HmmEngineFactory factory;
    // The same absent path now serves as the scheme's user dictionary, so the engine has to work
    // with its file missing. "cat" still comes from the system dictionary.
    DataInfo user(2, path);
    EnrollScheme(&factory, &user);
    std::unique_ptr<HmmEngineInterface> engine(factory.CreateEngine(kScheme, kUser));
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(Type(engine.get(), "cat"));
    EXPECT_EQ(Candidates(engine.get()).at(0), "cat");
  }
  // Checked after both scopes have closed, so a write made by a destructor would be caught as
  // well.
  EXPECT_TRUE(dir.Files().empty());
}

// The engine has read its settings and data by the time it is handed out.
TEST(HmmEngineFactoryTest, EnginesComeReadyOrInert) {
  {
    HmmEngineFactory factory;
    EnrollScheme(&factory);
    std::unique_ptr<HmmEngineInterface> engine(factory.CreateEngine(kScheme, kUser));
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(Type(engine.get(), "cat"));
    EXPECT_EQ(Candidates(engine.get()).at(0), "cat");
  }
  // An unknown scheme (or the empty one) still gets an engine, which decodes
  // nothing.
  for (const char* scheme : {"", "xx"}) {
    SCOPED_TRACE(scheme);
    HmmEngineFactory factory;
    EnrollScheme(&factory);
    // Opened after the enrolment and just before the engine is made, so the count below covers
    // only the messages of CreateEngine.
    testing_util::ScopedLogCapture log;
    std::unique_ptr<HmmEngineInterface> engine(factory.CreateEngine(scheme, ""));
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(log.Count(6, kNotInitialized), 1);
    // An inert engine refuses input with -1; the Type helper treats any result of 0 or less as a
    // failure.
    EXPECT_EQ(engine->Append({{"c", -0.1f, 0.0f}}, 2), -1);
    EXPECT_FALSE(engine->FillCandidateList({0, 0x7fff}));
  }
}

// Two engines of one scheme hold the one model the data manager loaded and
// cached; the second adds its references to the same holder.
TEST(HmmEngineFactoryTest, TwoEnginesShareACachedModel) {
  HmmEngineFactory factory;
  EnrollScheme(&factory);
  DataManager* data = factory.GetDataManager();
  // Reads a model's reference count through the data manager. GetModel adds a reference of its
  // own, so each reading includes the probe's; as that holds for every reading, differences
  // between them show only what the engines hold. A model that cannot be made gives -1, which the
  // first check on `none` rejects.
  auto references = [data](const char* id, const DataModelInterface** model) {
    RefCountedDataModel* holder = data->GetModel(id);
    if (holder == nullptr) return -1;
    *model = holder->model();
    const int count = holder->ref_count_for_testing();
    RefCountedDataModel::Unref(holder);
    return count;
  };
  for (const char* id : {"sys", "user", "tokens"}) {
    SCOPED_TRACE(id);
    const DataModelInterface* loaded = nullptr;
    const DataModelInterface* seen = nullptr;
    // Taken before any engine of this round exists: it is the baseline, and `loaded` is the model
    // that later readings must find again.
    const int none = references(id, &loaded);
    ASSERT_GT(none, 0);
    std::unique_ptr<HmmEngineInterface> first(factory.CreateEngine(kScheme, kUser));
    ASSERT_NE(first, nullptr);
    const int one = references(id, &seen);
    EXPECT_EQ(seen, loaded);
    ASSERT_GT(one, none);
    // A different user id still gets the same holder, because the data is looked up by data id and
    // not by user.
    std::unique_ptr<HmmEngineInterface> second(factory.CreateEngine(kScheme, "other"));
    ASSERT_NE(second, nullptr);
    // Each engine must add the same number of references, whatever that number is: with readings
    // of 2 and then 4, the second engine has to bring it to 6.
    EXPECT_EQ(references(id, &seen), one + (one - none));
    EXPECT_EQ(seen, loaded);
    ASSERT_TRUE(Type(first.get(), "cat"));
    ASSERT_TRUE(Type(second.get(), "cat"));
    EXPECT_EQ(Candidates(first.get()).at(0), "cat");
    EXPECT_EQ(Candidates(second.get()).at(0), "cat");
    // Destroying the engines one at a time shows that each gives back exactly what it took, which
    // also leaves a clean baseline for the next id.
    second.reset();
    EXPECT_EQ(references(id, &seen), one);
    first.reset();
    EXPECT_EQ(references(id, &seen), none);
  }
}

// Splits a word into one token per letter, in reading order. The scheme sets forward_token_order,
// so the accessor accepts keys this way round.
std::vector<std::string> Letters(const std::string& word) {
  std::vector<std::string> letters;
  for (char c : word) letters.push_back(std::string(1, c));
  return letters;
}

// An engine and an accessor of one user dictionary: the engine finds what
// the accessor stored after the engine was made, and loses what it removed.
TEST(HmmEngineFactoryTest, EnginesSeeTheEditsOfAnAccessorOfTheirDictionary) {
  HmmEngineFactory factory;
  EnrollScheme(&factory);
  std::unique_ptr<HmmEngineInterface> engine(factory.CreateEngine(kScheme, kUser));
  std::unique_ptr<MutableDictionaryAccessorInterface> accessor(
      factory.CreateDictionaryAccessor(kScheme, kUser, "user"));
  ASSERT_NE(engine, nullptr);
  ASSERT_NE(accessor, nullptr);
  // Reset drops the earlier input, so each call decodes only its own word. The check inside is an
  // EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
  auto candidates_of = [&](const std::string& typed) {
    engine->Reset();
    EXPECT_TRUE(Type(engine.get(), typed));
    return Candidates(engine.get());
  };
  using Words = std::vector<std::string>;
  // The system dictionary knows only "cat" and the user dictionary is still empty, so nothing
  // matches.
  EXPECT_EQ(candidates_of("abc"), Words());
  for (const char* word : {"ab", "abc", "ca"}) {
    ASSERT_TRUE(accessor->InsertOrUpdate(Letters(word), word, 2, true)) << word;
  }
  // The engine is not refreshed between edits, yet it sees them. The word covering all three keys
  // comes first, then the shorter "ab"; "ca" does not start the input and stays out.
  EXPECT_EQ(candidates_of("abc"), Words({"abc", "ab"}));
  // One list mixes both sources: "cat" from the system dictionary and "ca" from the user's.
  EXPECT_EQ(candidates_of("cat"), Words({"cat", "ca"}));
  ASSERT_TRUE(accessor->RemoveByTokenAndValue(Letters("abc"), "abc"));
  EXPECT_EQ(candidates_of("abc"), Words({"ab"}));
  ASSERT_TRUE(accessor->Clear());
  EXPECT_EQ(candidates_of("abc"), Words());
  // Clear empties the user dictionary alone, so the system word is still found.
  EXPECT_EQ(candidates_of("cat"), Words({"cat"}));
}

TEST(HmmEngineFactoryTest, AccessorsWorkOverTheFactorysManagers) {
  HmmEngineFactory factory;
  DataInfo user(2, MemoryChunk());
  ASSERT_TRUE(factory.GetDataManager()->AddData("user_dict_3_3", user));
  // One accessor works on the enrolled item, the other on a dictionary of its own. Both come back
  // non-null although neither can load, so a caller has to judge them by their answers, not by the
  // pointer.
  std::unique_ptr<MutableDictionaryAccessorInterface> shared(
      factory.CreateDictionaryAccessor("ko", "u", "user_dict_3_3"));
  std::unique_ptr<MutableDictionaryAccessorInterface> own(
      factory.CreateDictionaryAccessor("ko", "u"));
  ASSERT_NE(shared, nullptr);
  ASSERT_NE(own, nullptr);
  // No token dictionary is enrolled: neither is loaded, both answer 0.
  EXPECT_EQ(shared->GetDictionarySize(), 0);
  EXPECT_FALSE(own->InsertOrUpdate("v", 1, true));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
