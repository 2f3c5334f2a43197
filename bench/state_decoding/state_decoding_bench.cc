// Typing words key by key over a dictionary of 10,000 words (the system's
// American English word list): per appended key, the letter tokens, the
// state decoding, the Viterbi search, the composition and the candidate
// fill, with the dictionary walked depth-first and best-first, each key
// read alone or beside a neighbouring key.
#include <fstream>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "testing/decoding_road.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr char kWordList[] = "/usr/share/dict/american-english";
constexpr size_t kWords = 10000;
// Every this many dictionary words is typed.
constexpr size_t kTypedEvery = 50;

// Lower-case ASCII words of two letters or more, evenly spaced over the
// list; empty when the list is missing.
std::vector<std::string> LoadWords() {
  std::ifstream in(kWordList);
  std::vector<std::string> all;
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 2) continue;
    bool plain = true;
    for (char c : line) plain = plain && c >= 'a' && c <= 'z';
    if (plain) all.push_back(line);
  }
  std::vector<std::string> out;
  if (all.size() < kWords) return out;
  for (size_t i = 0; i < kWords; ++i) out.push_back(all[i * all.size() / kWords]);
  return out;
}

// The key to the right on a QWERTY row (the left one at a row's end).
char Neighbour(char c) {
  static const char* kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  for (const char* row : kRows) {
    const std::string r(row);
    const size_t i = r.find(c);
    if (i == std::string::npos) continue;
    return i + 1 < r.size() ? r[i + 1] : r[i - 1];
  }
  return c;
}

void BM_TypeWords(benchmark::State& state) {
  const std::vector<std::string> words = LoadWords();
  if (words.empty()) {
    state.SkipWithError("no word list at /usr/share/dict/american-english (wamerican)");
    return;
  }
  std::vector<testing_util::DecodingRoad::Word> entries;
  entries.reserve(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    entries.push_back({words[i], static_cast<uint8_t>(20 + i % 120),
                       -2.0f - static_cast<float>(i % 13) * 0.5f});
  }
  const auto type = state.range(0) == 0
                        ? proto::SubStateDecoderSetting::DICTIONARY_STATE_DECODER
                        : proto::SubStateDecoderSetting::BFS_DICTIONARY_STATE_DECODER;
  const bool with_neighbour = state.range(1) != 0;
  testing_util::DecodingRoad road(entries, type);

  std::vector<std::vector<std::vector<ScoredInput>>> typed;
  for (size_t i = 0; i < words.size(); i += kTypedEvery) {
    std::vector<std::vector<ScoredInput>> keys;
    for (char c : words[i]) {
      std::vector<ScoredInput> key = {{std::string(1, c), -0.1f, 0.0f}};
      if (with_neighbour) key.push_back({std::string(1, Neighbour(c)), -2.3f, 0.0f});
      keys.push_back(key);
    }
    typed.push_back(keys);
  }

  size_t next = 0;
  int64_t keys = 0;
  int64_t found = 0;
  for (auto _ : state) {
    const auto& word = typed[next];
    next = (next + 1) % typed.size();
    road.Clear();
    for (const auto& key : word) {
      road.Type(key);
      const std::vector<std::string> candidates = road.Candidates();
      benchmark::DoNotOptimize(candidates.data());
      found += candidates.empty() ? 0 : 1;
    }
    keys += static_cast<int64_t>(word.size());
  }
  state.counters["keys"] = static_cast<double>(keys);
  state.counters["per_key"] =
      benchmark::Counter(static_cast<double>(keys), benchmark::Counter::kIsRate |
                                                        benchmark::Counter::kInvert);
  state.counters["keys_with_candidates"] =
      keys == 0 ? 0.0 : static_cast<double>(found) / static_cast<double>(keys);
}
BENCHMARK(BM_TypeWords)
    ->ArgNames({"best_first", "neighbour"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
