/*
 * Builds a small static dictionary from words, saves it to memory and returns the saved bytes as a
 * string. The overload without records makes one record per word and hands over to the other,
 * which does the building. A mismatched record count or a refusal by the builder gives a test
 * failure and an empty string.
 */
#include "testing/static_dictionary_image.h"

#include <cstring>
#include <memory>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/storage/dictionary_build_options.h"
#include "quorra/engine/hmm/internal/storage/static_dictionary_builder.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/storage_persister.h"

namespace testing_util {
namespace {

quorra::engine::MemoryChunk ChunkOf(const std::string& bytes) {
  quorra::engine::MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

}  // namespace

std::string StaticDictionaryImage(const std::vector<std::pair<std::string, std::string>>& words) {
  std::vector<std::string> records(words.size(), std::string(8, '\0'));
  // The first byte stays 0: the third word, i = 2, gets 00 03 followed by six zero bytes.
  for (size_t i = 0; i < words.size(); ++i) records[i][1] = static_cast<char>(i + 1);
  return StaticDictionaryImage(words, records);
}

std::string StaticDictionaryImage(const std::vector<std::pair<std::string, std::string>>& words,
                                  const std::vector<std::string>& records) {
  using namespace quorra::engine::hmm;  // NOLINT: the builder's many types
  EXPECT_EQ(records.size(), words.size());
  // EXPECT_EQ does not leave the function, so this return keeps records[i] within bounds below.
  if (records.size() != words.size()) return std::string();
  std::vector<DictionaryBuilderEntry> entries(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    // Keys and values are borrowed pointers into `words`, which must stay unchanged until Build
    // returns; payloads and records are copied into chunks of their own.
    entries[i].key = words[i].first.data();
    entries[i].key_length = static_cast<int32_t>(words[i].first.size());
    entries[i].value = words[i].second.data();
    entries[i].value_length = static_cast<int32_t>(words[i].second.size());
    entries[i].payload = ChunkOf(std::string(1, '\0'));
    entries[i].value_data = ChunkOf(records[i]);
  }
  DictionaryBuildOptions options;
  options.value_data_size = 8;
  options.with_fingerprint = true;
  std::unique_ptr<DictionaryInterface> d(StaticDictionaryBuilder().Build(options, &entries));
  EXPECT_NE(d, nullptr);
  if (d == nullptr) return std::string();
  quorra::engine::MemoryChunk out;
  quorra::engine::MemoryChunkStoragePersister persister(&out);
  EXPECT_TRUE(d->Save(&persister));
  return std::string(out.data(), out.size());
}

}  // namespace testing_util
