/*
 * Runs ProtoStore against real files in a temporary directory and checks three things: the bytes
 * on disk, the message read back and the log lines. Expected files are framed by helpers that do
 * not call ProtoStore, so a format change made to both Read and Write still fails here. Damaged
 * files are built by altering one part of a good frame, which steers the read to one particular
 * check.
 */
#include "inputmethod/keyboard/decoder/base/proto_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/proto/decoder-adaptation.pb.h"
#include "inputmethod/keyboard/decoder/proto/wire_test_util.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"
#include "util/hash/crc.h"

namespace keyboard {
namespace decoder {
namespace {

using testing_util::ScopedLogCapture;
using testing_util::ScopedTempDir;
using wire_test::Hex;
using wire_test::Unhex;

// Severity numbers under which ScopedLogCapture counts LOG(INFO) and LOG(ERROR) lines.
constexpr int kInfo = 4;
constexpr int kError = 6;

// Returns an empty string for a file that cannot be opened as well as for an empty one. The
// callers compare with non-empty contents, so a missing file still fails the test.
std::string ReadFile(const std::string& path) {
  std::string bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) bytes.append(buffer, n);
  fclose(f);
  return bytes;
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper, and the
// calling test runs on.
void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  ASSERT_EQ(fclose(f), 0);
}

// The checksum as the format defines it, straight from the engine: the
// 8-byte seed "keyengin", then the payload, scrambled.
uint32_t ReferenceChecksum(const std::string& payload) {
  const CRC* crc = CRC::Default(32, 0);
  uint64_t lo, hi;
  crc->Empty(&lo, &hi);
  crc->Extend(&lo, &hi, "keyengin", 8);
  crc->Extend(&lo, &hi, payload.data(), payload.size());
  crc->Scramble(&lo, &hi);
  return static_cast<uint32_t>(lo);
}

// The magic is spelled out as bytes in file order. The checksum is a parameter so that a test can
// frame a payload with a wrong one.
std::string Framed(const std::string& payload, uint32_t checksum) {
  std::string bytes = Unhex("d7 7e cd 89") + payload;
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(checksum >> (8 * i)));
  return bytes;
}

class ProtoStoreTest : public ::testing::Test {
 protected:
  ProtoStoreTest() : store_(CRC::Default(32, 0), ProtoStore::kAdaptationStateMagic) {}

  AdaptationState Sample() {
    AdaptationState state;
    state.mutable_autocorrection_state()->set_literal_penalty(0.25f);
    state.mutable_autocorrection_state()->set_initialized(true);
    return state;
  }

  ScopedTempDir dir_;
  ProtoStore store_;
};

TEST_F(ProtoStoreTest, EmptyMessageIsTheEightByteFrame) {
  const std::string path = dir_.File("state.dat");
  ASSERT_TRUE(store_.Write(path, AdaptationState()));
  const std::string bytes = ReadFile(path);
  EXPECT_EQ(Hex(bytes), Hex(Framed("", ReferenceChecksum(""))));
  // Starts out filled, so the empty result shows that Read replaces old contents and does not
  // merge into them.
  AdaptationState read = Sample();
  EXPECT_TRUE(store_.Read(path, &read));
  EXPECT_EQ(read.ByteSizeLong(), 0u);
}

TEST_F(ProtoStoreTest, WrittenFileIsFramedPayloadWithModeAndNoTemporary) {
  const std::string path = dir_.File("state.dat");
  // A longer file left under the old temporary name must not leak into the
  // new one.
  WriteFile(path + ".tmp", std::string(300, 'x'));
  ScopedLogCapture capture;
  ASSERT_TRUE(store_.Write(path, Sample()));
  EXPECT_EQ(capture.Count(kInfo, "Saved successfully: '" + path + "'"), 1);

  const std::string bytes = ReadFile(path);
  const std::string payload = Sample().SerializeAsString();
  EXPECT_EQ(Hex(bytes), Hex(Framed(payload, ReferenceChecksum(payload))));
  std::string raw;
  // Cuts off the magic and the checksum, four bytes each, so that only the message bytes are
  // decoded.
  ASSERT_TRUE(wire_test::DecodeRaw(bytes.substr(4, bytes.size() - 8), &raw));
  // Field 1 is the submessage. Inside it, 0.25f appears as its bit pattern 0x3e800000 and the bool
  // as 1.
  EXPECT_EQ(raw, "1 {\n  1: 0x3e800000\n  2: 1\n}\n");

  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Readable and writable by the owner alone. ProtoStore passes no mode, so this comes from the
  // atomic file writer.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The planted state.dat.tmp is still there, so the write did not rename it into place, and no
  // temporary file of its own is left behind.
  EXPECT_EQ(dir_.Files(), (std::vector<std::string>{"state.dat", "state.dat.tmp"}));

  AdaptationState read;
  EXPECT_TRUE(store_.Read(path, &read));
  EXPECT_EQ(read.SerializeAsString(), payload);
  EXPECT_EQ(capture.Count(kInfo, "Loaded successfully: '" + path + "'"), 1);
}

TEST_F(ProtoStoreTest, DamagedFilesReadAsEmptyWithTheirLine) {
  const std::string payload = Sample().SerializeAsString();
  const std::string good = Framed(payload, ReferenceChecksum(payload));
  std::string flipped = good;
  // Offset 6 is the third payload byte. Size and magic still pass, so the read gets as far as the
  // checksum comparison.
  flipped[6] ^= 0x01;
  std::string little_endian_magic = good;
  // The checksum does not cover the magic, so swapping these four bytes leaves the magic test as
  // the one check that can fail.
  little_endian_magic.replace(0, 4, Unhex("89 cd 7e d7"));
  // Right frame and checksum around bytes that are no message.
  const std::string junk = Unhex("0a 05 01");
  const std::string unparsable = Framed(junk, ReferenceChecksum(junk));

  const struct {
    const char* name;
    std::string bytes;
    std::string line;  // after the path's position, see below
  } cases[] = {
      {"seven", good.substr(0, 7), "The storage file is too small: 7"},
      {"magic", little_endian_magic, "Magic value differs PATH (got: 89cd7ed7, wanted: d77ecd89)"},
      {"payload", flipped, "Checksum value differs PATH (got: "},
      {"unparsable", unparsable, "Failed to parse data from PATH"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.File(c.name);
    WriteFile(path, c.bytes);
    std::string line = c.line;
    // PATH is a placeholder for the file name, which is known only inside the loop. The size
    // message contains no path, so finding none is fine.
    const size_t at = line.find("PATH");
    if (at != std::string::npos) line.replace(at, 4, path);
    ScopedLogCapture capture;
    // Filled beforehand, so that each failure has to empty the message.
    AdaptationState read = Sample();
    EXPECT_FALSE(store_.Read(path, &read));
    EXPECT_EQ(read.ByteSizeLong(), 0u);
    EXPECT_EQ(capture.Count(kError, line), 1);
    // The damaged file is left for the next write to replace.
    EXPECT_EQ(ReadFile(path), c.bytes);
  }
}

TEST_F(ProtoStoreTest, ChecksumLineNamesComputedThenStored) {
  const std::string path = dir_.File("state.dat");
  // The payload is empty, so the computed side of the log line is the checksum of no bytes and
  // only the stored side is wrong.
  WriteFile(path, Framed("", 0x12ab));
  ScopedLogCapture capture;
  AdaptationState read;
  EXPECT_FALSE(store_.Read(path, &read));
  char expected[128];
  snprintf(expected, sizeof(expected), "(got: %x, wanted: 12ab)", ReferenceChecksum(""));
  EXPECT_EQ(capture.Count(kError, expected), 1);
}

TEST_F(ProtoStoreTest, EightByteFileWithRightFrameIsEmptyMessage) {
  const std::string path = dir_.File("state.dat");
  WriteFile(path, Framed("", ReferenceChecksum("")));
  AdaptationState read;
  // Zero payload bytes are a valid serialized message with no field set, not an error.
  EXPECT_TRUE(store_.Read(path, &read));
}

TEST_F(ProtoStoreTest, MissingUnreadableAndOversizedFiles) {
  ScopedLogCapture capture;
  AdaptationState read = Sample();
  const std::string missing = dir_.File("missing.dat");
  EXPECT_FALSE(store_.Read(missing, &read));
  EXPECT_EQ(read.ByteSizeLong(), 0u);
  EXPECT_EQ(capture.Count(kInfo, "File not found: '" + missing +
                                     "'.\n(This might be OK for example when a language is "
                                     "being loaded for the first time.)"),
            1);

  // A directory, and a file beyond the 4 MiB limit, are read failures.
  const std::string directory = dir_.File("directory");
  // Opening a directory for reading succeeds. ReadWholeFile then rejects it as not a regular file,
  // hence a read failure and not an open failure.
  ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
  EXPECT_FALSE(store_.Read(directory, &read));
  EXPECT_EQ(capture.Count(kError, "Failed to read data from '" + directory + "'"), 1);
  const std::string big = dir_.File("big.dat");
  WriteFile(big, "");
  // Sets the size without writing data. 4194305 bytes is one more than kMaxDataFileSize, which
  // itself is still accepted.
  ASSERT_EQ(truncate(big.c_str(), (4 << 20) + 1), 0);
  EXPECT_FALSE(store_.Read(big, &read));
  EXPECT_EQ(capture.Count(kError, "Failed to read data from '" + big + "'"), 1);

  // Uses a regular file as a directory, so open fails with ENOTDIR, which is 20 on Linux. ENOENT
  // would be logged as a missing file instead.
  const std::string not_a_directory = dir_.File("big.dat") + "/x.dat";
  EXPECT_FALSE(store_.Read(not_a_directory, &read));
  EXPECT_EQ(capture.Count(kError, "Cannot open fd for " + not_a_directory + " (20)"), 1);
}

TEST_F(ProtoStoreTest, WriteIntoMissingDirectoryFailsAndCreatesNothing) {
  const std::string path = dir_.File("absent") + "/state.dat";
  ScopedLogCapture capture;
  EXPECT_FALSE(store_.Write(path, Sample()));
  EXPECT_EQ(capture.Count(kError, "Cannot write data to " + path), 1);
  // The missing parent directory is not created either.
  EXPECT_TRUE(dir_.Files().empty());
}

}  // namespace
}  // namespace decoder
}  // namespace keyboard
