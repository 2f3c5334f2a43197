// Lookups in the lock-free hash map: hits and misses, alone and with several
// reading threads, against std::unordered_map as a yardstick.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "benchmark/benchmark.h"
#include "util/gtl/lockfree_hashmap.h"
#include "util/gtl/top_n.h"

namespace {

// Times lookups and inserts on small string-keyed maps, and pushes into a bounded top-n container.
// Names makes distinct keys such as "Class0ModelReader", and MapOf stores each key's index as its
// value in a heap map that the caller owns. The lookup benchmarks build their maps before timing
// and step through the keys with the same stride, so their rates compare at 32 keys.
std::vector<std::string> Names(int n, const char* prefix) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back(prefix + std::to_string(i) + "ModelReader");
  return names;
}

gtl::LockFreeHashMap<int>* MapOf(const std::vector<std::string>& names) {
  auto* map = new gtl::LockFreeHashMap<int>();
  for (size_t i = 0; i < names.size(); ++i) map->insert(names[i], static_cast<int>(i));
  return map;
}

void BM_LockFreeHashMapFindHit(benchmark::State& state) {
  static const std::vector<std::string> names = Names(static_cast<int>(state.range(0)), "Class");
  // Statics are initialised once even when four threads arrive together, so all readers share one
  // map, which is never freed. They also keep the size of the first run: a second Arg would still
  // read the first map.
  static gtl::LockFreeHashMap<int>* map = MapOf(names);
  size_t i = static_cast<size_t>(state.thread_index());
  for (auto _ : state) {
    benchmark::DoNotOptimize(map->find(names[i % names.size()]));
    // 7 shares no factor with 32, so the walk (0, 7, 14, 21, 28, 3, ...) reaches every name before
    // repeating.
    i += 7;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LockFreeHashMapFindHit)->Arg(32)->Threads(1)->Threads(4);

void BM_LockFreeHashMapFindMiss(benchmark::State& state) {
  const std::vector<std::string> names = Names(32, "Class");
  // Same lengths and endings as the stored keys; only the five-letter prefix makes them miss.
  const std::vector<std::string> misses = Names(32, "Other");
  std::unique_ptr<gtl::LockFreeHashMap<int>> map(MapOf(names));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map->find(misses[i % misses.size()]));
    i += 7;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LockFreeHashMapFindMiss);

void BM_UnorderedMapFindHit(benchmark::State& state) {
  const std::vector<std::string> names = Names(32, "Class");
  std::unordered_map<std::string, int> map;
  for (size_t i = 0; i < names.size(); ++i) map.emplace(names[i], static_cast<int>(i));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(names[i % names.size()]));
    i += 7;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnorderedMapFindHit);

void BM_LockFreeHashMapInsert(benchmark::State& state) {
  const std::vector<std::string> names = Names(static_cast<int>(state.range(0)), "Class");
  for (auto _ : state) {
    // A new map per iteration, so its construction and destruction are timed along with the
    // inserts.
    gtl::LockFreeHashMap<int> map;
    for (size_t i = 0; i < names.size(); ++i) map.insert(names[i], static_cast<int>(i));
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LockFreeHashMapInsert)->Arg(32)->Arg(1024);

void BM_TopNPush(benchmark::State& state) {
  std::vector<float> scores(4096);
  uint32_t x = 1;
  for (float& s : scores) {
    x = x * 1664525 + 1013904223;
    // The shift leaves 24 bits, which a float holds exactly, so distinct values do not round
    // together.
    s = static_cast<float>(x >> 8);
  }
  for (auto _ : state) {
    gtl::TopN<float> top(static_cast<size_t>(state.range(0)));
    for (float s : scores) top.push(s);
    benchmark::DoNotOptimize(top.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(scores.size()));
}
BENCHMARK(BM_TopNPush)->Arg(10)->Arg(1000);

}  // namespace
