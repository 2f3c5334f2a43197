// The personal language model at a heavy user's size: 20,000 words and
// 100,000 stored n-grams (all orders), trigram model.
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "inputmethod/keyboard/decoder/lm/dynamic/dynamic_lm.h"

namespace keyboard {
namespace decoder {
namespace lm {
namespace {

constexpr int kWords = 20000;
constexpr int kNgrams = 100000;

LanguageModelDescriptor Descriptor(const std::string& path) {
  LanguageModelDescriptor descriptor;
  descriptor.set_file_path(path);
  return descriptor;
}

std::string Word(int i) { return "word" + std::to_string(i); }

// The text the model learnt: one word at a time, each after the two before.
struct Corpus {
  // Word numbers in the order they were learnt, without the first pass over the vocabulary. For i
  // >= 2, words i-2, i-1 and i are a trigram the model was given.
  std::vector<int> words;
  std::string path;
};

// The learning model and those that load its file are all made here, so they share the same
// parameters.
std::unique_ptr<DynamicLm> NewModel(const std::string& path) {
  return std::unique_ptr<DynamicLm>(new DynamicLm(Descriptor(path), 3, -10.0f, 30000));
}

// Builds and saves the corpus on the first call and returns the same one afterwards. The callers
// fetch it before their timed loops, so the build is not measured. It is never deleted, so the
// exit handler can still read its path.
const Corpus& TheCorpus() {
  static const Corpus* corpus = [] {
    Corpus* c = new Corpus;
    // An array and not a pointer to a literal, since mkdtemp writes the directory's final name
    // into it.
    char pattern[] = "/tmp/dynamic_lm_bench.XXXXXX";
    c->path = std::string(mkdtemp(pattern)) + "/model";
    std::unique_ptr<DynamicLm> model = NewModel(c->path);
    // Every word once, then a skewed stream of them until the model holds
    // the n-grams.
    for (int i = 0; i < kWords; ++i) model->IncrementNgram(Word(i), "", 1, 0, 1);
    std::mt19937 random(1);
    std::uniform_real_distribution<double> uniform(0, 1);
    int previous[2] = {0, 1};
    while (model->store().entry_count() < kNgrams) {
      // The product of two uniform numbers favours low word numbers: 0.5 and 0.2 give word 2000,
      // and the mean is about 5000 of 20,000. Both factors are below 1, so the result stays below
      // kWords.
      const int w = static_cast<int>(kWords * uniform(random) * uniform(random));
      model->IncrementNgram(Word(w), Word(previous[0]) + " " + Word(previous[1]), 1, 0, 2);
      c->words.push_back(w);
      previous[0] = previous[1];
      previous[1] = w;
    }
    model->Save(c->path, false);
    // atexit takes a plain function, so the lambda captures nothing and finds the path through
    // TheCorpus(). The file goes first because rmdir removes only an empty directory.
    std::atexit([] {
      unlink(TheCorpus().path.c_str());
      rmdir(TheCorpus().path.substr(0, TheCorpus().path.rfind('/')).c_str());
    });
    return c;
  }();
  return *corpus;
}

// Gives each caller its own model read from the saved file, so counts added by one benchmark do
// not show in another. Aborts when the file does not load, as no figure would mean anything then.
std::unique_ptr<DynamicLm> LoadedModel() {
  std::unique_ptr<DynamicLm> model = NewModel(TheCorpus().path);
  if (!model->LoadFromFile(TheCorpus().path)) abort();
  return model;
}

void BM_IncrementNgram(benchmark::State& state) {
  const Corpus& corpus = TheCorpus();
  std::unique_ptr<DynamicLm> model = LoadedModel();
  // Starts at 2, and returns to 2 at the end, because the context needs the two words before i.
  size_t i = 2;
  for (auto _ : state) {
    const std::string context = Word(corpus.words[i - 2]) + " " + Word(corpus.words[i - 1]);
    benchmark::DoNotOptimize(model->IncrementNgram(Word(corpus.words[i]), context, 1, 0, 3));
    if (++i == corpus.words.size()) i = 2;
  }
  state.counters["ngrams"] = model->GetNumNgrams();
}
BENCHMARK(BM_IncrementNgram);

void BM_TermsLogProb(benchmark::State& state) {
  const Corpus& corpus = TheCorpus();
  std::unique_ptr<DynamicLm> model = LoadedModel();
  std::vector<std::unique_ptr<LanguageModelScorerInterface>> scorers;
  std::vector<std::string> terms;
  // The 1,000 scorers are made before the loop, which leaves only the scoring in the time. Each is
  // paired with the word that followed its context in the learnt stream. They are declared after
  // the model and so destroyed before it.
  for (size_t i = 2; i < 1002; ++i) {
    scorers.push_back(model->NewScorerOrNull(
        Word(corpus.words[i - 2]) + " " + Word(corpus.words[i - 1]), ""));
    terms.push_back(Word(corpus.words[i]));
  }
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scorers[i]->TermsLogProb({terms[i]}));
    if (++i == scorers.size()) i = 0;
  }
}
BENCHMARK(BM_TermsLogProb);

void BM_NextTermLogProbs(benchmark::State& state) {
  const Corpus& corpus = TheCorpus();
  std::unique_ptr<DynamicLm> model = LoadedModel();
  std::vector<std::unique_ptr<LanguageModelScorerInterface>> scorers;
  for (size_t i = 2; i < 1002; ++i) {
    // The context ends with word i itself, one place later than in BM_TermsLogProb, as here the
    // model is to propose the word that comes next.
    scorers.push_back(model->NewScorerOrNull(
        Word(corpus.words[i - 1]) + " " + Word(corpus.words[i]), ""));
  }
  std::vector<std::pair<std::string, float>> out;
  size_t i = 0;
  for (auto _ : state) {
    // Empties the list but keeps its storage, so results do not pile up and later calls can reuse
    // the memory.
    out.clear();
    scorers[i]->NextTermLogProbs({}, 100, &out);
    benchmark::DoNotOptimize(out.data());
    if (++i == scorers.size()) i = 0;
  }
}
BENCHMARK(BM_NextTermLogProbs);

void BM_GetNgramCount(benchmark::State& state) {
  const Corpus& corpus = TheCorpus();
  std::unique_ptr<DynamicLm> model = LoadedModel();
  // A bigram needs one word of context, so 1 is the first usable index.
  size_t i = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        model->GetNgramCount(Word(corpus.words[i]), Word(corpus.words[i - 1])));
    if (++i == corpus.words.size()) i = 1;
  }
}
BENCHMARK(BM_GetNgramCount);

void BM_Load(benchmark::State& state) {
  const std::string& path = TheCorpus().path;
  for (auto _ : state) {
    std::unique_ptr<DynamicLm> model = NewModel(path);
    if (!model->LoadFromFile(path)) state.SkipWithError("load failed");
  }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state) {
  std::unique_ptr<DynamicLm> model = LoadedModel();
  // A name beside the corpus file, so the file that LoadedModel reads is left as it was.
  const std::string path = TheCorpus().path + ".saved";
  const bool compact = state.range(0) != 0;
  for (auto _ : state) {
    if (!model->Save(path, compact)) state.SkipWithError("save failed");
  }
  // Must go before the program ends, or the exit handler's rmdir would find the directory not
  // empty.
  unlink(path.c_str());
}
BENCHMARK(BM_Save)->Arg(0)->Arg(1)->ArgNames({"compact"})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lm
}  // namespace decoder
}  // namespace keyboard
