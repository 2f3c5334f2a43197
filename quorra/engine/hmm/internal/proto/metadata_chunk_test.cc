// Metadata as data images store it: a message chunk (u32 length, the
// message, zero padding over 4 + length to a multiple of 8).
#include <cstdint>
#include <string>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/proto/wire_test_util.h"
#include "quorra/engine/hmm/internal/proto/dictionary_property.pb.h"
#include "quorra/engine/hmm/internal/proto/louds_ngram_model_metadata.pb.h"
#include "quorra/engine/hmm/internal/proto/user_dictionary_metadata.pb.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/message_chunk.h"
#include "quorra/engine/lib/storage_persister.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace proto {
namespace {

using keyboard::decoder::wire_test::DecodeRaw;
using keyboard::decoder::wire_test::Hex;

std::string Chunk(const google::protobuf::MessageLite& message) {
  MemoryChunk chunk;
  MemoryChunkStoragePersister persister(&chunk);
  EXPECT_TRUE(WriteMessageChunk(message, &persister));
  return std::string(chunk.data(), chunk.size());
}

// The character n-gram model of the data bundle: order 3, highest history
// node 159439, the unknown-word penalty on at its default value.
TEST(MetadataChunkTest, LoudsModelMetadataOfTheBundle) {
  LoudsNGramModelMetadata metadata;
  metadata.set_int_1(3);
  metadata.set_int_2(159439);
  metadata.set_flag_3(true);
  const std::string bytes = Chunk(metadata);
  EXPECT_EQ(Hex(bytes), "08 00 00 00 08 03 10 cf dd 09 18 01 00 00 00 00");
  std::string raw;
  ASSERT_TRUE(DecodeRaw(bytes.substr(4, 8), &raw));
  EXPECT_EQ(raw, "1: 3\n2: 159439\n3: 1\n");

  uint32_t cursor = 0;
  LoudsNGramModelMetadata read;
  ASSERT_TRUE(ReadMessageChunk(bytes.data(), static_cast<uint32_t>(bytes.size()), &cursor, &read));
  EXPECT_EQ(cursor, 16u);
  EXPECT_EQ(read.int_2(), 159439);
  EXPECT_TRUE(read.flag_3());
  EXPECT_FALSE(read.has_float_4());
  EXPECT_FLOAT_EQ(read.float_4(), -14.0f);
}

// The user dictionary keeps its property as bytes inside its metadata.
TEST(MetadataChunkTest, UserDictionaryPropertyNestsAsBytes) {
  internal::proto::DictionaryPropertyProto property;
  property.set_forward_token_order(false);
  UserDictionaryMetaData metadata;
  metadata.set_dictionary_count(5);
  metadata.set_property(property.SerializeAsString());
  const std::string bytes = Chunk(metadata);
  EXPECT_EQ(Hex(bytes), "06 00 00 00 08 05 1a 02 08 00 00 00 00 00 00 00");

  uint32_t cursor = 0;
  UserDictionaryMetaData read;
  ASSERT_TRUE(ReadMessageChunk(bytes.data(), static_cast<uint32_t>(bytes.size()), &cursor, &read));
  internal::proto::DictionaryPropertyProto read_property;
  ASSERT_TRUE(read_property.ParseFromString(read.property()));
  EXPECT_TRUE(read_property.has_forward_token_order());
  EXPECT_FALSE(read_property.forward_token_order());
}

}  // namespace
}  // namespace proto
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
