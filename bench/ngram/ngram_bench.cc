// Benchmarks of the n-gram readers over synthetic models: a LOUDS trigram
// model of 50,000 words and about a million nodes (found trigrams, two
// back-offs, loading with its checks), and the bigram reader beside the
// composed reader over it and the class n-gram reader.
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "quorra/engine/hmm/internal/storage/bigram_model_reader.h"
#include "quorra/engine/hmm/internal/storage/class_ngram_model_reader.h"
#include "quorra/engine/hmm/internal/storage/composed_ngram_model_reader.h"
#include "quorra/engine/hmm/internal/storage/louds_ngram_model_reader.h"
#include "tools/ngram/ngram_model_writer.h"

namespace {

using namespace quorra::engine;
using namespace quorra::engine::hmm;

constexpr int kWords = 50000;

// Copies the bytes into a chunk of their size. Resize has to come first, since it makes the room
// that memcpy fills.
MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(bytes.size()));
  std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

// Gives a log score between -10.09 and -0.1, never zero: a draw of 250 becomes -2.5 - 0.1 = -2.6.
float Score(std::mt19937* random) { return -static_cast<float>((*random)() % 1000) / 100.0f - 0.1f; }

// Words w0.. with unigrams; `bigrams` random bigrams and `trigrams` trigrams
// extending them.
ngram_tools::ArpaModel Model(int bigrams, int trigrams) {
  // The seed is fixed, so repeated runs of the program measure the same model.
  std::mt19937 random(7);
  ngram_tools::ArpaModel model;
  // Index n - 1 holds the n-grams of n words.
  model.ngrams.resize(3);
  for (int w = 0; w < kWords; ++w) {
    // Ids 0 and 1 are the sentence marks and the rest are named after their id, so id 2 is "w2".
    // The vocabulary index and the id are the same number.
    const std::string word = w == 0 ? "<s>" : w == 1 ? "</s>" : "w" + std::to_string(w);
    model.vocabulary.push_back(word);
    model.ids[word] = w;
    model.ngrams[0][{w}] = {Score(&random), Score(&random) / 4};
  }
  std::vector<std::vector<int>> pairs;
  // Counts by the size of the map, so a pair drawn twice is not counted twice and enters `pairs`
  // only once. Second words stay below 3000, which leaves the higher ids without any bigram that
  // ends in them.
  while (static_cast<int>(model.ngrams[1].size()) < bigrams) {
    std::vector<int> pair = {static_cast<int>(random() % kWords), static_cast<int>(random() % 3000)};
    if (model.ngrams[1].emplace(pair, ngram_tools::ArpaEntry{Score(&random), Score(&random) / 4})
            .second) {
      pairs.push_back(pair);
    }
  }
  while (static_cast<int>(model.ngrams[2].size()) < trigrams) {
    // A trigram extends a bigram already stored, so its two-word prefix is always in the model.
    // Asking for trigrams therefore needs at least one bigram, or the modulo would divide by zero.
    const std::vector<int>& pair = pairs[random() % pairs.size()];
    // A trigram drawn again only gets a new score; the map does not grow and the loop draws once
    // more.
    model.ngrams[2][{pair[0], pair[1], static_cast<int>(random() % 3000)}] = {Score(&random), 0};
  }
  model.order = 3;
  return model;
}

// The model image, the reader loaded from a copy of it, and the word ids that the two lookup
// benchmarks ask for.
struct Louds {
  std::string image;
  Louds16NgramModelReader lm;
  std::vector<int> trigram;   // found as a trigram
  std::vector<int> backoffs;  // a bigram context, then a word known only as a unigram
};

Louds& LoudsModel() {
  // Built on the first call and never freed, so the references handed out hold until the process
  // ends. 50,000 unigrams, 500,000 bigrams and 450,000 trigrams make up the million nodes.
  static Louds* louds = [] {
    auto* l = new Louds;
    const ngram_tools::ArpaModel model = Model(500000, 450000);
    std::string error;
    // The reader is loaded only if the image was written. `error` is filled by the writer alone,
    // so it may be empty when loading is what failed.
    if (!ngram_tools::WriteLoudsModel(model, 16, false, &l->image, &error) ||
        !l->lm.LoadFromMemoryChunk(ChunkOf(l->image), "").ok()) {
      std::fprintf(stderr, "cannot build the LOUDS model: %s\n", error.c_str());
      std::abort();
    }
    l->trigram = model.ngrams[2].begin()->first;
    // Only the first bigram is used. It is a context the model knows, but no trigram continues it
    // with w, and no bigram ends in w either, so the lookup must fall back twice, down to the
    // unigram.
    for (const auto& bigram : model.ngrams[1]) {
      const int w = 40000;  // no bigram or trigram ends above 2999
      l->backoffs = {bigram.first[0], bigram.first[1], w};
      break;
    }
    return l;
  }();
  return *louds;
}

// Feeds the words one by one, each lookup replacing the history with the one that includes the new
// word. It starts from 0, the empty history, and ignores the scores.
uint64_t HistoryOf(const LanguageModelReaderBase& lm, const std::vector<int>& words) {
  uint64_t history = 0;
  for (int w : words) lm.LookupNGramWithHistory(history, w, &history, nullptr);
  return history;
}

void BM_LoudsFoundTrigram(benchmark::State& state) {
  Louds& l = LoudsModel();
  // The context is prepared outside the loop, so only the lookup of the third word is timed.
  const uint64_t history = HistoryOf(l.lm, {l.trigram[0], l.trigram[1]});
  state.counters["nodes"] = l.lm.num_nodes();
  for (auto _ : state) {
    // The new history is written here but not carried on, so each iteration repeats the same
    // lookup.
    uint64_t next;
    benchmark::DoNotOptimize(l.lm.LookupNGramWithHistory(history, l.trigram[2], &next, nullptr));
  }
}
BENCHMARK(BM_LoudsFoundTrigram);

void BM_LoudsTwoBackoffs(benchmark::State& state) {
  Louds& l = LoudsModel();
  // Same shape as BM_LoudsFoundTrigram, so the difference between the two is the cost of backing
  // off.
  const uint64_t history = HistoryOf(l.lm, {l.backoffs[0], l.backoffs[1]});
  for (auto _ : state) {
    uint64_t next;
    benchmark::DoNotOptimize(l.lm.LookupNGramWithHistory(history, l.backoffs[2], &next, nullptr));
  }
}
BENCHMARK(BM_LoudsTwoBackoffs);

void BM_LoudsLoad(benchmark::State& state) {
  Louds& l = LoudsModel();
  const MemoryChunk chunk = ChunkOf(l.image);
  state.counters["bytes"] = static_cast<double>(l.image.size());
  for (auto _ : state) {
    // A fresh reader for each iteration, so that none loads over an earlier model. The copy into
    // the chunk is made once, outside the loop.
    Louds16NgramModelReader lm;
    benchmark::DoNotOptimize(lm.LoadFromMemoryChunk(chunk, "").ok());
  }
}
BENCHMARK(BM_LoudsLoad)->Unit(benchmark::kMillisecond);

// Three readers over the same set of bigrams and one list of queries for all, so their times can
// be set side by side.
struct Bigrams {
  BigramModelReader bigram;
  ComposedNGramModelReader composed;
  ClassNGramModelReader classes;
  std::vector<std::vector<int>> queries;
};

Bigrams& BigramModels() {
  static Bigrams* b = [] {
    auto* m = new Bigrams;
    const ngram_tools::ArpaModel model = Model(500000, 0);
    std::string image, composed, error;
    // The order matters: the composed model is written from the finished bigram image, not from
    // the ARPA model.
    if (!ngram_tools::WriteBigramModel(model, {}, &image, &error) ||
        !m->bigram.LoadFromMemoryChunk(ChunkOf(image), "").ok() ||
        !ngram_tools::WriteComposedModel(image, {}, &composed, &error) ||
        !m->composed.LoadFromMemoryChunk(ChunkOf(composed), "").ok()) {
      std::fprintf(stderr, "cannot build the bigram models: %s\n", error.c_str());
      std::abort();
    }
    // Classes: the bigrams' second words grouped by id % 100.
    ngram_tools::ArpaModel classes;
    classes.ngrams.resize(2);
    // Words are added in vocabulary order so that they keep their ids. The bigrams below use
    // `bigram.first[0]` directly as an id in this second model.
    for (int w = 0; w < kWords; ++w) classes.AddWord(model.vocabulary[w], -3.0f);
    std::vector<int> tokens;
    // The class tokens follow the words, and `tokens[k]` is the id of class k.
    for (int k = 0; k < 100; ++k) tokens.push_back(classes.AddWord("!!!CLSTR_-0-" + std::to_string(k), -2.0f));
    std::vector<ngram_tools::ClassMember> members;
    // Starts at 2, so the sentence marks belong to no class.
    for (int w = 2; w < kWords; ++w) members.push_back({model.vocabulary[w], w % 100, -1.0f});
    for (const auto& bigram : model.ngrams[1]) {
      // The bigram (7, 1234) becomes (7, class 34). Bigrams of one first word that fall into the
      // same class share an entry, and the last one's scores stay.
      classes.ngrams[1][{bigram.first[0], tokens[bigram.first[1] % 100]}] = bigram.second;
    }
    classes.order = 2;
    std::string class_image;
    if (!ngram_tools::WriteClassNGramModel(classes, members, &class_image, &error) ||
        !m->classes.LoadFromMemoryChunk(ChunkOf(class_image), "").ok()) {
      std::fprintf(stderr, "cannot build the class model: %s\n", error.c_str());
      std::abort();
    }
    std::mt19937 random(3);
    auto it = model.ngrams[1].begin();
    // The iterator moves on odd rounds too, so the found queries are each second one of the first
    // 1024 bigrams. A random pair is a stored bigram only about once in 5,000, 500,000 out of
    // 50,000 * 50,000, so the other half practically all back off.
    for (int i = 0; i < 1024; ++i, ++it) {
      // Half found bigrams, half back-offs.
      m->queries.push_back(i % 2 == 0 ? it->first
                                      : std::vector<int>{static_cast<int>(random() % kWords),
                                                         static_cast<int>(random() % kWords)});
    }
    return m;
  }();
  return *b;
}

// Through the interface, as the decoder calls them.
void Lookups(benchmark::State& state, const LMBase& lm) {
  const auto& queries = BigramModels().queries;
  size_t i = 0;
  for (auto _ : state) {
    // The mask stands for a modulo and works because there are exactly 1024 queries, a power of
    // two. Another count needs another mask.
    const std::vector<int>& q = queries[i++ & 1023];
    benchmark::DoNotOptimize(lm.LookupNGram(q.data(), 2, nullptr, nullptr));
  }
}

// The argument is evaluated before Lookups starts, so the models are built ahead of the timed
// loop. The same holds for the two benchmarks below.
void BM_BigramLookup(benchmark::State& state) { Lookups(state, BigramModels().bigram); }
BENCHMARK(BM_BigramLookup);
void BM_ComposedLookup(benchmark::State& state) { Lookups(state, BigramModels().composed); }
BENCHMARK(BM_ComposedLookup);
void BM_ClassNGramLookup(benchmark::State& state) { Lookups(state, BigramModels().classes); }
BENCHMARK(BM_ClassNGramLookup);

}  // namespace
