// TermsLogProb of a 3-gram query whose words are all in the wrapper's word
// cache: the cost per query that a gesture decode pays once the cache is
// warm.
#include <string>
#include <string_view>
#include <vector>

#include "benchmark/benchmark.h"
#include "quorra/engine/gesture/internal/fake_ngram_reader.h"
#include "quorra/engine/gesture/internal/language_model_wrapper.h"

namespace quorra {
namespace engine {
namespace gesture {
namespace {

void BM_TermsLogProbWarmCache(benchmark::State& state) {
  std::vector<std::string> words;
  for (int i = 0; i < 100; ++i) words.push_back("word" + std::to_string(i));
  auto* reader = new FakeNgramReader(words, 3);
  reader->default_score = -2.0f;
  auto* holder = new hmm::RefCountedDataModel(reader);
  {
    LanguageModelWrapper lm(holder, nullptr);
    auto scorer = lm.NewScorerOrNull("", "");
    const std::vector<std::string_view> terms = {words[3], words[17], words[42]};
    scorer->TermsLogProb(terms);
    for (auto _ : state) {
      benchmark::DoNotOptimize(scorer->TermsLogProb(terms));
      // The fake records its queries; keep that from growing.
      reader->asked.clear();
    }
  }
  hmm::RefCountedDataModel::Unref(holder);
}
BENCHMARK(BM_TermsLogProbWarmCache);

}  // namespace
}  // namespace gesture
}  // namespace engine
}  // namespace quorra
