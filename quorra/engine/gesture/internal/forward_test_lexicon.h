// Test helper: a loaded forward token dictionary of a few words.
#ifndef QUORRA_ENGINE_GESTURE_INTERNAL_FORWARD_TEST_LEXICON_H_
#define QUORRA_ENGINE_GESTURE_INTERNAL_FORWARD_TEST_LEXICON_H_

#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/storage/forward_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/ref_counted_data_model.h"
#include "tools/tokens/token_writers.h"

namespace quorra {
namespace engine {
namespace gesture {

// A forward token dictionary of `words`, in a holder with one reference.
inline hmm::RefCountedDataModel* ForwardLexicon(const std::vector<std::string>& words) {
  hmm::proto::ForwardTokenDictionaryMetaData m;
  m.set_int_1(1);
  m.set_int_4(9);
  m.set_flag_5(true);
  m.set_flag_11(true);
  m.set_string_2("*");
  std::vector<hmm::ForwardToken> tokens;
  for (const std::string& w : words) tokens.push_back({w, 0x800000, 10, 1});
  const std::string image =
      hmm::WriteForwardTokenDictionary(tokens, m.SerializeAsString(), std::string(256, '\x05'));
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(image.size()));
  std::memcpy(chunk.mutable_data(), image.data(), image.size());
  auto* dict = new hmm::ForwardTokenDictionary;
  EXPECT_TRUE(dict->LoadFromMemoryChunk(chunk, "").ok());
  return new hmm::RefCountedDataModel(dict);
}

}  // namespace gesture
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_GESTURE_INTERNAL_FORWARD_TEST_LEXICON_H_
