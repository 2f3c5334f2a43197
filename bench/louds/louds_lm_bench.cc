// The static LOUDS model on a synthetic language of 50,000 words and about
// a million n-grams: scoring an n-gram that is stored and one that backs off,
// listing a node's children, and loading (which checks every piece), each
// beside marisa-trie's own Trie doing the nearest thing on the same keys.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "benchmark/benchmark.h"
#include "inputmethod/keyboard/decoder/internal/decoder_factory.h"
#include "inputmethod/keyboard/decoder/internal/decoder_session.h"
#include "inputmethod/keyboard/decoder/internal/decoder_test_util.h"
#include "inputmethod/keyboard/lm/louds/louds_lm.h"
#include "inputmethod/keyboard/lm/louds/louds_lm_adapter.h"
#include "marisa/agent.h"
#include "marisa/iostream.h"
#include "marisa/keyset.h"
#include "marisa/trie.h"
#include "tools/louds/louds_model_builder.h"

namespace {

using keyboard::decoder::LexiconNode;
using keyboard::decoder::lm::LoudsLmAdapter;
using keyboard::lm::louds::LoudsLm;

constexpr int kWords = 50000;
constexpr int kBigrams = 600000;
constexpr int kTrigrams = 400000;

struct Corpus {
  std::vector<std::string> words;
  std::vector<std::pair<int, int>> bigrams;  // word indexes
  std::vector<std::vector<int>> trigrams;
  std::unique_ptr<uint64_t[]> model_storage;
  size_t model_size = 0;
  std::unique_ptr<LoudsLmAdapter> adapter;
  std::string marisa_bytes;
  marisa::Trie marisa;
};

std::string RandomWord(std::mt19937* random) {
  static const char kLetters[] = "eeeeaaaoooiiinnsshrdlcumwfgypbvkjxqz";
  const int length = 2 + static_cast<int>((*random)() % 9);
  std::string word;
  for (int i = 0; i < length; ++i) word += kLetters[(*random)() % (sizeof(kLetters) - 1)];
  return word;
}

Corpus* BuildCorpus() {
  auto* corpus = new Corpus();
  std::mt19937 random(42);
  std::vector<louds_tools::NgramEntry> ngrams;
  std::set<std::string> seen;
  while (static_cast<int>(corpus->words.size()) < kWords) {
    std::string w = RandomWord(&random);
    if (seen.insert(w).second) corpus->words.push_back(w);
  }
  for (int i = 0; i < kWords; ++i) {
    ngrams.push_back({{corpus->words[i]}, -2.0f - (i % 200) * 0.05f, true, -0.5f});
  }
  // Zipf-like choice: small indexes are frequent.
  auto pick = [&]() { return static_cast<int>(std::pow(random() % 1000000 / 1e6, 3) * kWords); };
  std::set<std::pair<int, int>> bigram_set;
  while (static_cast<int>(bigram_set.size()) < kBigrams) bigram_set.insert({pick(), pick()});
  for (const auto& b : bigram_set) {
    corpus->bigrams.push_back(b);
    ngrams.push_back({{corpus->words[b.first], corpus->words[b.second]}, -1.5f, true, -0.3f});
  }
  std::set<std::vector<int>> trigram_set;
  while (static_cast<int>(trigram_set.size()) < kTrigrams) {
    const auto& b = corpus->bigrams[random() % corpus->bigrams.size()];
    trigram_set.insert({b.first, b.second, pick()});
  }
  for (const auto& t : trigram_set) {
    corpus->trigrams.push_back(t);
    ngrams.push_back({{corpus->words[t[0]], corpus->words[t[1]], corpus->words[t[2]]}, -1.0f});
  }
  louds_tools::ModelOptions options;
  options.prefix_log_probs = true;
  std::string model, error;
  if (!louds_tools::BuildLoudsModel(ngrams, options, &model, &error)) abort();
  corpus->model_size = model.size();
  corpus->model_storage.reset(new uint64_t[model.size() / 8 + 1]);
  std::memcpy(corpus->model_storage.get(), model.data(), model.size());
  std::unique_ptr<LoudsLm> lm(new LoudsLm());
  if (!lm->Map(corpus->model_storage.get(), static_cast<uint32_t>(model.size()))) abort();
  corpus->adapter.reset(new LoudsLmAdapter(std::move(lm)));

  marisa::Keyset keyset;
  for (const std::string& w : corpus->words) keyset.push_back(w.data(), w.size());
  corpus->marisa.build(keyset);
  std::ostringstream out;
  marisa::write(out, corpus->marisa);
  corpus->marisa_bytes = out.str();
  return corpus;
}

Corpus& TheCorpus() {
  static Corpus* corpus = BuildCorpus();
  return *corpus;
}

// Scores the last word of stored trigrams.
void BM_TermsLogProbFound(benchmark::State& state) {
  Corpus& c = TheCorpus();
  std::vector<std::unique_ptr<keyboard::decoder::LanguageModelScorerInterface>> scorers;
  for (size_t i = 0; i < 256; ++i) {
    const auto& t = c.trigrams[i * 997 % c.trigrams.size()];
    scorers.push_back(c.adapter->NewScorerOrNull(c.words[t[0]] + " " + c.words[t[1]], ""));
  }
  size_t i = 0;
  for (auto _ : state) {
    const auto& t = c.trigrams[(i % 256) * 997 % c.trigrams.size()];
    std::vector<std::string_view> terms = {c.words[t[2]]};
    benchmark::DoNotOptimize(scorers[i % 256]->TermsLogProb(terms));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TermsLogProbFound);

// Scores words after a context where neither the trigram nor the bigram is
// stored: two backoff steps to the unigram.
void BM_TermsLogProbBackoff(benchmark::State& state) {
  Corpus& c = TheCorpus();
  std::vector<std::unique_ptr<keyboard::decoder::LanguageModelScorerInterface>> scorers;
  for (size_t i = 0; i < 256; ++i) {
    const auto& b = c.bigrams[i * 991 % c.bigrams.size()];
    scorers.push_back(c.adapter->NewScorerOrNull(c.words[b.first] + " " + c.words[b.second], ""));
  }
  size_t i = 0;
  for (auto _ : state) {
    // The rarest words have the fewest n-grams.
    std::vector<std::string_view> terms = {c.words[kWords - 1 - (i % 1000)]};
    benchmark::DoNotOptimize(scorers[i % 256]->TermsLogProb(terms));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TermsLogProbBackoff);

// For comparison: marisa's own lookup of the same words.
void BM_MarisaLookup(benchmark::State& state) {
  Corpus& c = TheCorpus();
  marisa::Agent agent;
  size_t i = 0;
  for (auto _ : state) {
    const std::string& w = c.words[(i * 7919) % c.words.size()];
    agent.set_query(w.data(), w.size());
    benchmark::DoNotOptimize(c.marisa.lookup(agent));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MarisaLookup);

// The lexicon's own lookup of a word's term id, the step TermsLogProb
// takes per term.
void BM_LexiconTermId(benchmark::State& state) {
  Corpus& c = TheCorpus();
  const auto& lexicon = c.adapter->model().lexicon();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lexicon.TermId(c.words[(i * 7919) % c.words.size()]));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LexiconTermId);

// Children of the nodes the decoding core meets: the root's and those one
// and two letters down.
void BM_GetChildren(benchmark::State& state) {
  Corpus& c = TheCorpus();
  const auto& lexicon = *c.adapter->lexicon();
  std::vector<LexiconNode> nodes = {lexicon.GetRoot()};
  for (size_t level = 0; level < 2; ++level) {
    std::vector<LexiconNode> next;
    for (const LexiconNode& n : nodes) lexicon.GetChildren(n, &next);
    nodes.insert(nodes.end(), next.begin(), next.end());
  }
  std::vector<LexiconNode> children;
  size_t i = 0;
  for (auto _ : state) {
    children.clear();
    lexicon.GetChildren(nodes[i % nodes.size()], &children);
    benchmark::DoNotOptimize(children.data());
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetChildren);

// For comparison: marisa's predictive search one letter below a prefix.
void BM_MarisaPredictiveSearchStep(benchmark::State& state) {
  Corpus& c = TheCorpus();
  marisa::Agent agent;
  size_t i = 0;
  for (auto _ : state) {
    const std::string& w = c.words[(i * 7919) % c.words.size()];
    agent.set_query(w.data(), 1);
    int found = 0;
    while (found < 8 && c.marisa.predictive_search(agent)) ++found;
    benchmark::DoNotOptimize(found);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MarisaPredictiveSearchStep);

// Loading, with every check of every piece.
void BM_LoudsLmLoad(benchmark::State& state) {
  Corpus& c = TheCorpus();
  for (auto _ : state) {
    LoudsLm lm;
    if (!lm.Map(c.model_storage.get(), static_cast<uint32_t>(c.model_size))) abort();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(c.model_size));
}
BENCHMARK(BM_LoudsLmLoad)->Unit(benchmark::kMillisecond);

// For comparison: mapping marisa's own trie of the words (no checks).
void BM_MarisaMap(benchmark::State& state) {
  Corpus& c = TheCorpus();
  for (auto _ : state) {
    marisa::Trie trie;
    trie.map(c.marisa_bytes.data(), c.marisa_bytes.size());
    benchmark::DoNotOptimize(trie.num_keys());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(c.marisa_bytes.size()));
}
BENCHMARK(BM_MarisaMap)->Unit(benchmark::kMillisecond);

// The decoding session over the model, one tap at a time: each step adds a
// tap to the word being typed and takes the ranked results.
void BM_DecodePerTap(benchmark::State& state) {
  using namespace keyboard::decoder;
  Corpus& c = TheCorpus();
  DecoderParams params;
  std::unique_ptr<DecoderInterface> decoder =
      DecoderFactory().CreateDecoder(params, {c.adapter->lexicon()}, {c.adapter.get()});
  const KeyboardLayout layout = test_util::QwertyLayout();
  std::unique_ptr<DecoderSessionInterface> session = decoder->CreateSession(layout);
  std::vector<ScoredCandidate> results;
  size_t w = 0;
  int64_t taps = 0;
  for (auto _ : state) {
    const std::string& word = c.words[(w++ * 7919) % 2000];  // frequent words
    const std::string& before = c.words[(w * 104729) % 2000];
    TouchData data;
    for (size_t k = 0; k < word.size(); ++k) {
      const auto centre = test_util::KeyCentre(layout, word[k]);
      test_util::AddTap(&data, centre.first + 7, centre.second - 5, word[k]);
      session->Decode(data, "<S> " + before, "");
      results.clear();
      session->GetResults(&results, nullptr);
      benchmark::DoNotOptimize(results.data());
      ++taps;
    }
  }
  state.SetItemsProcessed(taps);
}
BENCHMARK(BM_DecodePerTap)->Unit(benchmark::kMicrosecond);

}  // namespace
