/*
 * Checks both persisters through their results and the bytes they leave behind. The memory tests
 * look at the target chunk after accepted and refused writes. The file tests start from a file
 * with known old contents and check that it changes only when a save is committed: after Close,
 * after a second Open, after destruction without Close, and after the writing process is killed.
 */
#include "quorra/engine/lib/storage_persister.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "gtest/gtest.h"
#include "quorra/engine/lib/mmap.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace quorra {
namespace engine {
namespace {

constexpr int kWarning = 5;  // platform log priority

std::string Contents(const std::string& path) {
  std::string contents;
  EXPECT_TRUE(ReadFileToString(path, &contents));
  return contents;
}

TEST(MemoryChunkStoragePersisterTest, AppendsToAFreshTarget) {
  MemoryChunk target;
  ASSERT_TRUE(target.Resize(4));
  // A second holder of the same bytes, to show that the persister's reset of its target does not
  // reach other chunks.
  MemoryChunk other = target;
  MemoryChunkStoragePersister persister(&target);
  EXPECT_EQ(0u, target.size());
  EXPECT_EQ(4u, other.size());  // another holder keeps the old bytes
  EXPECT_TRUE(persister.Write("abc", 3));
  EXPECT_TRUE(persister.Write("defghi", 6));
  EXPECT_TRUE(persister.Write(nullptr, 0));
  EXPECT_EQ("abcdefghi", std::string(target.data(), target.size()));
  // Nine bytes do not fit in 8, so the capacity is the next power of two.
  EXPECT_EQ(16u, target.capacity());

  EXPECT_FALSE(persister.Write("x", -1));
  EXPECT_FALSE(persister.Write(nullptr, 1));
  EXPECT_EQ(9u, target.size());
  EXPECT_TRUE(persister.Flush());
  EXPECT_TRUE(persister.Close());
  EXPECT_FALSE(persister.Close());
  EXPECT_FALSE(persister.Flush());
  EXPECT_FALSE(persister.Write("x", 1));
  EXPECT_EQ("abcdefghi", std::string(target.data(), target.size()));

  MemoryChunkStoragePersister detached(nullptr);
  EXPECT_FALSE(detached.Write("x", 1));
  EXPECT_FALSE(detached.Flush());
}

TEST(MemoryChunkStoragePersisterTest, RefusesToPassFourGibibytes) {
  MemoryChunk target;
  MemoryChunkStoragePersister persister(&target);
  // A target that already holds nearly 2^32 bytes (never read here).
  static const char kByte = 0;
  // Assigned after the persister is built, because its constructor resets the target. The
  // persister holds a pointer to `target`, so it sees the new chunk.
  target = MemoryChunk(new PointerWrapperMMap(&kByte, UINT32_MAX - 3));
  EXPECT_FALSE(persister.Write("12345678", 8));
  // The smallest refused write: 4294967292 + 4 is exactly 2^32, one more than a 32-bit size can
  // hold.
  EXPECT_FALSE(persister.Write("1234", 4));
  EXPECT_EQ(UINT32_MAX - 3, target.size());
}

class FileStoragePersisterTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("dictionary");
    ASSERT_TRUE(WriteFileAtomically(path_, "old contents", 12));
  }

  testing_util::ScopedTempDir dir_;
  std::string path_;
};

TEST_F(FileStoragePersisterTest, SavesSmallAndLargeWrites) {
  std::string expected;
  FileStoragePersister persister;
  ASSERT_TRUE(persister.Open(path_));
  // These pieces come to 23890 bytes, so they all wait in the 65536-byte buffer. The large write
  // that follows does not fit beside them: it forces the buffer out first and then bypasses it,
  // and "end" starts a new buffer. The final comparison therefore checks order across all three
  // paths.
  for (int i = 0; i < 5000; ++i) {
    const std::string piece = std::to_string(i) + ",";
    ASSERT_TRUE(persister.Write(piece.data(), static_cast<int32_t>(piece.size())));
    expected += piece;
  }
  const std::string large(200000, 'L');
  ASSERT_TRUE(persister.Write(large.data(), static_cast<int32_t>(large.size())));
  expected += large;
  ASSERT_TRUE(persister.Write("end", 3));
  expected += "end";
  EXPECT_TRUE(persister.Write("ignored", 0));
  EXPECT_FALSE(persister.Write("x", -1));
  EXPECT_TRUE(persister.Flush());
  EXPECT_EQ("old contents", Contents(path_));  // untouched until Close
  ASSERT_TRUE(persister.Close());
  EXPECT_EQ(expected, Contents(path_));
  struct stat st;
  ASSERT_EQ(0, stat(path_.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  // The temporary file was renamed over the target, so no second name is left in the directory.
  EXPECT_EQ(std::vector<std::string>{"dictionary"}, dir_.Files());
  // Closed: nothing more is taken.
  EXPECT_FALSE(persister.Write("x", 1));
  EXPECT_FALSE(persister.Flush());
  EXPECT_FALSE(persister.Close());
}

TEST_F(FileStoragePersisterTest, MissingDirectoryFailsEveryCall) {
  FileStoragePersister persister;
  EXPECT_FALSE(persister.Open(dir_.File("missing/dictionary")));
  EXPECT_FALSE(persister.Write("abc", 3));
  EXPECT_FALSE(persister.Flush());
  EXPECT_FALSE(persister.Close());
  FileStoragePersister never_opened;
  EXPECT_FALSE(never_opened.Write("abc", 3));
  EXPECT_FALSE(never_opened.Flush());
  EXPECT_FALSE(never_opened.Close());
}

TEST_F(FileStoragePersisterTest, WithoutCloseTheTargetIsUnchanged) {
  // Declared outside the inner block so that it is still capturing when the persister's destructor
  // logs at the end of that block.
  testing_util::ScopedLogCapture log;
  {
    FileStoragePersister persister;
    ASSERT_TRUE(persister.Open(path_));
    ASSERT_TRUE(persister.Write("new", 3));
    ASSERT_TRUE(persister.Flush());
  }
  EXPECT_EQ("old contents", Contents(path_));
  EXPECT_EQ(std::vector<std::string>{"dictionary"}, dir_.Files());
  EXPECT_EQ(1, log.Count(kWarning, "Save of " + path_ +
                                       " was not closed; its temporary file is dropped and the "
                                       "file is unchanged."));
}

TEST_F(FileStoragePersisterTest, OpenAgainCommitsTheSaveInProgress) {
  const std::string second = dir_.File("second");
  FileStoragePersister persister;
  ASSERT_TRUE(persister.Open(path_));
  ASSERT_TRUE(persister.Write("first", 5));
  ASSERT_TRUE(persister.Open(second));
  EXPECT_EQ("first", Contents(path_));
  ASSERT_TRUE(persister.Write("second", 6));
  ASSERT_TRUE(persister.Close());
  EXPECT_EQ("second", Contents(second));
}

// A rename replaces the directory entry, not the old file's data, which lives on while it is
// mapped. Writing into the file in place would change or cut short the bytes under the map.
TEST_F(FileStoragePersisterTest, LiveMapOfTheOldFileStaysWhole) {
  MemoryChunk old(FileMMap::Create(path_, MMAP_READ_ONLY, false, 0, nullptr));
  ASSERT_EQ(12u, old.size());
  FileStoragePersister persister;
  ASSERT_TRUE(persister.Open(path_));
  ASSERT_TRUE(persister.Write("x", 1));
  ASSERT_TRUE(persister.Close());
  EXPECT_EQ("x", Contents(path_));
  EXPECT_EQ("old contents", std::string(old.data(), old.size()));
}

TEST_F(FileStoragePersisterTest, WriterKilledMidSaveLeavesTheOldFile) {
  // The pipe lets the parent wait until the child has written its blocks, so the kill lands in
  // mid-save without a timed sleep.
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    FileStoragePersister persister;
    const std::string block(100000, 'n');
    // _exit ends the child without running the exit handlers and test code it inherited from the
    // parent.
    if (!persister.Open(path_)) _exit(1);
    // Each block is larger than the buffer, so it goes directly to the temporary file.
    for (int i = 0; i < 5; ++i) persister.Write(block.data(), static_cast<int32_t>(block.size()));
    persister.Flush();
    if (write(ready[1], "w", 1) != 1) _exit(1);
    for (;;) pause();  // killed here, in the middle of the save
  }
  // With the parent's write end closed, a child that dies early makes the read below return 0
  // instead of blocking forever.
  close(ready[1]);
  char byte;
  ASSERT_EQ(1, read(ready[0], &byte, 1));
  close(ready[0]);
  // SIGKILL cannot be caught, so no destructor in the child gets to remove the temporary file.
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  // Tells a child that was killed from one that left through _exit(1).
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ("old contents", Contents(path_));
  // A later save succeeds beside whatever the killed writer left.
  FileStoragePersister persister;
  ASSERT_TRUE(persister.Open(path_));
  ASSERT_TRUE(persister.Write("saved", 5));
  ASSERT_TRUE(persister.Close());
  EXPECT_EQ("saved", Contents(path_));
}

}  // namespace
}  // namespace engine
}  // namespace quorra
