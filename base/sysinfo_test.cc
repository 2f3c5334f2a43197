/*
 * Checks the file parsing against small files written to a fresh temporary directory for each
 * fixture test, then checks the cached getters and the clocks against the running system. The
 * frequency test depends on its order: it adds the fallback file first, then the preferred one,
 * then spoils the preferred one.
 */
#include "base/sysinfo.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/clock.h"
#include "gtest/gtest.h"

namespace {

// A temporary directory standing for /sys/devices/system/cpu/cpu0/.
class CpuDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/cpu0_XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // The reader joins directory and file name by plain concatenation, so the slash has to be part
    // of dir_.
    dir_ = std::string(pattern) + "/";
    ASSERT_EQ(mkdir((dir_ + "cpufreq").c_str(), 0700), 0);
  }
  void TearDown() override {
    // rmdir removes only empty directories, so the files go first and cpufreq before its parent.
    // Unlinking a file that a test did not write fails harmlessly.
    unlink((dir_ + "tsc_freq_khz").c_str());
    unlink((dir_ + "cpufreq/cpuinfo_max_freq").c_str());
    rmdir((dir_ + "cpufreq").c_str());
    rmdir(dir_.c_str());
  }
  void Write(const std::string& name, const std::string& content) {
    // Mode "w" truncates, so each call replaces what an earlier case left in the file.
    FILE* f = std::fopen((dir_ + name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }

  std::string dir_;
};

TEST_F(CpuDirTest, ReadLongFromFileAcceptsANumberEndingTheLineOrText) {
  struct Case {
    const char* content;
    bool ok;
    long value;
  };
  const Case cases[] = {
      {"2400000\n", true, 2400000},
      {"2400000", true, 2400000},
      {"-5\n", true, -5},
      {"2400000 kHz\n", false, 0},
      {"", false, 0},
      {"abc\n", false, 0},
      {"12\nmore\n", true, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    Write("tsc_freq_khz", c.content);
    long value = -1;
    EXPECT_EQ(base_internal::ReadLongFromFile((dir_ + "tsc_freq_khz").c_str(), &value), c.ok);
    // A failed read leaves value untouched, so there is nothing to compare.
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
  }
  long value = 0;
  EXPECT_FALSE(base_internal::ReadLongFromFile((dir_ + "missing").c_str(), &value));
}

TEST_F(CpuDirTest, NominalFrequencyPrefersTscThenMaxFrequency) {
  EXPECT_EQ(base_internal::ReadNominalCPUFrequency(dir_.c_str()), 1.0);  // neither file

  Write("cpufreq/cpuinfo_max_freq", "1800000\n");
  EXPECT_EQ(base_internal::ReadNominalCPUFrequency(dir_.c_str()), 1.8e9);

  Write("tsc_freq_khz", "2400000\n");
  EXPECT_EQ(base_internal::ReadNominalCPUFrequency(dir_.c_str()), 2.4e9);

  Write("tsc_freq_khz", "2400000 kHz\n");  // rejected: the next file is used
  EXPECT_EQ(base_internal::ReadNominalCPUFrequency(dir_.c_str()), 1.8e9);
}

TEST(SysInfoTest, ProcessorCountAndFrequency) {
  EXPECT_EQ(NumCPUs(), static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
  EXPECT_GT(NominalCPUFrequency(), 0.0);
  EXPECT_EQ(NominalCPUFrequency(), NominalCPUFrequency());  // read once
}

TEST(ClockTest, ClocksAgreeAndCountNanoseconds) {
  EXPECT_EQ(CycleClockFrequency(), 1.0e9);
  const int64_t real = GetCurrentTimeNanos();
  const int64_t cycle = ClockNowNanos();
  EXPECT_EQ(cycle % 1000, 0);  // microsecond steps
  // The two clocks are read one after the other, so up to a second of difference is allowed for
  // the rounding and for a pause between the reads.
  EXPECT_LT(std::llabs(cycle - real), 1000000000LL);
  EXPECT_GT(real, int64_t{1600000000} * 1000000000);  // after 2020
  EXPECT_GE(GetCurrentTimeNanos(), real);
}

}  // namespace
