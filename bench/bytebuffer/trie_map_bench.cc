// Get and Put on 100,000 n-gram keys laid out as the n-gram store does: the
// top level holds unigrams, each n-gram's continuations sit in its next level.
#include <cstdint>
#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "benchmark/benchmark.h"
#include "bytebuffer/trie_map.h"

namespace {

constexpr size_t kNgrams = 100000;

// Distinct n-grams of 1 to 3 term ids, with a skewed choice of terms so that
// common words get large next levels.
const std::vector<std::vector<int32_t>>& Ngrams() {
  static const std::vector<std::vector<int32_t>>* ngrams = [] {
    std::mt19937 rng(1);
    std::geometric_distribution<int32_t> term(0.0005);
    std::set<std::vector<int32_t>> unique;
    while (unique.size() < kNgrams) {
      std::vector<int32_t> ngram(1 + rng() % 3);
      for (int32_t& id : ngram) id = 4 + term(rng);
      unique.insert(ngram);
    }
    auto* result = new std::vector<std::vector<int32_t>>(unique.begin(), unique.end());
    std::shuffle(result->begin(), result->end(), rng);
    return result;
  }();
  return *ngrams;
}

// Value layout of the n-gram store: count above bit 32, time stamp below.
uint64_t Value(size_t i) { return (uint64_t{i % 1000 + 1} << 32) | (0x5F000000 + i); }

bool PutNgram(TrieMap* map, const std::vector<int32_t>& ngram, uint64_t value) {
  int32_t level = 0;
  for (size_t i = 0; i + 1 < ngram.size(); ++i) {
    if (!map->Get(ngram[i], level).mIsValid && !map->Put(ngram[i], 0, level)) return false;
    level = map->GetNextLevelBitmapEntryIndex(ngram[i], level);
    if (level < 0) return false;
  }
  return map->Put(ngram.back(), value, level);
}

TrieMap::Result GetNgram(const TrieMap& map, const std::vector<int32_t>& ngram) {
  int32_t level = 0;
  for (size_t i = 0; i + 1 < ngram.size(); ++i) {
    level = map.Get(ngram[i], level).mNextLevelBitmapEntryIndex;
    if (level < 0) return {0, false, -1};
  }
  return map.Get(ngram.back(), level);
}

void BM_Put(benchmark::State& state) {
  const auto& ngrams = Ngrams();
  for (auto _ : state) {
    TrieMap map;
    for (size_t i = 0; i < ngrams.size(); ++i) {
      if (!PutNgram(&map, ngrams[i], Value(i))) state.SkipWithError("Put failed");
    }
    benchmark::DoNotOptimize(map.buffer().total_size());
    state.counters["bytes"] = static_cast<double>(map.buffer().total_size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ngrams.size()));
}
BENCHMARK(BM_Put)->Unit(benchmark::kMillisecond);

void BM_Get(benchmark::State& state) {
  const auto& ngrams = Ngrams();
  TrieMap map;
  for (size_t i = 0; i < ngrams.size(); ++i) PutNgram(&map, ngrams[i], Value(i));
  for (auto _ : state) {
    uint64_t sum = 0;
    for (const auto& ngram : ngrams) sum += GetNgram(map, ngram).mValue;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ngrams.size()));
}
BENCHMARK(BM_Get)->Unit(benchmark::kMillisecond);

// Overwriting the values of present n-grams: the learning path.
void BM_Update(benchmark::State& state) {
  const auto& ngrams = Ngrams();
  TrieMap map;
  for (size_t i = 0; i < ngrams.size(); ++i) PutNgram(&map, ngrams[i], Value(i));
  size_t round = 0;
  for (auto _ : state) {
    ++round;
    for (size_t i = 0; i < ngrams.size(); ++i) PutNgram(&map, ngrams[i], Value(i + round));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ngrams.size()));
}
BENCHMARK(BM_Update)->Unit(benchmark::kMillisecond);

}  // namespace
