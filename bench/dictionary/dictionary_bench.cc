// Lookups in a static dictionary beside the bare marisa trie it is made of,
// and the user dictionary's counting, saving and loading.
#include <memory>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "inputmethod/keyboard/decoder/internal/lexicon_interface.h"
#include "quorra/engine/hmm/internal/storage/dictionary_build_options.h"
#include "quorra/engine/hmm/internal/storage/single_trie_static_dictionary_builder.h"
#include "quorra/engine/hmm/internal/storage/static_dictionary_builder.h"
#include "quorra/engine/hmm/internal/storage/trie_builder_factory.h"
#include "quorra/engine/hmm/internal/storage/user_dictionary.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/storage_persister.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// Returns n distinct pseudo-random words. The seed is fixed, so equal n gives the same list on
// every call and run, and benchmarks that ask for the same n work on the same keys.
std::vector<std::string> Words(int n) {
  std::vector<std::string> words;
  words.reserve(n);
  uint32_t x = 12345;
  for (int i = 0; i < n; ++i) {
    std::string w;
    x = x * 1103515245 + 12345;
    // Takes the bits from 16 up because the low bits of such a generator repeat after very few
    // steps. The remainder is 0 to 5, so a word has 3 to 8 letters before its number.
    const int length = 3 + (x >> 16) % 6;
    for (int j = 0; j < length; ++j) {
      x = x * 1103515245 + 12345;
      w.push_back(static_cast<char>('a' + (x >> 16) % 26));
    }
    // The index keeps the words distinct when the letters repeat: "abc" drawn at 7 and again at 12
    // gives "abc7" and "abc12".
    words.push_back(w + std::to_string(i));
  }
  return words;
}

MemoryChunk Byte(char c) {
  MemoryChunk chunk;
  chunk.Resize(1);
  chunk.mutable_data()[0] = c;
  return chunk;
}

// The same 50,000 keys: a static dictionary's exact key iterator against
// the marisa trie's Find.
void BM_StaticDictionaryKeyLookup(benchmark::State& state) {
  const std::vector<std::string> words = Words(50000);
  std::vector<DictionaryBuilderEntry> entries(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    // Key and value are the same word, handed over as a pointer into `words` and a length, so
    // `words` must stay unchanged while the entries are in use.
    entries[i].key = entries[i].value = words[i].data();
    entries[i].key_length = entries[i].value_length = words[i].size();
    entries[i].payload = Byte(1);
  }
  DictionaryBuildOptions options;
  options.compact = state.range(0) != 0;
  std::unique_ptr<DictionaryInterface> d(StaticDictionaryBuilder().Build(options, &entries));
  // One iterator serves every lookup and is reset before each, so the loop times the walk along
  // the key and not the iterator's creation.
  DictionaryInterface::Iterator* it = d->CreateKeyIterator(0);
  size_t i = 0;
  for (auto _ : state) {
    const std::string& w = words[i++ % words.size()];
    it->Reset();
    // IsEnd is asked only when Extend has accepted the whole word.
    benchmark::DoNotOptimize(it->Extend(w.data(), w.size()) && !it->IsEnd());
  }
  // Released by hand while `d`, which made it, is still alive; `d` goes only when the function
  // returns.
  it->Release();
}
BENCHMARK(BM_StaticDictionaryKeyLookup)->Arg(0)->Arg(1);

void BM_MarisaTrieFind(benchmark::State& state) {
  const std::vector<std::string> words = Words(50000);
  std::vector<TrieBuilderEntry> entries(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    entries[i].key = words[i].data();
    entries[i].key_length = words[i].size();
    MemoryChunk value;
    value.Resize(4);
    // One 4-byte value for each key. The loop asks only for the node of a key, not for its value.
    entries[i].values.push_back(value);
  }
  std::unique_ptr<TrieBuilderInterface> builder(CreateTrieBuilder("MarisaTrie"));
  std::unique_ptr<TrieInterface> trie(builder->Build(TrieBuildOptions(), &entries));
  size_t i = 0;
  for (auto _ : state) {
    const std::string& w = words[i++ % words.size()];
    int node;
    benchmark::DoNotOptimize(trie->Find(w.data(), w.size(), &node));
  }
}
BENCHMARK(BM_MarisaTrieFind);

// GetChildren per node, over every node of the first levels of a lexicon
// of 50,000 words.
void BM_TraversableLexiconGetChildren(benchmark::State& state) {
  const std::vector<std::string> words = Words(50000);
  std::vector<DictionaryBuilderEntry> entries(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    entries[i].key = entries[i].value = words[i].data();
    entries[i].key_length = entries[i].value_length = words[i].size();
    // The cast keeps the low eight bits, so the bytes repeat every 256 words: words 1 and 257
    // carry the same one.
    entries[i].value_data = Byte(static_cast<char>(i));
  }
  DictionaryBuildOptions options;
  options.compact = true;
  std::unique_ptr<DictionaryInterface> d(SingleTrieStaticDictionaryBuilder().Build(options, &entries));
  std::unique_ptr<keyboard::decoder::LexiconInterface> lexicon(d->CreateTraversableLexicon());
  // A breadth-first walk in which `nodes` is both the queue and the result. It goes by index
  // because the insert may move the vector's storage. It ends when no node is left to expand or
  // 20,000 are held; the last insert may pass that number by a few.
  std::vector<keyboard::decoder::LexiconNode> nodes{lexicon->GetRoot()};
  std::vector<keyboard::decoder::LexiconNode> children;
  for (size_t i = 0; i < nodes.size() && nodes.size() < 20000; ++i) {
    lexicon->GetChildren(nodes[i], &children);
    nodes.insert(nodes.end(), children.begin(), children.end());
  }
  size_t i = 0;
  for (auto _ : state) {
    lexicon->GetChildren(nodes[i++ % nodes.size()], &children);
    benchmark::DoNotOptimize(children.data());
  }
}
BENCHMARK(BM_TraversableLexiconGetChildren);

// A user dictionary started from an empty chunk, with each word counted once under itself as key
// and value.
std::unique_ptr<DoubleTrieUserDictionary> Filled(const std::vector<std::string>& words) {
  auto d = std::make_unique<DoubleTrieUserDictionary>();
  d->LoadFromMemoryChunk(MemoryChunk(), "");
  for (const std::string& w : words) d->AddCount(w, w, 1, false, false, 0);
  return d;
}

// AddCount on entries of a dictionary of 10,000.
void BM_UserDictionaryAddCount(benchmark::State& state) {
  const std::vector<std::string> words = Words(10000);
  auto d = Filled(words);
  size_t i = 0;
  for (auto _ : state) {
    const std::string& w = words[i++ % words.size()];
    // The words are those Filled has already added, so the loop times raising existing counts
    // rather than inserting. After 10,000 iterations each word has been counted twice, once in
    // Filled and once here.
    benchmark::DoNotOptimize(d->AddCount(w, w, 1, false, false, 0));
  }
}
BENCHMARK(BM_UserDictionaryAddCount);

void BM_UserDictionarySave(benchmark::State& state) {
  auto d = Filled(Words(10000));
  for (auto _ : state) {
    // A new chunk and persister for each save, so one image never follows another in the same
    // buffer; their setup is part of the measured time.
    MemoryChunk out;
    MemoryChunkStoragePersister persister(&out);
    benchmark::DoNotOptimize(d->Save(&persister));
  }
  state.SetLabel("10000 entries");
}
BENCHMARK(BM_UserDictionarySave)->Unit(benchmark::kMillisecond);

void BM_UserDictionaryLoad(benchmark::State& state) {
  auto d = Filled(Words(10000));
  MemoryChunk image;
  MemoryChunkStoragePersister persister(&image);
  // The image is written once, before the timing starts, and every iteration reads that same image
  // into a new dictionary. The time therefore includes creating and destroying the dictionary.
  d->Save(&persister);
  for (auto _ : state) {
    DoubleTrieUserDictionary loaded;
    benchmark::DoNotOptimize(loaded.LoadFromMemoryChunk(image, "").ok());
  }
  state.SetLabel("10000 entries");
}
BENCHMARK(BM_UserDictionaryLoad)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
