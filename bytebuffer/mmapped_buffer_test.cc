/*
 * Checks memory-mapped file buffers against a 10000-byte file that the fixture writes afresh for
 * each test. Successful opens are compared byte for byte with the in-memory copy, for the whole
 * file and for a subrange. The failure cases expect a null buffer together with one matching log
 * line.
 */
#include "bytebuffer/mmapped_buffer.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/file_util.h"
#include "gtest/gtest.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace {

constexpr int kError = 6;

class MmappedBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path();
    path_ = dir_ + "/data.bin";
    // The i / 256 term keeps 256-byte blocks from repeating: byte 0 is 0 but byte 4096 is 16, so a
    // mapping shifted by a whole page cannot compare equal.
    for (int i = 0; i < 10000; ++i) contents_.push_back(static_cast<char>(i * 7 + i / 256));
    ASSERT_TRUE(WriteFileAtomically(path_, contents_.data(), contents_.size()));
  }
  std::string Bytes(const MmappedBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size());
  }

  testing_util::ScopedTempDir temp_;
  std::string dir_;
  std::string path_;
  std::string contents_;
};

TEST_F(MmappedBufferTest, MapsTheWholeFileReadOnly) {
  std::unique_ptr<MmappedBuffer> buffer = MmappedBuffer::openBuffer(path_, false);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(Bytes(*buffer), contents_);
  EXPECT_FALSE(buffer->updatable());
  EXPECT_EQ(buffer->mutable_data(), nullptr);
}

TEST_F(MmappedBufferTest, MapsARangeAtAnUnalignedOffset) {
  // mmap takes only page-aligned file offsets; with 4096-byte pages, 5000 lies 904 bytes into the
  // second page.
  std::unique_ptr<MmappedBuffer> buffer = MmappedBuffer::openBuffer(path_, 5000, 4000, false);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(Bytes(*buffer), contents_.substr(5000, 4000));
}

TEST_F(MmappedBufferTest, UpdatableWritesNeverReachTheFile) {
  {
    // Bytes 4095 to 4104 straddle the 4096 boundary, so the two writes below land on different
    // pages.
    std::unique_ptr<MmappedBuffer> buffer = MmappedBuffer::openBuffer(path_, 4095, 10, true);
    ASSERT_NE(buffer, nullptr);
    ASSERT_NE(buffer->mutable_data(), nullptr);
    buffer->mutable_data()[0] = static_cast<uint8_t>(~contents_[4095]);
    buffer->mutable_data()[9] = static_cast<uint8_t>(~contents_[4104]);
    EXPECT_EQ(buffer->data()[0], static_cast<uint8_t>(~contents_[4095]));
  }
  // The buffer is already destroyed here, so a write flushed at unmapping would show too.
  std::string reread;
  ASSERT_TRUE(ReadFileToString(path_, &reread));
  EXPECT_EQ(reread, contents_);
}

TEST_F(MmappedBufferTest, EmptyFileGivesAnEmptyBuffer) {
  const std::string empty = dir_ + "/empty.bin";
  ASSERT_TRUE(WriteFileAtomically(empty, "", 0));
  // mmap rejects a zero length, yet an empty file must still count as success.
  std::unique_ptr<MmappedBuffer> buffer = MmappedBuffer::openBuffer(empty, true);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->size(), 0u);
  EXPECT_EQ(buffer->data(), nullptr);
}

TEST_F(MmappedBufferTest, FailuresGiveNullWithALogLine) {
  testing_util::ScopedLogCapture capture;
  EXPECT_EQ(MmappedBuffer::openBuffer(dir_ + "/missing", false), nullptr);
  EXPECT_EQ(capture.Count(kError, "DICT: Can't open the source. path=" + dir_ + "/missing errno=2"),
            1);
  // Ranges that leave the file would fault on access: refused.
  const int64_t ranges[][2] = {{9000, 1001}, {10001, 0}, {-1, 10}, {0, -1}, {1, 10000}};
  // {9000, 1001} ends one byte past 10000; {10001, 0} is empty but starts beyond the end.
  for (const auto& r : ranges) {
    capture.Clear();
    EXPECT_EQ(MmappedBuffer::openBuffer(path_, r[0], r[1], false), nullptr) << r[0];
    EXPECT_EQ(capture.Count(kError, "DICT: Requested range is outside the file."), 1) << r[0];
  }
  capture.Clear();
  EXPECT_EQ(MmappedBuffer::openBuffer(dir_, false), nullptr);  // a directory cannot be mapped
  EXPECT_EQ(capture.Count(kError, "DICT: Can't mmap dictionary. errno="), 1);
}

}  // namespace
