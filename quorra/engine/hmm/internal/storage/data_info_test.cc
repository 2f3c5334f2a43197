#include "quorra/engine/hmm/internal/storage/data_info.h"

#include <string>

#include "gtest/gtest.h"
#include "testing/log_capture.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr int kError = 6;

// A logged line's message: without "file:line " and the newline.
std::string Message(const std::string& text) {
  std::string message = text.substr(text.find(' ') + 1);
  if (!message.empty() && message.back() == '\n') message.pop_back();
  return message;
}


DataInfo File(int type) { return DataInfo(type, "/data/x.bin"); }
DataInfo Fd(int fd, int offset, int length) { return DataInfo(1, fd, offset, length); }

TEST(DataInfoTest, ConstructorsFillTheirKind) {
  const DataInfo file(4, "/d/x");
  EXPECT_EQ(file.file_type, DataInfo::MMAP_FILE);
  EXPECT_EQ(file.fd, -1);
  EXPECT_EQ(file.data_path, "/d/x");
  const DataInfo fd(4, 7, 16, 32);
  EXPECT_EQ(fd.file_type, DataInfo::MMAP_FILE);
  EXPECT_EQ(fd.fd, 7);
  EXPECT_EQ(fd.offset, 16);
  EXPECT_EQ(fd.length, 32);
  EXPECT_TRUE(fd.data_path.empty());
  MemoryChunk chunk;
  chunk.Resize(3);
  const DataInfo memory(4, chunk);
  EXPECT_EQ(memory.file_type, DataInfo::MEMORY_CHUNK);
  EXPECT_EQ(memory.fd, -1);
  // Copies share the bytes.
  const DataInfo copy = memory;
  EXPECT_EQ(copy.memory_chunk.data(), chunk.data());
}

TEST(DataInfoTest, ValidateChecksInOrderWithItsTexts) {
  struct Case {
    const char* what;
    DataInfo info;
    bool valid;
    const char* text;  // the ERROR line, or null for none
  };
  auto with = [](DataInfo info, auto&& edit) {
    edit(&info);
    return info;
  };
  const Case cases[] = {
      {"type 0", File(0), false, "Invalid data type."},
      {"type 0 before a bad creator",
       with(File(0), [](DataInfo* i) { i->creator_type_name = "Other"; }), false,
       "Invalid data type."},
      {"type 35, alias of a registered class",
       with(File(35), [](DataInfo* i) { i->type_name = "TestAliasModel"; }), true, nullptr},
      {"type 35, registered class",
       with(File(35), [](DataInfo* i) { i->type_name = "StaticDictionary"; }), true, nullptr},
      {"type 35, alias of nothing registered",
       with(File(35), [](DataInfo* i) { i->type_name = "TestDanglingAlias"; }), false,
       "Invalid data type: TestDanglingAlias"},
      {"type 35, unknown name", with(File(35), [](DataInfo* i) { i->type_name = "Nope"; }),
       false, "Invalid data type: Nope"},
      {"generic creator",
       with(File(1), [](DataInfo* i) { i->creator_type_name = "GenericDataModelCreator"; }),
       true, nullptr},
      {"unknown creator", with(File(1), [](DataInfo* i) { i->creator_type_name = "Other"; }),
       false, "Invalid data model creator type: Other"},
      {"path, memory file type",
       with(File(1), [](DataInfo* i) { i->file_type = DataInfo::MEMORY_CHUNK; }), false,
       "File type must be either MMAP_FILE or NON_MMAP_FILE."},
      {"path and fd", with(File(1), [](DataInfo* i) { i->fd = 3; }), false,
       "Should not specify both file_path and fd."},
      {"path, non-mapped file",
       with(File(1), [](DataInfo* i) { i->file_type = DataInfo::NON_MMAP_FILE; }), false,
       "NON_MMAP_FILE is only supported for server use."},
      {"path", File(1), true, nullptr},
      {"types without a class validate", File(7), true, nullptr},
      {"empty memory item", DataInfo(1, MemoryChunk()), true, nullptr},
      {"no path, no fd, mapped file type", DataInfo(1, std::string()), true, nullptr},
      {"fd -2", Fd(-2, 0, 8), false, nullptr},
      {"fd range", Fd(3, 0, 8), true, nullptr},
      {"fd, length 0", Fd(3, 0, 0), false, "Invalid offset 0 or length 0"},
      {"fd, offset -1", Fd(3, -1, 8), false, "Invalid offset -1 or length 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_util::ScopedLogCapture capture;
    EXPECT_EQ(c.info.Validate(), c.valid);
    const auto lines = capture.lines();
    if (c.text == nullptr) {
      EXPECT_EQ(capture.Count(kError, ""), 0);
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].priority, kError);
      // "data_info.cc:<line> <text>"
      EXPECT_EQ(lines[0].text.rfind("data_info.cc:", 0), 0u) << lines[0].text;
      EXPECT_EQ(Message(lines[0].text), c.text);
    }
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
