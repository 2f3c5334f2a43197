/*
 * Exercises BlacklistAssembly against real files in a temporary directory that the fixture owns. A
 * typical test loads paths through Descriptor, changes words, flushes, and then reads the files
 * back with a second assembly, so that what is checked comes from disk and not from the first
 * assembly's memory. Log lines are counted by a ScopedLogCapture, which has to exist before the
 * call that logs.
 */
#include "inputmethod/keyboard/decoder/runtime/blacklist_assembly.h"

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

using testing_util::ScopedLogCapture;
using testing_util::ScopedTempDir;

constexpr int kWarning = 5;
constexpr int kError = 6;

LanguageModelDescriptor Descriptor(const std::string& path,
                                   LanguageModelDescriptor::Type type =
                                       LanguageModelDescriptor::TYPE_BLACKLIST) {
  LanguageModelDescriptor descriptor;
  descriptor.set_type(type);
  descriptor.set_file_path(path);
  return descriptor;
}

class BlacklistAssemblyTest : public ::testing::Test {
 protected:
  ScopedTempDir dir_;
  BlacklistAssembly assembly_;
};

TEST_F(BlacklistAssemblyTest, MissingFileGivesAnEmptyBlacklistThatFlushWrites) {
  const std::string path = dir_.File("en.bl");
  // False reports the missing file only; the empty blacklist is registered all the same, which the
  // Add below depends on.
  EXPECT_FALSE(assembly_.LoadBlacklist(Descriptor(path)));
  EXPECT_TRUE(assembly_.Add("word"));
  EXPECT_FALSE(assembly_.Add("word"));
  EXPECT_TRUE(assembly_.Contains("word"));
  EXPECT_TRUE(assembly_.Flush());

  BlacklistAssembly other;
  EXPECT_TRUE(other.LoadBlacklist(Descriptor(path)));
  EXPECT_EQ(other.GetWords(), std::set<std::string>{"word"});
  EXPECT_TRUE(other.Remove("word"));
  EXPECT_FALSE(other.Contains("word"));
}

TEST_F(BlacklistAssemblyTest, LoadingAPathTwiceKeepsTheFirstBlacklist) {
  const std::string path = dir_.File("en.bl");
  assembly_.LoadBlacklist(Descriptor(path));
  ASSERT_TRUE(assembly_.Add("unsaved"));
  ScopedLogCapture capture;
  EXPECT_FALSE(assembly_.LoadBlacklist(Descriptor(path)));
  // The first load found the map empty and ran before the capture began, so the one warning comes
  // from the refused second load.
  EXPECT_EQ(capture.Count(kWarning, "Using multiple Blacklist at once."), 1);
  EXPECT_EQ(assembly_.GetWords(), std::set<std::string>{"unsaved"});
}

TEST_F(BlacklistAssemblyTest, UnloadDropsChangesAndWritesNothing) {
  const std::string path = dir_.File("en.bl");
  assembly_.LoadBlacklist(Descriptor(path));
  assembly_.Add("gone");
  EXPECT_TRUE(assembly_.UnloadBlacklist(Descriptor(path)));
  EXPECT_FALSE(assembly_.UnloadBlacklist(Descriptor(path)));
  EXPECT_TRUE(assembly_.GetWords().empty());
  // The load, the Add and the unload have all run by now, and none of them created a file.
  EXPECT_TRUE(dir_.Files().empty());
}

TEST_F(BlacklistAssemblyTest, WrongDescriptorTypeIsRefused) {
  ScopedLogCapture capture;
  EXPECT_FALSE(assembly_.LoadBlacklist(
      Descriptor(dir_.File("x"), LanguageModelDescriptor::TYPE_USER_HISTORY)));
  // The message ends in the numeric value of the enumerator, so these expectations also pin the
  // numbers 3 and 15 of the proto enum.
  EXPECT_EQ(capture.Count(kError, "Loading wrong descriptor type. 3"), 1);
  EXPECT_FALSE(assembly_.UnloadBlacklist(
      Descriptor(dir_.File("x"), LanguageModelDescriptor::TYPE_PREFIX_SEARCH)));
  EXPECT_EQ(capture.Count(kError, "Unloading wrong descriptor type. 15"), 1);
}

TEST_F(BlacklistAssemblyTest, EveryBlacklistIsAskedAndWordsAreUnited) {
  assembly_.LoadBlacklist(Descriptor(dir_.File("a")));
  assembly_.LoadBlacklist(Descriptor(dir_.File("b")));
  ASSERT_TRUE(assembly_.Add("shared"));
  ASSERT_TRUE(assembly_.Flush());
  // Only in "a" now: load "a" alone into another assembly and add words there.
  BlacklistAssembly other;
  other.LoadBlacklist(Descriptor(dir_.File("a")));
  // There is no file "c", so this one starts empty beside "a", which was read from disk.
  other.LoadBlacklist(Descriptor(dir_.File("c")));
  // Known to "a", new to "c": every blacklist is asked.
  EXPECT_TRUE(other.Add("shared"));
  EXPECT_TRUE(other.Contains("shared"));
  other.Add("zeta");
  other.Add("Alpha");
  // Upper case sorts before lower case because std::set compares bytes. "shared" is held by both
  // blacklists and appears once.
  EXPECT_EQ(other.GetWords(), (std::set<std::string>{"Alpha", "shared", "zeta"}));
  EXPECT_TRUE(other.Remove("shared"));
  EXPECT_FALSE(other.Contains("shared"));
}

TEST_F(BlacklistAssemblyTest, FlushWithNoneAndWithOneUnwritable) {
  // Nothing to save counts as success, whereas Add with nothing loaded answers false.
  EXPECT_TRUE(assembly_.Flush());
  ScopedLogCapture capture;
  EXPECT_FALSE(assembly_.Add("w"));
  EXPECT_EQ(capture.Count(kWarning, "Adding term with no Blacklists loaded."), 1);

  const std::string good = dir_.File("good.bl");
  // The parent directory does not exist, so the load finds no file and the later save cannot write
  // one.
  const std::string bad = dir_.File("absent") + "/bad.bl";
  assembly_.LoadBlacklist(Descriptor(bad));
  assembly_.LoadBlacklist(Descriptor(good));
  ASSERT_TRUE(assembly_.Add("w"));
  EXPECT_FALSE(assembly_.Flush());
  EXPECT_EQ(capture.Count(kError, "Cannot write data to " + bad), 1);
  BlacklistAssembly reread;
  // The good file is written whichever of the two the unordered map visits first, since a failed
  // save does not end the loop.
  EXPECT_TRUE(reread.LoadBlacklist(Descriptor(good)));
  EXPECT_EQ(reread.GetWords(), std::set<std::string>{"w"});
}

TEST_F(BlacklistAssemblyTest, BadChecksumFileIsReplacedByTheNextFlush) {
  const std::string path = dir_.File("en.bl");
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // The same leading byte and four-byte checksum as in a saved file, but with no records after
  // them.
  fputs("\x0d\x01\x02\x03\x04", f);
  fclose(f);
  EXPECT_FALSE(assembly_.LoadBlacklist(Descriptor(path)));
  // The failed load left an empty blacklist under this path, so Add has somewhere to store the
  // word and Flush replaces the bad file.
  assembly_.Add("fresh");
  ASSERT_TRUE(assembly_.Flush());
  BlacklistAssembly reread;
  EXPECT_TRUE(reread.LoadBlacklist(Descriptor(path)));
  EXPECT_EQ(reread.GetWords(), std::set<std::string>{"fresh"});
}

// A test double supplies blacklists of its own.
class CountingAssembly : public BlacklistAssembly {
 public:
  // Ignores the path and reports success, so LoadBlacklist returns true although no file exists.
  std::pair<std::unique_ptr<Blacklist>, bool> CreateBlacklist(const std::string&) override {
    ++created;
    return {std::make_unique<Blacklist>(), true};
  }
  int created = 0;
};

TEST_F(BlacklistAssemblyTest, CreateBlacklistIsTheFactory) {
  CountingAssembly assembly;
  EXPECT_TRUE(assembly.LoadBlacklist(Descriptor(dir_.File("a"))));
  EXPECT_FALSE(assembly.LoadBlacklist(Descriptor(dir_.File("a"))));
  // The second load is refused before the factory is called, so the count stays at 1.
  EXPECT_EQ(assembly.created, 1);
}

TEST_F(BlacklistAssemblyTest, ThreadsMixingEveryOperation) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 200; ++i) {
        // Indices repeat within a thread after 60 steps, and threads 0 and 5 share words: i = 1, t
        // = 0 and i = 0, t = 5 both give w5.
        const std::string word = "w" + std::to_string((i * 5 + t) % 300);
        const LanguageModelDescriptor d = Descriptor(dir_.File("bl" + std::to_string(i % 3)));
        switch ((i + t) % 7) {
          case 0: assembly_.LoadBlacklist(d); break;
          // Both conditions must hold, which keeps unloads rare: thread 0 unloads at i = 1, thread
          // 1 at i = 21. Most of the time there are blacklists for the other operations to work
          // on.
          case 1: if (i % 20 == 1) assembly_.UnloadBlacklist(d); break;
          case 2: assembly_.Add(word); break;
          case 3: assembly_.Remove(word); break;
          case 4: assembly_.Contains(word); break;
          case 5: assembly_.GetWords(); break;
          case 6: if (i % 25 == 6) assembly_.Flush(); break;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  assembly_.Flush();
  // After the last flush no temporary file of a save may be left beside the blacklists.
  for (const std::string& name : dir_.Files()) EXPECT_EQ(name.find(".tmp"), std::string::npos);
}

}  // namespace
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
