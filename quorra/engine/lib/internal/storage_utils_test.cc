/*
 * Checks the mapping helpers against real files in a temporary directory, and the range helper
 * against a table. The fixture writes one file of 11 bytes and one of none; the tests map them,
 * then try inputs that cannot be mapped and look at the returned chunk, the captured warnings and
 * the number of open descriptors.
 */
#include "quorra/engine/lib/internal/storage_utils.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "base/file_util.h"
#include "gtest/gtest.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace quorra {
namespace engine {
namespace {

constexpr int kWarning = 5;  // platform log priority

using Range = std::pair<int32_t, int32_t>;

// The count includes the directory's own descriptor and the "." and ".." entries, so only the
// difference between two calls means something.
int OpenDescriptorCount() {
  DIR* dir = opendir("/proc/self/fd");
  int count = 0;
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

// An empty chunk has null data, which is kept away from the std::string constructor.
std::string Bytes(const MemoryChunk& chunk) {
  return chunk.size() == 0 ? std::string() : std::string(chunk.data(), chunk.size());
}

class StorageUtilsTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("model");
    ASSERT_TRUE(WriteFileAtomically(path_, "model bytes", 11));
    empty_ = dir_.File("empty");
    ASSERT_TRUE(WriteFileAtomically(empty_, "", 0));
  }

  testing_util::ScopedTempDir dir_;
  std::string path_;
  std::string empty_;
};

TEST_F(StorageUtilsTest, LoadFromFile) {
  MemoryChunk chunk;
  ASSERT_TRUE(LoadMemoryChunkFromFile(path_, &chunk));
  EXPECT_EQ("model bytes", Bytes(chunk));
  // Counted after the successful load, so anything that map holds open is in both totals and only
  // the failed loads can change them.
  const int open_count = OpenDescriptorCount();
  for (const std::string& bad : {empty_, dir_.File("missing"), std::string(), dir_.path()}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(LoadMemoryChunkFromFile(bad, &chunk));
    EXPECT_EQ("model bytes", Bytes(chunk));
  }
  EXPECT_EQ(open_count, OpenDescriptorCount());
  EXPECT_FALSE(LoadMemoryChunkFromFile(path_, nullptr));
}

TEST_F(StorageUtilsTest, CreateFromFileWarnsOnFailure) {
  testing_util::ScopedLogCapture log;
  EXPECT_EQ("model bytes", Bytes(CreateMemoryChunkFromFile(path_)));
  EXPECT_EQ(0, log.Count(kWarning, "Cannot create mmap"));
  const MemoryChunk chunk = CreateMemoryChunkFromFile(empty_);
  EXPECT_EQ(0u, chunk.size());
  EXPECT_EQ(nullptr, chunk.data());
  EXPECT_EQ(1, log.Count(kWarning, "Cannot create mmap from the file: " + empty_));
}

TEST_F(StorageUtilsTest, CreateFromFdWarnsOnFailure) {
  const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  testing_util::ScopedLogCapture log;
  // Offset 6 skips "model ", so the 5 bytes left are "bytes"; the offset need not be a multiple of
  // the page size.
  EXPECT_EQ("bytes", Bytes(CreateMemoryChunkFromFd(fd, 6, 5)));
  EXPECT_EQ(0, log.Count(kWarning, "Cannot create mmap"));
  // In the 11-byte file, 6 + 6 and 11 + 1 both end at 12, one past the end; the other two have a
  // negative offset and a negative length.
  for (const auto& range : {Range(6, 6), Range(11, 1), Range(-1, 1), Range(0, -1)}) {
    log.Clear();
    const MemoryChunk chunk = CreateMemoryChunkFromFd(fd, range.first, range.second);
    EXPECT_EQ(0u, chunk.size());
    EXPECT_EQ(1, log.Count(kWarning, "Cannot create mmap from fd: " + std::to_string(fd)));
  }
  close(fd);
}

TEST(IntersectRangesTest, Cases) {
  struct Case {
    Range a, b;
    bool overlap;
    Range expected;
  };
  const Case cases[] = {
      {{0, 10}, {5, 15}, true, {5, 10}},
      {{5, 15}, {0, 10}, true, {5, 10}},
      {{0, 10}, {2, 3}, true, {2, 3}},
      {{0, 5}, {5, 10}, false, {}},  // half open: touching ranges share nothing
      {{0, 5}, {7, 10}, false, {}},
      {{3, 3}, {0, 10}, false, {}},
      {{-10, -2}, {-5, 0}, true, {-5, -2}},
  };
  for (const Case& c : cases) {
    // No case yields {99, 99}, so finding it afterwards shows that out was not written.
    Range out(99, 99);
    EXPECT_EQ(c.overlap, IntersectRanges(c.a, c.b, &out));
    EXPECT_EQ(c.overlap ? c.expected : Range(99, 99), out);
    EXPECT_EQ(c.overlap, IntersectRanges(c.a, c.b, nullptr));
  }
}

}  // namespace
}  // namespace engine
}  // namespace quorra
