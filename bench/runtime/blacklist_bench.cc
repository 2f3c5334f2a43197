// Blacklist lookups beside a plain std::unordered_map lookup of the same
// words (a lookup should cost at most about twice as much, for the shared
// lock), and loading a file of 100,000 records (far beyond the 1000 words
// kept; should take well under 50 ms).
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "benchmark/benchmark.h"
#include "inputmethod/keyboard/decoder/proto/blacklist.pb.h"
#include "inputmethod/keyboard/decoder/runtime/blacklist.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

// Times Blacklist::Contains against a find in a std::unordered_map, for words that are present and
// words that are not, and then Blacklist::Load on a large generated file. Words supplies both the
// stored words and the probes, such as word0, word7919 and word15838 for the prefix "word". The
// two lookup benchmarks share the same lists and loop, so the difference between them is the cost
// of the blacklist itself.
std::vector<std::string> Words(const char* prefix, int n) {
  std::vector<std::string> words;
  for (int i = 0; i < n; ++i) words.push_back(prefix + std::to_string(i * 7919));
  return words;
}

void BM_BlacklistContains(benchmark::State& state) {
  const bool hit = state.range(0) != 0;
  Blacklist blacklist;
  // Exactly kCapacity words: with more, some could be dropped and the hit case would include
  // misses.
  const std::vector<std::string> words = Words("word", Blacklist::kCapacity);
  for (const std::string& w : words) blacklist.Add(w);
  // Both prefixes have four letters and the same numbers follow, so hits and misses probe strings
  // of equal length.
  const std::vector<std::string> probes = hit ? words : Words("miss", Blacklist::kCapacity);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(blacklist.Contains(probes[i]));
    // Wraps with a comparison instead of a division, which keeps the loop's own cost small beside
    // the lookup.
    if (++i == probes.size()) i = 0;
  }
}
BENCHMARK(BM_BlacklistContains)->ArgName("hit")->Arg(1)->Arg(0);

void BM_UnorderedMapFind(benchmark::State& state) {
  const bool hit = state.range(0) != 0;
  std::unordered_map<std::string, int32_t> map;
  const std::vector<std::string> words = Words("word", Blacklist::kCapacity);
  for (const std::string& w : words) map.emplace(w, 1);
  const std::vector<std::string> probes = hit ? words : Words("miss", Blacklist::kCapacity);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(probes[i]) != map.end());
    if (++i == probes.size()) i = 0;
  }
}
BENCHMARK(BM_UnorderedMapFind)->ArgName("hit")->Arg(1)->Arg(0);

void BM_BlacklistLoad(benchmark::State& state) {
  char pattern[] = "/tmp/blacklist_bench.XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no temporary directory");
    return;
  }
  const std::string path = std::string(pattern) + "/big.blacklist";
  Blacklist writer;
  BlacklistData data;
  for (int i = 0; i < state.range(0); ++i) {
    BlacklistRecord* record = data.add_records();
    record->set_word("word" + std::to_string(i));
    // Puts the timestamps out of order: the offsets run 0, 7919, 15838, and i = 13 gives 102947 %
    // 100000 = 2947. As 7919 shares no factor with 100000, the 100,000 records get distinct times.
    // The largest product, 99999 * 7919 = 791,892,081, still fits an int.
    record->set_timestamp(1600000000 + (i * 7919) % 100000);
  }
  // Set after the last record is added, as it is computed from the data, and before serialising,
  // so that the file carries it.
  data.set_checksum(writer.ComputeChecksum(data));
  const std::string bytes = data.SerializeAsString();
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  for (auto _ : state) {
    // A new object per pass, so each load starts from an empty list; building and destroying it
    // are timed too.
    Blacklist blacklist;
    if (!blacklist.Load(path)) state.SkipWithError("load failed");
  }
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
  // The file goes first, because rmdir removes only an empty directory.
  unlink(path.c_str());
  rmdir(pattern);
}
BENCHMARK(BM_BlacklistLoad)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
