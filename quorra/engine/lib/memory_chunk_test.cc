/*
 * Tests the sharing and copying rules of MemoryChunk through its public calls. Chunks are built
 * over heap memory, counted maps, a real file or static bytes, then copied, viewed, written and
 * dropped in different orders. Comparing data() pointers tells a shared buffer from a copy, while
 * deletion counters and a weak pointer show when a map is let go. The later tests cover a chunk
 * viewed into itself, a very long chain of views, and handles dropped on several threads.
 */
#include "quorra/engine/lib/memory_chunk.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/file_util.h"
#include "gtest/gtest.h"
#include "quorra/engine/lib/mmap.h"
#include "testing/temp_dir.h"

namespace quorra {
namespace engine {
namespace {

// A map over caller-owned bytes that counts its deletions.
class CountingMap : public MMapBase {
 public:
  // The bytes and the counter are only pointed to, so both must outlive the map and therefore the
  // last handle or view over it.
  CountingMap(char* bytes, uint32_t size, int mode, std::atomic<int>* deleted)
      : deleted_(deleted) {
    data_ = bytes;
    size_ = size;
    mode_ = mode;
  }
  ~CountingMap() override { deleted_->fetch_add(1); }

 private:
  std::atomic<int>* deleted_;
};

// The chunk starts as a null handle, so Resize makes a fresh heap record; the caller gets it
// unshared, with a capacity equal to its size.
MemoryChunk OwnChunk(const std::string& bytes) {
  MemoryChunk chunk;
  EXPECT_TRUE(chunk.Resize(static_cast<uint32_t>(bytes.size())));
  // mutable_data() is null for an empty chunk, so there is nothing to copy into.
  if (!bytes.empty()) memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

std::string Bytes(const MemoryChunk& chunk) {
  return chunk.size() == 0 ? std::string() : std::string(chunk.data(), chunk.size());
}

TEST(MemoryChunkTest, NullAndEmptyChunksAnswerAlike) {
  MemoryChunk null_chunk;
  EXPECT_EQ(nullptr, null_chunk.data());
  EXPECT_EQ(0u, null_chunk.size());
  EXPECT_EQ(nullptr, null_chunk.mutable_data());

  // Unlike null_chunk, this handle has a record, but one that holds no bytes; both must answer the
  // same.
  MemoryChunk from_null_map(static_cast<MMap*>(nullptr));
  EXPECT_EQ(nullptr, from_null_map.data());
  EXPECT_EQ(0u, from_null_map.size());
  EXPECT_EQ(nullptr, from_null_map.mutable_data());

  // A map without bytes is deleted at once.
  std::atomic<int> deleted{0};
  char byte = 'x';
  MemoryChunk from_empty_map(new CountingMap(&byte, 0, MMAP_READ_ONLY, &deleted));
  EXPECT_EQ(1, deleted.load());
  EXPECT_EQ(nullptr, from_empty_map.data());
  EXPECT_EQ(0u, from_empty_map.size());
}

TEST(MemoryChunkTest, SubChunkBounds) {
  const MemoryChunk chunk = OwnChunk("0123456789");
  struct Case {
    uint32_t offset, length;
    const char* expected;  // null: the null chunk
  };
  // The huge values guard against wraparound: 5 + (UINT32_MAX - 2) is 2 in 32 bits and would look
  // inside 10 bytes. The bounds check compares the length with size - offset, here 5, and so
  // refuses it. Offset 10 with length 0 lies at the very end, but a zero length is refused
  // everywhere.
  const Case cases[] = {
      {0, 10, "0123456789"}, {9, 1, "9"},        {3, 4, "3456"},        {0, 0, nullptr},
      {10, 0, nullptr},      {1, 10, nullptr},   {10, 1, nullptr},      {11, 0, nullptr},
      {UINT32_MAX, 1, nullptr}, {1, UINT32_MAX, nullptr}, {5, UINT32_MAX - 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << "+" << c.length);
    const MemoryChunk view = chunk.GetSubChunk(c.offset, c.length);
    // A fresh target with known bytes for each case, so that a refused range can be seen to leave
    // it alone.
    MemoryChunk target = OwnChunk("old");
    const bool into = chunk.GetSubChunkInto(c.offset, c.length, &target);
    if (c.expected == nullptr) {
      EXPECT_EQ(nullptr, view.data());
      EXPECT_EQ(0u, view.size());
      EXPECT_FALSE(into);
      EXPECT_EQ("old", Bytes(target));
    } else {
      EXPECT_EQ(c.expected, Bytes(view));
      EXPECT_EQ(chunk.data() + c.offset, view.data());  // a view, not a copy
      EXPECT_EQ(view.size(), view.capacity());
      EXPECT_TRUE(into);
      EXPECT_EQ(c.expected, Bytes(target));
    }
  }
  EXPECT_EQ(0u, MemoryChunk().GetSubChunk(0, 0).size());
  MemoryChunk target = OwnChunk("old");
  EXPECT_FALSE(MemoryChunk().GetSubChunkInto(0, 1, &target));
  EXPECT_EQ("old", Bytes(target));
  EXPECT_FALSE(chunk.GetSubChunkInto(0, 1, nullptr));
}

TEST(MemoryChunkTest, WriteThroughOneOfTwoHandlesCopies) {
  MemoryChunk a = OwnChunk("abc");
  MemoryChunk b = a;
  EXPECT_EQ(a.data(), b.data());
  // The buffer has two holders, so b moves to a clone and a is left as the only holder of the
  // original.
  char* bytes = b.mutable_data();
  ASSERT_NE(nullptr, bytes);
  EXPECT_NE(a.data(), b.data());
  bytes[0] = 'X';
  EXPECT_EQ("abc", Bytes(a));
  EXPECT_EQ("Xbc", Bytes(b));
  // The remaining handle holds its buffer alone and writes in place.
  const char* before = a.data();
  EXPECT_EQ(before, a.mutable_data());

  MemoryChunk c = a;
  c.FillZero();
  EXPECT_EQ(std::string(3, '\0'), Bytes(c));
  EXPECT_EQ("abc", Bytes(a));
}

TEST(MemoryChunkTest, WriteToViewCopiesItsBytesAndLetsGoOfTheParent) {
  std::atomic<int> deleted{0};
  char bytes[] = "mapped bytes";
  MemoryChunk parent(new CountingMap(bytes, 12, MMAP_READ_ONLY, &deleted));
  // Offset 7 skips "mapped ", leaving the 5 bytes of "bytes".
  MemoryChunk view = parent.GetSubChunk(7, 5);
  parent.Reset();
  EXPECT_EQ(0, deleted.load());  // the view keeps the map
  EXPECT_EQ("bytes", Bytes(view));
  // The view's record is held alone but has a parent, so its 5 bytes are copied to the heap before
  // the parent is dropped. That was the last reference to the parent, and the map goes with it.
  char* own = view.mutable_data();
  ASSERT_NE(nullptr, own);
  EXPECT_EQ(1, deleted.load());
  EXPECT_EQ(5u, view.size());
  EXPECT_EQ(5u, view.capacity());
  own[0] = 'B';
  EXPECT_EQ("Bytes", Bytes(view));
  EXPECT_STREQ("mapped bytes", bytes);
}

TEST(MemoryChunkTest, WritableMapIsWrittenInPlace) {
  std::atomic<int> deleted{0};
  char bytes[] = "abcd";
  for (int mode : {MMAP_READ_WRITE, MMAP_COPY_ON_WRITE}) {
    // Each pass destroys its chunk at the end of the loop body, hence two deletions for the two
    // modes.
    MemoryChunk chunk(new CountingMap(bytes, 4, mode, &deleted));
    EXPECT_EQ(bytes, chunk.mutable_data());
  }
  EXPECT_EQ(2, deleted.load());
}

TEST(MemoryChunkTest, WriteToReadOnlyFileMapCopiesAndLeavesTheFile) {
  testing_util::ScopedTempDir dir;
  const std::string path = dir.File("data");
  ASSERT_TRUE(WriteFileAtomically(path, "file bytes", 10));
  MemoryChunk chunk(FileMMap::Create(path, MMAP_READ_ONLY, false, 0, nullptr));
  ASSERT_EQ(10u, chunk.size());
  const char* mapped = chunk.data();
  char* own = chunk.mutable_data();
  ASSERT_NE(nullptr, own);
  EXPECT_NE(mapped, own);
  // A map reports capacity 0, so 10 shows that the bytes now live in heap memory of exactly their
  // size.
  EXPECT_EQ(0u + 10, chunk.capacity());
  own[0] = 'F';
  EXPECT_EQ("File bytes", Bytes(chunk));
  std::string contents;
  ASSERT_TRUE(ReadFileToString(path, &contents));
  EXPECT_EQ("file bytes", contents);
}

TEST(MemoryChunkTest, GrowToUsesPowerOfTwoCapacities) {
  MemoryChunk chunk;
  // For 5 the capacity is 1 << (32 - clz(4)) = 1 << 3 = 8.
  ASSERT_TRUE(chunk.GrowTo(5));
  EXPECT_EQ(5u, chunk.size());
  EXPECT_EQ(8u, chunk.capacity());
  EXPECT_EQ(std::string(5, '\0'), Bytes(chunk));
  memcpy(chunk.mutable_data(), "hello", 5);
  const char* before = chunk.data();
  // 7 also rounds to 8, so no reallocation takes place and pointers stay valid; only bytes 5 and 6
  // are zeroed.
  ASSERT_TRUE(chunk.GrowTo(7));
  EXPECT_EQ(before, chunk.data());
  EXPECT_EQ(8u, chunk.capacity());
  EXPECT_EQ(std::string("hello\0\0", 7), Bytes(chunk));
  ASSERT_TRUE(chunk.GrowTo(9));
  EXPECT_EQ(16u, chunk.capacity());
  EXPECT_EQ(std::string("hello\0\0\0\0", 9), Bytes(chunk));
  // Shrinking within the capacity and growing again zero-fills the growth.
  ASSERT_TRUE(chunk.GrowTo(10));
  chunk.mutable_data()[9] = 'z';
  // The capacity stays 16, so the 'z' is still in memory past the end. Growing to 10 must clear
  // byte 9 again rather than trust what lies there.
  ASSERT_TRUE(chunk.GrowTo(9));
  ASSERT_TRUE(chunk.GrowTo(10));
  EXPECT_EQ('\0', chunk.data()[9]);
}

TEST(MemoryChunkTest, ResizeIsExactAndZeroFills) {
  MemoryChunk chunk = OwnChunk("abc");
  ASSERT_TRUE(chunk.Resize(6));
  EXPECT_EQ(std::string("abc\0\0\0", 6), Bytes(chunk));
  EXPECT_EQ(6u, chunk.capacity());
  ASSERT_TRUE(chunk.Resize(2));
  EXPECT_EQ("ab", Bytes(chunk));
  EXPECT_EQ(2u, chunk.capacity());
  // The bytes are freed but the record stays, so the handle is empty rather than null.
  ASSERT_TRUE(chunk.Resize(0));
  EXPECT_EQ(0u, chunk.size());
  EXPECT_EQ(nullptr, chunk.data());
  EXPECT_EQ(0u, chunk.capacity());

  // A shared or viewed buffer is copied first; the other handle is unchanged.
  MemoryChunk a = OwnChunk("abcdef");
  MemoryChunk b = a;
  // b shares its record with a, so the 6 bytes are cloned first and the clone is grown to 8.
  ASSERT_TRUE(b.Resize(8));
  EXPECT_EQ("abcdef", Bytes(a));
  EXPECT_EQ(std::string("abcdef\0\0", 8), Bytes(b));
  MemoryChunk view = a.GetSubChunk(1, 3);
  ASSERT_TRUE(view.GrowTo(5));
  EXPECT_EQ(std::string("bcd\0\0", 5), Bytes(view));
  EXPECT_EQ("abcdef", Bytes(a));
}

TEST(MemoryChunkTest, PointerWrapperNeverFreesAndReleasesItsKeepAlive) {
  static const char kBlob[] = "blob";
  {
    MemoryChunk empty(new PointerWrapperMMap(kBlob, 0));
    EXPECT_EQ(nullptr, empty.data());
    EXPECT_EQ(0u, empty.size());
  }
  auto library = std::make_shared<int>(42);
  std::weak_ptr<int> watch = library;
  // The map keeps its own share of the library, so after library.reset() the map alone keeps it
  // alive, and watch expires only when the map is deleted.
  MemoryChunk chunk(new PointerWrapperMMap(kBlob, 4, library));
  library.reset();
  MemoryChunk view = chunk.GetSubChunk(1, 2);
  // The view still holds the parent record, which owns the map, so the keep-alive outlasts the
  // chunk it was given to.
  chunk.Reset();
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ("lo", Bytes(view));
  view.Reset();
  EXPECT_TRUE(watch.expired());
  EXPECT_STREQ("blob", kBlob);
}

TEST(MemoryChunkTest, SubChunkIntoItself) {
  // Held alone: the chunk's own bytes must survive as the view's parent.
  MemoryChunk chunk = OwnChunk("0123456789");
  // Source and target are the same record here, so a new view record is made. It takes its
  // reference to the source before the handle drops its own; the other order would free the
  // digits.
  ASSERT_TRUE(chunk.GetSubChunkInto(2, 5, &chunk));
  EXPECT_EQ("23456", Bytes(chunk));
  // The chunk is now a view of a view: offset 1 counts from "23456", not from the original digits.
  ASSERT_TRUE(chunk.GetSubChunkInto(1, 2, &chunk));
  EXPECT_EQ("34", Bytes(chunk));
  chunk.Reset();

  // Shared: the other handle keeps the whole buffer.
  MemoryChunk a = OwnChunk("abcdef");
  MemoryChunk b = a;
  ASSERT_TRUE(a.GetSubChunkInto(3, 3, &a));
  EXPECT_EQ("def", Bytes(a));
  EXPECT_EQ("abcdef", Bytes(b));
}

TEST(MemoryChunkTest, SubChunkIntoReusesAnUnsharedTargetOnly) {
  std::atomic<int> deleted{0};
  char bytes[] = "source bytes";
  MemoryChunk source = OwnChunk("0123456789");
  MemoryChunk target(new CountingMap(bytes, 12, MMAP_READ_ONLY, &deleted));
  // The target's map is let go of when its record becomes a view.
  ASSERT_TRUE(source.GetSubChunkInto(0, 3, &target));
  EXPECT_EQ(1, deleted.load());
  EXPECT_EQ("012", Bytes(target));
  // The record is already a view of this source, so only its pointer and lengths move and no
  // reference count changes.
  ASSERT_TRUE(source.GetSubChunkInto(5, 5, &target));
  EXPECT_EQ("56789", Bytes(target));
  // A shared target is replaced, not changed under its other holder.
  MemoryChunk other = target;
  ASSERT_TRUE(source.GetSubChunkInto(1, 1, &target));
  EXPECT_EQ("1", Bytes(target));
  EXPECT_EQ("56789", Bytes(other));
  // The source may go first: views keep its bytes.
  source.Reset();
  EXPECT_EQ("1", Bytes(target));
  EXPECT_EQ("56789", Bytes(other));
}

TEST(MemoryChunkTest, AssignmentSharesAndSelfAssignmentKeeps) {
  MemoryChunk a = OwnChunk("abc");
  MemoryChunk& alias = a;
  // The new reference is taken before the old one is dropped, so the count goes 1, 2, 1 and does
  // not reach 0 on the way.
  a = alias;
  EXPECT_EQ("abc", Bytes(a));
  MemoryChunk b;
  b = a;
  EXPECT_EQ(a.data(), b.data());
  MemoryChunk c = std::move(b);
  EXPECT_EQ(a.data(), c.data());
  b = std::move(c);
  EXPECT_EQ(a.data(), b.data());
}

TEST(MemoryChunkTest, LongChainOfViewsIsReleased) {
  MemoryChunk chunk = OwnChunk(std::string(200000, 'x'));
  MemoryChunk view = chunk;
  chunk.Reset();
  // Each step adds a record whose parent is the previous one and cuts one byte, so 200000 bytes
  // end as 100000 behind a chain of 100000 views.
  for (int i = 0; i < 100000; ++i) view = view.GetSubChunk(1, view.size() - 1);
  EXPECT_EQ(100000u, view.size());
  view.Reset();  // no deep recursion
}

TEST(MemoryChunkTest, HandlesSharedAcrossThreadsReleaseOnce) {
  std::atomic<int> deleted{0};
  std::vector<char> bytes(64, 'a');
  for (int round = 0; round < 20; ++round) {
    MemoryChunk chunk(new CountingMap(bytes.data(), 64, MMAP_READ_ONLY, &deleted));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      // Each thread captures a handle of its own, because one handle must not be used by two
      // threads while one of them changes it.
      threads.emplace_back([copy = chunk]() mutable {
        for (int i = 0; i < 2000; ++i) {
          MemoryChunk a = copy;
          // The offset is at most 31, so the 8 bytes end by 39, well inside the 64.
          MemoryChunk b = a.GetSubChunk(static_cast<uint32_t>(i % 32), 8);
          MemoryChunk c;
          b.GetSubChunkInto(1, 4, &c);
          a.Reset();
        }
      });
    }
    // Dropped while the threads may still be running, so the last reference can go on any of them;
    // the map must still be deleted exactly once per round.
    chunk.Reset();
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(round + 1, deleted.load());
  }
}

}  // namespace
}  // namespace engine
}  // namespace quorra
