#include "quorra/engine/hmm/android/jni/handle_registry.h"

#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

struct Owner {
  int self;  // the members lie at other addresses
  int members[2];
};

TEST(HandleRegistryTest, FindsOnlyRegisteredHandlesOfTheirKind) {
  HandleRegistry registry;
  Owner owner;
  ASSERT_TRUE(registry.AddOwner(&owner, HandleKind::kEngineFactory,
                                {{&owner.members[0], HandleKind::kDataManager},
                                 {&owner.members[1], HandleKind::kSettingManager}}));
  const int64_t factory = HandleOf(&owner);
  const int64_t data = HandleOf(&owner.members[0]);
  EXPECT_EQ(registry.Find(factory, HandleKind::kEngineFactory), &owner);
  EXPECT_EQ(registry.Find(data, HandleKind::kDataManager), &owner.members[0]);
  EXPECT_EQ(registry.OwnerOf(data, HandleKind::kDataManager), &owner);

  // Another kind, a neighbouring address, 0, and the address with high bits.
  EXPECT_EQ(registry.Find(data, HandleKind::kSettingManager), nullptr);
  EXPECT_EQ(registry.Find(factory, HandleKind::kDataManager), nullptr);
  EXPECT_EQ(registry.Find(data + 1, HandleKind::kDataManager), nullptr);
  EXPECT_EQ(registry.Find(0, HandleKind::kEngineFactory), nullptr);
  EXPECT_EQ(registry.Find(factory | (int64_t{1} << 62), HandleKind::kEngineFactory), nullptr);
  EXPECT_EQ(registry.Find(factory & 0xffffffff, HandleKind::kEngineFactory),
            (factory >> 32) == 0 ? &owner : nullptr);

  // Registered twice: refused.
  EXPECT_FALSE(registry.AddOwner(&owner, HandleKind::kEngineFactory, {}));
  EXPECT_FALSE(registry.Add(&owner.members[1], HandleKind::kGestureResults));

  EXPECT_EQ(registry.RemoveOwner(data, HandleKind::kDataManager),
            HandleRegistry::OwnerRemoval::kUnknown);
  EXPECT_EQ(registry.RemoveOwner(factory, HandleKind::kEngineFactory),
            HandleRegistry::OwnerRemoval::kDestroyNow);
  EXPECT_EQ(registry.Find(factory, HandleKind::kEngineFactory), nullptr);
  EXPECT_EQ(registry.Find(data, HandleKind::kDataManager), nullptr);
  EXPECT_EQ(registry.RemoveOwner(factory, HandleKind::kEngineFactory),
            HandleRegistry::OwnerRemoval::kUnknown);
}

TEST(HandleRegistryTest, OwnerRemovedWithOpenDependentsIsReleasedByTheLast) {
  HandleRegistry registry;
  Owner owner;
  int engine = 0, accessor = 0;
  ASSERT_TRUE(registry.AddOwner(&owner, HandleKind::kEngineFactory,
                                {{&owner.members[0], HandleKind::kDataManager}}));
  const int64_t factory = HandleOf(&owner);
  ASSERT_TRUE(registry.AddDependent(&engine, HandleKind::kEngine, &owner));
  ASSERT_TRUE(registry.AddDependent(&accessor, HandleKind::kDictionaryAccessor, &owner));
  EXPECT_EQ(registry.DependentCountForTesting(factory, HandleKind::kEngineFactory), 2);

  EXPECT_EQ(registry.RemoveOwner(factory, HandleKind::kEngineFactory),
            HandleRegistry::OwnerRemoval::kDeferred);
  // Gone for Java at once, members too; no new dependents.
  EXPECT_EQ(registry.Find(factory, HandleKind::kEngineFactory), nullptr);
  EXPECT_EQ(registry.Find(HandleOf(&owner.members[0]), HandleKind::kDataManager), nullptr);
  int late = 0;
  EXPECT_FALSE(registry.AddDependent(&late, HandleKind::kEngine, &owner));
  EXPECT_EQ(registry.Find(HandleOf(&engine), HandleKind::kEngine), &engine);

  void* release = &late;
  EXPECT_FALSE(registry.RemoveDependent(HandleOf(&engine), HandleKind::kDictionaryAccessor,
                                        &release));
  EXPECT_EQ(release, nullptr);
  EXPECT_TRUE(registry.RemoveDependent(HandleOf(&engine), HandleKind::kEngine, &release));
  EXPECT_EQ(release, nullptr);
  EXPECT_TRUE(registry.RemoveDependent(HandleOf(&accessor), HandleKind::kDictionaryAccessor,
                                       &release));
  EXPECT_EQ(release, &owner);
  EXPECT_FALSE(registry.RemoveDependent(HandleOf(&accessor), HandleKind::kDictionaryAccessor,
                                        &release));
}

TEST(HandleRegistryTest, DependentsOfALiveOwnerReleaseNothing) {
  HandleRegistry registry;
  Owner owner;
  int engine = 0, results = 0;
  ASSERT_TRUE(registry.AddOwner(&owner, HandleKind::kEngineFactory, {}));
  ASSERT_TRUE(registry.AddDependent(&engine, HandleKind::kEngine, &owner));
  void* release = nullptr;
  EXPECT_TRUE(registry.RemoveDependent(HandleOf(&engine), HandleKind::kEngine, &release));
  EXPECT_EQ(release, nullptr);
  EXPECT_EQ(registry.RemoveOwner(HandleOf(&owner), HandleKind::kEngineFactory),
            HandleRegistry::OwnerRemoval::kDestroyNow);

  ASSERT_TRUE(registry.Add(&results, HandleKind::kGestureResults));
  EXPECT_FALSE(registry.Remove(HandleOf(&results), HandleKind::kEngine));
  EXPECT_TRUE(registry.Remove(HandleOf(&results), HandleKind::kGestureResults));
  EXPECT_FALSE(registry.Remove(HandleOf(&results), HandleKind::kGestureResults));
}

TEST(HandleRegistryTest, ThreadsRegisterAndLookUpTogether) {
  HandleRegistry registry;
  Owner owner;
  ASSERT_TRUE(registry.AddOwner(&owner, HandleKind::kEngineFactory, {}));
  std::vector<std::vector<int>> objects(4, std::vector<int>(200));
  std::vector<std::thread> threads;
  for (auto& mine : objects) {
    threads.emplace_back([&registry, &owner, &mine] {
      for (int& object : mine) {
        EXPECT_TRUE(registry.AddDependent(&object, HandleKind::kEngine, &owner));
        EXPECT_EQ(registry.Find(HandleOf(&object), HandleKind::kEngine), &object);
      }
      void* release = nullptr;
      for (int& object : mine) {
        EXPECT_TRUE(registry.RemoveDependent(HandleOf(&object), HandleKind::kEngine, &release));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(registry.DependentCountForTesting(HandleOf(&owner), HandleKind::kEngineFactory), 0);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
