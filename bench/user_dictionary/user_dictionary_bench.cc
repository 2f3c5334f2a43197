// Engine reads through a user dictionary of 1,000 entries, each benchmark
// run with the read locking off (/0: no lock, no restart check, as before
// the dictionary was shared) and on (/1) side by side: a prefix walk by two
// letters with the value and score of every entry, a best-first walk of a
// three-letter lattice with the same reads, and value lookups by entry id.
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "quorra/engine/hmm/internal/storage/user_dictionary.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr int kEntries = 1000;

// Words of 3 to 6 letters a-p, stored with counts 1 to 9.
struct Fixture {
  Fixture() {
    dictionary.LoadFromMemoryChunk(MemoryChunk(), "");
    std::mt19937 random(5);
    while (static_cast<int>(words.size()) < kEntries) {
      std::string w(3 + random() % 4, 'a');
      for (char& c : w) c = static_cast<char>('a' + random() % 16);
      UserEntryFields fields;
      if (dictionary.LookupEntry(w, w, &fields)) continue;
      dictionary.InsertOrUpdate(w, w, 1 + random() % 9, false, false, false, 0);
      words.push_back(w);
    }
    DictionaryInterface::Iterator* it = dictionary.CreateKeyIterator(0);
    for (const std::string& w : words) {
      DictionaryEntryId id;
      it->Reset();
      if (it->Extend(w.data(), static_cast<int>(w.size())) && it->GetEntryId(&id)) {
        ids.push_back(id);
      }
    }
    it->Release();
  }

  DoubleTrieUserDictionary dictionary;
  std::vector<std::string> words;
  std::vector<DictionaryEntryId> ids;
};

Fixture& Shared() {
  static Fixture* fixture = new Fixture();
  return *fixture;
}

void BM_UserDictionaryPrefixWalk(benchmark::State& state) {
  Fixture& f = Shared();
  f.dictionary.set_read_locking_for_benchmark(state.range(0) != 0);
  DictionaryInterface::Iterator* it = f.dictionary.CreateKeyIterator(1);
  std::string value;
  MemoryChunk score;
  size_t i = 0;
  int64_t entries = 0;
  for (auto _ : state) {
    const std::string& w = f.words[i++ % f.words.size()];
    it->Reset();
    it->Extend(w.data(), 1);
    it->Extend(w.data() + 1, 1);
    for (; !it->IsEnd(); it->Next()) {
      benchmark::DoNotOptimize(it->GetValue(&value));
      benchmark::DoNotOptimize(it->GetPayload(&score));
      ++entries;
    }
  }
  it->Release();
  state.counters["entries/walk"] =
      benchmark::Counter(static_cast<double>(entries) / static_cast<double>(state.iterations()));
  f.dictionary.set_read_locking_for_benchmark(true);
}
BENCHMARK(BM_UserDictionaryPrefixWalk)->ArgName("locked")->Arg(0)->Arg(1);

void BM_UserDictionaryBestFirstWalk(benchmark::State& state) {
  Fixture& f = Shared();
  f.dictionary.set_read_locking_for_benchmark(state.range(0) != 0);
  DictionaryInterface::BFSIteratorOptions options;
  options.type = 1;
  DictionaryInterface::BFSIterator* it = f.dictionary.CreateBFSKeyIterator(options);
  std::string value;
  MemoryChunk score;
  size_t i = 0;
  for (auto _ : state) {
    const std::string& w = f.words[i++ % f.words.size()];
    it->Truncate(0);
    for (uint32_t v = 0; v < 3; ++v) {
      BFSInputEdge edge;
      edge.start = v;
      edge.end = v + 1;
      edge.text = &w[v];
      edge.text_length = 1;
      edge.may_start = v == 0;
      it->AddEdge(edge);
    }
    for (it->Seek(3); !it->IsDone(); it->Next()) {
      DictionaryEntryId id;
      benchmark::DoNotOptimize(it->GetEntryId(&id));
      benchmark::DoNotOptimize(it->GetValue(&value));
      benchmark::DoNotOptimize(it->GetPayload(&score));
    }
  }
  it->Release();
  f.dictionary.set_read_locking_for_benchmark(true);
}
BENCHMARK(BM_UserDictionaryBestFirstWalk)->ArgName("locked")->Arg(0)->Arg(1);

void BM_UserDictionaryLookupById(benchmark::State& state) {
  Fixture& f = Shared();
  f.dictionary.set_read_locking_for_benchmark(state.range(0) != 0);
  std::string value;
  MemoryChunk score;
  size_t i = 0;
  for (auto _ : state) {
    const DictionaryEntryId id = f.ids[i++ % f.ids.size()];
    benchmark::DoNotOptimize(f.dictionary.GetValue(id, &value));
    benchmark::DoNotOptimize(f.dictionary.GetPayload(id, &score));
  }
  f.dictionary.set_read_locking_for_benchmark(true);
}
BENCHMARK(BM_UserDictionaryLookupById)->ArgName("locked")->Arg(0)->Arg(1);

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
