// Speed of the double-array trie against marisa on the same keys, of its
// editor, of best-first matching over a small lattice, and of packed-vector
// reads.
//
// Targets: DATrie::Find per key no slower than marisa::Trie::lookup in the
// same run; inserting 50,000 words in random order at most 20 us per key;
// AddEdge plus Seek over a 10-vertex lattice with 3 one-byte alternatives
// per vertex at most 100 us per vertex; FlatVector::Get at most 3 ns.
#include <marisa.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "quorra/engine/hmm/internal/storage/da_trie.h"
#include "quorra/engine/hmm/internal/storage/flat_vector.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/storage_persister.h"

namespace {

using quorra::engine::MemoryChunk;
using quorra::engine::MemoryChunkStoragePersister;
using quorra::engine::hmm::BFSInputEdge;
using quorra::engine::hmm::DATrie;
using quorra::engine::hmm::FlatVector;
using quorra::engine::hmm::TrieInterface;

// The distribution's word list (wamerican), deduplicated.
const std::vector<std::string>& Words() {
  static const std::vector<std::string>* words = [] {
    auto* out = new std::vector<std::string>;
    std::ifstream in("/usr/share/dict/american-english");
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) out->push_back(line);
    }
    std::sort(out->begin(), out->end());
    out->erase(std::unique(out->begin(), out->end()), out->end());
    return out;
  }();
  return *words;
}

std::vector<char> AllBytes() {
  std::vector<char> bytes;
  for (int b = 1; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

MemoryChunk Value(int32_t v) {
  MemoryChunk chunk;
  chunk.Resize(4);
  std::memcpy(chunk.mutable_data(), &v, 4);
  return chunk;
}

// A loaded trie of `words`, as a dictionary would read it from its image.
std::unique_ptr<DATrie> LoadedTrie(const std::vector<std::string>& words, MemoryChunk* image) {
  DATrie built;
  built.Init(AllBytes(), 0);
  std::unique_ptr<TrieInterface::Editor> editor(built.CreateEditor());
  for (size_t i = 0; i < words.size(); ++i) {
    editor->Insert(words[i].data(), static_cast<int>(words[i].size()),
                   Value(static_cast<int32_t>(i)), nullptr, nullptr);
  }
  MemoryChunkStoragePersister persister(image);
  built.Write(&persister);
  std::unique_ptr<DATrie> trie(new DATrie);
  trie->Load(*image);
  return trie;
}

std::vector<std::string> Shuffled(std::vector<std::string> words, size_t count) {
  std::mt19937 rng(42);
  std::shuffle(words.begin(), words.end(), rng);
  if (words.size() > count) words.resize(count);
  return words;
}

void BM_DATrieFind(benchmark::State& state) {
  const std::vector<std::string>& words = Words();
  MemoryChunk image;
  std::unique_ptr<DATrie> trie = LoadedTrie(words, &image);
  const std::vector<std::string> queries = Shuffled(words, words.size());
  size_t i = 0;
  for (auto _ : state) {
    const std::string& q = queries[i++ % queries.size()];
    int node = 0;
    benchmark::DoNotOptimize(trie->Find(q.data(), static_cast<int>(q.size()), &node));
    benchmark::DoNotOptimize(node);
  }
  state.SetLabel("per key");
}
BENCHMARK(BM_DATrieFind);

void BM_MarisaLookup(benchmark::State& state) {
  const std::vector<std::string>& words = Words();
  marisa::Keyset keyset;
  for (const std::string& w : words) keyset.push_back(w.data(), w.size());
  marisa::Trie trie;
  trie.build(keyset);
  const std::vector<std::string> queries = Shuffled(words, words.size());
  marisa::Agent agent;
  size_t i = 0;
  for (auto _ : state) {
    const std::string& q = queries[i++ % queries.size()];
    agent.set_query(q.data(), q.size());
    benchmark::DoNotOptimize(trie.lookup(agent));
  }
  state.SetLabel("per key");
}
BENCHMARK(BM_MarisaLookup);

// One iteration inserts 50,000 words in random order into a fresh trie.
void BM_DATrieInsert50k(benchmark::State& state) {
  const std::vector<std::string> words = Shuffled(Words(), 50000);
  for (auto _ : state) {
    DATrie trie;
    trie.Init(AllBytes(), 0);
    std::unique_ptr<TrieInterface::Editor> editor(trie.CreateEditor());
    for (size_t i = 0; i < words.size(); ++i) {
      editor->Insert(words[i].data(), static_cast<int>(words[i].size()),
                     Value(static_cast<int32_t>(i)), nullptr, nullptr);
    }
    benchmark::DoNotOptimize(trie.unit_count());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(words.size()));
  state.SetLabel("items/s = keys inserted");
}
BENCHMARK(BM_DATrieInsert50k)->Unit(benchmark::kMillisecond);

// One iteration feeds a 10-vertex lattice (3 one-byte alternatives per
// vertex) to a prefix iterator and seeks every vertex.
void BM_BFSLattice(benchmark::State& state) {
  MemoryChunk image;
  std::unique_ptr<DATrie> trie = LoadedTrie(Words(), &image);
  const char alternatives[10][3] = {{'t', 's', 'c'}, {'h', 'a', 'o'}, {'e', 'i', 'a'},
                                    {'r', 'n', 's'}, {'e', 'a', 'i'}, {'s', 't', 'd'},
                                    {'i', 'e', 'o'}, {'n', 'r', 's'}, {'g', 'e', 's'},
                                    {'s', 'e', 'd'}};
  TrieInterface::BFSIteratorOptions options;
  options.type = 1;
  for (auto _ : state) {
    std::unique_ptr<TrieInterface::BFSIterator> it(trie->CreateBFSIterator(options));
    for (uint32_t v = 0; v < 10; ++v) {
      for (int a = 0; a < 3; ++a) {
        BFSInputEdge edge;
        edge.start = v;
        edge.end = v + 1;
        edge.text = &alternatives[v][a];
        edge.text_length = 1;
        edge.score = -0.1f * a;
        it->AddEdge(edge);
      }
      it->Seek(v + 1);
      benchmark::DoNotOptimize(it->IsDone());
    }
  }
  state.SetItemsProcessed(state.iterations() * 10);
  state.SetLabel("items/s = vertices");
}
BENCHMARK(BM_BFSLattice)->Unit(benchmark::kMicrosecond);

template <uint32_t W>
void BM_FlatVectorGet(benchmark::State& state) {
  std::mt19937 rng(1);
  std::vector<uint32_t> values(1 << 16);
  for (uint32_t& v : values) v = rng() & 0x1FFFF;  // 17 bits: many straddle
  FlatVector<W> vector;
  vector.Build(values);
  uint32_t i = 0;
  uint32_t sum = 0;
  for (auto _ : state) {
    sum += vector.Get(i);
    i = (i + 7919) & 0xFFFF;
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK_TEMPLATE(BM_FlatVectorGet, 64u);
BENCHMARK_TEMPLATE(BM_FlatVectorGet, 32u);

}  // namespace
