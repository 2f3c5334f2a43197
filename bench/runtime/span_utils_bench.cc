// Costs of the input-context edits a key press makes and of the client diff
// that follows, on a 40-span context.
//
// Budgets: ComputeClientDiff after one typed letter at most one CopyFrom of
// the new context (BM_CopyNewContext into a reused message, and into a new
// one, same run); RemoveSpans with
// keep_deleted and InsertTouchDataAtCursor under 20 us each;
// LastGraphemeLength after a 7-code-point ZWJ sequence under 300 ns.
#include <string>

#include "benchmark/benchmark.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/runtime/input_context_applicator.h"
#include "inputmethod/keyboard/decoder/runtime/span_utils.h"

namespace {

using keyboard::decoder::ClientDiff;
using keyboard::decoder::InputContext;
using keyboard::decoder::TextSpan;
using keyboard::decoder::TouchData;
namespace runtime = keyboard::decoder::runtime;
namespace span_utils = keyboard::decoder::runtime::span_utils;

const char* const kWords[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog",
                              "and", "keeps", "running", "through", "fields", "of", "green",
                              "grass", "while", "birds", "sing", "loud"};

// 39 committed spans (words and spaces) and a composing word `composing`
// with five candidates, the cursor at its end.
InputContext FortySpans(const std::string& composing) {
  InputContext context;
  for (int i = 0; i < 39; ++i) {
    TextSpan* span = context.add_spans();
    if (i % 2 == 1) {
      span->set_text(" ");
      span->set_is_separator(true);
    } else {
      span->set_text(kWords[(i / 2) % 20]);
      span->set_span_id(i + 1);
      span->set_span_type(TextSpan::SPAN_TYPE_PICKED);
    }
  }
  context.mutable_spans(38)->set_text(" ");
  TextSpan* last = context.add_spans();
  last->set_text(composing);
  last->set_span_type(TextSpan::SPAN_TYPE_TYPED);
  for (char c : composing) last->mutable_touch_data()->add_touch_points()->set_tapped_code(c);
  for (const char* candidate : {"word", "words", "world", "work", "worm"}) {
    last->add_candidates()->set_text(candidate);
  }
  context.set_start_of_composing_span_index(39);
  context.set_end_of_composing_span_index(40);
  const int length = span_utils::LengthInCodepoints(*last);
  context.set_start_of_selection_span_index(39);
  context.set_start_of_selection_character_index(length);
  context.set_end_of_selection_span_index(39);
  context.set_end_of_selection_character_index(length);
  context.set_revertible_span_index(-1);
  context.set_last_span_id(40);
  return context;
}

void BM_ComputeClientDiffAfterOneLetter(benchmark::State& state) {
  const InputContext before = FortySpans("wor");
  const InputContext after = FortySpans("word");
  for (auto _ : state) {
    ClientDiff diff = runtime::ComputeClientDiff(before, after);
    benchmark::DoNotOptimize(diff);
  }
}
BENCHMARK(BM_ComputeClientDiffAfterOneLetter);

void BM_CopyNewContext(benchmark::State& state) {
  const InputContext after = FortySpans("word");
  InputContext copy;
  for (auto _ : state) {
    copy.CopyFrom(after);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyNewContext);

// The same copy into a new message, as a first store of the context makes.
void BM_CopyNewContextIntoNewMessage(benchmark::State& state) {
  const InputContext after = FortySpans("word");
  for (auto _ : state) {
    InputContext copy(after);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyNewContextIntoNewMessage);

void BM_RemoveSpansKeepDeleted(benchmark::State& state) {
  const InputContext original = FortySpans("word");
  InputContext context;
  for (auto _ : state) {
    state.PauseTiming();
    context.CopyFrom(original);
    state.ResumeTiming();
    span_utils::RemoveSpans(&context, 30, 39, true);
    benchmark::DoNotOptimize(context);
  }
}
BENCHMARK(BM_RemoveSpansKeepDeleted);

void BM_InsertTouchDataAtCursor(benchmark::State& state) {
  const InputContext original = FortySpans("wor");
  TouchData touch;
  touch.add_touch_points()->set_tapped_code('d');
  InputContext context;
  for (auto _ : state) {
    state.PauseTiming();
    context.CopyFrom(original);
    state.ResumeTiming();
    span_utils::InsertTouchDataAtCursor(&context, touch);
    benchmark::DoNotOptimize(context);
  }
}
BENCHMARK(BM_InsertTouchDataAtCursor);

void BM_LastGraphemeLengthAfterZwjSequence(benchmark::State& state) {
  // Man, ZWJ, woman, ZWJ, girl, ZWJ, boy: seven code points.
  const std::string family =
      "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D"
      "\xF0\x9F\x91\xA6";
  const InputContext context = FortySpans(family);
  for (auto _ : state) {
    benchmark::DoNotOptimize(span_utils::LastGraphemeLength(context));
  }
}
BENCHMARK(BM_LastGraphemeLengthAfterZwjSequence);

}  // namespace
