#include "quorra/engine/hmm/internal/storage/encoded_single_trie_static_dictionary.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/android/log.h"
#include "quorra/engine/hmm/internal/storage/dictionary_build_options.h"
#include "quorra/engine/hmm/internal/storage/single_trie_static_dictionary_builder.h"
#include "quorra/engine/hmm/internal/storage/trie_test_util.h"
#include "quorra/engine/hmm/internal/storage/unicode_block_encoding.h"
#include "quorra/engine/lib/storage_persister.h"
#include "quorra/engine/lib/storage_stream.h"
#include "testing/log_capture.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using trie_test::BytesOf;
using trie_test::ChunkOf;

const std::string kJamo = "\xe3\x84\xb1\xe3\x85\x8f";  // U+3131 U+314F

// "ga" -> the jamo text, stored encoded with language 9.
std::string EncodedImage(const std::string& encoding_name) {
  UnicodeBlockEncoding encoding;
  EXPECT_TRUE(encoding.Init(9));
  std::string encoded;
  EXPECT_TRUE(encoding.Encode(kJamo.data(), kJamo.size(), &encoded));
  std::vector<DictionaryBuilderEntry> entries(1);
  entries[0].key = "ga";
  entries[0].key_length = 2;
  entries[0].value = encoded.data();
  entries[0].value_length = encoded.size();
  entries[0].payload = ChunkOf("\x05");
  entries[0].value_data = ChunkOf("\x01");
  DictionaryBuildOptions options;
  std::unique_ptr<DictionaryInterface> inner(
      SingleTrieStaticDictionaryBuilder().Build(options, &entries));
  EXPECT_NE(inner, nullptr);
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  EXPECT_TRUE(inner->Save(&persister));
  EXPECT_TRUE(WriteLengthPrefixedString(encoding_name.data(), encoding_name.size(), 8, &persister));
  EXPECT_TRUE(encoding.Save(&persister));
  return BytesOf(out);
}

TEST(EncodedSingleTrieStaticDictionaryTest, KeysPlainValuesDecoded) {
  const std::string image = EncodedImage("UnicodeBlockEncoding");
  EncodedSingleTrieStaticDictionary d;
  auto consumed = d.LoadFromMemoryChunk(ChunkOf(image), "");
  ASSERT_TRUE(consumed.ok()) << consumed.status().message();
  EXPECT_EQ(consumed.value(), image.size());
  MemoryChunk saved;
  MemoryChunkStoragePersister persister(&saved);
  ASSERT_TRUE(d.Save(&persister));
  EXPECT_EQ(BytesOf(saved), image);
  EXPECT_EQ(d.GetSerializedSize(), image.size());

  DictionaryInterface::Iterator* it = d.CreateKeyIterator(0);
  ASSERT_NE(it, nullptr);
  ASSERT_TRUE(it->Extend("ga", 2));
  ASSERT_FALSE(it->IsEnd());
  std::string key, value;
  DictionaryEntryId id;
  ASSERT_TRUE(it->GetKey(&key));
  EXPECT_EQ(key, "ga");
  ASSERT_TRUE(it->GetValue(&value));
  EXPECT_EQ(value, kJamo);
  ASSERT_TRUE(it->GetEntryId(&id));
  it->Release();
  ASSERT_TRUE(d.GetKey(id, &key));
  EXPECT_EQ(key, "ga");
  ASSERT_TRUE(d.GetValue(id, &value));
  EXPECT_EQ(value, kJamo);
  // A value iterator takes the plain text.
  it = d.CreateValueIterator(0);
  ASSERT_TRUE(it->Extend(kJamo.data(), kJamo.size()));
  ASSERT_FALSE(it->IsEnd());
  ASSERT_TRUE(it->GetValue(&value));
  EXPECT_EQ(value, kJamo);
  it->Release();
}

TEST(EncodedSingleTrieStaticDictionaryTest, AnUnknownEncodingKeepsThePreviousContent) {
  EncodedSingleTrieStaticDictionary d;
  ASSERT_TRUE(d.LoadFromMemoryChunk(ChunkOf(EncodedImage("UnicodeBlockEncoding")), "").ok());
  testing_util::ScopedLogCapture log;
  auto result = d.LoadFromMemoryChunk(ChunkOf(EncodedImage("NoSuchEncoding")), "");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.status().message(),
            "[EncodedSingleTrieStaticDictionary] Unable to create value encoding.");
  EXPECT_EQ(log.Count(ANDROID_LOG_ERROR,
                      "[EncodedSingleTrieStaticDictionary] Unable to create value encoding."),
            1);
  EXPECT_EQ(d.GetEntryCount(), 2u);
  DictionaryInterface::Iterator* it = d.CreateKeyIterator(0);
  EXPECT_TRUE(it->Extend("ga", 2));
  it->Release();
  EncodedSingleTrieStaticDictionary empty;
  EXPECT_EQ(empty.CreateKeyIterator(0), nullptr);
  std::string value;
  EXPECT_FALSE(empty.GetValue(0, &value));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
