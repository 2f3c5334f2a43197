// Parsing the text field (500 code points with a matching previous context;
// 4,000 spaces, which a look-back per span would make quadratic) and storing
// an edit of a 40-span context with a history of 10.
#include <string>

#include "benchmark/benchmark.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/input_context_parser.h"
#include "inputmethod/keyboard/decoder/runtime/input_context_store.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils_test_util.h"

namespace {

using keyboard::decoder::InputContext;
using keyboard::decoder::ParseInputContextRequest;
using keyboard::decoder::runtime::DecodingContext;
using keyboard::decoder::runtime::InputContextParser;
namespace language_test_util = keyboard::decoder::runtime::language_test_util;

// Times the parser on ordinary text with a previous context and on a long run of spaces, and the
// store on a one-span edit. Sentence supplies the ordinary text by repeating twelve words and
// cutting the result to length. Each benchmark passes one DecodingContext by address to the
// language utilities and the parser, and the last one to the store as well, so it is declared
// before them and outlives them.
std::string Sentence(size_t codepoints) {
  static const char* const kWords[] = {"The", "quick", "brown", "fox", "jumps", "over",
                                       "the", "lazy",  "dog.",  "Then", "it",   "slept,"};
  std::string text;
  for (size_t i = 0; text.size() < codepoints; ++i) {
    text += kWords[i % 12];
    text += ' ';
  }
  // Cuts bytes, which equals code points only because the words are ASCII. The cut can fall inside
  // a word: Sentence(92) reaches 91 after "over ", adds "the " to make 95, and ends in "t".
  text.resize(codepoints);
  return text;
}

void BM_ParseWithPreviousContext(benchmark::State& state) {
  DecodingContext context;
  auto utils = language_test_util::NewDelegator(language_test_util::EnglishParams(), &context);
  InputContextParser parser(utils.get(), &context);
  ParseInputContextRequest request;
  // The text is parsed once without a previous context and the result is put into the same
  // request, so each timed call finds a previous context that matches its text.
  request.set_text_before_cursor(Sentence(500));
  *request.mutable_input_context() = parser.Parse(request);
  for (auto _ : state) benchmark::DoNotOptimize(parser.Parse(request));
}
BENCHMARK(BM_ParseWithPreviousContext)->Unit(benchmark::kMicrosecond);

void BM_ParseSpaces(benchmark::State& state) {
  DecodingContext context;
  auto utils = language_test_util::NewDelegator(language_test_util::EnglishParams(), &context);
  InputContextParser parser(utils.get(), &context);
  ParseInputContextRequest request;
  // With one span per space, looking back to the start from each span would take 4000 * 3999 / 2,
  // about 8 million steps, so such a slip shows up clearly in the time.
  request.set_text_before_cursor(std::string(4000, ' '));
  for (auto _ : state) benchmark::DoNotOptimize(parser.Parse(request));
}
BENCHMARK(BM_ParseSpaces)->Unit(benchmark::kMillisecond);

void BM_StoreUpdate(benchmark::State& state) {
  DecodingContext context;
  keyboard::decoder::KeyboardRuntimeParams params;
  // The size and depth limits lie far above this text of 92 characters, and the debug limit of 10
  // equals the number of Reset calls below.
  params.set_max_context_codepoints(100000);
  params.set_max_context_depth(100);
  params.set_max_debug_input_contexts(10);
  context.SetRuntimeParams(params);
  auto utils = language_test_util::NewDelegator(language_test_util::EnglishParams(), &context);
  InputContextParser parser(utils.get(), &context);
  ParseInputContextRequest request;
  request.set_text_before_cursor(Sentence(92));  // about 40 spans
  const InputContext old_context = parser.Parse(request);
  InputContext new_context = old_context;
  // Only the text of the last span changes, from "t" to "ts" if the parser keeps the cut-off word
  // as a span, so old and new differ in one place.
  new_context.mutable_spans(new_context.spans_size() - 1)->mutable_text()->append("s");
  keyboard::decoder::runtime::InputContextStore store(&context);
  keyboard::decoder::DecoderRequestMetadata metadata;
  // Fills the history before the clock starts, so the first timed updates do not run on a shorter
  // one than the later ones.
  for (int i = 0; i < 10; ++i) store.Reset(old_context, metadata);
  for (auto _ : state) {
    keyboard::decoder::ClientDiff diff;
    // Both contexts are const, so each pass stores the same edit; the diff is new each time and
    // its construction is timed.
    store.Update(8, old_context, new_context, metadata, false, &diff);
    benchmark::DoNotOptimize(diff);
  }
  // Reports the real number of spans, since the parser decides how the text is split.
  state.counters["spans"] = old_context.spans_size();
}
BENCHMARK(BM_StoreUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
