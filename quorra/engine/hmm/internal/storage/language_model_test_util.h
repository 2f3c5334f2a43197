// Helpers of the n-gram reader tests: chunks from bytes and a small ARPA
// model.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_LANGUAGE_MODEL_TEST_UTIL_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_LANGUAGE_MODEL_TEST_UTIL_H_

#include <cstring>
#include <initializer_list>
#include <string>

#include "gtest/gtest.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "tools/ngram/arpa_model.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace lm_test {

// Platform-log priorities.
constexpr int kInfo = 4;
constexpr int kWarning = 5;
constexpr int kError = 6;

inline MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  if (!bytes.empty()) {
    chunk.Resize(static_cast<uint32_t>(bytes.size()));
    std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  }
  return chunk;
}

inline std::string Words(std::initializer_list<int32_t> words) {
  std::string out;
  for (int32_t w : words) out.append(reinterpret_cast<const char*>(&w), 4);
  return out;
}

inline std::string Hex(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// A trigram model: ids <s> 0, the 1, cat 2, sat 3, </s> 4, <unk> 5.
constexpr char kTrigramArpa[] = R"(
\data\
ngram 1=6
ngram 2=6
ngram 3=3

\1-grams:
-1.0	<s>	-0.5
-0.7	the	-0.3
-0.9	cat	-0.2
-1.1	sat	-0.25
-0.8	</s>
-2.0	<unk>

\2-grams:
-0.3	<s> the	-0.1
-0.4	the cat	-0.15
-0.5	cat sat	-0.2
-0.6	sat </s>
-0.9	the sat
-1.2	cat </s>

\3-grams:
-0.1	<s> the cat
-0.2	the cat sat
-0.3	cat sat </s>

\end\
)";

inline ngram_tools::ArpaModel TrigramModel() {
  ngram_tools::ArpaModel model;
  std::string error;
  EXPECT_TRUE(ngram_tools::ParseArpa(kTrigramArpa, &model, &error)) << error;
  return model;
}

}  // namespace lm_test
}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_LANGUAGE_MODEL_TEST_UTIL_H_
