#include "base/file_util.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "gtest/gtest-spi.h"
#include "gtest/gtest.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace {

// Fault injection for the directory reads of this binary. While armed, the
// C library's readdir fails once with EOVERFLOW, as the 32-bit one does on
// directories whose positions need 64 bits: right after it has returned the
// entry named `g_readdir_fail_after`, or at the first call when that is
// empty.
std::atomic<bool> g_readdir_armed{false};
std::string g_readdir_fail_after;
std::atomic<bool> g_readdir_fail_next{false};

class ScopedReaddirFailure {
 public:
  explicit ScopedReaddirFailure(const std::string& after = "") {
    g_readdir_fail_after = after;
    g_readdir_fail_next = after.empty();
    g_readdir_armed = true;
  }
  ~ScopedReaddirFailure() { g_readdir_armed = false; }
  bool fired() const { return !g_readdir_armed; }
};

}  // namespace

// This binary's own definition of readdir comes before the C library's. Under
// _FILE_OFFSET_BITS=64 the header names it readdir64, on every target.
extern "C" struct dirent* readdir(DIR* dir) {
  using Readdir = struct dirent* (*)(DIR*);
#if defined(__USE_FILE_OFFSET64)
  static const Readdir real = reinterpret_cast<Readdir>(dlsym(RTLD_NEXT, "readdir64"));
#else
  static const Readdir real = reinterpret_cast<Readdir>(dlsym(RTLD_NEXT, "readdir"));
#endif
  if (g_readdir_armed && g_readdir_fail_next) {
    g_readdir_armed = false;
    errno = EOVERFLOW;
    return nullptr;
  }
  struct dirent* entry = real(dir);
  if (g_readdir_armed && entry != nullptr && g_readdir_fail_after == entry->d_name) {
    g_readdir_fail_next = true;
  }
  return entry;
}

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

// Entries other than "." and "..", in any order.
TEST_F(FileUtilTest, ReadDirectoryNamesListsEntries) {
  ASSERT_TRUE(WriteFileAtomically(dir_ + "/b", "", 0));
  ASSERT_TRUE(WriteFileAtomically(dir_ + "/a", "", 0));
  ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0700), 0);
  std::vector<std::string> names = {"stale"};
  ASSERT_TRUE(ReadDirectoryNames(dir_, &names));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "sub"}));

  testing_util::ScopedLogCapture capture;
  EXPECT_FALSE(ReadDirectoryNames(dir_ + "/missing", &names));
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(capture.Count(6, "Cannot open directory " + dir_ + "/missing"), 1);
}

// A read that fails is reported, never taken for the end of the directory.
TEST_F(FileUtilTest, ReadDirectoryNamesReportsAFailedRead) {
  ASSERT_TRUE(WriteFileAtomically(dir_ + "/a", "", 0));
  ASSERT_TRUE(WriteFileAtomically(dir_ + "/b", "", 0));
  testing_util::ScopedLogCapture capture;
  std::vector<std::string> names;
  {
    ScopedReaddirFailure failure;
    EXPECT_FALSE(ReadDirectoryNames(dir_, &names));
    EXPECT_TRUE(failure.fired());
  }
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(capture.Count(6, "Cannot read directory " + dir_ + ": Value too large"), 1);
  {
    ScopedReaddirFailure failure("a");
    EXPECT_FALSE(ReadDirectoryNames(dir_, &names));
    EXPECT_TRUE(failure.fired());
  }
  EXPECT_EQ(std::count(names.begin(), names.end(), "a"), 1);  // read before the failure
  EXPECT_EQ(capture.Count(6, "Cannot read directory"), 2);
  // The test helper's listing fails the test rather than showing no files.
  {
    ScopedReaddirFailure failure;
    EXPECT_NONFATAL_FAILURE(temp_.Files(), "cannot read the directory");
  }
}

// A save whose directory cannot be read to its end removes no abandoned
// temporary (not even those read before the failure), says so, and still
// saves; the next save cleans up.
TEST_F(FileUtilTest, SaveLeavesTemporariesWhenTheDirectoryCannotBeRead) {
  const std::string path = dir_ + "/model";
  const std::string abandoned = "model.tmp.00000000000000aa";
  {
    const int fd = open((dir_ + "/" + abandoned).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    struct timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 3600, 0}};
    EXPECT_EQ(futimens(fd, times), 0);
    close(fd);
  }
  testing_util::ScopedLogCapture capture;
  {
    ScopedReaddirFailure failure(abandoned);
    ASSERT_TRUE(WriteFileAtomically(path, "x", 1));
    EXPECT_TRUE(failure.fired());
  }
  EXPECT_EQ(capture.Count(6, "Cannot read directory " + dir_ +
                                 ": Value too large for defined data type; abandoned "
                                 "temporaries of " + path + " are left in place"),
            1);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"model", abandoned}));
  EXPECT_EQ(Read(path), "x");
  ASSERT_TRUE(WriteFileAtomically(path, "y", 1));
  EXPECT_EQ(Entries(), std::vector<std::string>{"model"});
}

// Files past 2 GiB (and 4 GiB) have their true sizes and offsets on every
// target: the build uses 64-bit file offsets. The file is sparse.
TEST_F(FileUtilTest, OffsetsPastFourGiB) {
  const std::string path = dir_ + "/sparse";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const int64_t size = (int64_t{5} << 30) + 3;
  ASSERT_EQ(ftruncate(fd, size), 0) << std::strerror(errno);
  EXPECT_EQ(lseek(fd, 0, SEEK_END), size);
  ASSERT_EQ(pwrite(fd, "z", 1, size - 1), 1);
  char c = 0;
  ASSERT_EQ(pread(fd, &c, 1, size - 1), 1);
  EXPECT_EQ(c, 'z');
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_size, size);
  close(fd);
}

TEST_F(FileUtilTest, ReadFileToStringOfMissingFileFails) {
  testing_util::ScopedLogCapture capture;
  std::string contents = "stale";
  EXPECT_FALSE(ReadFileToString(dir_ + "/nope", &contents));
  EXPECT_TRUE(contents.empty());
  EXPECT_EQ(capture.Count(6, "Cannot open"), 1);
}

}  // namespace
