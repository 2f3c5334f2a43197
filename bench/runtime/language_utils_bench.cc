// The casers against the simple mappings of the Unicode tables on ten-letter
// words (the casers add SpecialCasing and the final sigma: they should stay
// within a small factor), and combination rules that do not match.
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-language-params.pb.h"
#include "inputmethod/keyboard/decoder/runtime/caser.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils.h"
#include "util/utf8/internal/unilib.h"

namespace {

using keyboard::decoder::NewCaserForLanguage;

// Ten letters each.
const std::vector<std::string>& Words() {
  static const auto* words = new std::vector<std::string>{
      "Keyboarded", "STRASSEner", "Ελληνικάσσ", "ΣΟΦΙΑΣΟΦΙΑ", "Приветмиры",
      "İstanbulİİ", "Égalitéeee", "quickbrown", "DéjàVuDéjà", "ЖЁЛТЫЙцвет",
  };
  return *words;
}

void BM_UniLibToLower(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& w : Words()) benchmark::DoNotOptimize(UniLib::ToLower(w));
  }
}
BENCHMARK(BM_UniLibToLower);

void BM_CaserToLower(benchmark::State& state) {
  const auto caser = NewCaserForLanguage(state.range(0) == 0 ? "en" : "tr");
  for (auto _ : state) {
    for (const std::string& w : Words()) benchmark::DoNotOptimize(caser->ToLower(w));
  }
}
BENCHMARK(BM_CaserToLower)->Arg(0)->Arg(1);

void BM_UniLibToUpper(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& w : Words()) benchmark::DoNotOptimize(UniLib::ToUpper(w));
  }
}
BENCHMARK(BM_UniLibToUpper);

void BM_CaserToUpper(benchmark::State& state) {
  const auto caser = NewCaserForLanguage(state.range(0) == 0 ? "en" : "tr");
  for (auto _ : state) {
    for (const std::string& w : Words()) benchmark::DoNotOptimize(caser->ToUpper(w));
  }
}
BENCHMARK(BM_CaserToUpper)->Arg(0)->Arg(1);

// Twenty rules, none of which matches a typed word.
void BM_NonMatchingCombinationRules(benchmark::State& state) {
  keyboard::decoder::KeyboardLanguageParams params;
  params.set_language_code("xx");
  for (int i = 0; i < 20; ++i) {
    auto* rule = params.mutable_combination_rules()->add_rules();
    rule->set_pattern("q" + std::to_string(i) + "(z+)");
    rule->set_replacement("\\1");
  }
  keyboard::decoder::runtime::DecodingContext context;
  keyboard::decoder::runtime::LanguageUtils utils(params, &context);
  for (auto _ : state) {
    std::string text = "keyboarding";
    benchmark::DoNotOptimize(utils.ApplyCombinationRules(&text));
  }
}
BENCHMARK(BM_NonMatchingCombinationRules);

}  // namespace
