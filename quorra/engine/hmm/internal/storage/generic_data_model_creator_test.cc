/*
 * Checks which class the creator picks for a data type and which source it loads from, using test
 * models that report their name, payload and parameters. Payload and Head build the byte images,
 * Create runs a fresh creator on one record, and Describe reduces the result to a short string to
 * compare. Where failures matter, a log capture checks the ERROR texts and their order as well.
 * The cases move from memory chunks to files and then to a descriptor range.
 */
#include "quorra/engine/hmm/internal/storage/generic_data_model_creator.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/data_model_interface.h"
#include "quorra/engine/hmm/internal/storage/test_data_models.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr int kError = 6;

// A logged line's message: without "file:line " and the newline.
std::string Message(const std::string& text) {
  // With no space in the text, find gives npos, and npos + 1 wraps to 0, so the whole text is
  // kept.
  std::string message = text.substr(text.find(' ') + 1);
  if (!message.empty() && message.back() == '\n') message.pop_back();
  return message;
}


MemoryChunk Chunk(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(bytes.size());
  // The copy is skipped for empty input, since memcpy must not be given a null pointer even for
  // zero bytes.
  if (!bytes.empty()) std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

// The four bytes are in the machine's own order, so these images suit a reader on the same
// machine.
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// A length followed by that many bytes: Payload("tok") is 4 + 3 = 7 bytes.
std::string Payload(const std::string& bytes) { return U32(bytes.size()) + bytes; }
std::string Head(const std::string& name) {
  std::string head = U32(name.size()) + name;
  // Pads with zero bytes to a multiple of 8. "TestTokenDictionary" has 19 characters, so 4 + 19 =
  // 23 bytes become (23 + 7) / 8 * 8 = 24, and the payload starts at offset 24.
  head.resize((head.size() + 7) / 8 * 8, '\0');
  return head;
}

// The ERROR texts logged, without their "file:line " prefix.
std::vector<std::string> ErrorTexts(const testing_util::ScopedLogCapture& capture) {
  std::vector<std::string> texts;
  for (const auto& line : capture.lines()) {
    if (line.priority == kError) texts.push_back(Message(line.text));
  }
  return texts;
}

std::unique_ptr<DataModelInterface> Create(const DataInfo& info) {
  GenericDataModelCreator creator(nullptr);
  // The caller owns the model, which outlives the creator destroyed at the end of this function.
  return std::unique_ptr<DataModelInterface>(creator.Create("id", &info));
}

// The model's class name and payload, or "none".
std::string Describe(const DataModelInterface* model) {
  if (model == nullptr) return "none";
  if (auto* m = dynamic_cast<const TestChunkModel*>(model)) return m->name() + ":" + m->payload();
  return "other";
}

TEST(ClassNameForDataTypeTest, FixedTypesOnly) {
  ASSERT_NE(ClassNameForDataType(1), nullptr);
  EXPECT_EQ(*ClassNameForDataType(1), "StaticDictionary");
  EXPECT_EQ(*ClassNameForDataType(29), "SimpleBigramModel");
  EXPECT_EQ(*ClassNameForDataType(31), "Louds16NgramModel");
  // Types 4, 5, 34 and 35 do have a class, but it comes from the data or the record; 0, 36 and -1
  // have none at all.
  for (int type : {0, 4, 5, 34, 35, 36, -1}) EXPECT_EQ(ClassNameForDataType(type), nullptr);
}

TEST(GenericDataModelCreatorTest, MemoryItemsByDataType) {
  const std::string self_describing = Head("TestTokenDictionary") + Payload("tok");
  struct Case {
    int type;
    std::string type_name;
    std::string bytes;
    std::string expected;
    std::vector<std::string> errors;
  };
  // Type 35 is given an alias and reports the class behind it. Type 7 has a name in the table that
  // the loader does not know, so the loader's line comes before the creator's. Types 0 and 36 stop
  // before a loader is called. U32(100) announces 100 bytes and supplies none.
  const Case cases[] = {
      {1, "", Payload("dict"), "StaticDictionary:dict", {}},
      {15, "", Payload("d15"), "StaticDictionary:d15", {}},
      {4, "", self_describing, "TestTokenDictionary:tok", {}},
      {5, "", self_describing, "TestTokenDictionary:tok", {}},
      {34, "", self_describing, "TestTokenDictionary:tok", {}},
      {35, "TestAliasModel", Payload("named"), "TestTokenDictionary:named", {}},
      {7, "", Payload("x"), "none", {"Invalid type alias name: TrigramModel", "Unable to load id"}},
      {0, "", Payload("x"), "none", {"Unable to load id"}},
      {36, "", Payload("x"), "none", {"Unable to load id"}},
      {4, "", Payload("no head"), "none", {"Unable to load id"}},
      {1, "", U32(100), "none", {"Unable to load id"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    DataInfo info(c.type, Chunk(c.bytes));
    info.type_name = c.type_name;
    // A new capture for each case keeps the errors of one case out of the next comparison.
    testing_util::ScopedLogCapture capture;
    EXPECT_EQ(Describe(Create(info).get()), c.expected);
    EXPECT_EQ(ErrorTexts(capture), c.errors);
  }
}

TEST(GenericDataModelCreatorTest, ParamsReachTheLoader) {
  DataInfo info(1, Chunk(Payload("x")));
  // The length is given explicitly so that both bytes are taken as raw data.
  info.params = std::string("\x08\x05", 2);
  auto model = Create(info);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(static_cast<TestChunkModel*>(model.get())->params(), info.params);
}

TEST(GenericDataModelCreatorTest, FileItems) {
  testing_util::ScopedTempDir dir;
  const auto write = [&](const std::string& name, const std::string& bytes) {
    // An EXPECT, because ASSERT returns without a value and cannot be used in a lambda that
    // returns the path.
    EXPECT_TRUE(WriteFileAtomically(dir.File(name), bytes.data(), bytes.size()));
    return dir.File(name);
  };
  // Mapped and loaded from the chunk.
  EXPECT_EQ(Describe(Create(DataInfo(1, write("dict", Payload("mapped")))).get()),
            "StaticDictionary:mapped");
  EXPECT_EQ(Describe(Create(DataInfo(4, write("tok", Head("TestTokenDictionary") +
                                                         Payload("t")))).get()),
            "TestTokenDictionary:t");
  // The chunk does not load: the class reads the file itself.
  auto from_file = Create(DataInfo(1, write("file", "FILEown")));
  ASSERT_NE(from_file, nullptr);
  EXPECT_TRUE(static_cast<TestChunkModel*>(from_file.get())->loaded_from_file());

  // A class that reads no files: both lines, in this order.
  {
    testing_util::ScopedLogCapture capture;
    // Type 28 is WordIDTable. The first line comes from the attempt to read the file by class, the
    // second from the creator.
    EXPECT_EQ(Create(DataInfo(28, write("ids", Payload("x")))), nullptr);
    EXPECT_EQ(ErrorTexts(capture),
              (std::vector<std::string>{
                  "Reading file into memory chunk directly is not supported on this platform",
                  "Unable to load id"}));
  }
  // A self-describing file whose head does not load has no class to fall
  // back on.
  {
    testing_util::ScopedLogCapture capture;
    EXPECT_EQ(Create(DataInfo(4, write("junk", "FILE junk"))), nullptr);
    EXPECT_EQ(ErrorTexts(capture), (std::vector<std::string>{"Unable to load id"}));
  }
  // A missing or empty file never loads as empty data.
  for (const std::string& path : {dir.File("missing"), write("empty", "")}) {
    DataInfo info(1, path);
    EXPECT_EQ(Create(info), nullptr);
  }
  // Non-mapped files go straight to the class's file loader.
  DataInfo unmapped(1, write("unmapped", "FILEu"));
  unmapped.file_type = DataInfo::NON_MMAP_FILE;
  auto loaded = Create(unmapped);
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(static_cast<TestChunkModel*>(loaded.get())->loaded_from_file());
}

TEST(GenericDataModelCreatorTest, DescriptorItemIsReadFromItsOwnRange) {
  testing_util::ScopedTempDir dir;
  // A page and a bit of other bytes, then the item's image.
  const std::string before(4100, 'z');
  const std::string image = Payload("ranged");
  const std::string bytes = before + image + "after";
  ASSERT_TRUE(WriteFileAtomically(dir.File("f"), bytes.data(), bytes.size()));
  const int fd = open(dir.File("f").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Describe(Create(DataInfo(1, fd, before.size(), image.size())).get()),
            "StaticDictionary:ranged");
  // A range past the end of the file maps nothing and makes no model.
  EXPECT_EQ(Create(DataInfo(1, fd, before.size(), bytes.size())), nullptr);
  // The same descriptor served both items above, so it has to stay open until here.
  close(fd);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
