/*
 * Runs the state store against real files in a temporary directory. The tests cover the path of a
 * locale's file, a round trip through Save and Load, the refused locales and a directory that does
 * not exist.
 */
#include "inputmethod/keyboard/decoder/runtime/adaptation/state_store.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/proto/decoder-adaptation.pb.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"
#include "util/hash/crc.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace adaptation {
namespace {

using testing_util::ScopedLogCapture;
using testing_util::ScopedTempDir;

constexpr int kError = 6;

// Built on a real ProtoStore, so the tests go through the file format as well.
std::unique_ptr<StateStore> MakeStore(const std::string& directory) {
  return std::make_unique<StateStore>(
      std::make_unique<ProtoStore>(CRC::Default(32, 0), ProtoStore::kAdaptationStateMagic),
      directory);
}

TEST(StateStoreTest, OneFilePerLocaleInTheDirectoryAsGiven) {
  EXPECT_EQ(MakeStore("/data/x")->PathFor("en_US"), "/data/x/adapt_state.en_US.dat");
  // The directory is not normalized: its trailing slash stays and gives a double one.
  EXPECT_EQ(MakeStore("/data/x/")->PathFor("de"), "/data/x//adapt_state.de.dat");

  ScopedTempDir dir;
  const auto store = MakeStore(dir.path());
  AdaptationState state;
  state.mutable_autocorrection_state()->set_literal_penalty(-1.5f);
  state.mutable_autocorrection_state()->set_initialized(true);
  // Differs from the locale of the file, which shows that the field is stored as it is.
  state.set_locale("kept as read");
  ASSERT_TRUE(store->Save("en_US", state));
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"adapt_state.en_US.dat"});

  AdaptationState read;
  ASSERT_TRUE(store->Load("en_US", &read));
  EXPECT_EQ(read.SerializeAsString(), state.SerializeAsString());
  // `read` still holds the state loaded above, so its zero size proves that a failed read empties
  // it.
  EXPECT_FALSE(store->Load("fr_FR", &read));
  EXPECT_EQ(read.ByteSizeLong(), 0u);
}

TEST(StateStoreTest, LocalesThatNameNoFileOfTheDirectoryAreRefused) {
  ScopedTempDir dir;
  const auto store = MakeStore(dir.path());
  AdaptationState state;
  state.set_locale("x");
  // The length 5 keeps the NUL inside the last string; without it the text would end at "en".
  for (const std::string& locale : {std::string(), std::string("../en"), std::string("en/x"),
                                    std::string("en\0US", 5)}) {
    ScopedLogCapture capture;
    EXPECT_FALSE(store->Save(locale, state));
    AdaptationState read = state;
    EXPECT_FALSE(store->Load(locale, &read));
    EXPECT_EQ(read.ByteSizeLong(), 0u);
    // One line from Save and one from Load.
    EXPECT_EQ(capture.Count(kError, "a locale that is empty or holds '/' or NUL"), 2);
  }
  EXPECT_TRUE(dir.Files().empty());
}

TEST(StateStoreTest, MissingDirectoryIsNotCreated) {
  ScopedTempDir dir;
  // The directory's path is formed but the directory is not made, so Save has nowhere to write.
  const auto store = MakeStore(dir.File("absent"));
  EXPECT_FALSE(store->Save("en_US", AdaptationState()));
  EXPECT_TRUE(dir.Files().empty());
}

}  // namespace
}  // namespace adaptation
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
