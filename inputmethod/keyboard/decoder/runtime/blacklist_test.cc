/*
 * Checks Blacklist through the files it writes and reads as well as through its answers. Time
 * comes from TestClockBlacklist, so a test sets `now` before each call whose stamp matters. Stamps
 * have no accessor; Saved therefore writes the table out and parses the file to see them, while
 * FileOf goes the other way and builds a valid file for Load. The remaining tests pin the bytes on
 * disk, the eviction order, the log line of each kind of failed load, and behaviour under
 * concurrent use.
 */
#include "inputmethod/keyboard/decoder/runtime/blacklist.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/proto/blacklist.pb.h"
#include "inputmethod/keyboard/decoder/proto/wire_test_util.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"
#include "util/hash/crc.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

using testing_util::ScopedLogCapture;
using testing_util::ScopedTempDir;
using wire_test::Hex;
using wire_test::Unhex;

constexpr int kInfo = 4;
constexpr int kError = 6;

// Replaces the clock by a settable value. It is atomic because the threaded test advances it while
// other threads read it through Now.
class TestClockBlacklist : public Blacklist {
 public:
  uint32_t Now() override { return now.load(); }
  std::atomic<uint32_t> now{1000};
};

// A file that cannot be opened gives an empty string, the same as an empty file.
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

// The ASSERT macros return from this helper only; the calling test is marked failed but goes on.
// fclose is checked because buffered bytes may reach the file only then.
void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  ASSERT_EQ(fclose(f), 0);
}

std::string LittleEndian64(int64_t value) {
  std::string bytes;
  // Lowest byte first, shifting as unsigned so that negative stamps are well defined: 1000 gives
  // e8 03 and six zero bytes.
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>(static_cast<uint64_t>(value) >> (8 * i)));
  return bytes;
}

class BlacklistTest : public ::testing::Test {
 protected:
  // The words and stored stamps that a save writes.
  std::map<std::string, int64_t> Saved(Blacklist* blacklist) {
    std::map<std::string, int64_t> words;
    // The file stays in dir_ after the call; StampsPast2038StayNewest loads it again.
    const std::string path = dir_.File("saved");
    EXPECT_TRUE(blacklist->Save(path));
    BlacklistData data;
    EXPECT_TRUE(data.ParseFromString(ReadFile(path)));
    for (const BlacklistRecord& r : data.records()) words[r.word()] = r.timestamp();
    return words;
  }

  // A file of `records` with a valid checksum.
  std::string FileOf(const std::vector<std::pair<std::string, int64_t>>& records) {
    BlacklistData data;
    for (const auto& [word, stamp] : records) {
      BlacklistRecord* r = data.add_records();
      r->set_word(word);
      r->set_timestamp(stamp);
    }
    // Computed once all records are in, since their number and contents are covered. The checksum
    // field itself is not, so setting it last does not invalidate the result.
    data.set_checksum(blacklist_.ComputeChecksum(data));
    return data.SerializeAsString();
  }

  ScopedTempDir dir_;
  TestClockBlacklist blacklist_;
};

TEST_F(BlacklistTest, OneWordFileIsPinned) {
  blacklist_.now = 1000;
  ASSERT_TRUE(blacklist_.Add("abc"));
  const std::string path = dir_.File("en.blacklist");
  ASSERT_TRUE(blacklist_.Save(path));
  const std::string bytes = ReadFile(path);

  // The checksum from its recipe, straight from the CRC engine.
  const CRC* crc = CRC::Default(32, 0);
  uint64_t lo, hi;
  crc->Empty(&lo, &hi);
  // Seed, record count, word and stamp: 8 + 8 + 3 + 8 = 27 bytes. Any change to this sequence
  // would make existing files fail their checksum.
  const std::string covered = "keyengin" + LittleEndian64(1) + "abc" + LittleEndian64(1000);
  crc->Extend(&lo, &hi, covered.data(), covered.size());
  crc->Scramble(&lo, &hi);
  const uint32_t checksum = static_cast<uint32_t>(lo);
  std::string expected = "\x0d";
  for (int i = 0; i < 4; ++i) expected.push_back(static_cast<char>(checksum >> (8 * i)));
  // The stamp is a varint: 1000 = 7 * 128 + 104, so the low seven bits with the continuation bit
  // give e8 and 07 follows.
  expected += Unhex("12 08 0a 03 61 62 63 10 e8 07");
  EXPECT_EQ(Hex(bytes), Hex(expected));

  std::string raw;
  ASSERT_TRUE(wire_test::DecodeRaw(bytes, &raw));
  char fixed[32];
  snprintf(fixed, sizeof(fixed), "0x%08x", checksum);
  // The same bytes seen as fields: the checksum in field 1, the record in field 2 with its word
  // and stamp.
  EXPECT_EQ(raw, std::string("1: ") + fixed + "\n2 {\n  1: \"abc\"\n  2: 1000\n}\n");

  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits; what remains must let the owner alone read and write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The saved file is the only one in the directory, so no temporary file remains.
  EXPECT_EQ(dir_.Files(), std::vector<std::string>{"en.blacklist"});

  TestClockBlacklist loaded;
  ASSERT_TRUE(loaded.Load(path));
  EXPECT_EQ(loaded.GetWords(), std::set<std::string>{"abc"});
}

TEST_F(BlacklistTest, GreylistIsReadButNeverWritten) {
  BlacklistData data;
  data.add_records()->set_word("x");
  data.mutable_records(0)->set_timestamp(5);
  data.add_greylist_records()->set_word("grey");
  data.mutable_greylist_records(0)->set_value(0.5f);
  // ComputeChecksum skips greylist records, so the file is valid although it holds one.
  data.set_checksum(blacklist_.ComputeChecksum(data));
  const std::string path = dir_.File("in");
  WriteFile(path, data.SerializeAsString());
  ASSERT_TRUE(blacklist_.Load(path));
  ASSERT_TRUE(blacklist_.Save(path));
  std::string raw;
  ASSERT_TRUE(wire_test::DecodeRaw(ReadFile(path), &raw));
  // The stamp is still 5 and not the clock's 1000: loading keeps the stamps of the file.
  EXPECT_NE(raw.find("2 {\n  1: \"x\"\n  2: 5\n}\n"), std::string::npos) << raw;
  EXPECT_EQ(raw.find("3 {"), std::string::npos) << raw;
}

TEST_F(BlacklistTest, WordLengthLimit) {
  EXPECT_TRUE(blacklist_.Add(std::string(100, 'a')));
  // The limit counts bytes and includes 100; the false here means refused, not already present.
  EXPECT_FALSE(blacklist_.Add(std::string(101, 'b')));
  EXPECT_EQ(blacklist_.GetWords(), std::set<std::string>{std::string(100, 'a')});
}

TEST_F(BlacklistTest, AddMovesStampsForwardOnlyContainsSetsThem) {
  blacklist_.now = 500;
  ASSERT_TRUE(blacklist_.Add("w"));
  // The clock has gone back, and Add keeps the larger stamp, 500.
  blacklist_.now = 300;
  EXPECT_FALSE(blacklist_.Add("w"));
  EXPECT_EQ(Saved(&blacklist_)["w"], 500);
  blacklist_.now = 700;
  EXPECT_FALSE(blacklist_.Add("w"));
  EXPECT_EQ(Saved(&blacklist_)["w"], 700);
  // Contains stores the current time even when it is older, so the stamp falls from 700 to 200.
  blacklist_.now = 200;
  EXPECT_TRUE(blacklist_.Contains("w"));
  EXPECT_EQ(Saved(&blacklist_)["w"], 200);
  EXPECT_FALSE(blacklist_.Contains("v"));
  EXPECT_TRUE(blacklist_.Remove("w"));
  EXPECT_FALSE(blacklist_.Remove("w"));
  EXPECT_FALSE(blacklist_.Contains("w"));
}

TEST_F(BlacklistTest, FullTableEvictsTheOldestNotTheOneMet) {
  for (uint32_t i = 0; i < Blacklist::kCapacity; ++i) {
    // Stamps run from 100 for w0 to 1099 for w999, which fills the table exactly.
    blacklist_.now = 100 + i;
    ASSERT_TRUE(blacklist_.Add("w" + std::to_string(i)));
  }
  blacklist_.now = 5000;
  ASSERT_TRUE(blacklist_.Contains("w0"));  // the oldest, now the newest
  // The 1001st word forces an eviction. w0 now has 5000, so the oldest is w1 with 101.
  ASSERT_TRUE(blacklist_.Add("new"));
  std::set<std::string> words = blacklist_.GetWords();
  EXPECT_EQ(words.size(), Blacklist::kCapacity);
  EXPECT_EQ(words.count("w0"), 1u);
  EXPECT_EQ(words.count("w1"), 0u);
  EXPECT_EQ(words.count("new"), 1u);
  // A clock gone back evicts the word just added; Add still reports it.
  blacklist_.now = 1;
  // Stamp 1 is the lowest of the 1001, so the new word is the one dropped. True means that it was
  // not present before, not that it stayed.
  EXPECT_TRUE(blacklist_.Add("past"));
  EXPECT_EQ(blacklist_.GetWords().count("past"), 0u);
}

TEST_F(BlacklistTest, StampsPast2038StayNewest) {
  // This is 2147483653, which as a signed 32-bit number would be negative. The thousand stamps
  // below end at late - 1001, still under 2^31, so a signed comparison would take "late" for the
  // oldest word and evict it.
  const uint32_t late = (uint32_t{1} << 31) + 5;
  for (uint32_t i = 0; i < Blacklist::kCapacity; ++i) {
    blacklist_.now = late - 2000 + i;
    ASSERT_TRUE(blacklist_.Add("w" + std::to_string(i)));
  }
  blacklist_.now = late;
  ASSERT_TRUE(blacklist_.Add("late"));
  EXPECT_EQ(blacklist_.GetWords().count("late"), 1u);
  EXPECT_EQ(blacklist_.GetWords().count("w0"), 0u);
  // Refreshed across the sign boundary: forward, not back.
  blacklist_.now = late + 1;
  // w999 moves from late - 1001 to late + 1. Compared as signed numbers that would be a step back,
  // and Add would leave the stamp alone.
  EXPECT_FALSE(blacklist_.Add("w999"));
  const std::map<std::string, int64_t> saved = Saved(&blacklist_);
  // Written sign-extended, as files have always held stamps.
  EXPECT_EQ(saved.at("late"), static_cast<int64_t>(late) - (int64_t{1} << 32));
  EXPECT_EQ(saved.at("w999"), static_cast<int64_t>(late + 1) - (int64_t{1} << 32));

  TestClockBlacklist reloaded;
  // Reads the file that Saved left behind, so the negative stamps must come back as large unsigned
  // ones.
  ASSERT_TRUE(reloaded.Load(dir_.File("saved")));
  reloaded.now = late - 10000;
  // Its stamp, late - 10000, is below that of w1, the oldest word loaded, at late - 1999.
  ASSERT_TRUE(reloaded.Add("older"));  // the 1001st: it is the oldest
  EXPECT_EQ(reloaded.GetWords().count("older"), 0u);
  EXPECT_EQ(reloaded.GetWords().count("late"), 1u);
}

TEST_F(BlacklistTest, LoadKeepsTheNewestAndTheLaterRecord) {
  std::vector<std::pair<std::string, int64_t>> records;
  for (int i = 0; i < 1500; ++i) records.push_back({"w" + std::to_string(i), 10000 + i});
  // Shuffled so that file order says nothing about age; the fixed seed keeps the order repeatable.
  // The records added afterwards stay last, with 80000 after 90000 for "dup".
  std::shuffle(records.begin(), records.end(), std::mt19937(7));
  // A later record of a word wins, even with an older stamp; a stamp beyond
  // 32 bits keeps its low 32 bits.
  records.push_back({"dup", 90000});
  records.push_back({"dup", 80000});
  // 2^40 is a multiple of 2^32, so the low 32 bits are just 70000.
  records.push_back({"big", (int64_t{1} << 40) + 70000});
  const std::string path = dir_.File("big.blacklist");
  WriteFile(path, FileOf(records));
  ASSERT_TRUE(blacklist_.Load(path));
  const std::map<std::string, int64_t> saved = Saved(&blacklist_);
  // The file has 1502 different words. "dup" and "big" are newer than every w-word, whose stamps
  // end at 11499, which leaves 998 places for those.
  ASSERT_EQ(saved.size(), Blacklist::kCapacity);
  EXPECT_EQ(saved.at("dup"), 80000);
  EXPECT_EQ(saved.at("big"), 70000);
  // The newest 998 of the w-words: 502 to 1499.
  EXPECT_EQ(saved.count("w501"), 0u);
  for (int i = 502; i < 1500; ++i) EXPECT_EQ(saved.count("w" + std::to_string(i)), 1u) << i;
}

TEST_F(BlacklistTest, BadFilesLoadNothingWithTheirLine) {
  // Stored before the failing loads so that the last check can show that none of them touched the
  // table.
  ASSERT_TRUE(blacklist_.Add("kept"));
  const std::string missing = dir_.File("missing");
  const std::string corrupt = dir_.File("corrupt");
  // The record announces five bytes and only one follows, so parsing fails before any checksum is
  // compared.
  WriteFile(corrupt, Unhex("12 05 0a"));
  BlacklistData data;
  data.add_records()->set_word("bad");
  data.set_checksum(0x1234);
  const std::string wrong = dir_.File("wrong");
  WriteFile(wrong, data.SerializeAsString());
  const std::string directory = dir_.path();

  ScopedLogCapture capture;
  EXPECT_FALSE(blacklist_.Load(missing));
  // A missing file is logged as information, not as an error, though Load still returns false.
  EXPECT_EQ(capture.Count(kInfo, "No blacklist file for a language. (This is OK if the language "
                                 "is loaded for the first time.) " + missing),
            1);
  EXPECT_FALSE(blacklist_.Load(corrupt));
  EXPECT_EQ(capture.Count(kError, "Failed to parse data from " + corrupt), 1);
  EXPECT_FALSE(blacklist_.Load(wrong));
  data.set_checksum(0);
  // Both checksums are logged in decimal: 0x1234 is 4660.
  EXPECT_EQ(capture.Count(kError, "Invalid check sum " + wrong + " (4660 != " +
                                      std::to_string(blacklist_.ComputeChecksum(data)) + ")"),
            1);
  // A directory can be opened for reading but not read, so the failure is reported by the read
  // step.
  EXPECT_FALSE(blacklist_.Load(directory));
  EXPECT_EQ(capture.Count(kError, "Failed to read data from " + directory), 1);
  // `corrupt` is a regular file used here as a directory, which fails with ENOTDIR, 20 on Linux.
  // That is logged as an error, unlike a path that simply does not exist.
  EXPECT_FALSE(blacklist_.Load(corrupt + "/x"));
  EXPECT_EQ(capture.Count(kError, "Cannot open fd for " + corrupt + "/x (20)"), 1);
  EXPECT_EQ(blacklist_.GetWords(), std::set<std::string>{"kept"});
}

TEST_F(BlacklistTest, ThreadsMixingEveryOperation) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 400; ++i) {
        // The index wraps at 1200, which brings threads to each other's words: thread 0 at i = 172
        // gets 1204 % 1200 = 4, the word that thread 4 starts with.
        const std::string word = "w" + std::to_string((i * 7 + t) % 1200);
        switch ((i + t) % 6) {
          case 0: blacklist_.Add(word); break;
          case 1: blacklist_.Remove(word); break;
          case 2: blacklist_.Contains(word); break;
          case 3: blacklist_.GetWords(); break;
          case 4: blacklist_.now++; blacklist_.Add(word); break;
          // i % 60 == 5 implies i % 6 == 5, so both conditions hold for t = 0 only. That thread
          // saves at i = 5, 65 and so on up to 365 while the others go on changing the table.
          case 5: if (i % 60 == 5) blacklist_.Save(dir_.File("shared")); break;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_LE(blacklist_.GetWords().size(), Blacklist::kCapacity);
  // Saved again after the joins: the saves made inside the loop may predate later changes, and the
  // comparison below needs file and table to agree.
  ASSERT_TRUE(blacklist_.Save(dir_.File("shared")));
  TestClockBlacklist reloaded;
  ASSERT_TRUE(reloaded.Load(dir_.File("shared")));
  EXPECT_EQ(reloaded.GetWords(), blacklist_.GetWords());
  EXPECT_EQ(dir_.Files(), std::vector<std::string>{"shared"});
}

}  // namespace
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
