// The HMM decoding road's inner loops: the Viterbi search per appended
// vertex (300 states, beam 77, a bigram over 10,000 words), the log-domain
// addition beside the math library, and best-first token decoding per key
// (32 input alternatives per vertex over the 11,223 Korean tokens).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "quorra/engine/hmm/internal/decoder/bfs_token_decoder.h"
#include "quorra/engine/hmm/internal/decoder/input_decoder.h"
#include "quorra/engine/hmm/internal/decoder/ngram_viterbi_decoder_delegate.h"
#include "quorra/engine/hmm/internal/decoder/viterbi_decoder.h"
#include "quorra/engine/hmm/internal/storage/bigram_model_reader.h"
#include "quorra/engine/hmm/internal/storage/korean_token_dictionary.h"
#include "quorra/engine/lib/viterbi/fast_log.h"
#include "tools/ngram/ngram_model_writer.h"
#include "tools/tokens/token_writers.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// Builds synthetic models and inputs before the timed loops and runs the decoders and log-domain
// sums over them. Serialized images, the bigram model and the token dictionary, pass through
// ChunkOf to reach their readers, and a failed load ends the benchmark through SkipWithError
// before any timing. The random generators have fixed seeds, so the data does not change between
// iterations. Both log-addition benchmarks draw the same Operands, which makes their times
// comparable. Each decoding benchmark divides its iteration time by the vertices or keys it
// covers.
MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

// A bigram model over `words` words as the data bundle's writer makes one
// (ids 0 <unk>, 1 <s>, 2 </s>, then the words), about 20 successors a word,
// read by the engine's bigram reader.
bool LoadBigram(int words, BigramModelReader* reader) {
  ngram_tools::ArpaModel model;
  model.order = 2;
  // One table per order: index 0 is keyed by {id}, index 1 by {w1, w2}. Both must exist before the
  // loops below index them.
  model.ngrams.resize(2);
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> d(-8.0f, -1.0f);
  model.AddWord("<unk>", -20.0f);
  model.AddWord("<s>", -20.0f);
  model.AddWord("</s>", -3.0f);
  // Starts at 3 to keep w in step with the ids, so `words` counts the three markers too: 10000
  // gives w3 to w9999.
  for (int w = 3; w < words; ++w) {
    const int id = model.AddWord("w" + std::to_string(w), d(rng) - 4.0f);
    // A draw from -8 to -1 becomes a backoff from -2 to -0.25.
    model.ngrams[0][{id}].backoff = d(rng) / 4.0f;
  }
  // 20 is an average, not a fixed fan-out. A pair drawn twice overwrites its earlier value, so
  // 10,000 words give at most 200,000 bigrams, and the marker ids can be drawn on either side.
  for (int i = 0; i < words * 20; ++i) {
    const int w1 = static_cast<int>(rng() % words), w2 = static_cast<int>(rng() % words);
    model.ngrams[1][{w1, w2}].log_prob = d(rng);
  }
  std::string image, error;
  return ngram_tools::WriteBigramModel(model, ngram_tools::BigramOptions(), &image, &error) &&
         reader->LoadFromMemoryChunk(ChunkOf(image), "").ok();
}

void BM_ViterbiPerVertex(benchmark::State& state) {
  constexpr int kVertices = 10;
  constexpr int kStates = 300;
  BigramModelReader lm;
  if (!LoadBigram(10000, &lm)) {
    state.SkipWithError("bigram did not load");
    return;
  }
  // Declared after lm and before the decoder: both are handed on by pointer, and reverse
  // destruction keeps them alive longer than the decoder.
  NGramViterbiDecoderDelegate delegate;
  proto::DecoderSetting setting;
  setting.set_lm_interpolation_weight(0.1f);
  setting.set_viterbi_beam_size(77);
  delegate.SetSetting(setting);
  delegate.SetLanguageModel(&lm);
  ViterbiDecoder decoder;
  lib::viterbi::ViterbiDecoderOptions options;
  options.num_best_paths = 1;
  options.step_penalty = -0.7f;
  options.beam_width = 3.0f;
  decoder.SetSetting(options, &delegate, 0);
  std::mt19937 rng(2);
  // Indexed by end vertex, hence the extra slot; states[0] stays empty.
  std::vector<std::vector<DecodingState>> states(kVertices + 1);
  for (int v = 1; v <= kVertices; ++v) {
    for (int i = 0; i < kStates; ++i) {
      DecodingState s;
      // Yields 3 to 9999: no marker id, and no id outside the 10,000 words loaded.
      s.word_id = 3 + rng() % 9997;
      // Scores run from 0 down to -4.95 in steps of 0.05.
      s.score = -static_cast<float>(rng() % 100) / 20.0f;
      s.dictionary_score = -5.0f;
      // Every state spans exactly one vertex step, so a full path has ten words with 300 choices
      // for each.
      s.start_vertex = static_cast<int16_t>(v - 1);
      s.end_vertex = static_cast<int16_t>(v);
      states[v].push_back(s);
    }
  }
  std::vector<ScoredStatePath> paths;
  for (auto _ : state) {
    // The same decoder serves every iteration, so results of the previous one must go first; 1 is
    // the lowest vertex that Forward ends at below.
    decoder.Truncate(1);
    // Vertices go in ascending order because paths ending at v extend those ending at v - 1. One
    // iteration makes 10 * 300 = 3000 Forward calls.
    for (int v = 1; v <= kVertices; ++v) {
      for (const DecodingState& s : states[v]) decoder.Forward(v - 1, v, s);
    }
    decoder.Finalize(kVertices);
    decoder.ResetAndGetBestPaths(kVertices, &paths);
    benchmark::DoNotOptimize(paths.data());
  }
  // The inverted rate is seconds per vertex, with Finalize and path read-out included: a 5 ms
  // iteration shows 0.0005.
  state.counters["per_vertex"] = benchmark::Counter(
      kVertices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ViterbiPerVertex)->Unit(benchmark::kMillisecond);

std::vector<float> Operands() {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> d(-40.0f, 0.0f);
  std::vector<float> v(4096);
  for (float& x : v) x = d(rng);
  return v;
}

void BM_LogAddExp(benchmark::State& state) {
  const std::vector<float> v = Operands();
  for (auto _ : state) {
    float sum = 0.0f;
    // Adds neighbouring pairs, 4095 from 4096 values. The operands are unsorted, so either one may
    // be the larger.
    for (size_t i = 0; i + 1 < v.size(); ++i) sum += lib::viterbi::LogAddExp(v[i], v[i + 1]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (v.size() - 1));
}
BENCHMARK(BM_LogAddExp);

void BM_Log1pExp(benchmark::State& state) {
  const std::vector<float> v = Operands();
  for (auto _ : state) {
    float sum = 0.0f;
    for (size_t i = 0; i + 1 < v.size(); ++i) {
      // Taking the larger value out keeps the exponent at or below 0, so exp cannot overflow. For
      // -3 and -5: hi is -3, log1p(exp(-2)) is about 0.127, and the result is about -2.873.
      const float hi = std::max(v[i], v[i + 1]), lo = std::min(v[i], v[i + 1]);
      sum += hi + std::log1p(std::exp(lo - hi));
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (v.size() - 1));
}
BENCHMARK(BM_Log1pExp);

void BM_BFSTokenDecodingPerKey(benchmark::State& state) {
  constexpr int kKeys = 8;
  KoreanTokenDictionary dictionary;
  if (!dictionary.LoadFromMemoryChunk(ChunkOf(WriteTrieTokenDictionary(StandardKoreanTokenKeys(), 0, 9, 0)), "").ok()) {
    state.SkipWithError("dictionary did not load");
    return;
  }
  // The 32 correctable jamo of the shipped scheme as alternatives.
  const char32_t jamo[] = {0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3141, 0x3142, 0x3143,
                           0x3145, 0x3146, 0x3147, 0x3148, 0x3149, 0x314A, 0x314B, 0x314C,
                           0x314D, 0x314E, 0x314F, 0x3150, 0x3151, 0x3152, 0x3153, 0x3154,
                           0x3155, 0x3156, 0x3157, 0x315B, 0x315C, 0x3160, 0x3161, 0x3163};
  std::vector<ScoredInput> alternatives;
  for (int i = 0; i < 32; ++i) {
    const char32_t c = jamo[i];
    std::string s;
    // Three-byte UTF-8, which is right only for U+0800 to U+FFFF, where all these jamo lie: U+3131
    // becomes E3 84 B1.
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
    alternatives.push_back({s, -0.3f * i, -0.3f * i});
  }
  InputDecoder input;
  proto::DecoderSetting setting;
  setting.set_input_capacity(1024);
  // Equal to the number of alternatives per key; adding more jamo would exceed this limit.
  setting.set_input_lattice_max_edges_per_vertex(32);
  setting.set_token_lattice_max_edges_per_vertex(128);
  input.SetSetting(setting);
  for (int k = 0; k < kKeys; ++k) {
    // Only the order changes, since each alternative keeps its score: after the first turn the
    // front one has -1.5 and the best, with 0, sits at index 27.
    std::rotate(alternatives.begin(), alternatives.begin() + 5, alternatives.end());
    input.Append(alternatives, 0);
  }
  SeparatorManager separators;
  LatticeBestPathToEndRecorder second, score;
  second.SetCapacity(128);
  // Works on the input's own lattice and on recorders passed by pointer, so all of them are
  // declared before it.
  BFSTokenDecoder decoder(input.mutable_lattice(), &separators, &second, &score,
                          proto::TokenDecoderSetting());
  decoder.SetSetting(setting);
  decoder.SetTokenDictionary(&dictionary);
  for (auto _ : state) {
    decoder.Decode(0);
    benchmark::DoNotOptimize(decoder.token_lattice().vertex_count());
  }
  // Seconds per key: a 4 ms Decode over the eight keys shows 0.0005.
  state.counters["per_key"] = benchmark::Counter(
      kKeys, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BFSTokenDecodingPerKey)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
