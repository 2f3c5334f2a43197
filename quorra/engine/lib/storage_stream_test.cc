/*
 * Checks the image format from both sides: readers against hand-built bytes, writers against
 * expected hex dumps, and the two together on random sequences. Image bytes come from small
 * helpers that build heads and chunks. Most failing reads are followed by checks that the cursor,
 * and often the output, kept its earlier value, because callers rely on a refused read having no
 * effect. The writers are also run against a sink that starts failing after a set number of
 * writes.
 */
#include "quorra/engine/lib/storage_stream.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/lib/storage_persister.h"

namespace quorra {
namespace engine {
namespace {

std::string Hex(const MemoryChunk& chunk) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (uint32_t i = 0; i < chunk.size(); ++i) {
    if (i > 0) out += ' ';
    const uint8_t byte = static_cast<uint8_t>(chunk.data()[i]);
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

// A plain literal converted to std::string ends at its first zero byte, so callers whose bytes
// contain zeros pass a string built with an explicit length.
MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  EXPECT_TRUE(chunk.Resize(static_cast<uint32_t>(bytes.size())));
  if (!bytes.empty()) memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

// A head: u32 length, the name, then `padding` zero bytes.
std::string Head(const std::string& name, size_t padding) {
  const uint32_t n = static_cast<uint32_t>(name.size());
  // Copies the host's own byte order, which matches the format because storage_stream.cc compiles
  // only for little-endian hosts.
  std::string bytes(reinterpret_cast<const char*>(&n), 4);
  return bytes + name + std::string(padding, '\0');
}

TEST(StorageStreamTest, ClassNameHeads) {
  struct Case {
    std::string bytes;
    bool ok;
    std::string name;  // *out afterwards
    uint32_t cursor;   // afterwards
  };
  // The longest name allowed: 4 + 128 + 4 of padding is 136. The 129-byte name below is padded
  // correctly to 136 as well, so only the length limit can refuse it.
  const std::string max_name(128, 'N');
  // Eight bytes, two of them above 0x7F. With 4 bytes of padding the head is a well-formed 16
  // bytes, so it fails on the ASCII check alone, and that is why its expected name is empty and
  // not "unchanged".
  const std::string non_ascii = "Korean\xC3\xA9";
  const Case cases[] = {
      {Head("KoreanTokenDictionary", 7) + "payload", true, "KoreanTokenDictionary", 32},
      {Head(max_name, 4), true, max_name, 136},
      {Head(std::string(129, 'N'), 3), false, "unchanged", 0},
      // The name fits but its padding does not.
      {Head("KoreanTokenDictionary", 6), false, "unchanged", 0},
      {Head("", 4), true, "", 8},
      {Head(non_ascii, 4), false, "", 0},
      {std::string("\x03\x00\x00", 3), false, "unchanged", 0},
      {std::string("\xFF\xFF\xFF\xFF", 4), false, "unchanged", 0},
      {"", false, "unchanged", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = "unchanged";
    uint32_t cursor = 0;
    EXPECT_EQ(c.ok, ReadClassName(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), 8,
                                  &cursor, &name));
    EXPECT_EQ(c.name, name);
    EXPECT_EQ(c.cursor, cursor);
  }
  // From a cursor inside the range, and from one past it.
  const std::string bytes = std::string(8, '\0') + Head("Abc", 1);
  // The head takes 4 + 3 + 1 bytes from offset 8 and ends exactly at the range's end, 16. The
  // later cursor of 17 lies outside the range.
  uint32_t cursor = 8;
  std::string name;
  EXPECT_TRUE(ReadClassName(ChunkOf(bytes), 8, &cursor, &name));
  EXPECT_EQ("Abc", name);
  EXPECT_EQ(16u, cursor);
  cursor = 17;
  EXPECT_FALSE(ReadClassName(ChunkOf(bytes), 8, &cursor, &name));
  EXPECT_EQ(17u, cursor);
}

TEST(StorageStreamTest, RangeReadersStayInsideAndPad) {
  const std::string bytes("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12);
  const char* base = bytes.data();
  uint32_t cursor = 0;
  uint32_t value = 0;
  ASSERT_TRUE(ReadFromBuffer(base, 12, 4, &cursor, &value));
  EXPECT_EQ(0x04030201u, value);
  EXPECT_EQ(4u, cursor);
  // Aligned: 2 bytes read, 6 of padding skipped.
  uint16_t half = 0;
  ASSERT_TRUE(ReadFromBufferAligned(base, 12, 2, 8, &cursor, &half));
  EXPECT_EQ(0x0605u, half);
  // Padding is counted over the 2 bytes read, not over the cursor: 4 + 2 + 6 is 12, while rounding
  // the cursor up to a multiple of 8 would have stopped at 8.
  EXPECT_EQ(12u, cursor);
  // At the very end of the range one more byte fails, but a read of zero bytes still fits.
  EXPECT_FALSE(ReadFromBuffer(base, 12, 1, &cursor, &half));
  EXPECT_TRUE(ReadFromBuffer(base, 12, 0, &cursor, &half));
  // The padding may carry the cursor past the end; later reads then fail.
  cursor = 8;
  ASSERT_TRUE(ReadFromBufferAligned(base, 12, 4, 8, &cursor, &value));
  EXPECT_EQ(16u, cursor);
  // From 16, past the 12-byte range, even a read of zero bytes fails.
  EXPECT_FALSE(ReadFromBuffer(base, 12, 0, &cursor, &value));
  // Four bytes from 9 would end at 13, one past the range, so neither the cursor nor `value` may
  // change.
  cursor = 9;
  value = 7;
  EXPECT_FALSE(ReadFromBuffer(base, 12, 4, &cursor, &value));
  EXPECT_EQ(9u, cursor);
  EXPECT_EQ(7u, value);
  cursor = 0;
  EXPECT_FALSE(ReadFromBuffer(nullptr, 12, 1, &cursor, &value));
}

TEST(StorageStreamTest, LengthPrefixedStrings) {
  // The first item fills 4 + 3 + 1 = 8 bytes; the second has no padding and ends at 8 + 4 + 5 =
  // 17.
  const std::string bytes = Head("abc", 1) + Head("defgh", 0);
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  uint32_t cursor = 0;
  std::string out;
  ASSERT_TRUE(ReadLengthPrefixedStringAligned(bytes.data(), size, 8, &cursor, &out));
  EXPECT_EQ("abc", out);
  EXPECT_EQ(8u, cursor);
  ASSERT_TRUE(ReadLengthPrefixedString(bytes.data(), size, &cursor, &out));
  EXPECT_EQ("defgh", out);
  EXPECT_EQ(17u, cursor);

  // A length running past the end fails, cursor and out unchanged.
  for (const std::string& bad :
       {std::string("\x04\x00\x00\x00" "abc", 7), std::string("\xFF\xFF\xFF\xFF" "a", 5),
        std::string("\x01\x00", 2)}) {
    // Reset for each input. The three inputs claim 4 bytes where 3 follow, claim 4294967295 where
    // one follows, and break off inside the length field.
    cursor = 0;
    out = "kept";
    EXPECT_FALSE(ReadLengthPrefixedString(bad.data(), static_cast<uint32_t>(bad.size()), &cursor,
                                          &out));
    EXPECT_FALSE(ReadLengthPrefixedStringAligned(bad.data(), static_cast<uint32_t>(bad.size()),
                                                 8, &cursor, &out));
    EXPECT_EQ(0u, cursor);
    EXPECT_EQ("kept", out);
  }
}

TEST(StorageStreamTest, WrittenBytes) {
  MemoryChunk image;
  MemoryChunkStoragePersister persister(&image);
  ASSERT_TRUE(WriteLengthPrefixedString("abc", 3, 8, &persister));
  EXPECT_EQ("03 00 00 00 61 62 63 00", Hex(image));

  MemoryChunk sized;
  MemoryChunkStoragePersister sized_persister(&sized);
  ASSERT_TRUE(WriteSizedMemoryChunk(ChunkOf("\x11\x22\x33\x44\x55"), 8, &sized_persister));
  // The 8-byte length needs no padding of its own; the 5 bytes after it get 3 zeros.
  EXPECT_EQ("05 00 00 00 00 00 00 00 11 22 33 44 55 00 00 00", Hex(sized));

  MemoryChunk aligned;
  MemoryChunkStoragePersister aligned_persister(&aligned);
  ASSERT_TRUE(WriteAligned("\x01\x02\x03\x04\x05\x06\x07\x08", 8, 8, &aligned_persister));
  ASSERT_TRUE(WriteMemoryChunkAligned(ChunkOf("\x09"), 8, &aligned_persister));
  ASSERT_TRUE(WriteMemoryChunkAligned(MemoryChunk(), 8, &aligned_persister));
  // Eight bytes get no padding, one byte gets seven zeros, and the empty chunk adds nothing, not
  // even padding.
  EXPECT_EQ("01 02 03 04 05 06 07 08 09 00 00 00 00 00 00 00", Hex(aligned));

  // Alignment 1 (or 0) writes no padding.
  MemoryChunk plain;
  MemoryChunkStoragePersister plain_persister(&plain);
  ASSERT_TRUE(WriteLengthPrefixedString("ab", 2, 1, &plain_persister));
  ASSERT_TRUE(WriteAligned("c", 1, 0, &plain_persister));
  EXPECT_EQ("02 00 00 00 61 62 63", Hex(plain));
}

// A sink that fails from its n-th write on.
class FailingPersister : public StoragePersisterInterface {
 public:
  explicit FailingPersister(int good_writes) : good_writes_(good_writes) {}
  // Refused calls are counted too, so writes() also shows whether a writer went on after a
  // failure.
  bool Write(const void*, int32_t) override { return writes_++ < good_writes_; }
  bool Flush() override { return true; }
  bool Close() override { return true; }
  int writes() const { return writes_; }

 private:
  int good_writes_;
  int writes_ = 0;
};

TEST(StorageStreamTest, WritersStopAtTheFirstFailedWrite) {
  // The string goes out in three writes: length, bytes and one zero of padding. Each of them fails
  // in turn, and good + 1 calls means that nothing was tried after the failure.
  for (int good = 0; good < 3; ++good) {
    FailingPersister persister(good);
    EXPECT_FALSE(WriteLengthPrefixedString("abc", 3, 8, &persister));
    EXPECT_EQ(good + 1, persister.writes());
  }
  FailingPersister persister(1);
  EXPECT_FALSE(WriteSizedMemoryChunk(ChunkOf("abcde"), 8, &persister));
  // The length needs no padding write, so the second call is the payload. It fails, and its
  // padding is never tried.
  EXPECT_EQ(2, persister.writes());
  EXPECT_FALSE(WriteAligned("a", 1, 8, nullptr));
  EXPECT_FALSE(WriteAligned(nullptr, 1, 8, &persister));
}

TEST(StorageStreamTest, WriteToBufferChecksCapacity) {
  char buffer[8] = {};
  uint32_t cursor = 0;
  EXPECT_TRUE(WriteToBuffer("abcde", 5, 8, &cursor, buffer));
  // Only 3 bytes remain after the first 5, so 4 are refused and the cursor stays put; the next
  // write fills the buffer exactly.
  EXPECT_FALSE(WriteToBuffer("abcd", 4, 8, &cursor, buffer));
  EXPECT_EQ(5u, cursor);
  EXPECT_TRUE(WriteToBuffer("fgh", 3, 8, &cursor, buffer));
  EXPECT_EQ(std::string("abcdefgh", 8), std::string(buffer, 8));
  cursor = 9;
  EXPECT_FALSE(WriteToBuffer("", 0, 8, &cursor, buffer));
  cursor = 1;
  // In 32 bits 1 + UINT32_MAX wraps to 0, which a check on the plain sum would accept.
  EXPECT_FALSE(WriteToBuffer("a", UINT32_MAX, 8, &cursor, buffer));
}

TEST(StorageStreamTest, ChunkReadersGiveViews) {
  // A length of 3, "abc" with 5 zeros of padding, then 3 loose bytes. The literal is split before
  // "abc" because those letters are hex digits and would be read as part of the \x escape.
  const MemoryChunk chunk = ChunkOf(std::string("\x03\x00\x00\x00\x00\x00\x00\x00" "abc\0\0\0\0\0"
                                                "xyz", 19));
  uint32_t cursor = 0;
  MemoryChunk out = ChunkOf("old");
  ASSERT_TRUE(ReadSizedMemoryChunkAligned(chunk, 8, &cursor, &out));
  EXPECT_EQ(16u, cursor);
  // The same address inside the source chunk shows that the output is a view and not a copy.
  EXPECT_EQ(chunk.data() + 8, out.data());
  EXPECT_EQ(3u, out.size());
  ASSERT_TRUE(ReadMemoryChunk(chunk, 2, &cursor, &out));
  EXPECT_EQ("xy", std::string(out.data(), out.size()));
  ASSERT_TRUE(ReadMemoryChunk(chunk, 0, &cursor, &out));
  EXPECT_EQ(0u, out.size());
  EXPECT_EQ(18u, cursor);
  MemoryChunk kept = ChunkOf("kept");
  // One byte is left at 18, so a read of 2 fails and `kept` keeps its own bytes.
  EXPECT_FALSE(ReadMemoryChunkAligned(chunk, 2, 8, &cursor, &kept));
  EXPECT_EQ(18u, cursor);
  EXPECT_EQ("kept", std::string(kept.data(), kept.size()));
  // A sized block whose length runs past the end, or whose upper length bits
  // are set, leaves the cursor where it was.
  const MemoryChunk bad = ChunkOf(std::string("\x09\x00\x00\x00\x01\x00\x00\x00" "abc", 11));
  cursor = 0;
  EXPECT_FALSE(ReadSizedMemoryChunkAligned(bad, 8, &cursor, &kept));
  // The length itself was read, but the caller's cursor must not show that partial progress.
  EXPECT_EQ(0u, cursor);
  // The stored length is 0x100000002; its low 32 bits give 2, the size of the view.
  const MemoryChunk upper = ChunkOf(std::string("\x02\x00\x00\x00\x01\x00\x00\x00" "ab", 10));
  ASSERT_TRUE(ReadSizedMemoryChunkAligned(upper, 8, &cursor, &kept));
  EXPECT_EQ("ab", std::string(kept.data(), kept.size()));
  // Reading into the chunk itself.
  MemoryChunk self = ChunkOf("0123456789");
  cursor = 2;
  // Source and output are the same object, so the reader must be done with the source before it
  // stores the view.
  ASSERT_TRUE(ReadMemoryChunk(self, 4, &cursor, &self));
  EXPECT_EQ("2345", std::string(self.data(), self.size()));
}

// Random sequences of items written through a memory persister read back
// equal, with the cursor at the end.
TEST(StorageStreamTest, RandomItemSequencesRoundTrip) {
  // A fixed seed makes every run use the same sequences, so a failure can be repeated.
  std::mt19937 random(20261231);
  for (int round = 0; round < 200; ++round) {
    struct Item {
      int kind;
      std::string bytes;
    };
    std::vector<Item> items;
    MemoryChunk image;
    MemoryChunkStoragePersister persister(&image);
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) {
      Item item{static_cast<int>(random() % 4), std::string(random() % 20, '\0')};
      for (char& c : item.bytes) c = static_cast<char>(random());
      // Plain aligned items are cut to 0 to 8 bytes, which covers both an empty item and one that
      // needs no padding.
      if (item.kind == 0) item.bytes.resize(item.bytes.size() % 9);
      const uint32_t n = static_cast<uint32_t>(item.bytes.size());
      switch (item.kind) {
        case 0: ASSERT_TRUE(WriteAligned(item.bytes.data(), n, 8, &persister)); break;
        case 1: ASSERT_TRUE(WriteLengthPrefixedString(item.bytes.data(), n, 8, &persister)); break;
        case 2: ASSERT_TRUE(WriteSizedMemoryChunk(ChunkOf(item.bytes), 8, &persister)); break;
        default: ASSERT_TRUE(WriteMemoryChunkAligned(ChunkOf(item.bytes), 8, &persister)); break;
      }
      items.push_back(item);
    }
    // Every kind pads its parts to a multiple of 8, so the whole image is a multiple of 8 as well.
    ASSERT_EQ(0u, image.size() % 8);
    uint32_t cursor = 0;
    for (const Item& item : items) {
      // Kinds 0 and 3 store no length in the image, so reading them back needs the size from the
      // item; the other two take it from the image.
      const uint32_t n = static_cast<uint32_t>(item.bytes.size());
      std::string read;
      MemoryChunk view;
      switch (item.kind) {
        case 0:
          // Sized first, because the reader copies into storage that must already exist.
          read.resize(n);
          ASSERT_TRUE(ReadFromBufferAligned(image, n, 8, &cursor, &read[0]));
          break;
        case 1: ASSERT_TRUE(ReadLengthPrefixedStringAligned(image, 8, &cursor, &read)); break;
        case 2:
          ASSERT_TRUE(ReadSizedMemoryChunkAligned(image, 8, &cursor, &view));
          // An empty block reads back as the null chunk, whose data may be null, and std::string
          // must not be given a null pointer.
          read.assign(view.data() == nullptr ? "" : view.data(), view.size());
          break;
        default:
          ASSERT_TRUE(ReadMemoryChunkAligned(image, n, 8, &cursor, &view));
          read.assign(view.data() == nullptr ? "" : view.data(), view.size());
          break;
      }
      EXPECT_EQ(item.bytes, read);
    }
    // Equality shows that the readers skipped exactly the padding that the writers added, with
    // nothing left over.
    EXPECT_EQ(image.size(), cursor);
  }
}

}  // namespace
}  // namespace engine
}  // namespace quorra
