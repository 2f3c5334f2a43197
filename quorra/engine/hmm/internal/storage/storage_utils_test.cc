/*
 * Tests model creation by name, by alias, from a plain chunk, from a self-describing chunk and
 * from a file. The helpers build byte images in the layout that the test models read, and
 * dynamic_cast then shows which class came back and what it loaded. Failure cases check for a null
 * result and, depending on the test, an untouched consumed count, a restored count of live models
 * or the exact log line.
 */
#include "quorra/engine/hmm/internal/storage/storage_utils.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "base/file_util.h"
#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/storage/test_data_models.h"
#include "quorra/engine/lib/public/storage_utils.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr int kError = 6;

MemoryChunk Chunk(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(bytes.size());
  // An empty string skips the copy, because memcpy must not be given a null pointer even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

// Host byte order, which matches the test model, as it copies its count back with memcpy.
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// The test models' image: a count and that many bytes.
std::string Payload(const std::string& bytes) { return U32(bytes.size()) + bytes; }

// A data-file head naming `name`, padded to 8.
std::string Head(const std::string& name) {
  std::string head = U32(name.size()) + name;
  // Rounds up to a multiple of 8: 4 + 19 = 23 gives (23 + 7) / 8 * 8 = 24, while a size already on
  // a multiple stays as it is.
  head.resize((head.size() + 7) / 8 * 8, '\0');
  return head;
}

TEST(CreateDataModelTest, FindsNamesAndAliases) {
  std::unique_ptr<DataModelInterface> by_name(lib::CreateDataModel("TestTokenDictionary"));
  ASSERT_NE(dynamic_cast<TestChunkModel*>(by_name.get()), nullptr);
  std::unique_ptr<DataModelInterface> by_alias(lib::CreateDataModel("TestAliasModel"));
  auto* aliased = dynamic_cast<TestChunkModel*>(by_alias.get());
  ASSERT_NE(aliased, nullptr);
  // The model carries the name of the alias's target, not the alias it was asked for by.
  EXPECT_EQ(aliased->name(), "TestTokenDictionary");

  testing_util::ScopedLogCapture capture;
  EXPECT_EQ(lib::CreateDataModel("TrigramModel"), nullptr);
  EXPECT_EQ(capture.Count(kError, "Invalid type alias name: TrigramModel"), 1);
  // This alias is registered but its target is not, so the log names the target and uses the type
  // message, not the alias one.
  EXPECT_EQ(lib::CreateDataModel("TestDanglingAlias"), nullptr);
  EXPECT_EQ(capture.Count(kError, "Invalid type name: TestMissingModel"), 1);
}

TEST(CreateModelFromChunkTest, LoadsAndReportsTheBytesConsumed) {
  size_t consumed = 0;
  // The count 3 makes the model take 4 + 3 = 7 bytes; "tail" is left over and must not be counted.
  std::unique_ptr<DataModelInterface> model(
      CreateModelFromChunk(Chunk(Payload("abc") + "tail"), "StaticDictionary", "p", &consumed));
  auto* chunk_model = dynamic_cast<TestChunkModel*>(model.get());
  ASSERT_NE(chunk_model, nullptr);
  EXPECT_EQ(chunk_model->payload(), "abc");
  EXPECT_EQ(chunk_model->params(), "p");
  EXPECT_EQ(consumed, 7u);

  const int alive = TestChunkModel::alive;
  // A marker value, to show that a failed load does not write to consumed.
  consumed = 99;
  // The count asks for 10 bytes but none follow it, so the load fails after the model has been
  // created.
  EXPECT_EQ(CreateModelFromChunk(Chunk(U32(10)), "StaticDictionary", "", &consumed), nullptr);
  EXPECT_EQ(consumed, 99u);
  EXPECT_EQ(TestChunkModel::alive, alive);  // the failed model is freed
}

TEST(CreateModelFromSelfDescribingChunkTest, ConsumedCountIncludesTheHead) {
  const std::string head = Head("TestTokenDictionary");
  ASSERT_EQ(head.size(), 24u);
  size_t consumed = 0;
  // The payload takes 4 + 4 = 8 bytes after the 24-byte head; the 8 zero bytes at the end stay
  // unread.
  std::unique_ptr<DataModelInterface> model(CreateModelFromSelfDescribingChunk(
      Chunk(head + Payload("abcd") + std::string(8, '\0')), "", &consumed));
  auto* chunk_model = dynamic_cast<TestChunkModel*>(model.get());
  ASSERT_NE(chunk_model, nullptr);
  EXPECT_EQ(chunk_model->name(), "TestTokenDictionary");
  EXPECT_EQ(chunk_model->payload(), "abcd");
  EXPECT_EQ(consumed, 24u + 8u);
}

TEST(CreateModelFromSelfDescribingChunkTest, BadHeadsMakeNothing) {
  const std::string image = Head("TestTokenDictionary") + Payload("abcd");
  // The first five cases break the head itself. The cut at 20 bytes falls 3 short of the 23 that
  // the length and name need. The last two have a readable head: one leaves an empty payload, too
  // short for the model's count, and the other names a class that is not registered.
  const std::string cases[] = {
      "",
      image.substr(0, 3),                           // no length
      image.substr(0, 20),                          // name cut
      U32(200) + std::string(200, 'A'),             // name over 128 bytes
      U32(4) + "Te\x80t" + Payload("x"),            // not ASCII
      Head("TestTokenDictionary"),                  // head only: the model fails
      Head("NoSuchModel") + Payload("abcd"),
  };
  for (const std::string& bytes : cases) {
    size_t consumed = 77;
    EXPECT_EQ(CreateModelFromSelfDescribingChunk(Chunk(bytes), "", &consumed), nullptr);
    EXPECT_EQ(consumed, 77u);
  }
}

TEST(CreateModelFromFileTest, StatusDecidesTheLogLine) {
  testing_util::ScopedTempDir dir;
  const std::string good = dir.File("good");
  const std::string bad = dir.File("bad");
  ASSERT_TRUE(WriteFileAtomically(good, "FILEbytes", 9));
  ASSERT_TRUE(WriteFileAtomically(bad, "nope", 4));

  std::unique_ptr<DataModelInterface> model(CreateModelFromFile("StaticDictionary", good, "q"));
  auto* chunk_model = dynamic_cast<TestChunkModel*>(model.get());
  ASSERT_NE(chunk_model, nullptr);
  EXPECT_TRUE(chunk_model->loaded_from_file());
  // The model drops the leading "FILE" from what it stores.
  EXPECT_EQ(chunk_model->payload(), "bytes");

  testing_util::ScopedLogCapture capture;
  // The file is the good one; the failure comes from the model class, which does not override
  // LoadFromFile.
  EXPECT_EQ(CreateModelFromFile("WordIDTable", good, ""), nullptr);
  EXPECT_EQ(capture.Count(kError,
                          "Reading file into memory chunk directly is not supported on this "
                          "platform"),
            1);
  // This model does read files, but "nope" lacks the "FILE" prefix, so its own error text ends up
  // in the log line.
  EXPECT_EQ(CreateModelFromFile("StaticDictionary", bad, ""), nullptr);
  EXPECT_EQ(capture.Count(kError, "Create model StaticDictionary from " + bad +
                                      " with LoadFromFile failed:\n"
                                      "[StaticDictionary] not a file image."),
            1);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
