/*
 * Runs the path and descriptor maps against real files in a temporary directory and checks bytes,
 * sizes and statuses. Path maps are followed through creation, remapping and release, with the
 * process's open descriptors counted to show that none leak. Descriptor maps are tried at offsets
 * inside a page and around the end of the file, and must leave the caller's descriptor open.
 * Writes through shared and private maps are told apart by reading the file again.
 */
#include "quorra/engine/lib/mmap.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "base/file_util.h"
#include "gtest/gtest.h"
#include "testing/temp_dir.h"
#include "util/memory/page_size.h"

namespace quorra {
namespace engine {
namespace {

// The count includes the "." and ".." entries and the descriptor opendir itself uses, so only the
// difference between two calls means anything.
int OpenDescriptorCount() {
  DIR* dir = opendir("/proc/self/fd");
  int count = 0;
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

std::string Contents(const std::string& path) {
  std::string contents;
  EXPECT_TRUE(ReadFileToString(path, &contents));
  return contents;
}

// Bytes whose value tells their offset.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  // i * 7 alone repeats every 256 bytes; i / 251 breaks that period. Offset 0 gives 0 while offset
  // 256 gives (1792 + 1) & 0xFF = 1, so a map that is off by 256 bytes is noticed.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

class MMapTest : public testing::Test {
 protected:
  testing_util::ScopedTempDir dir_;
};

TEST_F(MMapTest, MapsAnExistingFile) {
  const std::string path = dir_.File("data");
  ASSERT_TRUE(WriteFileAtomically(path, "contents", 8));
  MMapStatus status = MMAP_NO_FILE;
  std::unique_ptr<FileMMap> map(FileMMap::Create(path, MMAP_READ_ONLY, false, 0, &status));
  ASSERT_NE(nullptr, map);
  EXPECT_EQ(MMAP_MAPPED, status);
  EXPECT_EQ(MMAP_READ_ONLY, map->mode());
  EXPECT_EQ(8u, map->size());
  EXPECT_EQ("contents", std::string(map->data(), map->size()));
  EXPECT_GE(map->file_descriptor(), 0);
  EXPECT_NE(0, fcntl(map->file_descriptor(), F_GETFD) & FD_CLOEXEC);
  const int open_count = OpenDescriptorCount();
  // The second call finds fd_ already -1 and must not close anything again.
  map->Unmap();
  map->Unmap();
  EXPECT_EQ(-1, map->file_descriptor());
  EXPECT_EQ(nullptr, map->data());
  // open_count was taken while the file was mapped, hence one less now.
  EXPECT_EQ(open_count - 1, OpenDescriptorCount());
  // The object keeps its path, so it can be mapped again after Unmap.
  ASSERT_TRUE(map->Map(MMAP_READ_ONLY, &status));
  EXPECT_EQ("contents", std::string(map->data(), map->size()));
}

TEST_F(MMapTest, FailuresAndTheirStatuses) {
  const std::string empty = dir_.File("empty");
  ASSERT_TRUE(WriteFileAtomically(empty, "", 0));
  const std::string fifo = dir_.File("fifo");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  struct Case {
    std::string path;
    int mode;
    bool create;
    uint32_t size;
    MMapStatus expected;
  };
  // A missing path gives MMAP_NO_FILE or MMAP_ZERO_SIZE depending on `create`. The directory and
  // the FIFO do open, and are refused by the regular-file check after fstat. The unknown mode 3 is
  // rejected before the file is opened, so the empty file reports MMAP_OPEN_FAILED there, not
  // MMAP_STAT_FAILED.
  const Case cases[] = {
      {"", MMAP_READ_ONLY, true, 10, MMAP_EMPTY_PATH},
      {dir_.File("missing"), MMAP_READ_ONLY, false, 10, MMAP_NO_FILE},
      {dir_.File("missing"), MMAP_READ_ONLY, true, 0, MMAP_ZERO_SIZE},
      {dir_.File("no/such/dir"), MMAP_READ_ONLY, true, 10, MMAP_CREATE_FAILED},
      {empty, MMAP_READ_ONLY, false, 0, MMAP_STAT_FAILED},
      {dir_.path(), MMAP_READ_ONLY, false, 0, MMAP_STAT_FAILED},
      {fifo, MMAP_READ_ONLY, false, 0, MMAP_STAT_FAILED},  // refused, not waited on
      {empty, 3, false, 0, MMAP_OPEN_FAILED},
  };
  const int open_count = OpenDescriptorCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // No case expects this starting value, so a factory that forgot to set the status would be
    // caught.
    MMapStatus status = MMAP_MAPPED;
    EXPECT_EQ(nullptr, FileMMap::Create(c.path, c.mode, c.create, c.size, &status));
    EXPECT_EQ(c.expected, status);
    EXPECT_EQ(nullptr, FileMMap::Create(c.path, c.mode, c.create, c.size, nullptr));
  }
  EXPECT_EQ(open_count, OpenDescriptorCount());  // every descriptor closed
  EXPECT_EQ(access(dir_.File("missing").c_str(), F_OK), -1);
}

TEST_F(MMapTest, RefusesFilesOfFourGibibytesOrMore) {
  const std::string path = dir_.File("huge");
  // Cut to 32 bits these sizes would be 0 and 1; the second would pass for a valid one-byte file
  // if the check came after the cast.
  for (const off_t size : {off_t{1} << 32, (off_t{1} << 32) + 1}) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, ftruncate(fd, size));  // sparse: no space is used
    close(fd);
    MMapStatus status = MMAP_MAPPED;
    EXPECT_EQ(nullptr, FileMMap::Create(path, MMAP_READ_ONLY, false, 0, &status));
    EXPECT_EQ(MMAP_STAT_FAILED, status);
  }
}

TEST_F(MMapTest, CreatesAMissingFileExclusively) {
  const std::string path = dir_.File("new");
  MMapStatus status = MMAP_MAPPED;
  std::unique_ptr<FileMMap> map(FileMMap::Create(path, MMAP_READ_WRITE, true, 100, &status));
  ASSERT_NE(nullptr, map);
  EXPECT_EQ(MMAP_CREATED, status);
  EXPECT_EQ(100u, map->size());
  EXPECT_EQ(std::string(100, '\0'), std::string(map->data(), 100));
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  // Mode 1 writes reach the file.
  memcpy(map->data(), "written", 7);
  map.reset();
  EXPECT_EQ("written", Contents(path).substr(0, 7));

  // An existing file is mapped as it is, never truncated or resized.
  map.reset(FileMMap::Create(path, MMAP_COPY_ON_WRITE, true, 10, &status));
  ASSERT_NE(nullptr, map);
  EXPECT_EQ(MMAP_MAPPED, status);
  // The requested 10 is ignored: the exclusive create fails with EEXIST, and the size comes from
  // fstat.
  EXPECT_EQ(100u, map->size());
  // Mode 2 writes stay in memory.
  memcpy(map->data(), "private", 7);
  map.reset();
  EXPECT_EQ("written", Contents(path).substr(0, 7));

  // A planted link is not followed to create or truncate its target.
  const std::string link = dir_.File("link");
  const std::string target = dir_.File("target");
  ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
  // O_EXCL fails on the link itself with EEXIST, so Create goes on to Map. Its open does follow
  // the link, but without O_CREAT it finds no target and fails, leaving nothing behind.
  EXPECT_EQ(nullptr, FileMMap::Create(link, MMAP_READ_ONLY, true, 10, &status));
  EXPECT_EQ(-1, access(target.c_str(), F_OK));
}

TEST_F(MMapTest, DescriptorRangeFromInsideAPage) {
  const std::string path = dir_.File("data");
  const std::string bytes = Pattern(20000);
  ASSERT_TRUE(WriteFileAtomically(path, bytes.data(), bytes.size()));
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  MMapStatus status = MMAP_NO_FILE;
  std::unique_ptr<FileMMapByFileDescriptor> map(
      FileMMapByFileDescriptor::Create(fd, 5000, 100, MMAP_READ_ONLY, &status));
  ASSERT_NE(nullptr, map);
  EXPECT_EQ(MMAP_MAPPED, status);
  EXPECT_EQ(100u, map->size());
  EXPECT_EQ(bytes.substr(5000, 100), std::string(map->data(), 100));
  const size_t page = static_cast<size_t>(SystemPageSize());
  // With 4096-byte pages the mapping starts at 4096, 904 bytes before the range, and is 904 + 100
  // = 1004 bytes long.
  EXPECT_EQ(5000 % page + 100, map->map_length());
  EXPECT_EQ(map->data() - 5000 % page, map->map_start());
  if (page == 4096) {
    EXPECT_EQ(1004u, map->map_length());
  }
  // If this closed fd, fcntl would return -1, and -1 & ~FD_CLOEXEC is not 0.
  map.reset();
  // The descriptor is the caller's and still open.
  EXPECT_EQ(0, fcntl(fd, F_GETFD) & ~FD_CLOEXEC);
  close(fd);
}

TEST_F(MMapTest, DescriptorRangesAroundTheEndOfTheFile) {
  const std::string path = dir_.File("data");
  const int32_t size = 10000;  // not a multiple of the page size
  const std::string bytes = Pattern(size);
  ASSERT_TRUE(WriteFileAtomically(path, bytes.data(), bytes.size()));
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct Case {
    int32_t offset, length;
    MMapStatus expected;
  };
  // Length 0 passes Create, which refuses only negative values, and fails in Map. The offset is
  // checked before the length, so a pair with both negative reports the offset. 9999 + INT32_MAX
  // is 2147493646, which would turn negative in a signed 32-bit sum and slip under the file size.
  const Case cases[] = {
      {0, size, MMAP_MAPPED},
      {size - 10, 10, MMAP_MAPPED},
      {4095, 1, MMAP_MAPPED},
      {size - 10, 11, MMAP_RANGE_OUTSIDE_FILE},
      {size, 1, MMAP_RANGE_OUTSIDE_FILE},
      {size + 1, 1, MMAP_RANGE_OUTSIDE_FILE},
      {0, INT32_MAX, MMAP_RANGE_OUTSIDE_FILE},
      {size - 1, INT32_MAX, MMAP_RANGE_OUTSIDE_FILE},  // the sum passes 31 bits
      {INT32_MAX, INT32_MAX, MMAP_RANGE_OUTSIDE_FILE},
      {INT32_MAX, 1, MMAP_RANGE_OUTSIDE_FILE},
      {100, 0, MMAP_MAP_FAILED},
      {-1, 10, MMAP_NEGATIVE_OFFSET},
      {INT32_MIN, -1, MMAP_NEGATIVE_OFFSET},
      {0, -1, MMAP_NEGATIVE_LENGTH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << "+" << c.length);
    MMapStatus status = MMAP_CREATED;
    std::unique_ptr<FileMMapByFileDescriptor> map(
        FileMMapByFileDescriptor::Create(fd, c.offset, c.length, MMAP_READ_ONLY, &status));
    EXPECT_EQ(c.expected, status);
    if (c.expected != MMAP_MAPPED) {
      EXPECT_EQ(nullptr, map);
      continue;
    }
    ASSERT_NE(nullptr, map);
    // Every byte is read: a page past the end of the file would fault.
    ASSERT_EQ(static_cast<uint32_t>(c.length), map->size());
    EXPECT_EQ(0, memcmp(bytes.data() + c.offset, map->data(), map->size()));
  }
  close(fd);
}

TEST_F(MMapTest, DescriptorsThatAreNotFiles) {
  int pipe_fds[2];
  ASSERT_EQ(0, pipe(pipe_fds));
  MMapStatus status = MMAP_MAPPED;
  // fstat works on a pipe, so it is the regular-file check that refuses it.
  EXPECT_EQ(nullptr, FileMMapByFileDescriptor::Create(pipe_fds[0], 0, 1, MMAP_READ_ONLY, &status));
  EXPECT_EQ(MMAP_RANGE_OUTSIDE_FILE, status);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  // A closed or negative descriptor fails at fstat.
  for (int fd : {pipe_fds[0], -1}) {
    // The closed number gets as far as fstat, while -1 is stopped by the check before it. Their
    // statuses differ, so the test asks only that neither is MMAP_MAPPED.
    status = MMAP_MAPPED;
    EXPECT_EQ(nullptr, FileMMapByFileDescriptor::Create(fd, 0, 1, MMAP_READ_ONLY, &status));
    EXPECT_NE(MMAP_MAPPED, status);
  }
  // A read-only descriptor cannot be mapped for shared writing.
  const std::string path = dir_.File("data");
  ASSERT_TRUE(WriteFileAtomically(path, "abcdef", 6));
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(nullptr, FileMMapByFileDescriptor::Create(fd, 0, 6, MMAP_READ_WRITE, &status));
  EXPECT_EQ(MMAP_MAP_FAILED, status);
  std::unique_ptr<FileMMapByFileDescriptor> map(
      FileMMapByFileDescriptor::Create(fd, 1, 4, MMAP_COPY_ON_WRITE, &status));
  ASSERT_NE(nullptr, map);
  memcpy(map->data(), "XY", 2);
  // The range is "bcde"; only its first two bytes were overwritten.
  EXPECT_EQ("XYde", std::string(map->data(), 4));
  map.reset();
  close(fd);
  EXPECT_EQ("abcdef", Contents(path));
}

}  // namespace
}  // namespace engine
}  // namespace quorra
