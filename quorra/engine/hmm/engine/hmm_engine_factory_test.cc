#include "quorra/engine/hmm/engine/hmm_engine_factory.h"

#include <memory>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/mutable_dictionary_accessor.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

TEST(HmmEngineFactoryTest, OwnsOneManagerPairThatSurvivesUse) {
  HmmEngineFactory factory;
  DataManager* data = factory.GetDataManager();
  SettingManager* settings = factory.GetSettingManager();
  ASSERT_NE(data, nullptr);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(factory.GetDataManager(), data);
  EXPECT_EQ(factory.GetSettingManager(), settings);

  EXPECT_TRUE(settings->Set("ko", kDefaultUserId, 21, "value"));
  SettingEntry* entry = settings->Get("ko", "someone", 21);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->value(), "value");
  entry->Unref();
  EXPECT_TRUE(data->AddData("empty", DataInfo(2, MemoryChunk())));
  EXPECT_TRUE(data->HasData("empty"));
}

TEST(HmmEngineFactoryTest, CreateAndDestroyTouchesNoFile) {
  testing_util::ScopedTempDir dir;
  const std::string path = dir.File("dict.bin");
  {
    HmmEngineFactory factory;
    // A file item is only recorded; nothing is opened until a model is asked for.
    EXPECT_TRUE(factory.GetDataManager()->AddData("dict", DataInfo(2, path)));
  }
  EXPECT_TRUE(dir.Files().empty());
}

TEST(HmmEngineFactoryTest, NoEngineYetWithAnErrorLine) {
  testing_util::ScopedLogCapture log;
  HmmEngineFactory factory;
  EXPECT_EQ(factory.CreateEngine("ko-t-i0-und", kDefaultUserId), nullptr);
  EXPECT_EQ(log.Count(6, "No HMM engine is built into this library; no engine is created."), 1);
}

TEST(HmmEngineFactoryTest, AccessorsWorkOverTheFactorysManagers) {
  HmmEngineFactory factory;
  DataInfo user(2, MemoryChunk());
  ASSERT_TRUE(factory.GetDataManager()->AddData("user_dict_3_3", user));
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
