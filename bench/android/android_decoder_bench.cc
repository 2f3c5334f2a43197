// Latency of the whole AndroidDecoder::Decode on the demo's English model
// (Debian's wamerican word list with the demo's frequencies, see
// tools/demo/demo_language_model.h) with an empty personal model, over the
// demo's QWERTY layout:
//   - Tap: one decode per tap, each adding one noisy tap to the word being
//     typed (the session continues its search), words of 3 to 11 letters;
//   - GestureUpdate: one decode per update of a gesture trace, each adding
//     five points (50 ms of drawing), the last one lifting the finger.
// Each runs on one thread and on four threads at once, every thread in its
// own session of the same decoder. us_per_decode is the wall-clock latency
// of one decode on its thread (averaged over the threads); with four threads
// the Time column is the wall time per decode of all threads together, a
// measure of throughput.
//
//   android_decoder_bench --benchmark_filter=Tap
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "inputmethod/keyboard/decoder/android/android_decoder.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/lm/louds/louds_lm.h"
#include "inputmethod/keyboard/lm/louds/louds_lm_adapter.h"
#include "tools/demo/demo_keyboard.h"
#include "tools/demo/demo_language_model.h"
#include "tools/louds/louds_model_builder.h"

namespace keyboard {
namespace decoder {
namespace android {
namespace {

constexpr char kWordList[] = "/usr/share/dict/american-english";
const char* const kWords[] = {"the",      "hello",    "keyboard", "morning",   "because",
                              "tomorrow", "people",   "something", "important", "information"};

struct Setup {
  std::string model_bytes;  // the static model reads these in place
  std::string personal_dir;
  KeyboardLayout layout;
  std::unique_ptr<AndroidDecoder> decoder;
  std::vector<std::vector<TouchData>> tap_steps;      // per word: 1, 2, ... taps
  std::vector<std::vector<TouchData>> gesture_steps;  // per word: growing traces
};

bool BuildModel(std::string* bytes) {
  demo::DemoLmSource source;
  std::string error;
  const std::string data = KE_DEMO_DATA_DIR;
  if (!demo::MakeDemoLmSource(kWordList, data + "/common_words.txt", data + "/bigrams.txt",
                              &source, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  std::vector<louds_tools::NgramEntry> ngrams;
  if (!louds_tools::ParseArpa(source.arpa, 10.0, &ngrams, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  louds_tools::ModelOptions options;
  options.prefix_log_probs = true;
  const double ln10 = std::log(10.0);
  size_t start = 0;
  const std::string& words = source.lexicon_words;
  while (start < words.size()) {
    size_t end = words.find('\n', start);
    if (end == std::string::npos) end = words.size();
    const std::string line = words.substr(start, end - start);
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) {
      options.lexicon_only_words.push_back(
          {line.substr(0, tab), static_cast<float>(std::atof(line.c_str() + tab + 1) * ln10)});
    }
    start = end + 1;
  }
  if (!louds_tools::BuildLoudsModel(ngrams, options, bytes, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  return true;
}

Setup* MakeSetup() {
  auto setup = std::make_unique<Setup>();
  if (!BuildModel(&setup->model_bytes)) return nullptr;
  auto louds = std::make_unique<keyboard::lm::louds::LoudsLm>();
  if (!louds->Map(setup->model_bytes.data(), static_cast<uint32_t>(setup->model_bytes.size()))) {
    return nullptr;
  }
  const keyboard::lm::LoudsLmParams params = louds->params();
  auto adapter = std::make_unique<lm::LoudsLmAdapter>(std::move(louds));

  setup->layout = demo::QwertyLayout();
  setup->decoder = std::make_unique<AndroidDecoder>(AndroidDecoderParams());
  setup->decoder->SetKeyboardLayout(setup->layout);
  const LexiconInterface* lexicon = adapter->lexicon();
  setup->decoder->AddLanguageModel("en_us.lm", "", lexicon, std::move(adapter));
  setup->decoder->SetLoudsLmParams(params);
  char dir[] = "/tmp/android_decoder_bench.XXXXXX";
  if (mkdtemp(dir) == nullptr) return nullptr;
  setup->personal_dir = dir;
  LanguageModelDescriptor personal;
  personal.set_type(LanguageModelDescriptor::TYPE_USER_HISTORY);
  personal.set_file_path(setup->personal_dir + "/personal.dlm");
  if (!setup->decoder->OpenDynamicLm(personal, true)) return nullptr;

  uint32_t seed = 1;
  for (const char* word : kWords) {
    const TouchData taps = demo::NoisyTaps(setup->layout, word, 0.25f, seed++);
    std::vector<TouchData> steps;
    for (int n = 1; n <= taps.touch_points_size(); ++n) {
      TouchData step;
      for (int i = 0; i < n; ++i) *step.add_touch_points() = taps.touch_points(i);
      steps.push_back(step);
    }
    setup->tap_steps.push_back(steps);

    const TouchData trace = demo::GestureTrace(setup->layout, word, 0.15f, seed++);
    steps.clear();
    for (int n = 5; n < trace.touch_points_size(); n += 5) {
      steps.push_back(demo::GesturePrefix(trace, n));
    }
    steps.push_back(trace);
    setup->gesture_steps.push_back(steps);
  }
  return setup.release();
}

Setup* GetSetup() {
  static Setup* setup = MakeSetup();
  return setup;
}

void RunSteps(benchmark::State& state, const std::vector<std::vector<TouchData>>& words) {
  Setup* setup = GetSetup();
  size_t word = static_cast<size_t>(state.thread_index()) % words.size();
  size_t step = 0;
  std::vector<ScoredCandidate> results;
  size_t result_count = 0;
  std::chrono::steady_clock::duration busy{};
  for (auto _ : state) {
    results.clear();
    const auto start = std::chrono::steady_clock::now();
    setup->decoder->Decode(words[word][step], "<S>", &results);
    busy += std::chrono::steady_clock::now() - start;
    result_count += results.size();
    benchmark::DoNotOptimize(results.data());
    if (++step == words[word].size()) {
      step = 0;
      word = (word + 1) % words.size();
    }
  }
  const double decodes = static_cast<double>(state.iterations());
  state.counters["results"] = benchmark::Counter(static_cast<double>(result_count) / decodes,
                                                 benchmark::Counter::kAvgThreads);
  // The latency of one decode on its thread, averaged over the threads.
  state.counters["us_per_decode"] = benchmark::Counter(
      std::chrono::duration<double, std::micro>(busy).count() / decodes,
      benchmark::Counter::kAvgThreads);
}

void BM_Tap(benchmark::State& state) {
  if (GetSetup() == nullptr) {
    state.SkipWithError("cannot build the model");
    return;
  }
  RunSteps(state, GetSetup()->tap_steps);
}
BENCHMARK(BM_Tap)->Threads(1)->Threads(4)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_GestureUpdate(benchmark::State& state) {
  if (GetSetup() == nullptr) {
    state.SkipWithError("cannot build the model");
    return;
  }
  RunSteps(state, GetSetup()->gesture_steps);
}
BENCHMARK(BM_GestureUpdate)->Threads(1)->Threads(4)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace android
}  // namespace decoder
}  // namespace keyboard
