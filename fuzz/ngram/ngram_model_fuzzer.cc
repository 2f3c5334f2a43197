// Loads fuzzer input as an n-gram model image of a class that the first
// byte picks (the composed and double-level readers then create their inner
// models by names from the input, nested as the input says), and looks up
// ids and histories taken from the input in whatever loads.
//
// Build with clang (the CMake target exists only then) and run, e.g.:
//   ./ngram_model_fuzzer -max_len=65536 -timeout=5 corpus/
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/storage/array_bigram_model_reader.h"
#include "quorra/engine/hmm/internal/storage/bigram_model_reader.h"
#include "quorra/engine/hmm/internal/storage/class_ngram_model_reader.h"
#include "quorra/engine/hmm/internal/storage/composed_ngram_model_reader.h"
#include "quorra/engine/hmm/internal/storage/double_level_language_model_reader.h"
#include "quorra/engine/hmm/internal/storage/louds_ngram_model_reader.h"
#include "quorra/engine/hmm/internal/storage/word_id_table.h"

namespace {

using namespace quorra::engine;
using namespace quorra::engine::hmm;

MemoryChunk ChunkOf(const uint8_t* data, size_t size) {
  MemoryChunk chunk;
  if (size > 0 && chunk.Resize(static_cast<uint32_t>(size))) {
    std::memcpy(chunk.mutable_data(), data, size);
  }
  return chunk;
}

LanguageModelReaderBase* NewReader(uint8_t pick) {
  switch (pick % 9) {
    case 0: return new BigramModelReader;
    case 1: return new ClassBigramModelReader;
    case 2: return new ComposedNGramModelReader;
    case 3: return new Louds8NgramModelReader;
    case 4: return new Louds16NgramModelReader;
    case 5: return new CompactLoudsNgramModelReader;
    case 6: return new ArrayBigramModelReader;
    case 7: return new ClassNGramModelReader;
    default: return new DoubleLevelLanguageModelReader;
  }
}

// Ids around the model's own and from the input's last bytes.
std::vector<int> Ids(const LanguageModelReaderBase& lm, const uint8_t* data, size_t size) {
  std::vector<int> ids = {-1, 0, 1, INT32_MIN, INT32_MAX, 0x800000 | 0x30A,
                          lm.GetVocabularySize()};
  for (int special : {lm.GetMaxWordId(), lm.GetSentenceStartId(), lm.GetSentenceEndId(),
                      lm.GetUnknownWordId()}) {
    ids.push_back(special);
    ids.push_back(static_cast<int>(static_cast<uint32_t>(special) + 1u));
  }
  for (size_t i = 0; i + 4 <= size && i < 64; i += 4) {
    int32_t id;
    std::memcpy(&id, data + size - 4 - i, 4);
    ids.push_back(id);
    ids.push_back(id & 0xFF);
  }
  return ids;
}

void Exercise(const LanguageModelReaderBase& lm, const uint8_t* data, size_t size) {
  const std::vector<int> ids = Ids(lm, data, size);
  // The others log that they have no exact lookup.
  const auto* bigram = dynamic_cast<const BigramModelReader*>(&lm);
  int order = 0;
  uint64_t history = 0;
  for (size_t i = 0; i < ids.size(); ++i) {
    for (int n = 0; n <= 5 && i + n <= ids.size(); ++n) {
      lm.LookupNGram(ids.data() + i, n, &history, &order);
      if (bigram != nullptr) bigram->LookupExactNGram(ids.data() + i, n, &history, &order);
    }
    lm.IdToWord(ids[i]);
    lm.IsValidWord(ids[i]);
    int count = 0;
    std::vector<int> words;
    std::vector<float> scores;
    std::vector<int> orders;
    lm.LookupNGramNextWordsContinuedBackoff(ids.data() + i, static_cast<int>(ids.size() - i) % 4,
                                            static_cast<int>(ids[i] & 0x1F), &count, &words,
                                            &scores, &orders);
  }
  if (lm.HasHistoryState()) {
    // Histories chained from the model's own, and taken from the input.
    history = lm.GetSentenceStartHistory();
    for (int id : ids) lm.LookupNGramWithHistory(history, id, &history, &order);
    for (size_t i = 0; i + 8 <= size && i < 128; i += 8) {
      uint64_t raw;
      std::memcpy(&raw, data + i, 8);
      lm.LookupNGramWithHistory(raw, ids[i % ids.size()], &history, &order);
    }
  }
  for (size_t length = 0; length <= size && length <= 16; length += 4) {
    lm.WordToId(reinterpret_cast<const char*>(data), static_cast<int>(length));
  }
  lm.WordToId(std::string("!!!CLSTR_-0-") + std::to_string(ids.back()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const MemoryChunk chunk = ChunkOf(data + 1, size - 1);
  if (data[0] >= 0xF0) {
    WordIDTable table(data[0] & 1);
    if (!table.LoadFromMemoryChunk(chunk, "").ok()) return 0;
    std::string word;
    for (int id = -2; id < 40; ++id) table.IdToWord(id, &word);
    table.WordToId(reinterpret_cast<const char*>(data), static_cast<int>(size < 8 ? size : 8));
    return 0;
  }
  std::unique_ptr<LanguageModelReaderBase> lm(NewReader(data[0]));
  if (!lm->LoadFromMemoryChunk(chunk, "").ok()) return 0;
  Exercise(*lm, data + 1, size - 1);
  return 0;
}
