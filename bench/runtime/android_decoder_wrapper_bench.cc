// Costs of the decoder wrapper and the registry on the paths of every
// request.
//
// Budgets: BM_WrapperDecodeTaps (the five taps of "hello", decoded with the
// literal, shortcuts, LM scores and casing) at most 1.3x BM_AndroidDecoderDecodeTaps
// (the Android decoder alone on the same taps, model and layout), same run;
// BM_KeyPressNativeContext (a letter and a backspace on the decoder's own
// context of 100 spans, per key) under 100 us; BM_AcquireCurrentAndRelease
// (eight threads) under 1 us.
#include <cstdlib>
#include <memory>
#include <string>

#include "benchmark/benchmark.h"
#include "inputmethod/keyboard/decoder/android/android_decoder.h"
#include "inputmethod/keyboard/decoder/base/decoders.h"
#include "inputmethod/keyboard/decoder/internal/decoder_test_util.h"
#include "inputmethod/keyboard/decoder/runtime/android_decoder_wrapper.h"
#include "inputmethod/keyboard/decoder/runtime/decoder_assembly.h"
#include "inputmethod/keyboard/decoder/runtime/wrapper_test_util.h"
#include "inputmethod/keyboard/lm/louds/louds_lm.h"
#include "inputmethod/keyboard/lm/louds/louds_lm_adapter.h"

namespace {

using namespace keyboard::decoder;  // NOLINT
namespace runtime = keyboard::decoder::runtime;
namespace util = keyboard::decoder::runtime::wrapper_test_util;

// Times the taps of "hello" through the bare Android decoder and through the wrapper, key presses
// on the context the wrapper holds, and taking and releasing the current decoder from eight
// threads. Both decode benchmarks use HelloTaps and the same model, so their times can be
// compared. The model file lives in one temporary directory, made on the first call of TempDir and
// shared by the whole process. NewEnglishDecoder writes it there as en.lm, so the bare decoder
// benchmark has to call that before it maps the file.
std::string TempDir() {
  static const std::string dir = [] {
    // A writable array, because mkdtemp replaces the X's in place. The result points into this
    // array, so it is copied to a string before the lambda returns; on failure /tmp itself is
    // used.
    char pattern[] = "/tmp/wrapper_bench.XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made != nullptr ? made : "/tmp");
  }();
  return dir;
}

TouchData HelloTaps() { return test_util::Taps(test_util::QwertyLayout(), "hello", 6.0f, -4.0f); }

void BM_AndroidDecoderDecodeTaps(benchmark::State& state) {
  // Used only for its size, which is the length to map. This relies on BuildEnglishModel giving as
  // many bytes here as were written to en.lm.
  const std::string bytes = util::BuildEnglishModel();
  auto wrapper = util::NewEnglishDecoder(TempDir());  // writes the model file too
  android::AndroidDecoder decoder(runtime::DefaultAndroidDecoderParams());
  decoder.SetKeyboardLayout(test_util::QwertyLayout());
  auto model = std::make_unique<keyboard::lm::louds::LoudsLm>();
  if (!model->MapFromFile(TempDir() + "/en.lm", 0, static_cast<int32_t>(bytes.size()))) {
    state.SkipWithError("model");
    return;
  }
  // Has to come before the next line, which moves the model into the adapter and leaves this
  // pointer null.
  decoder.SetLoudsLmParams(model->params());
  auto adapter = std::make_unique<lm::LoudsLmAdapter>(std::move(model));
  // Fetched in a statement of its own: inside the call below, adapter->lexicon() and
  // std::move(adapter) would be evaluated in no fixed order, and the adapter could already be
  // empty.
  const LexiconInterface* lexicon = adapter->lexicon();
  decoder.AddLanguageModel(TempDir() + "/en.lm", "", lexicon, std::move(adapter));
  const TouchData taps = HelloTaps();
  for (auto _ : state) {
    std::vector<ScoredCandidate> results;
    benchmark::DoNotOptimize(decoder.Decode(taps, "", &results));
  }
}
BENCHMARK(BM_AndroidDecoderDecodeTaps);

void BM_WrapperDecodeTaps(benchmark::State& state) {
  auto wrapper = util::NewEnglishDecoder(TempDir());
  wrapper->SetRuntimeParams(util::RuntimeParams(false));
  KeyboardDecoderRequest request;
  InputContext* context = request.mutable_input_context();
  TextSpan* span = context->add_spans();
  span->set_span_type(TextSpan::SPAN_TYPE_TYPED);
  span->set_text("hello");
  *span->mutable_touch_data() = HelloTaps();
  // The composing range ends before index 1, so it takes in the single span. The selection starts
  // and ends at character 5, a plain cursor after the last letter of "hello", and -1 is no valid
  // index, so no span is revertible.
  context->set_end_of_composing_span_index(1);
  context->set_start_of_selection_character_index(5);
  context->set_end_of_selection_character_index(5);
  context->set_revertible_span_index(-1);
  request.set_max_candidates(5);
  request.set_num_scored_candidates(5);
  for (auto _ : state) {
    KeyboardDecoderResponse response;
    wrapper->Decode(request, &response);
    benchmark::DoNotOptimize(response.input_context().spans_size());
  }
}
BENCHMARK(BM_WrapperDecodeTaps);

void BM_KeyPressNativeContext(benchmark::State& state) {
  auto wrapper = util::NewEnglishDecoder(TempDir());
  wrapper->SetRuntimeParams(util::RuntimeParams(true));
  ParseInputContextRequest parse;
  std::string text;
  // Fifty words of five letters, each with a space after it: 300 characters, ending in a space.
  for (int i = 0; i < 50; ++i) text += (i % 2 == 0) ? "hello " : "world ";
  parse.set_text_before_cursor(text);
  ParseInputContextResponse parsed;
  // Gives the wrapper its context before the loop. The key press requests below carry a tap and
  // sequence numbers but no context of their own.
  wrapper->ParseInputContext(parse, &parsed);
  const auto centre = test_util::KeyCentre(test_util::QwertyLayout(), 'a');
  int64_t client = 1;
  for (auto _ : state) {
    // The backspace (8) takes back the letter, so the context does not grow from pass to pass.
    // Both taps land on the centre of 'a'; only the tapped code tells them apart.
    for (int code : {static_cast<int>('a'), 8}) {
      KeyPressRequest request;
      test_util::AddTap(request.mutable_touch_data(), centre.first, centre.second, code);
      // Raised before use, so the requests are numbered 2, 3, 4 and so on across passes, while the
      // decoder number below stays the same.
      request.mutable_request_metadata()->set_client_sequence_number(++client);
      request.mutable_request_metadata()->set_decoder_sequence_number(1 << 30);
      KeyPressResponse response;
      wrapper->OnKeyPress(request, &response);
      benchmark::DoNotOptimize(response.client_diff().decoder_sequence_number());
    }
  }
  // Each pass handles two keys. The item rate is therefore per key, but the reported time covers
  // the pair and must be halved to compare it with the limit per key.
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_KeyPressNativeContext);

runtime::Decoders* SharedRegistry() {
  // Initialisation of a local static runs once even when the eight threads arrive together; the
  // others wait for it. The registry is never deleted, so no destructor runs on it at exit.
  static runtime::Decoders* decoders = [] {
    auto* d = new runtime::Decoders();
    d->Add({"en-US"}, runtime::AssembleDecoder(util::EnglishDecoderParams(TempDir())));
    return d;
  }();
  return decoders;
}

void BM_AcquireCurrentAndRelease(benchmark::State& state) {
  runtime::Decoders* decoders = SharedRegistry();
  for (auto _ : state) {
    runtime::DecoderInfo* info = decoders->AcquireCurrent();
    // AcquireCurrent returns with the reader lock already held, so each call needs this unlock;
    // without it the shared holds would pile up.
    info->lock()->ReaderUnlock();
  }
}
// All eight threads work on the one registry, so the figure includes their contention for its
// locks.
BENCHMARK(BM_AcquireCurrentAndRelease)->Threads(8);

}  // namespace
