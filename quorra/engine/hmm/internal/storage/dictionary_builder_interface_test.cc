/*
 * Checks BuildDictionaryByTypeName with fake builders registered as the program loads. The builder
 * header only forward-declares the dictionary, options and entry types, so small definitions here
 * complete them. The fake builder puts the entry count into the dictionary it makes and keeps a
 * count of live builders, so a test can see that the entries arrived and that the builder was
 * destroyed.
 */
#include "quorra/engine/hmm/internal/storage/dictionary_builder_interface.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace quorra {
namespace engine {
namespace hmm {

// Stand-ins for the dictionary types, enough to pass through a build.
class DictionaryInterface {
 public:
  explicit DictionaryInterface(std::string made_by) : made_by(std::move(made_by)) {}
  std::string made_by;
};
struct DictionaryBuildOptions {
  bool fail = false;
};
struct DictionaryBuilderEntry {
  std::string key;
};

namespace {

// Raised by FakeBuilder's constructor and lowered by its destructor, so zero after a call means
// that no builder leaked.
int builders_alive = 0;

class FakeBuilder : public DictionaryBuilderInterface {
 public:
  FakeBuilder() { ++builders_alive; }
  ~FakeBuilder() override { --builders_alive; }
  DictionaryInterface* Build(const DictionaryBuildOptions& options,
                             std::vector<DictionaryBuilderEntry>* entries) override {
    if (options.fail) return nullptr;
    return new DictionaryInterface("fake:" + std::to_string(entries->size()));
  }
};

// A registered factory that makes no builder: the name passes the registry check, and the null
// test after Run() has to stop the build.
DictionaryBuilderInterface* CreateNothing() { return nullptr; }

const auto kFake = DictionaryBuilderRegisterer::Register(
    "FakeDictionaryBuilder", "./quorra/engine/hmm/internal/storage/fake_dictionary_builder.h",
    &DictionaryBuilderRegisterer::Construct<FakeBuilder>);
const auto kFakeAlias = DictionaryBuilderRegisterer::RegisterAlias(
    "FakeDictionaryBuilder", "./quorra/engine/hmm/internal/storage/fake_dictionary_builder.h",
    "FakeDictionary");
const auto kNothing = DictionaryBuilderRegisterer::Register(
    "NothingBuilder", "./nothing.h", &CreateNothing);
// An alias whose class nobody registered.
const auto kDangling = DictionaryBuilderRegisterer::RegisterAlias(
    "MissingBuilder", "./missing.h", "MissingDictionary");

TEST(BuildDictionaryByTypeNameTest, BuildsByAliasOrNameAndFreesTheBuilder) {
  std::vector<DictionaryBuilderEntry> entries(3);
  DictionaryBuildOptions options;
  std::unique_ptr<DictionaryInterface> by_alias(
      BuildDictionaryByTypeName("FakeDictionary", options, &entries));
  ASSERT_NE(by_alias, nullptr);
  EXPECT_EQ(by_alias->made_by, "fake:3");
  // This name is not an alias, so it is looked up unchanged.
  std::unique_ptr<DictionaryInterface> by_name(
      BuildDictionaryByTypeName("FakeDictionaryBuilder", options, &entries));
  ASSERT_NE(by_name, nullptr);
  EXPECT_EQ(builders_alive, 0);
}

TEST(BuildDictionaryByTypeNameTest, GivesNullWithoutABuilderOrABuild) {
  std::vector<DictionaryBuilderEntry> entries;
  DictionaryBuildOptions options;
  EXPECT_EQ(BuildDictionaryByTypeName("NoSuchDictionary", options, &entries), nullptr);
  // The alias resolves to MissingBuilder, which then fails the IsRegistered check.
  EXPECT_EQ(BuildDictionaryByTypeName("MissingDictionary", options, &entries), nullptr);
  EXPECT_EQ(BuildDictionaryByTypeName("NothingBuilder", options, &entries), nullptr);
  // Now a builder is made and its Build gives null, so the count below also covers freeing after a
  // failed build.
  options.fail = true;
  EXPECT_EQ(BuildDictionaryByTypeName("FakeDictionary", options, &entries), nullptr);
  EXPECT_EQ(builders_alive, 0);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
