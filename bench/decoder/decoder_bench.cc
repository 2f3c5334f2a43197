// Latency of the decoding core on a 50,000-word lexicon: one tap (the
// incremental path, and the path that starts the word over) for words of 1
// to 15 letters, and one update of an open gesture trace of 100 to 300
// points. Each benchmark reports the p50 and p99 of the measured call and
// the heap allocations per call.
//
// The lexicon is Debian's wamerican word list (/usr/share/dict/american-
// english): 50,000 of its lower-case words with Zipf-like frequencies. The
// language model scores unigrams.
//
//   decoder_bench --benchmark_filter=Tap
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "inputmethod/keyboard/decoder/internal/decoder_factory.h"
#include "inputmethod/keyboard/decoder/internal/decoder_session.h"
#include "inputmethod/keyboard/decoder/internal/decoder_test_util.h"
#include "testing/fake_language_model.h"

// Counts heap allocations while `g_counting` is set.
namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

// Out of line, so that the compiler does not pair the malloc and free inside
// them with the operators' callers.
__attribute__((noinline)) void* operator new(size_t size) {
  if (g_counting.load(std::memory_order_relaxed)) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
  }
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
__attribute__((noinline)) void* operator new[](size_t size) { return operator new(size); }
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace keyboard {
namespace decoder {
namespace {

constexpr char kWordList[] = "/usr/share/dict/american-english";
constexpr size_t kLexiconSize = 50000;

struct Models {
  std::vector<std::pair<std::string, float>> words;
  std::unique_ptr<testing_util::WordListLexicon> lexicon;
  std::unique_ptr<testing_util::FakeLanguageModel> lm;
  std::unique_ptr<DecoderInterface> decoder;
  // Gestures of several words: words may end inside a trace.
  std::unique_ptr<DecoderInterface> gesture_decoder;
  KeyboardLayout layout;
};

// Null when the word list is missing.
const Models* GetModels() {
  static const Models* models = [] () -> Models* {
    std::ifstream in(kWordList);
    if (!in) return nullptr;
    std::vector<std::string> all;
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && std::all_of(line.begin(), line.end(),
                                       [](char c) { return c >= 'a' && c <= 'z'; })) {
        all.push_back(line);
      }
    }
    std::mt19937 random(1);
    std::shuffle(all.begin(), all.end(), random);
    if (all.size() > kLexiconSize) all.resize(kLexiconSize);
    // Zipf: the word of rank r has probability 1 / (r H); shorter words
    // tend to rank higher.
    std::uniform_real_distribution<float> noise(0.0f, 4.0f);
    std::vector<std::pair<float, std::string>> ranked;
    for (const std::string& w : all) ranked.emplace_back(w.size() + noise(random), w);
    std::sort(ranked.begin(), ranked.end());
    double harmonic = 0;
    for (size_t r = 1; r <= ranked.size(); ++r) harmonic += 1.0 / r;
    auto* m = new Models;
    for (size_t r = 0; r < ranked.size(); ++r) {
      m->words.emplace_back(ranked[r].second,
                            static_cast<float>(-std::log((r + 1) * harmonic)));
    }
    m->lexicon = std::make_unique<testing_util::WordListLexicon>(m->words);
    m->lm = std::make_unique<testing_util::FakeLanguageModel>(m->words);
    m->layout = test_util::QwertyLayout();
    DecoderParams params;
    m->decoder = DecoderFactory().CreateDecoder(params, {m->lexicon.get()}, {m->lm.get()});
    params.mutable_gesture_spatial_params()->set_allow_word_end(true);
    m->gesture_decoder =
        DecoderFactory().CreateDecoder(params, {m->lexicon.get()}, {m->lm.get()});
    return m;
  }();
  return models;
}

// Taps near the keys of `word`, jittered by up to 30% of a key.
TouchData NoisyTaps(const KeyboardLayout& layout, const std::string& word, std::mt19937* random) {
  std::uniform_real_distribution<float> jitter(-30.0f, 30.0f);
  TouchData data;
  for (char c : word) {
    const auto centre = test_util::KeyCentre(layout, c);
    test_util::AddTap(&data, centre.first + jitter(*random), centre.second + jitter(*random), c);
  }
  return data;
}

TouchData Prefix(const TouchData& data, int n) {
  TouchData out;
  out.set_is_gesture(data.is_gesture());
  for (int i = 0; i < n; ++i) *out.add_touch_points() = data.touch_points(i);
  return out;
}

// Collects call durations and allocation counts, and reports them.
class Recorder {
 public:
  void CountResults(size_t n) { results_ += n; }

  template <typename F>
  void Measure(benchmark::State& state, F&& call) {
    g_allocations = 0;
    g_counting = true;
    const auto start = std::chrono::steady_clock::now();
    call();
    const auto end = std::chrono::steady_clock::now();
    g_counting = false;
    const double seconds = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(seconds);
    micros_.push_back(seconds * 1e6);
    allocations_ += g_allocations;
  }
  void Report(benchmark::State& state) {
    if (micros_.empty()) return;
    std::sort(micros_.begin(), micros_.end());
    state.counters["p50_us"] = micros_[micros_.size() / 2];
    state.counters["p99_us"] = micros_[std::min(micros_.size() - 1, micros_.size() * 99 / 100)];
    state.counters["allocs_per_call"] = static_cast<double>(allocations_) / micros_.size();
    state.counters["results"] = static_cast<double>(results_) / micros_.size();
  }

 private:
  std::vector<double> micros_;
  long allocations_ = 0;
  size_t results_ = 0;
};

std::vector<std::string> WordsOfLength(const Models& m, size_t length, size_t count) {
  std::vector<std::string> out;
  for (const auto& w : m.words) {
    if (w.first.size() == length) out.push_back(w.first);
    if (out.size() == count) break;
  }
  return out;
}

// The last tap of a word, continuing the search of the taps before it.
void BM_TapIncremental(benchmark::State& state) {
  const Models* m = GetModels();
  if (m == nullptr) return state.SkipWithError("word list missing: install wamerican");
  const int length = static_cast<int>(state.range(0));
  const std::vector<std::string> words = WordsOfLength(*m, length, 50);
  std::mt19937 random(2);
  auto session = m->decoder->CreateSession(m->layout);
  std::vector<ScoredCandidate> results;
  Recorder recorder;
  size_t w = 0;
  for (auto _ : state) {
    const TouchData taps = NoisyTaps(m->layout, words[w++ % words.size()], &random);
    // The earlier taps, one by one, as a user types them.
    for (int n = 1; n < length; ++n) {
      session->Decode(Prefix(taps, n), "<S>", "");
      results.clear();
      session->GetResults(&results, nullptr);
    }
    if (length == 1) {
      // A single tap is never continued: the previous input is another tap.
      session->Decode(NoisyTaps(m->layout, "q", &random), "<S>", "");
      results.clear();
      session->GetResults(&results, nullptr);
    }
    results.clear();
    recorder.Measure(state, [&] {
      session->Decode(taps, "<S>", "");
      session->GetResults(&results, nullptr);
    });
    benchmark::DoNotOptimize(results.data());
    recorder.CountResults(results.size());
  }
  recorder.Report(state);
}
BENCHMARK(BM_TapIncremental)->DenseRange(1, 15)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same tap when the word's taps are searched from the first one (the
// previous input was another word).
void BM_TapReset(benchmark::State& state) {
  const Models* m = GetModels();
  if (m == nullptr) return state.SkipWithError("word list missing: install wamerican");
  const int length = static_cast<int>(state.range(0));
  const std::vector<std::string> words = WordsOfLength(*m, length, 50);
  std::mt19937 random(3);
  auto session = m->decoder->CreateSession(m->layout);
  std::vector<ScoredCandidate> results;
  Recorder recorder;
  size_t w = 0;
  for (auto _ : state) {
    const TouchData taps = NoisyTaps(m->layout, words[w++ % words.size()], &random);
    results.clear();
    recorder.Measure(state, [&] {
      session->Decode(taps, "<S>", "");
      session->GetResults(&results, nullptr);
    });
    benchmark::DoNotOptimize(results.data());
    recorder.CountResults(results.size());
  }
  recorder.Report(state);
}
BENCHMARK(BM_TapReset)->DenseRange(1, 15)->UseManualTime()->Unit(benchmark::kMicrosecond);

// An open gesture trace of `points` points over the keys of several words,
// the points about a quarter key apart.
TouchData LongTrace(const Models& m, int points, std::mt19937* random) {
  std::vector<std::pair<float, float>> corners;
  std::uniform_int_distribution<size_t> pick(0, 5000);
  double length = 0;
  while (length < points * 27.0) {
    for (char c : m.words[pick(*random)].first) {
      const auto centre = test_util::KeyCentre(m.layout, c);
      if (!corners.empty()) {
        if (corners.back() == centre) continue;
        length += std::hypot(centre.first - corners.back().first,
                             centre.second - corners.back().second);
      }
      corners.push_back(centre);
    }
  }
  TouchData data;
  data.set_is_gesture(true);
  int time = 0;
  auto add = [&](float x, float y, int action) {
    TouchPoint* p = data.add_touch_points();
    p->set_action(static_cast<TouchPoint::Action>(action));
    p->set_x(x);
    p->set_y(y);
    p->set_time(time += 8);
  };
  add(corners[0].first, corners[0].second, 0);
  for (size_t c = 1; c < corners.size() && data.touch_points_size() < points; ++c) {
    const float dx = corners[c].first - corners[c - 1].first;
    const float dy = corners[c].second - corners[c - 1].second;
    const int steps = std::max(1, static_cast<int>(std::hypot(dx, dy) / 27.0f));
    for (int s = 1; s <= steps && data.touch_points_size() < points; ++s) {
      add(corners[c - 1].first + dx * s / steps, corners[c - 1].second + dy * s / steps, 2);
    }
  }
  return data;
}

// One point added to an open trace of `points` points.
void BM_GestureUpdate(benchmark::State& state) {
  const Models* m = GetModels();
  if (m == nullptr) return state.SkipWithError("word list missing: install wamerican");
  const int points = static_cast<int>(state.range(0));
  std::mt19937 random(4);
  auto session = m->gesture_decoder->CreateSession(m->layout);
  std::vector<ScoredCandidate> results;
  Recorder recorder;
  for (auto _ : state) {
    const TouchData trace = LongTrace(*m, points, &random);
    const int n = trace.touch_points_size();
    // The trace up to the measured point, updated every 8 points as a
    // keyboard would while the finger moves.
    for (int k = 8; k < n; k += 8) {
      session->Decode(Prefix(trace, k), "<S>", "");
      results.clear();
      session->GetResults(&results, nullptr);
    }
    session->Decode(Prefix(trace, n - 1), "<S>", "");
    results.clear();
    session->GetResults(&results, nullptr);
    results.clear();
    recorder.Measure(state, [&] {
      session->Decode(trace, "<S>", "");
      session->GetResults(&results, nullptr);
    });
    benchmark::DoNotOptimize(results.data());
    recorder.CountResults(results.size());
  }
  recorder.Report(state);
}
BENCHMARK(BM_GestureUpdate)->Arg(100)->Arg(200)->Arg(300)->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace decoder
}  // namespace keyboard
