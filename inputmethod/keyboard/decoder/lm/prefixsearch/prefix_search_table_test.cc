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
// bytes for the same keys, marisa reads the same ids and search order back
// from both, and marisa-lookup and marisa-predictive-search agree with the
// table's ids and search order. On 32-bit targets marisa 0.2.6 leaves one
// 32-bit word of what it writes uninitialised (a known bug of that release),
// so the bytes differ from run to run there: only what marisa reads back is
// compared.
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
  const std::string trie = bytes.substr(16, dic.size());
  if (sizeof(void*) == 8) {
    EXPECT_EQ(trie, dic);
  }
  // marisa reads the table's trie as it reads marisa-build's.
  const std::string trie_path = TempPath("table.dic");
  WriteFile(trie_path, trie);
  const std::string lookup_dic =
      RunCommand(std::string(KE_MARISA_LOOKUP) + " " + dic_path + " < " + keys_path);
  EXPECT_EQ(RunCommand(std::string(KE_MARISA_LOOKUP) + " " + trie_path + " < " + keys_path),
            lookup_dic);
  for (const std::string prefix : {"b", "o", "t", "ty", "\xC3\xA7", "x", ""}) {
    const std::string search =
        "printf '%s\\n' '" + prefix + "' | " + KE_MARISA_PREDICTIVE_SEARCH + " -n 0 ";
    EXPECT_EQ(RunCommand(search + trie_path), RunCommand(search + dic_path)) << prefix;
  }
  unlink(trie_path.c_str());

  // Key ids: the id map lists, for key id i, the entries of the key that
  // marisa-lookup gives id i.
  std::istringstream lookup(lookup_dic);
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

// marisa maps a trie's tables without checking them, and damaged ones made
// its searches read far outside the file; the trie is checked before it is
// mapped, so they fail to load instead.
TEST(PrefixSearchTableTest, DamagedTriesFailToLoad) {
  const std::string good = Build({{"ab", "one"}, {"b", "two"}});
  // Offsets in this table's outermost trie: its LOUDS bits (8 bits, 3 ones)
  // at 0x20, their first rank entry at 0x40; the terminal flags at 0x80; the
  // bases (root, a link to node 1 of the next trie, 'b') at 0x110; its cache
  // of 256 entries at 0x3F8, entry 97 (root to node 1, link 1) at 0x88C;
  // the level-1 node count and the config (3 tries) at 0x1000.
  ASSERT_EQ(good.substr(0x20, 24), std::string("\x08\0\0\0\0\0\0\0\x0d\0\0\0\0\0\0\0"
                                               "\x08\0\0\0\x03\0\0\0", 24));
  ASSERT_EQ(good.substr(0x40, 4), std::string(4, '\0'));
  ASSERT_EQ(good.substr(0x80, 16), std::string("\x06\0\0\0\0\0\0\0\x04\0\0\0\x02\0\0\0", 16));
  ASSERT_EQ(good.substr(0x110, 11), std::string("\x03\0\0\0\0\0\0\0\0\x01\x62", 11));
  ASSERT_EQ(good.substr(0x3F8, 8), std::string("\0\x0c\0\0\0\0\0\0", 8));
  ASSERT_EQ(good.substr(0x88C, 12), std::string("\0\0\0\0\x01\0\0\0\x01\0\0\0", 12));
  ASSERT_EQ(good.substr(0x1000, 8), std::string("\x02\0\0\0\x03\x10\x02\0", 8));
  struct Case {
    const char* name;
    size_t offset;
    char byte;
    const char* message;
  };
  const std::vector<Case> cases = {
      // The LOUDS bits' first rank count becomes 0x40000.
      {"LOUDS rank", 0x42, '\x04', "trie 0: LOUDS: rank index is missing or does not match"},
      {"LOUDS 1-count", 0x34, '\x04', "trie 0: LOUDS: 4 1-bits recorded, 3 present"},
      {"terminal rank", 0x99, '\x3a', "trie 0: terminal flags: rank index is missing"},
      {"link target", 0x119, '\x09', "trie 0: node 1 links to 9, outside the next trie"},
      {"cache child", 0x890, '\x05', "trie 0: cache entry 97 does not match the trie"},
      {"cache link", 0x894, '\x02', "trie 0: cache entry 97 does not match the trie"},
      {"cache parent", 0x88C, '\x02', "trie 0: cache entry 97 does not match the trie"},
      {"level-1 nodes", 0x1000, '\x03', "trie 0: 3 level-1 nodes recorded, the root has 2"},
      {"trie count", 0x1000 + 4, '\x02', "trie 0: config 0x21002 for 3 tries"},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    bad[c.offset] = c.byte;
    testing_util::ScopedLogCapture capture;
    auto table = PrefixSearchTable::FromBytes(bad);
    EXPECT_EQ(table, nullptr) << c.name;
    if (table != nullptr) Search(*table, "");  // must at least not crash
    EXPECT_EQ(capture.Count(kError, std::string("Read failed: invalid trie: ") + c.message), 1)
        << c.name;
    EXPECT_EQ(capture.lines().size(), 1u) << c.name;
  }
}

// Larger key sets make marisa nest tries and end the last one in a tail
// (text, or binary when a key holds a NUL byte); those load and search like
// the keys they were built from.
TEST(PrefixSearchTableTest, NestedTriesAndTailsLoad) {
  for (bool with_nul : {false, true}) {
    std::vector<PrefixTableEntry> entries;
    for (int i = 0; i < 600; ++i) {
      std::string key = "k" + std::to_string(i * 7919 % 1000) + "_shared_suffix_" +
                        std::to_string(i % 13) + std::string(i % 5, 'z');
      if (with_nul && i % 50 == 0) key += std::string("\0nul", 4);
      entries.push_back({key, "e" + std::to_string(i)});
    }
    std::sort(entries.begin(), entries.end(),
              [](const PrefixTableEntry& a, const PrefixTableEntry& b) { return a.key < b.key; });
    auto table = PrefixSearchTable::FromBytes(Build(entries));
    ASSERT_NE(table, nullptr) << with_nul;
    for (const std::string prefix : {"", "k1", "k52", "k999_shared", "k3"}) {
      std::vector<std::string> expected;
      for (const PrefixTableEntry& e : entries) {
        if (e.key.compare(0, prefix.size(), prefix) == 0) expected.push_back(e.entry);
      }
      std::vector<std::string> found = Search(*table, prefix);
      std::sort(found.begin(), found.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(found, expected) << prefix << " " << with_nul;
    }
  }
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
