#include "base/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace {

class FileUtilTest : public ::testing::Test {
 protected:
  std::vector<std::string> Entries() const { return temp_.Files(); }
  std::string Read(const std::string& path) {
    std::string contents;
    EXPECT_TRUE(ReadFileToString(path, &contents));
    return contents;
  }

  testing_util::ScopedTempDir temp_;
  const std::string dir_ = temp_.path();
};

TEST_F(FileUtilTest, WritesAndReplacesWithPrivateMode) {
  const std::string path = dir_ + "/model.bin";
  ASSERT_TRUE(WriteFileAtomically(path, "first", 5));
  EXPECT_EQ(Read(path), "first");
  ASSERT_TRUE(WriteFileAtomically(path, "second!", 7));
  EXPECT_EQ(Read(path), "second!");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Entries(), std::vector<std::string>{"model.bin"});  // no temporary left
  ASSERT_TRUE(WriteFileAtomically(path, "", 0));
  EXPECT_EQ(Read(path), "");
}

TEST_F(FileUtilTest, StreamsPiecesAndAbandonsWithoutCommit) {
  const std::string path = dir_ + "/streamed";
  {
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(path));
    ASSERT_TRUE(writer.Append("ab", 2));
    ASSERT_TRUE(writer.Append("cd", 2));
    ASSERT_TRUE(writer.Commit());
  }
  EXPECT_EQ(Read(path), "abcd");
  {
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(path));
    ASSERT_TRUE(writer.Append("zz", 2));
  }  // destroyed uncommitted
  EXPECT_EQ(Read(path), "abcd");
  EXPECT_EQ(Entries(), std::vector<std::string>{"streamed"});
}

TEST_F(FileUtilTest, ReplacesALinkInsteadOfWritingThroughIt) {
  const std::string victim = dir_ + "/victim";
  ASSERT_TRUE(WriteFileAtomically(victim, "keep", 4));
  const std::string path = dir_ + "/link";
  ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
  ASSERT_TRUE(WriteFileAtomically(path, "new", 3));
  EXPECT_EQ(Read(victim), "keep");
  EXPECT_EQ(Read(path), "new");
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(FileUtilTest, FailuresReportFalseAndLeaveTargetAlone) {
  testing_util::ScopedLogCapture capture;
  EXPECT_FALSE(WriteFileAtomically(dir_ + "/missing/dir/file", "x", 1));
  EXPECT_FALSE(WriteFileAtomically("", "x", 1));
  // A directory in the way: the rename fails and the temporary is removed.
  const std::string busy = dir_ + "/busy";
  ASSERT_EQ(mkdir(busy.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((busy + "/child").c_str(), 0700), 0);
  EXPECT_FALSE(WriteFileAtomically(busy, "x", 1));
  EXPECT_EQ(Entries(), std::vector<std::string>{"busy"});
  EXPECT_GE(capture.Count(6, "Cannot"), 3);
  AtomicFileWriter unopened;
  EXPECT_FALSE(unopened.Append("x", 1));
  EXPECT_FALSE(unopened.Commit());
}

void WriteUnderFileSizeLimit(const std::string& path) {
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit;
  limit.rlim_cur = limit.rlim_max = 4096;
  setrlimit(RLIMIT_FSIZE, &limit);
  std::string big(100000, 'x');
  _exit(WriteFileAtomically(path, big.data(), big.size()) ? 0 : 7);
}

// A short write (here: the file size limit) must not rename a truncated file
// over good data.
TEST_F(FileUtilTest, FailedWriteKeepsOldContents) {
  const std::string path = dir_ + "/data";
  ASSERT_TRUE(WriteFileAtomically(path, "good", 4));
  EXPECT_EXIT(WriteUnderFileSizeLimit(path), ::testing::ExitedWithCode(7), "Cannot write");
  EXPECT_EQ(Read(path), "good");
  EXPECT_EQ(Entries(), std::vector<std::string>{"data"});
}

// Temporaries of writers killed mid-save are removed by the next save of the
// same target; those of live writers, recent ones and other names are kept.
TEST_F(FileUtilTest, NextSaveRemovesAbandonedTemporaries) {
  const std::string path = dir_ + "/model";
  auto make = [&](const std::string& name, bool old) {
    const std::string full = dir_ + "/" + name;
    const int fd = open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    EXPECT_GE(fd, 0);
    if (old) {
      struct timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 3600, 0}};
      EXPECT_EQ(futimens(fd, times), 0);
    }
    return fd;
  };
  close(make("model.tmp.00000000000000aa", /*old=*/true));  // abandoned
  const int live = make("model.tmp.00000000000000bb", /*old=*/true);
  ASSERT_EQ(flock(live, LOCK_EX), 0);                        // a writer holds it
  close(make("model.tmp.00000000000000cc", /*old=*/false));  // just created
  close(make("model.tmp.short", /*old=*/true));              // not ours
  close(make("other.tmp.00000000000000dd", /*old=*/true));   // another target

  ASSERT_TRUE(WriteFileAtomically(path, "x", 1));
  std::vector<std::string> names = Entries();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"model", "model.tmp.00000000000000bb",
                                             "model.tmp.00000000000000cc", "model.tmp.short",
                                             "other.tmp.00000000000000dd"}));
  close(live);
}

TEST_F(FileUtilTest, ReadFileToStringOfMissingFileFails) {
  testing_util::ScopedLogCapture capture;
  std::string contents = "stale";
  EXPECT_FALSE(ReadFileToString(dir_ + "/nope", &contents));
  EXPECT_TRUE(contents.empty());
  EXPECT_EQ(capture.Count(6, "Cannot open"), 1);
}

}  // namespace
