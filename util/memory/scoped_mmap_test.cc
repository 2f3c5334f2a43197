/*
 * Maps generated files and checks the view, the mapping around it and the warnings that failures
 * log. Each byte of a generated file follows from its position, so a view that starts at the wrong
 * offset shows wrong content. Log lines are captured and counted, which also proves that an empty
 * range is silent. A munmap replacement produces the one failure that ordinary files cannot easily
 * provoke.
 */
#include "util/memory/scoped_mmap.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/malloc_hook.h"
#include "gtest/gtest.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"
#include "util/memory/page_size.h"

namespace {

constexpr int kWarning = 5;

// A file of `size` bytes, byte i holding i * 7 mod 251.
class MappedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path();
  }
  std::string MakeFile(const std::string& name, size_t size) {
    const std::string path = dir_ + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    for (size_t i = 0; i < size; ++i) std::fputc(Byte(i), f);
    std::fclose(f);
    return path;
  }
  // The pattern repeats every 251 bytes, which does not divide a page, so being off by one
  // 4096-byte page is noticed: it shifts the value by 58 modulo 251. Byte(5000) is 35000 % 251 =
  // 111.
  static int Byte(size_t i) { return static_cast<int>(i * 7 % 251); }

  testing_util::ScopedTempDir temp_;
  std::string dir_;
};

TEST(SystemPageSizeTest, IsTheSystemsPageSize) {
  EXPECT_EQ(SystemPageSize(), static_cast<int>(sysconf(_SC_PAGESIZE)));
}

TEST_F(MappedFileTest, RegionAtAnUnalignedOffset) {
  const std::string path = MakeFile("data", 3 * 4096 + 10);
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ScopedMmap map;
  const unsigned char* view = static_cast<const unsigned char*>(
      map.MapFileRegion(fd, 5000, 100, 4096, PROT_READ, MAP_PRIVATE));
  close(fd);  // the map keeps the file
  ASSERT_NE(view, nullptr);
  // Mapped from file offset 4096; the view is 904 bytes into the mapping.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(map.mapped_address()) % 4096, 0u);
  EXPECT_EQ(view, static_cast<unsigned char*>(map.mapped_address()) + 904);
  // The 904 bytes of slack plus the 100 requested; the length is not rounded up to whole pages.
  EXPECT_EQ(map.mapped_length(), 1004u);
  EXPECT_EQ(map.data(), view);
  EXPECT_EQ(map.size(), 100u);
  for (size_t i = 0; i < 100; ++i) ASSERT_EQ(view[i], Byte(5000 + i));
}

TEST_F(MappedFileTest, MapFileByPath) {
  const std::string path = MakeFile("data", 2 * 4096 + 123);
  ScopedMmap map;
  // With 4096-byte pages this offset is one past a boundary, so the view starts one byte into the
  // mapping.
  ASSERT_TRUE(map.MapFile(path, 4097, 2000));
  const unsigned char* view = static_cast<const unsigned char*>(map.data());
  ASSERT_EQ(map.size(), 2000u);
  // MapFile aligns to the system's page size, whereas the test above passes 4096 itself.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(map.mapped_address()) % SystemPageSize(), 0u);
  for (size_t i = 0; i < 2000; ++i) ASSERT_EQ(view[i], Byte(4097 + i));

  // The whole file; the earlier map is released first.
  ASSERT_TRUE(map.MapFile(path));
  ASSERT_EQ(map.size(), 2 * 4096u + 123);
  view = static_cast<const unsigned char*>(map.data());
  EXPECT_EQ(view[0], Byte(0));
  EXPECT_EQ(view[map.size() - 1], Byte(map.size() - 1));

  // Up to the end from an offset.
  ASSERT_TRUE(map.MapFile(path, 8000));
  // The file has 8315 bytes, so 315 remain.
  EXPECT_EQ(map.size(), 2 * 4096u + 123 - 8000);
}

TEST_F(MappedFileTest, EmptyMissingAndOutOfRange) {
  const std::string empty = MakeFile("empty", 0);
  const std::string small = MakeFile("small", 100);
  testing_util::ScopedLogCapture capture;

  ScopedMmap map;
  EXPECT_TRUE(map.MapFile(empty));  // nothing to map is not a failure
  EXPECT_EQ(map.data(), nullptr);
  EXPECT_EQ(map.size(), 0u);
  EXPECT_EQ(map.mapped_address(), nullptr);
  EXPECT_EQ(capture.lines().size(), 0u);

  EXPECT_FALSE(map.MapFile(dir_ + "/missing"));
  EXPECT_EQ(capture.Count(kWarning, "Failed to open " + dir_ + "/missing for mapping: "), 1);

  struct Case {
    uint64_t offset;
    uint64_t length;
  };
  // In a file of 100 bytes the first two ranges end at 101, one byte too far. The next two start
  // past the end, which is refused even for an empty range. The last length is one below
  // kToEndOfFile, so it is taken as a real length and not as the marker.
  const Case outside[] = {
      {0, 101}, {50, 51}, {101, ScopedMmap::kToEndOfFile}, {101, 0}, {1, UINT64_MAX - 1}};
  for (const Case& c : outside) {
    SCOPED_TRACE(c.offset);
    // Cleared for each case, so that the count below means exactly one warning per refusal.
    capture.Clear();
    EXPECT_FALSE(map.MapFile(small, c.offset, c.length));
    EXPECT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(map.data(), nullptr);
  }
  // Offset 100 equals the file size and is therefore not past the end; the length becomes 0.
  EXPECT_TRUE(map.MapFile(small, 100));  // the empty range at the very end
  EXPECT_EQ(map.size(), 0u);

  capture.Clear();
  // Opening a directory read-only succeeds, so it is the file type check that turns it down.
  EXPECT_FALSE(map.MapFile(dir_));  // a directory
  EXPECT_EQ(capture.Count(kWarning, "Not a regular file: "), 1);
}

TEST_F(MappedFileTest, FailedMapLeavesTheObjectEmpty) {
  const std::string path = MakeFile("data", 100);
  const int fd = open(path.c_str(), O_WRONLY);  // cannot back a readable map
  ASSERT_GE(fd, 0);
  testing_util::ScopedLogCapture capture;
  {
    ScopedMmap map;
    EXPECT_EQ(map.MapFileRegion(fd, 0, 10, 4096, PROT_READ, MAP_SHARED), nullptr);
    EXPECT_EQ(map.mapped_address(), nullptr);
    EXPECT_EQ(map.mapped_length(), 0u);
    // Negative offsets are refused rather than mapped from before the file.
    EXPECT_EQ(map.MapFileRegion(fd, -5, 10, 4096, PROT_READ, MAP_SHARED), nullptr);
  }  // the destructor has nothing to unmap
  close(fd);
  EXPECT_EQ(capture.Count(kWarning, "Failed to map file region 0 length 10"), 1);
  EXPECT_EQ(capture.Count(kWarning, "Failed to map file region -5 length 10"), 1);
  EXPECT_EQ(capture.lines().size(), 2u);
}

// Stands in for munmap while it is registered: releases nothing and reports -1 with EINVAL.
bool FailingMunmap(const void*, size_t, int* result) {
  errno = EINVAL;
  *result = -1;
  return true;
}

TEST_F(MappedFileTest, FailedUnmapIsLogged) {
  const std::string path = MakeFile("data", 100);
  ScopedMmap map;
  ASSERT_TRUE(map.MapFile(path));
  // Kept here because Unmap clears the address even when it fails, and the test still needs it for
  // the message and the release.
  void* address = map.mapped_address();
  testing_util::ScopedLogCapture capture;
  ASSERT_TRUE(MallocHook::AddMunmapReplacement(&FailingMunmap));
  map.Unmap();
  // Removed before the test ends, so that later unmaps in this process are real again.
  ASSERT_TRUE(MallocHook::RemoveMunmapReplacement(&FailingMunmap));
  EXPECT_EQ(map.mapped_address(), nullptr);
  char expected[128];
  std::snprintf(expected, sizeof(expected), "Failed to unmap address %p size 100 errno=%d", address,
                EINVAL);
  EXPECT_EQ(capture.Count(kWarning, expected), 1);
  munmap(address, 100);  // really release it
}

TEST(ScopedMmapDeathTest, PreconditionsAreFatal) {
  // This style runs the test binary afresh for each death test instead of continuing in a forked
  // child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScopedMmap map;
  EXPECT_DEATH(map.MapFileRegion(-1, 0, 10, 4096, PROT_READ, MAP_PRIVATE),
               "Check failed: file_descriptor >= 0 ");
  // Descriptor 0 passes the first check, so the call gets as far as the check on the size. The
  // next case gives a size as well and reaches the alignment.
  EXPECT_DEATH(map.MapFileRegion(0, 0, 0, 4096, PROT_READ, MAP_PRIVATE), "Check failed: size ");
  EXPECT_DEATH(map.MapFileRegion(0, 0, 10, 0, PROT_READ, MAP_PRIVATE), "Check failed: alignment ");
}

}  // namespace
