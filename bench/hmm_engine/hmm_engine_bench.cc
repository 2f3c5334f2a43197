// The HMM engine over the built-in Korean data (libmoravel.so, its setting
// and data schemes), driven as the application drives it:
// - one jamo key appended (with the decoding it starts) and the candidate
//   list filled for the whole input, timed per key (p50_us, p99_us; aim:
//   a p99 under 1 ms);
// - the next-word prediction list filled after a committed word (aim: 0.5 ms);
// - a full read-out walk of a typed input: every segment, token and input
//   unit with its range and strings, and the first 20 candidates with theirs
//   (aim: 50 us).
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "benchmark/benchmark.h"
#include "quorra/engine/hmm/internal/decoder/hmm_engine.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr int kLast = 0x7fff;  // the largest input vertex, in a range

// Common words spelled as a 2-set keyboard sends them (compatibility jamo).
const char* const kWords[][12] = {
    {"ㅅ", "ㅏ", "ㄹ", "ㅏ", "ㅁ"},                      // 사람
    {"ㅎ", "ㅏ", "ㄴ", "ㄱ", "ㅜ", "ㄱ"},                // 한국
    {"ㄷ", "ㅐ", "ㅎ", "ㅏ", "ㄱ", "ㄱ", "ㅛ"},          // 대학교
    {"ㅅ", "ㅣ", "ㄱ", "ㅏ", "ㄴ"},                      // 시간
    {"ㅁ", "ㅜ", "ㄴ", "ㅈ", "ㅔ"},                      // 문제
    {"ㅇ", "ㅡ", "ㅣ", "ㅅ", "ㅏ"},                      // 의사
    {"ㅅ", "ㅓ", "ㄴ", "ㅅ", "ㅐ", "ㅇ", "ㄴ", "ㅣ", "ㅁ"},  // 선생님
};

std::vector<ScoredInput> Key(const char* jamo) { return {ScoredInput{jamo, 0.0f, 0.0f}}; }

// Managers with the built-in schemes enrolled and an engine of the Korean
// scheme over them; null engine when the bundle or its schemes are missing.
struct KoreanEngine {
  DataManager data;
  SettingManager settings;
  std::unique_ptr<HmmEngine> engine;

  KoreanEngine() {
    std::string setting_scheme, data_scheme;
    const std::string dir = KE_SCHEME_DIR;
    if (!ReadFileToString(dir + "/setting_scheme", &setting_scheme) ||
        !ReadFileToString(dir + "/data_scheme", &data_scheme) ||
        !settings.LoadSettingScheme("ko-t-i0-und", kDefaultUserId, setting_scheme) ||
        !data.LoadDataScheme(data_scheme)) {
      return;
    }
    engine = std::make_unique<HmmEngine>("ko-t-i0-und", kDefaultUserId, &data, &settings);
    engine->RefreshData();
  }

  // Types a word key by key; false when a key is refused.
  bool Type(const char* const* keys) {
    for (; *keys != nullptr; ++keys) {
      if (engine->Append(Key(*keys), 0) < 0) return false;
    }
    return true;
  }
};

// Fails the benchmark without the bundle. The figures are read with the
// candidate counts beside them: an engine that finds no word decodes less.
bool Usable(benchmark::State& state, const KoreanEngine& korean) {
  if (korean.engine == nullptr) {
    state.SkipWithError("no built-in bundle or schemes");
    return false;
  }
  return true;
}

double Percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  const size_t k = std::min(samples.size() - 1, static_cast<size_t>(p * samples.size()));
  std::nth_element(samples.begin(), samples.begin() + k, samples.end());
  return samples[k];
}

void BM_AppendAndFillCandidateList(benchmark::State& state) {
  KoreanEngine korean;
  if (!Usable(state, korean)) return;
  HmmEngineInterface* engine = korean.engine.get();
  std::vector<double> micros;
  size_t word = 0, key = 0;
  int candidates = 0;
  for (auto _ : state) {
    if (kWords[word][key] == nullptr) {  // the word is typed: the next one afresh
      engine->Reset();
      word = (word + 1) % (sizeof(kWords) / sizeof(kWords[0]));
      key = 0;
    }
    const auto start = std::chrono::steady_clock::now();
    const int vertex = engine->Append(Key(kWords[word][key]), 0);
    const bool filled = engine->FillCandidateList(VertexRange{0, kLast});
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    if (vertex < 0) {
      state.SkipWithError("a key is refused");
      return;
    }
    if (filled) candidates += engine->GetCandidateCount();
    state.SetIterationTime(spent.count());
    micros.push_back(spent.count() * 1e6);
    ++key;
  }
  state.counters["p50_us"] = Percentile(micros, 0.50);
  state.counters["p99_us"] = Percentile(micros, 0.99);
  state.counters["candidates"] =
      benchmark::Counter(candidates, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AppendAndFillCandidateList)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_FillPredictionCandidateList(benchmark::State& state) {
  KoreanEngine korean;
  if (!Usable(state, korean)) return;
  HmmEngineInterface* engine = korean.engine.get();
  // A selected word as the application gives it back: committed text, one
  // edge of input type 2 per syllable (데비안, the text's commonest word),
  // ended by a word separator.
  int vertex = 0;
  for (const char* syllable : {"데", "비", "안"}) {
    if (engine->AddInputEdge(vertex, vertex + 1, ScoredInput{syllable, 0.0f, 0.0f}, 2) < 0) break;
    ++vertex;
  }
  engine->SetSeparator(kLast, 2);
  int predictions = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine->FillPredictionCandidateList());
    predictions = engine->GetPredictionCandidateCount();
  }
  state.counters["predictions"] = predictions;
}
BENCHMARK(BM_FillPredictionCandidateList)->Unit(benchmark::kMicrosecond);

// Reads what the application shows: segments, tokens and units with their
// ranges and strings, and the first `shown` candidates with theirs.
size_t ReadOut(HmmEngineInterface* engine, int shown) {
  size_t bytes = 0;
  const int segments = engine->GetSegmentCount();
  for (int s = 0; s < segments; ++s) {
    auto segment = engine->GetSegment(s);
    bytes += engine->GetSegmentRange(segment).end;
    bytes += engine->GetSegmentConvertedString(segment).size();
    bytes += engine->IsSegmentConverted(segment);
    const int tokens = engine->GetSegmentTokenCount(segment);
    for (int t = 0; t < tokens; ++t) {
      auto token = engine->GetSegmentToken(segment, t);
      bytes += engine->GetTokenRange(token).end;
      bytes += engine->GetTokenString(token).size();
      bytes += engine->GetTokenNormalizedString(token).size();
      const int units = engine->GetTokenInputUnitCount(token);
      for (int u = 0; u < units; ++u) {
        auto unit = engine->GetTokenInputUnit(token, u);
        bytes += engine->GetInputUnitRange(unit).end;
        bytes += engine->GetInputUnitString(unit).size();
      }
    }
  }
  const int candidates = std::min(shown, engine->GetCandidateCount());
  for (int c = 0; c < candidates; ++c) {
    bytes += engine->GetCandidateString(c).size();
    bytes += engine->GetCandidateRange(c).end;
    bytes += engine->GetCandidateType(c);
    bytes += engine->GetCandidateTokenCount(c);
  }
  return bytes;
}

void BM_ReadOutWalk(benchmark::State& state) {
  KoreanEngine korean;
  if (!Usable(state, korean)) return;
  HmmEngineInterface* engine = korean.engine.get();
  // The first two syllables of 대학교, which many words begin with.
  for (int k = 0; k < 5; ++k) engine->Append(Key(kWords[2][k]), 0);
  engine->FillCandidateList(VertexRange{0, kLast});
  for (auto _ : state) benchmark::DoNotOptimize(ReadOut(engine, 20));
  state.counters["segments"] = engine->GetSegmentCount();
  state.counters["candidates"] = std::min(20, engine->GetCandidateCount());
}
BENCHMARK(BM_ReadOutWalk)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
