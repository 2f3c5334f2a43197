#include "quorra/engine/hmm/android/jni/token_category.h"

#include <cstring>
#include <string>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/test_data_models.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

MemoryChunk Chunk(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

// Items whose models are not dictionaries of the kind their type needs (the
// test models stand in for them), of other kinds, or missing: -2 each.
TEST(TokenCategoryTest, ItemsWithoutADictionaryOfTheirKindHaveNone) {
  DataManager manager;
  // "StaticDictionary" is a test model here: a u32 count, then the bytes.
  ASSERT_TRUE(manager.AddData("static", DataInfo(1, Chunk(std::string("\0\0\0\0", 4)))));
  ASSERT_TRUE(manager.AddData("model", DataInfo(6, Chunk(std::string("\0\0\0\0", 4)))));
  ASSERT_TRUE(manager.AddData("broken", DataInfo(1, Chunk("x"))));
  for (const char* id : {"static", "model", "broken", "missing"}) {
    EXPECT_EQ(GetTokenCategoryFromDataId(&manager, id), kNoTokenCategory) << id;
  }
  EXPECT_EQ(GetTokenCategoryFromDataId(nullptr, "static"), kNoTokenCategory);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
