// A process killed while it saves a model leaves the old file or the new
// one, whole, never a mix or a cut file.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/lm/dynamic/dynamic_lm.h"
#include "inputmethod/keyboard/decoder/lm/dynamic/dynamic_lm_test_util.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace decoder {
namespace lm {
namespace {

void Learn(DynamicLm* model, int words, int offset) {
  std::string previous;
  for (int i = 0; i < words; ++i) {
    const std::string word = "w" + std::to_string(offset + i);
    model->IncrementNgram(word, previous, 1 + i % 3, 0, static_cast<uint32_t>(i));
    previous = word;
  }
}

TEST(DynamicLmKillTest, AKillDuringSaveLeavesTheOldOrTheNewFileWhole) {
  ScratchDir dir;
  const std::string path = dir.File("model");
  DynamicLm old_model(Descriptor(path), 3, -10.0f, 100000);
  Learn(&old_model, 2000, 0);
  ASSERT_TRUE(old_model.Save(path, false));
  const std::vector<uint8_t> old_bytes = ReadBytes(path);

  // The new model is large enough that a save takes a while.
  DynamicLm new_model(Descriptor(path), 3, -10.0f, 100000);
  Learn(&new_model, 40000, 0);
  const std::string reference = dir.File("reference");
  ASSERT_TRUE(new_model.Save(reference, false));
  const std::vector<uint8_t> new_bytes = ReadBytes(reference);
  ASSERT_TRUE(new_model.Save(reference, true));
  const std::vector<uint8_t> new_compact_bytes = ReadBytes(reference);
  unlink(reference.c_str());

  std::mt19937 random(7);
  int old_seen = 0;
  int new_seen = 0;
  for (int round = 0; round < 40; ++round) {
    ASSERT_TRUE(WriteFileAtomically(path, old_bytes.data(), old_bytes.size()));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Save over and over until killed.
      for (int i = 0;; ++i) new_model.Save(path, i % 2 == 1);
    }
    usleep(std::uniform_int_distribution<useconds_t>(0, 30000)(random));
    ASSERT_EQ(0, kill(child, SIGKILL));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status));

    const std::vector<uint8_t> bytes = ReadBytes(path);
    if (bytes == old_bytes) {
      ++old_seen;
    } else {
      ASSERT_TRUE(bytes == new_bytes || bytes == new_compact_bytes)
          << "round " << round << ": " << bytes.size() << " bytes";
      ++new_seen;
    }
    DynamicLm loaded(Descriptor(path), 3, -10.0f, 100000);
    ASSERT_TRUE(loaded.LoadFromFile(path)) << "round " << round;
    // A killed save leaves at most its temporary file behind.
    for (const std::string& name : dir.Files()) {
      if (name != "model") {
        EXPECT_EQ(0u, name.find("model.tmp.")) << name;
      }
    }
  }
  EXPECT_EQ(40, old_seen + new_seen);
  std::cout << "old file " << old_seen << " times, new file " << new_seen << " times\n";
}

}  // namespace
}  // namespace lm
}  // namespace decoder
}  // namespace keyboard
