/*
 * Exercises FixedPhraseTable through its public calls: records are appended, read back by byte
 * offset, written to an image and loaded again. ImageOf turns a table into bytes and ChunkOf turns
 * bytes into a chunk for Load, so layouts can be compared and broken images fed in directly. The
 * last test asks CreatePhraseTable for a table by type name.
 */
#include "quorra/engine/hmm/internal/storage/fixed_phrase_table.h"

#include <cstring>
#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/storage_persister.h"

namespace quorra {
namespace engine {
namespace {

MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

std::string ImageOf(FixedPhraseTable* table) {
  MemoryChunk image;
  MemoryChunkStoragePersister persister(&image);
  EXPECT_TRUE(table->Write(&persister));
  return std::string(image.data(), image.size());
}

TEST(FixedPhraseTableTest, AppendGetAndClear) {
  FixedPhraseTable table(4);
  EXPECT_FALSE(table.Append("abcd", 4, nullptr));  // not initialised
  ASSERT_TRUE(table.Init());
  int offset = -1;
  for (int i = 0; i < 3; ++i) {
    const std::string record(4, static_cast<char>('a' + i));
    ASSERT_TRUE(table.Append(record.data(), 4, &offset));
    EXPECT_EQ(offset, 4 * i);
  }
  EXPECT_EQ(table.GetCount(), 3u);
  // Three records of 4 bytes make 12, padded to 16, after the 8-byte head.
  EXPECT_EQ(table.GetSerializedSize(), 8u + 16);
  const char* data = nullptr;
  int size = 0;
  ASSERT_TRUE(table.Get(8, &data, &size));
  EXPECT_EQ(std::string(data, size), "cccc");
  struct {
    uint32_t offset;
    bool ok;
  } const cases[] = {{0, true}, {4, true}, {6, false}, {12, false}, {0xFFFFFFFCu, false}};
  // Offsets count bytes: 6 is inside the records but not a multiple of 4, and 12 is the end.
  // 0xFFFFFFFC is a multiple of 4 whose record end wraps to 0 in 32 bits, so a plain sum would
  // look in range. Null outputs are accepted.
  for (const auto& c : cases) EXPECT_EQ(table.Get(c.offset, nullptr, nullptr), c.ok) << c.offset;
  // A record of another size changes nothing.
  EXPECT_FALSE(table.Append("abc", 3, &offset));
  EXPECT_FALSE(table.Append(nullptr, 4, &offset));
  EXPECT_EQ(table.GetCount(), 3u);
  char* mutable_data = nullptr;
  ASSERT_TRUE(table.GetMutable(4, &mutable_data, &size));
  mutable_data[0] = 'X';
  ASSERT_TRUE(table.Get(4, &data, &size));
  EXPECT_EQ(std::string(data, size), "Xbbb");

  // The image: count, size, records, padding to 8.
  const std::string image = ImageOf(&table);
  // The length is given because the image holds zero bytes, at which a plain C string would stop.
  EXPECT_EQ(image, std::string("\x03\0\0\0\x04\0\0\0aaaaXbbbcccc\0\0\0\0", 24));

  table.Clear();
  EXPECT_FALSE(table.Get(0, &data, &size));
  // Clear leaves the table ready for use: no second Init is needed and offsets start again at 0.
  ASSERT_TRUE(table.Append("dddd", 4, &offset));
  EXPECT_EQ(offset, 0);

  EXPECT_FALSE(FixedPhraseTable().Init());
}

TEST(FixedPhraseTableTest, LoadAndRefusals) {
  FixedPhraseTable built(3);
  ASSERT_TRUE(built.Init());
  for (const char* r : {"abc", "def", "ghi"}) ASSERT_TRUE(built.Append(r, 3, nullptr));
  const std::string image = ImageOf(&built);
  ASSERT_EQ(image.size(), 8u + 16);
  MemoryChunk chunk = ChunkOf(image);
  FixedPhraseTable loaded;
  ASSERT_EQ(loaded.Load(chunk), image.size());
  const char* data = nullptr;
  int size = 0;
  ASSERT_TRUE(loaded.Get(6, &data, &size));
  EXPECT_EQ(std::string(data, size), "ghi");
  // The records are a view of the image until written.
  EXPECT_EQ(data, chunk.data() + 8 + 6);
  char* writable = nullptr;
  ASSERT_TRUE(loaded.GetMutable(6, &writable, &size));
  writable[0] = 'G';
  // The record starts at 8 + 6 = 14. The chunk still holds the old bytes there, so the write went
  // to a copy.
  EXPECT_EQ(image.substr(14, 3), std::string(chunk.data() + 14, 3));
  ASSERT_TRUE(loaded.Append("jkl", 3, nullptr));
  EXPECT_EQ(loaded.GetCount(), 4u);

  struct {
    const char* name;
    std::string bytes;
  } const cases[] = {
      {"short head", std::string("\x01\0\0\0", 4)},
      {"record size 0", std::string("\x05\0\0\0\0\0\0\0", 8)},
      {"records past the end", std::string("\x03\0\0\0\x04\0\0\0abcdabcd", 16)},
      {"count x size past 32 bits", std::string("\xff\xff\xff\xff\xff\xff\xff\xff", 8)},
  };
  // Each table starts with record size 2, so a refused Load that had already stored the image's
  // size would show. The third image claims 3 x 4 = 12 bytes but holds 8.
  for (const auto& c : cases) {
    FixedPhraseTable t(2);
    ASSERT_TRUE(t.Init());
    EXPECT_EQ(t.Load(ChunkOf(c.bytes)), 0u) << c.name;
    EXPECT_EQ(t.record_size(), 2u) << c.name;
  }
}

TEST(FixedPhraseTableTest, CreatedByTypeName) {
  std::unique_ptr<PhraseTableInterface> table(CreatePhraseTable("FixedPhraseTable"));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->GetTypeName(), "FixedPhraseTable");
  EXPECT_FALSE(table->IsLoaded());
  for (const char* name : {"", "FixedPhraseTabl", "FixedPhraseTableX", "fixedphrasetable"}) {
    EXPECT_EQ(CreatePhraseTable(name), nullptr) << name;
  }
  // The 17-byte name ends in a zero byte, so the comparison must cover the whole string.
  EXPECT_EQ(CreatePhraseTable(std::string("FixedPhraseTable\0", 17)), nullptr);
}

}  // namespace
}  // namespace engine
}  // namespace quorra
