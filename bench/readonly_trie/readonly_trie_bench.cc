// The read-only tries on Debian's American English word list, each beside
// its nearest peer in the same run: MarisaTrie::Find and marisa's own
// lookup; a prefix iterator and marisa's predictive search over every
// two-letter prefix; DartsCloneTrie::Find and DATrie::Find; building a
// MarisaTrie and building marisa's trie from 100,000 keys. Lookups take the
// keys in a random order, as a decoder asks for them.
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "marisa/agent.h"
#include "marisa/iostream.h"
#include "marisa/keyset.h"
#include "marisa/trie.h"
#include "quorra/engine/hmm/internal/storage/darts_clone_trie.h"
#include "quorra/engine/hmm/internal/storage/marisa_trie.h"
#include "quorra/engine/hmm/internal/storage/trie_builder_factory.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "tools/darts/darts_builder.h"

namespace {

using quorra::engine::MemoryChunk;
using quorra::engine::hmm::CreateTrieBuilder;
using quorra::engine::hmm::DartsCloneTrie;
using quorra::engine::hmm::TrieBuilderEntry;
using quorra::engine::hmm::TrieBuilderInterface;
using quorra::engine::hmm::TrieBuildOptions;
using quorra::engine::hmm::TrieInterface;

MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(bytes.size()));
  std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

// Four bytes in the machine's own byte order.
MemoryChunk Int(int32_t v) {
  MemoryChunk chunk;
  chunk.Resize(4);
  std::memcpy(chunk.mutable_data(), &v, 4);
  return chunk;
}

// The entries point into the strings of `keys` and do not copy them, so the vector must stay alive
// and unchanged while the entries are in use. The value of each key is its position in the list.
std::vector<TrieBuilderEntry> Entries(const std::vector<std::string>& keys) {
  std::vector<TrieBuilderEntry> entries(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    entries[i].key = keys[i].data();
    entries[i].key_length = static_cast<int32_t>(keys[i].size());
    entries[i].values.push_back(Int(static_cast<int32_t>(i)));
  }
  return entries;
}

// One word list in all the forms the benchmarks need. The tries are built from the same keys, so a
// lookup benchmark differs from its peer only in the structure it asks.
struct Words {
  std::vector<std::string> keys;
  // The keys in a fixed random order, as lookups come.
  std::vector<std::string> queries;
  std::vector<std::string> prefixes;  // every two-byte prefix of a key
  marisa::Trie marisa;
  std::unique_ptr<TrieInterface> marisa_trie;
  std::unique_ptr<TrieInterface> da_trie;
  DartsCloneTrie darts;
};

const Words& GetWords() {
  // Built once, by the first benchmark that asks and outside its timed loop, and kept until the
  // process ends.
  static const Words* words = [] {
    auto* w = new Words;
    std::ifstream in("/usr/share/dict/words");
    // The set drops duplicates and puts the keys in byte order before they reach the builders.
    std::set<std::string> unique;
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty()) unique.insert(line);
    }
    w->keys.assign(unique.begin(), unique.end());
    w->queries = w->keys;
    // Shuffles the copy only; `keys` stays sorted. The generator has a fixed seed, so runs of one
    // build of the program ask in the same order.
    std::shuffle(w->queries.begin(), w->queries.end(), std::mt19937(1));
    std::set<std::string> prefixes;
    for (const std::string& key : w->keys) {
      // One-letter words have no two-byte prefix and are left out. The set keeps each prefix once,
      // however many words share it.
      if (key.size() >= 2) prefixes.insert(key.substr(0, 2));
    }
    w->prefixes.assign(prefixes.begin(), prefixes.end());
    marisa::Keyset keyset;
    for (const std::string& key : w->keys) keyset.push_back(key.data(), key.size());
    w->marisa.build(keyset, MARISA_LABEL_ORDER);

    // Both builders below work from this one list of entries.
    std::vector<TrieBuilderEntry> entries = Entries(w->keys);
    std::unique_ptr<TrieBuilderInterface> marisa_builder(CreateTrieBuilder("MarisaTrie"));
    w->marisa_trie.reset(marisa_builder->Build(TrieBuildOptions(), &entries));
    std::unique_ptr<TrieBuilderInterface> da_builder(CreateTrieBuilder("DATrie"));
    w->da_trie.reset(da_builder->Build(TrieBuildOptions(), &entries));
    // The values are filler of four bytes each, which has to match the value length of 4 passed to
    // the builder. Find is timed without looking at them.
    std::vector<std::string> values(w->keys.size(), std::string(4, 'v'));
    std::string image, error;
    // Here a result of 0 from Load means that the image was not accepted.
    if (!darts_tools::BuildDartsCloneTrieImage(w->keys, values, 4, &image, &error) ||
        w->darts.Load(ChunkOf(image)) == 0) {
      abort();
    }
    return w;
  }();
  return *words;
}

void BM_MarisaTrieFind(benchmark::State& state) {
  const Words& w = GetWords();
  size_t i = 0;
  for (auto _ : state) {
    // Goes round the shuffled keys, starting over after the last one. Each of them is in the trie,
    // so only successful lookups are timed.
    const std::string& key = w.queries[i++ % w.queries.size()];
    int node = -1;
    benchmark::DoNotOptimize(w.marisa_trie->Find(key.data(), static_cast<int>(key.size()), &node));
  }
}
BENCHMARK(BM_MarisaTrieFind);

void BM_MarisaLookup(benchmark::State& state) {
  const Words& w = GetWords();
  // One agent serves the whole loop, so its working state is not created again for each lookup. It
  // refers to the query's bytes without copying them, so the key must live until the lookup is
  // done.
  marisa::Agent agent;
  size_t i = 0;
  for (auto _ : state) {
    const std::string& key = w.queries[i++ % w.queries.size()];
    agent.set_query(key.data(), key.size());
    benchmark::DoNotOptimize(w.marisa.lookup(agent));
  }
}
BENCHMARK(BM_MarisaLookup);

// All keys under every two-letter prefix: one iteration walks them all.
void BM_MarisaTriePrefixIterator(benchmark::State& state) {
  const Words& w = GetWords();
  // The iterator is created once and reused, which leaves its creation out of the time.
  std::unique_ptr<TrieInterface::Iterator> it(w.marisa_trie->CreateIterator(1));
  size_t found = 0;
  for (auto _ : state) {
    for (const std::string& prefix : w.prefixes) {
      // Drops the previous prefix; without it Extend would add the two new bytes to the old ones.
      it->Reset();
      if (!it->Extend(prefix.data(), 2)) continue;
      for (; !it->IsEnd(); it->Next()) ++found;
    }
  }
  // Using the count keeps the compiler from removing the walk.
  benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_MarisaTriePrefixIterator)->Unit(benchmark::kMillisecond);

void BM_MarisaPredictiveSearch(benchmark::State& state) {
  const Words& w = GetWords();
  marisa::Agent agent;
  size_t found = 0;
  for (auto _ : state) {
    for (const std::string& prefix : w.prefixes) {
      // A new query starts the search afresh. predictive_search then returns true once per
      // matching key and false when there are no more, which ends the inner loop.
      agent.set_query(prefix.data(), 2);
      while (w.marisa.predictive_search(agent)) ++found;
    }
  }
  benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_MarisaPredictiveSearch)->Unit(benchmark::kMillisecond);

void BM_DartsCloneTrieFind(benchmark::State& state) {
  const Words& w = GetWords();
  // The shared words are const and this trie is a direct member, so Find needs the cast. The other
  // two tries sit behind unique_ptr, whose constness does not reach the object it points to.
  DartsCloneTrie& darts = const_cast<DartsCloneTrie&>(w.darts);
  size_t i = 0;
  for (auto _ : state) {
    const std::string& key = w.queries[i++ % w.queries.size()];
    int node = -1;
    benchmark::DoNotOptimize(darts.Find(key.data(), static_cast<int>(key.size()), &node));
  }
}
BENCHMARK(BM_DartsCloneTrieFind);

void BM_DATrieFind(benchmark::State& state) {
  // The same loop over the same queries as BM_DartsCloneTrieFind, so the two times compare
  // directly.
  const Words& w = GetWords();
  size_t i = 0;
  for (auto _ : state) {
    const std::string& key = w.queries[i++ % w.queries.size()];
    int node = -1;
    benchmark::DoNotOptimize(w.da_trie->Find(key.data(), static_cast<int>(key.size()), &node));
  }
}
BENCHMARK(BM_DATrieFind);

constexpr size_t kBuildKeys = 100000;

void BM_MarisaTrieBuilder(benchmark::State& state) {
  const Words& w = GetWords();
  // Takes the first keys in byte order, or the whole list when it has fewer than 100,000. The
  // entries made below point into this copy, so it must outlive the loop.
  const std::vector<std::string> keys(w.keys.begin(),
                                      w.keys.begin() + std::min(kBuildKeys, w.keys.size()));
  std::unique_ptr<TrieBuilderInterface> builder(CreateTrieBuilder("MarisaTrie"));
  // A build only writes the entries' node ids, so one list serves all.
  std::vector<TrieBuilderEntry> entries = Entries(keys);
  for (auto _ : state) {
    // The trie is destroyed at the end of each iteration, so freeing it is part of the time.
    std::unique_ptr<TrieInterface> trie(builder->Build(TrieBuildOptions(), &entries));
    benchmark::DoNotOptimize(trie.get());
  }
}
BENCHMARK(BM_MarisaTrieBuilder)->Unit(benchmark::kMillisecond);

void BM_MarisaBuild(benchmark::State& state) {
  const Words& w = GetWords();
  const size_t n = std::min(kBuildKeys, w.keys.size());
  for (auto _ : state) {
    // The key set is filled inside the timed loop, so that cost is in this figure, while
    // BM_MarisaTrieBuilder prepares its entries beforehand. Keep this in mind when comparing the
    // two.
    marisa::Keyset keyset;
    for (size_t i = 0; i < n; ++i) keyset.push_back(w.keys[i].data(), w.keys[i].size());
    marisa::Trie trie;
    trie.build(keyset, MARISA_LABEL_ORDER);
    // Asking for the number of keys uses the finished trie, so that the build counts as needed.
    benchmark::DoNotOptimize(trie.num_keys());
  }
}
BENCHMARK(BM_MarisaBuild)->Unit(benchmark::kMillisecond);

}  // namespace
