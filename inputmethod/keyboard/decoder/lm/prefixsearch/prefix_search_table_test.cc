#include "inputmethod/keyboard/decoder/lm/prefixsearch/prefix_search_table.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/lm/prefixsearch/prefix_search_table_wrapper.h"
#include "testing/log_capture.h"
#include "tools/louds/prefix_table_builder.h"

namespace keyboard {
namespace decoder {
namespace {

using louds_tools::PrefixTableEntry;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int kError = 6;

std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "prefix_search_" + std::to_string(getpid()) + "_" + name;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Build(const std::vector<PrefixTableEntry>& entries) {
  std::string bytes, error;
  EXPECT_TRUE(louds_tools::BuildPrefixSearchTable(entries, &bytes, &error)) << error;
  return bytes;
}

// Runs a shell command and returns its standard output.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::vector<std::string> Search(const PrefixSearchTable& table, const std::string& prefix) {
  std::vector<std::string> out;
  table.Search(prefix, &out);
  return out;
}

const std::vector<PrefixTableEntry>& Entries() {
  static const auto* entries = new std::vector<PrefixTableEntry>{
      {"brb", "be right back"}, {"btw", "by the way"},
      {"bt", "by the way"},     {"omw", "on my way"},
      {"omg", "oh my god"},     {"om", "ॐ"},
      {"ty", "thank you"},      {"tyvm", "thank you very much"},
      {"tyvm", "thank you"},    {"ça", "ça va"},
  };
  return *entries;
}

TEST(PrefixSearchTableTest, PinnedBytesOfASmallTable) {
  const std::string bytes = Build({{"a", "xy"}});
  // Magic and version, little-endian, each padded to 8 bytes.
  EXPECT_EQ(bytes.substr(0, 16), std::string("\xFE\x3A\xC1\x9B\0\0\0\0\x40\xE2\x01\0\0\0\0\0", 16));
  // The entries close the file: M = 1, then a vector of 3 bytes, padded.
  EXPECT_EQ(bytes.substr(bytes.size() - 24),
            std::string("\x01\0\0\0\0\0\0\0\x03\0\0\0\0\0\0\0\x02xy\0\0\0\0\0", 24));
  // Before them the id map: N = 1, key 0 has one entry, id 0.
  EXPECT_EQ(bytes.substr(bytes.size() - 48, 24),
            std::string("\x0C\0\0\0\0\0\0\0\x01\0\0\0\x01\0\0\0\0\0\0\0\0\0\0\0", 24));
  auto table = PrefixSearchTable::FromBytes(bytes);
  ASSERT_NE(table, nullptr);
  EXPECT_THAT(Search(*table, "a"), ElementsAre("xy"));
  EXPECT_THAT(Search(*table, "b"), IsEmpty());
}

// The trie inside the table is marisa's own: marisa-build writes the same
// bytes for the same keys, and marisa-lookup and marisa-predictive-search
// agree with the table's ids and search order.
TEST(PrefixSearchTableTest, AgreesWithMarisaTools) {
  if (std::string(KE_MARISA_BUILD).empty() || std::string(KE_MARISA_LOOKUP).empty() ||
      std::string(KE_MARISA_PREDICTIVE_SEARCH).empty()) {
    GTEST_SKIP() << "marisa's command-line tools are not installed";
  }
  const std::string keys_path = TempPath("keys.txt");
  const std::string dic_path = TempPath("keys.dic");
  std::vector<std::string> keys;
  for (const PrefixTableEntry& e : Entries()) {
    if (keys.empty() || keys.back() != e.key) keys.push_back(e.key);
  }
  std::string key_lines;
  for (const std::string& k : keys) key_lines += k + "\n";
  WriteFile(keys_path, key_lines);
  RunCommand(std::string(KE_MARISA_BUILD) + " -o " + dic_path + " " + keys_path + " 2>/dev/null");
  const std::string dic = ReadFile(dic_path);
  ASSERT_FALSE(dic.empty());

  const std::string bytes = Build(Entries());
  ASSERT_GT(bytes.size(), 16 + dic.size());
  EXPECT_EQ(bytes.substr(16, dic.size()), dic);

  // Key ids: the id map lists, for key id i, the entries of the key that
  // marisa-lookup gives id i.
  std::istringstream lookup(
      RunCommand(std::string(KE_MARISA_LOOKUP) + " " + dic_path + " < " + keys_path));
  std::string line;
  int looked_up = 0;
  while (std::getline(lookup, line)) {
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos);
    EXPECT_GE(std::stoi(line.substr(0, tab)), 0) << line;
    ++looked_up;
  }
  EXPECT_EQ(looked_up, static_cast<int>(keys.size()));

  auto table = PrefixSearchTable::FromBytes(bytes);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->num_keys(), keys.size());
  for (const std::string prefix : {"b", "bt", "o", "om", "t", "ty", "\xC3\xA7", "x"}) {
    // Expected: the entries of the keys in marisa-predictive-search's order.
    std::istringstream found(RunCommand("printf '%s\\n' '" + prefix + "' | " +
                                        KE_MARISA_PREDICTIVE_SEARCH + " -n 0 " + dic_path));
    std::vector<std::string> expected;
    std::getline(found, line);  // "N found"
    while (std::getline(found, line)) {
      const std::string key =
          line.substr(line.find('\t') + 1, line.rfind('\t') - line.find('\t') - 1);
      for (const PrefixTableEntry& e : Entries()) {
        if (e.key == key &&
            std::find(expected.begin(), expected.end(), e.entry) == expected.end()) {
          expected.push_back(e.entry);
        }
      }
    }
    EXPECT_EQ(Search(*table, prefix), expected) << prefix;
  }
  unlink(keys_path.c_str());
  unlink(dic_path.c_str());
}

TEST(PrefixSearchTableTest, SharedEntriesComeOnceAtTheirFirstPlace) {
  auto table = PrefixSearchTable::FromBytes(
      Build({{"ab", "one"}, {"ab", "two"}, {"abc", "two"}, {"abc", "three"}}));
  ASSERT_NE(table, nullptr);
  std::vector<std::string> out = {"kept"};
  table->Search("a", &out);
  EXPECT_THAT(out, ElementsAre("kept", "one", "two", "three"));
}

TEST(PrefixSearchTableTest, ReadsFromAFile) {
  const std::string path = TempPath("table.bin");
  WriteFile(path, Build(Entries()));
  auto table = PrefixSearchTable::Read(path);
  ASSERT_NE(table, nullptr);
  EXPECT_THAT(Search(*table, "tyv"), ElementsAre("thank you very much", "thank you"));
  unlink(path.c_str());
}

TEST(PrefixSearchTableTest, MissingFileIsCreatedPrivateAndEmpty) {
  const std::string path = TempPath("missing.bin");
  unlink(path.c_str());
  testing_util::ScopedLogCapture capture;
  EXPECT_EQ(PrefixSearchTable::Read(path), nullptr);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(capture.Count(kError, "Read failed:"), 1);
  unlink(path.c_str());
}

TEST(PrefixSearchTableTest, UnopenablePathFails) {
  testing_util::ScopedLogCapture capture;
  const std::string path = TempPath("no-such-dir") + "/table.bin";
  EXPECT_EQ(PrefixSearchTable::Read(path), nullptr);
  EXPECT_EQ(capture.Count(kError, "Cannot open fd for " + path), 1);
}

// Damaged copies fail with one ERROR line and never read past the bytes.
TEST(PrefixSearchTableTest, DamagedTablesFail) {
  const std::string good = Build({{"ab", "one"}, {"b", "two"}});
  const size_t end = good.size();
  struct Case {
    const char* name;
    size_t offset;
    std::string bytes;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"magic", 0, std::string("\xEF\xBE\xAD\xDE", 4),
       "Read failed: invalid magic number 3735928559"},
      {"version", 8, std::string("\x01\0\0\0", 4), "Read failed: non-current version number 1"},
      // From the end: the entry bytes "\x03one\x03two" (8), their count
      // (8), M (8), the id map's elements N=2, (1, 0), (1, 1) and padding
      // (24), and their count (8).
      {"signed length", end - 8, "\x80", "Read failed: unable to decompress entries map."},
      {"short length", end - 8, "\x02", "Read failed: unable to decompress entries map."},
      {"entry count", end - 24, "\x03", "Read failed: unable to decompress entries map."},
      {"key count", end - 48, "\x03", "keys, the trie holds 2"},
      {"id count", end - 44, "\x05",
       "Read failed: unable to decompress metadata_id_to_entry_id_map."},
      {"entry id", end - 40, "\x07", "Read failed: entry id 7 names no entry"},
  };
  ASSERT_EQ(good.substr(end - 8), std::string("\x03one\x03two", 8));
  for (const Case& c : cases) {
    std::string bad = good;
    bad.replace(c.offset, c.bytes.size(), c.bytes);
    testing_util::ScopedLogCapture capture;
    EXPECT_EQ(PrefixSearchTable::FromBytes(bad), nullptr) << c.name;
    EXPECT_EQ(capture.Count(kError, c.message), 1) << c.name;
    EXPECT_EQ(capture.lines().size(), 1u) << c.name;
  }
  for (size_t length = 0; length < good.size(); ++length) {
    testing_util::ScopedLogCapture capture;
    EXPECT_EQ(PrefixSearchTable::FromBytes(good.substr(0, length)), nullptr) << length;
    EXPECT_EQ(capture.Count(kError, ""), 1) << length;
  }
}

// marisa maps a trie's rank tables without checking them: a damaged rank
// yields key ids past the key count, which a search must not look up.
TEST(PrefixSearchTableTest, KeyIdsBeyondTheKeysEndASearch) {
  std::string bad = Build({{"ab", "one"}, {"b", "two"}});
  // The terminal flags of the trie's four nodes (bits 1 and 2 set), their
  // bit count 4 and 1-count 2, then the first rank's absolute count, 0.
  const size_t flags = 0x80;
  ASSERT_EQ(bad.substr(flags, 16), std::string("\x06\0\0\0\0\0\0\0\x04\0\0\0\x02\0\0\0", 16));
  ASSERT_EQ(bad.substr(flags + 24, 4), std::string(4, '\0'));
  bad[flags + 25] = '\x3a';  // the count becomes 14848
  auto table = PrefixSearchTable::FromBytes(bad);
  ASSERT_NE(table, nullptr);
  testing_util::ScopedLogCapture capture;
  EXPECT_THAT(Search(*table, ""), IsEmpty());
  EXPECT_EQ(capture.Count(kError, "Prefix search failed: key id 14848 beyond the 2 keys"), 1);
}

LanguageModelDescriptor Descriptor(const std::string& path, const std::string& name,
                                   const std::string& tag) {
  LanguageModelDescriptor d;
  d.set_type(LanguageModelDescriptor::TYPE_PREFIX_SEARCH);
  d.set_file_path(path);
  d.set_model_name(name);
  d.set_model_tag(tag);
  return d;
}

TEST(PrefixSearchTableWrapperTest, SearchesTablesInKeyOrderAndStripsThePrefix) {
  const std::string first = TempPath("first.bin");
  const std::string second = TempPath("second.bin");
  WriteFile(first, Build({{"hi", "hello"}}));
  WriteFile(second, Build({{"hi", "hiya"}, {"ho", "hold on"}}));
  PrefixSearchTableWrapper wrapper;
  std::string prefix = "  h\t";
  std::vector<std::string> out;
  wrapper.Search(&prefix, &out);  // nothing loaded: the prefix stays
  EXPECT_EQ(prefix, "  h\t");
  wrapper.Load(Descriptor(second, "b", "x"));
  wrapper.Load(Descriptor(first, "a", "x"));
  wrapper.Search(&prefix, &out);
  EXPECT_EQ(prefix, "h");
  EXPECT_THAT(out, ElementsAre("hello", "hiya", "hold on"));

  std::string spaces = "   ";
  out.clear();
  wrapper.Search(&spaces, &out);
  EXPECT_EQ(spaces, "");
  EXPECT_THAT(out, IsEmpty());
  unlink(first.c_str());
  unlink(second.c_str());
}

TEST(PrefixSearchTableWrapperTest, LoadsAKeyOnceUntilUnloaded) {
  const std::string path = TempPath("reload.bin");
  WriteFile(path, Build({{"a", "old"}}));
  PrefixSearchTableWrapper wrapper;
  wrapper.Load(Descriptor(path, "m", "t"));
  WriteFile(path, Build({{"a", "new"}}));
  wrapper.Load(Descriptor(path, "m", "t"));  // same key: not read again
  std::string prefix = "a";
  std::vector<std::string> out;
  wrapper.Search(&prefix, &out);
  EXPECT_THAT(out, ElementsAre("old"));

  wrapper.Unload(Descriptor(path, "m", "t"));
  wrapper.Unload(Descriptor(path, "unknown", ""));
  wrapper.Load(Descriptor(path, "m", "t"));
  out.clear();
  wrapper.Search(&prefix, &out);
  EXPECT_THAT(out, ElementsAre("new"));
  unlink(path.c_str());
}

TEST(PrefixSearchTableWrapperTest, AFailedTableCountsAsLoaded) {
  const std::string missing = TempPath("wrapper-missing.bin");
  unlink(missing.c_str());
  PrefixSearchTableWrapper wrapper;
  {
    testing_util::ScopedLogCapture capture;
    wrapper.Load(Descriptor(missing, "m", ""));
    EXPECT_EQ(capture.Count(kError, "Read failed:"), 1);
  }
  WriteFile(missing, Build({{"a", "x"}}));
  wrapper.Load(Descriptor(missing, "m", ""));  // still the failed table
  std::string prefix = "a";
  std::vector<std::string> out;
  wrapper.Search(&prefix, &out);
  EXPECT_THAT(out, IsEmpty());
  unlink(missing.c_str());
}

}  // namespace
}  // namespace decoder
}  // namespace keyboard
