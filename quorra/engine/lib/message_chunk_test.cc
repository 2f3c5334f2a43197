/*
 * Writes two protocol messages back to back into a memory chunk, checks the exact bytes, reads
 * both back through one cursor, and then feeds damaged images to the reader. A successful read
 * moves the cursor to the start of the next chunk, and a failed one leaves it where it was.
 */
#include "quorra/engine/lib/message_chunk.h"

#include <string>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/proto/decoder-params.pb.h"
#include "inputmethod/keyboard/decoder/proto/wire_test_util.h"
#include "quorra/engine/lib/storage_persister.h"

namespace quorra {
namespace engine {
namespace {

using keyboard::decoder::DecoderParams;
using keyboard::decoder::wire_test::DecodeRaw;
using keyboard::decoder::wire_test::Hex;
using keyboard::decoder::wire_test::Unhex;

std::string Bytes(const MemoryChunk& chunk) { return std::string(chunk.data(), chunk.size()); }

TEST(MessageChunkTest, StoredAsPaddedLengthPrefixedMessage) {
  DecoderParams params;
  params.set_beam_size(300);
  MemoryChunk image;
  MemoryChunkStoragePersister persister(&image);
  ASSERT_TRUE(WriteMessageChunk(params, &persister));
  ASSERT_TRUE(WriteMessageChunk(DecoderParams(), &persister));
  // 300 is 2 * 128 + 44, so its varint is ac 02, after the tag 10 (field 2, varint). Four length
  // bytes and three message bytes are padded from 7 to 8; the empty message is a zero length and
  // four bytes of padding.
  EXPECT_EQ("03 00 00 00 10 ac 02 00 00 00 00 00 00 00 00 00", Hex(Bytes(image)));

  // The stored bytes are the message as the protocol compiler reads it.
  std::string text;
  ASSERT_TRUE(DecodeRaw(Bytes(image).substr(4, 3), &text));
  EXPECT_EQ("2: 300\n", text);

  uint32_t cursor = 0;
  DecoderParams read;
  ASSERT_TRUE(ReadMessageChunk(image, &cursor, &read));
  EXPECT_EQ(8u, cursor);
  EXPECT_EQ(300, read.beam_size());
  ASSERT_TRUE(ReadMessageChunk(image, &cursor, &read));
  EXPECT_EQ(16u, cursor);
  EXPECT_FALSE(read.has_beam_size());
}

TEST(MessageChunkTest, BadChunksFailWithTheCursorKept) {
  // The last image is too short to hold even the length field.
  for (const char* hex : {
           "05 00 00 00 10 ac 02 00",  // the length runs past the end
           "03 00 00 00 10 ac 82 00",  // a varint cut short: not a message
           "02 00 00 00 ff ff 00 00",  // an invalid tag
           "03 00",
       }) {
    SCOPED_TRACE(hex);
    const std::string bytes = Unhex(hex);
    uint32_t cursor = 0;
    DecoderParams params;
    EXPECT_FALSE(
        ReadMessageChunk(bytes.data(), static_cast<uint32_t>(bytes.size()), &cursor, &params));
    EXPECT_EQ(0u, cursor);
  }
}

}  // namespace
}  // namespace engine
}  // namespace quorra
