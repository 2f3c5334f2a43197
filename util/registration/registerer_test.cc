/*
 * Tests the class registry against entries made by load-time registrations and against others that
 * the tests add themselves. The tables belong to the whole process, so what one test registers is
 * visible to the next for as long as its handle lives; tests here keep their handles in local
 * scopes for that reason. Conflicts and failed lookups end the process and are therefore checked
 * as death tests.
 */
#include "util/registration/registerer.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "util/registration/registerer_test_shapes.h"

namespace registerer_test {
namespace {

using Shapes = ClassRegisterer<Shape>;
using SizedRegistry = ClassRegisterer<Sized, int, const std::string&>;

TEST(ClassRegistererTest, FindsClassesRegisteredInOtherFiles) {
  ASSERT_TRUE(Shapes::IsRegistered("Square"));
  // Run makes a new object on each call, and the caller owns it.
  std::unique_ptr<Shape> square(Shapes::GetFactory("Square")->Run());
  EXPECT_EQ(square->Name(), "square");
  EXPECT_FALSE(Shapes::IsRegistered("Triangle"));
  // Each interface has tables of its own.
  EXPECT_FALSE(SizedRegistry::IsRegistered("Square"));
  EXPECT_TRUE(SizedRegistry::IsRegistered("Box"));
}

TEST(ClassRegistererTest, SameNameFromTheSameHeaderIsRegisteredOnce) {
  // Both files of this test include the header that registers "Circle"; the
  // second factory was freed and the first one serves.
  EXPECT_EQ(circle_factories_freed, 1);
  std::unique_ptr<Shape> circle(Shapes::GetFactory("Circle")->Run());
  EXPECT_EQ(circle->Name(), "circle");

  {
    auto again = Shapes::Register("Circle", "./util/registration/registerer_test_shapes.h",
                                  new CountingCircleFactory);
    // Checked while the handle is still alive: the refused factory is freed inside Register, not
    // when the handle goes.
    EXPECT_EQ(circle_factories_freed, 2);
  }
  // The ignored repeat's handle leaves the entry alone.
  EXPECT_TRUE(Shapes::IsRegistered("Circle"));
}

TEST(ClassRegistererTest, AliasesNameTheirClass) {
  EXPECT_TRUE(Shapes::FindAlias("Round"));
  EXPECT_TRUE(Shapes::FindAlias("Quad"));
  // Class names and aliases live in separate tables, so a class name is not found as an alias.
  EXPECT_FALSE(Shapes::FindAlias("Circle"));
  EXPECT_FALSE(Shapes::FindAlias(""));  // an empty alias was not registered
  EXPECT_EQ(Shapes::GetNameForAlias("Round"), "Circle");
  std::unique_ptr<Shape> quad(Shapes::CreateByAlias("Quad"));
  EXPECT_EQ(quad->Name(), "square");
  // The arguments pass through CreateByAlias to the factory's Run. The temporary string made from
  // "ab" lives until the end of this statement.
  std::unique_ptr<Sized> crate(SizedRegistry::CreateByAlias("Crate", 3, "ab"));
  EXPECT_EQ(crate->Size(), 6);

  // Defining an alias again, identically, changes nothing, also when the
  // repeat's handle goes.
  {
    // This handle holds an empty name, so its destructor returns without touching the table.
    auto same = Shapes::RegisterAlias("Circle", "./util/registration/registerer_test_shapes.h",
                                      "Round");
  }
  EXPECT_EQ(Shapes::GetNameForAlias("Round"), "Circle");
}

TEST(ClassRegistererTest, RegistrationHandlesRemoveTheirEntries) {
  {
    auto hexagon = Shapes::Register("Hexagon", "./hexagon.h", &CreateCircle);
    // Declared after the class's handle and so destroyed before it; the alias is never left naming
    // a class that is gone.
    auto alias = Shapes::RegisterAlias("Hexagon", "./hexagon.h", "Six");
    EXPECT_TRUE(Shapes::IsRegistered("Hexagon"));
    EXPECT_TRUE(Shapes::FindAlias("Six"));
  }
  EXPECT_FALSE(Shapes::IsRegistered("Hexagon"));
  EXPECT_FALSE(Shapes::FindAlias("Six"));
}

TEST(ClassRegistererTest, LookupsRunWhileOthersRegister) {
  // As the vector grows it moves its handles. Moving clears the name in the source, so destroying
  // the old handles does not erase entries.
  std::vector<ClassRegisterer<Shape>::Registration> registrations;
  std::atomic<bool> done{false};
  std::atomic<bool> failed{false};
  std::atomic<int> lookups{0};
  std::thread reader([&] {
    while (!done) {
      if (!Shapes::IsRegistered("Square") || !Shapes::FindAlias("Round")) failed = true;
      ++lookups;
    }
  });
  while (lookups == 0) std::this_thread::yield();
  // The reader has finished at least one lookup by now and loops until done is set, so these
  // inserts overlap with its lookups.
  for (int i = 0; i < 2000; ++i) {
    registrations.push_back(
        Shapes::Register("Shape" + std::to_string(i), "./many.h", new CountingCircleFactory));
  }
  done = true;
  // Joined before the result is read and before the handles in the vector erase their entries.
  reader.join();
  EXPECT_FALSE(failed);
  EXPECT_TRUE(Shapes::IsRegistered("Shape1999"));
}

TEST(ClassRegistererDeathTest, SameNameFromAnotherHeaderIsFatal) {
  // The statement runs in a child process, so the tables of this one stay as they are.
  EXPECT_DEATH(Shapes::Register("Circle", "./elsewhere.h", &CreateCircle),
               "Check failed: p.first->second.second == filename : Object Circle is defined in "
               "different files. Please fix the name conflict.");
}

TEST(ClassRegistererDeathTest, ConflictingAliasesAreFatal) {
  EXPECT_DEATH(Shapes::RegisterAlias("Circle", "./elsewhere.h", "Round"),
               "Check failed: p.first->second.second == filename : Alias Round is defined in two "
               "different files. . Please fix the alias conflict.");
  // The header matches this time, so the first check passes and the one on the class name fails.
  EXPECT_DEATH(Shapes::RegisterAlias("Square", "./util/registration/registerer_test_shapes.h",
                                     "Round"),
               "Check failed: p.first->second.first == name : Alias Round was defined for two "
               "different names . Please fix the alias conflict.");
}

TEST(ClassRegistererDeathTest, LookingUpWhatNobodyRegisteredIsFatal) {
  // The patterns are regular expressions, hence the escaped parentheses of end().
  EXPECT_DEATH(Shapes::GetFactory("Triangle"),
               "Check failed: item != objects_->end\\(\\) : Object \"Triangle\" hasn't been "
               "defined; maybe you forgot to link the library containing this class, ");
  EXPECT_DEATH(Shapes::GetNameForAlias("Tri"),
               "Check failed: item != aliases_->end\\(\\) : Alias Tri hasn't been defined; maybe "
               "you forgot to link the library containing");
  // The alias is resolved before the factory is looked up, so the alias message is the one that
  // appears.
  EXPECT_DEATH(Shapes::CreateByAlias("Tri"), "Alias Tri hasn't been defined");
}

}  // namespace
}  // namespace registerer_test
