// Costs of the input-context transformers on the paths that run per key
// press and per voice update.
//
// Budgets: BM_KeyPressAndCommit (a letter typed at the end of a 40-span
// context, on a copy of it made per operation) under 20 us and under twice
// BM_CopyFortySpanContext, same run; BM_UpdateDynamicKeys (4 dynamic keys x
// 2 lists x 4 texts, 30 rules) under 10 us; BM_ApplyStreamingContext (10
// streaming spans, the first two final with 3 alternates each) under 30 us.
#include <memory>
#include <string>

#include "benchmark/benchmark.h"
#include "corvane/proto/corvane_transcription.pb.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/runtime/commit_transformer.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/key_press_transformer.h"
#include "inputmethod/keyboard/decoder/runtime/keyboard_ui_updater.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils_test_util.h"
#include "inputmethod/keyboard/decoder/runtime/span_utils.h"
#include "inputmethod/keyboard/decoder/runtime/voice_transformer.h"

namespace {

using keyboard::decoder::InputContext;
using keyboard::decoder::KeyboardLayout;
using keyboard::decoder::TextSpan;
using keyboard::decoder::TouchData;
namespace runtime = keyboard::decoder::runtime;
namespace span_utils = keyboard::decoder::runtime::span_utils;

// Times copying a context of 40 spans, typing and committing a letter in it, refreshing the
// dynamic keys for it, and applying a streaming voice result to a small context. FortySpans builds
// the context for the first three from these words. Transformers ties the key press, commit and
// voice steps to one DecodingContext and one language delegator. The editing benchmarks copy their
// input in each pass so that the work stays the same, and the plain copy is timed on its own for
// comparison.
const char* const kWords[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog",
                              "and", "keeps", "running", "through", "fields", "of", "green",
                              "grass", "while", "birds", "sing", "loud"};

// 39 committed spans (words and spaces) and the composing word "wor" with
// five candidates, the cursor at its end.
InputContext FortySpans() {
  InputContext context;
  for (int i = 0; i < 39; ++i) {
    TextSpan* span = context.add_spans();
    // Odd positions are spaces and even ones words, so i = 0 to 38 uses each of the twenty words
    // once: i = 38 takes kWords[19], "loud".
    if (i % 2 == 1) {
      span->set_text(" ");
      span->set_is_separator(true);
      span->set_span_type(TextSpan::SPAN_TYPE_INSERTED);
    } else {
      span->set_text(kWords[(i / 2) % 20]);
      // Words get the odd ids 1 to 39 and separators get none. The last span id set below, 40, is
      // above them all.
      span->set_span_id(i + 1);
      span->set_span_type(TextSpan::SPAN_TYPE_PICKED);
    }
  }
  TextSpan* last = context.add_spans();
  last->set_text("wor");
  last->set_span_type(TextSpan::SPAN_TYPE_TYPED);
  // One touch point per letter, so the three taps agree with the three characters of the text.
  for (char c : std::string("wor")) last->mutable_touch_data()->add_touch_points()->set_tapped_code(c);
  for (const char* candidate : {"word", "words", "world", "work", "worm"}) {
    last->add_candidates()->set_text(candidate);
  }
  // The end index is exclusive: 39 to 40 covers just the last span. Selection start and end are
  // equal, which makes a cursor after the third character of "wor"; a change to that word has to
  // change these offsets too.
  context.set_start_of_composing_span_index(39);
  context.set_end_of_composing_span_index(40);
  context.set_start_of_selection_span_index(39);
  context.set_start_of_selection_character_index(3);
  context.set_end_of_selection_span_index(39);
  context.set_end_of_selection_character_index(3);
  context.set_revertible_span_index(-1);
  context.set_last_span_id(40);
  return context;
}

KeyboardLayout LetterLayout() {
  KeyboardLayout layout;
  // Keys for the 26 letters and the space, with codes but no positions. The taps in these
  // benchmarks carry a tapped code and no coordinates either.
  for (char c = 'a'; c <= 'z'; ++c) layout.add_keys()->set_code(c);
  layout.add_keys()->set_code(' ');
  return layout;
}

struct Transformers {
  Transformers()
      : language(runtime::language_test_util::NewDelegator(
            runtime::language_test_util::EnglishParams(), &decoding_context)),
        key_press(keyboard::decoder::KeyboardDecoderParams(), language.get(), &decoding_context),
        commit(language.get(), &decoding_context, nullptr),
        voice(language.get(), &decoding_context) {
    // Done in the constructor, so the layout is in place before the first key press; it includes
    // the 'd' typed below.
    key_press.SetKeyboardLayout(LetterLayout());
  }
  // The order of these members matters. They are initialised as declared, whatever the order of
  // the initialiser list: the delegator takes the address of decoding_context, and the three
  // transformers take that address and language.get(). Moving language below them would hand them
  // a pointer read before it is set. Destruction runs in reverse, so the transformers go first.
  runtime::DecodingContext decoding_context;
  std::unique_ptr<runtime::LanguageUtilsDelegator> language;
  runtime::KeyPressTransformer key_press;
  runtime::CommitTransformer commit;
  runtime::VoiceTransformer voice;
};

void BM_CopyFortySpanContext(benchmark::State& state) {
  const InputContext context = FortySpans();
  for (auto _ : state) {
    // The destruction of the copy is timed along with its construction, just as in the benchmarks
    // that edit a copy.
    InputContext copy(context);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyFortySpanContext);

void BM_KeyPressAndCommit(benchmark::State& state) {
  Transformers t;
  const InputContext context = FortySpans();
  TouchData touch;
  touch.add_touch_points()->set_tapped_code('d');
  for (auto _ : state) {
    // Both steps below change the context, so without a new copy the typed letters would pile up.
    // The copy is inside the timed part; subtract the plain copy benchmark to estimate the cost of
    // the edits alone.
    InputContext copy(context);
    t.key_press.OnKeyPress(touch, &copy);
    t.commit.Commit(&copy);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_KeyPressAndCommit);

// 4 dynamic keys with 4 texts in each of their two lists; 30 rules, half of
// them under a two-letter suffix.
KeyboardLayout DynamicLayout() {
  KeyboardLayout layout;
  const char* const texts[] = {"a", "e", "i", "o", "u", "y", "w", "h"};
  for (int k = 0; k < 4; ++k) {
    auto* key = layout.add_dynamic_keys();
    key->set_key_id(k);
    for (int i = 0; i < 4; ++i) {
      // The lists are windows on the eight texts, four apart, and wrap at the end. Key 0 gets a,
      // e, i, o with alternates u', y', w', h'; key 3 gets o, u, y, w with alternates h', a', e',
      // i'.
      key->add_texts(texts[(k + i) % 8]);
      key->add_alternate_texts(std::string(texts[(k + i + 4) % 8]) + "'");
    }
  }
  for (int r = 0; r < 30; ++r) {
    auto* rule = layout.add_dynamic_rules();
    const std::string vowel = texts[r % 8];
    // Even rules are two plain letters, odd ones put the first letter in a group: r = 0 gives "ba"
    // to "<a>", r = 1 gives "(c)e" to "<e>". The letters repeat after 20 rules and the vowels
    // after 8, so a pair would first recur after 40 and the 30 patterns are all different.
    if (r % 2 == 0) {
      rule->set_pattern(std::string(1, static_cast<char>('b' + r % 20)) + vowel);
    } else {
      rule->set_pattern("(" + std::string(1, static_cast<char>('b' + r % 20)) + ")" + vowel);
    }
    rule->set_rewrite("<" + vowel + ">");
  }
  return layout;
}

void BM_UpdateDynamicKeys(benchmark::State& state) {
  const KeyboardLayout layout = DynamicLayout();
  runtime::DynamicKeyIndex index;
  // Built once, outside the timed part. It belongs to this layout, and the two are passed together
  // below, so a changed layout needs a new index.
  runtime::BuildDynamicKeyIndex(layout, &index);
  InputContext context = FortySpans();
  for (auto _ : state) {
    // The context is not copied here, so passes after the first work on one that has already been
    // through the update.
    runtime::MaybeUpdateKeyboardDynamicKeys(layout, index, &context);
    benchmark::DoNotOptimize(context);
  }
}
BENCHMARK(BM_UpdateDynamicKeys);

void BM_ApplyStreamingContext(benchmark::State& state) {
  Transformers t;
  corvane::transcription::StreamingInputContext streaming;
  for (int i = 0; i < 10; ++i) {
    auto* span = streaming.add_spans();
    span->set_text(kWords[i]);
    span->set_is_final(i < 2);
    // Only the first two spans, "the" and "quick", are final and carry alternates; the other
    // eight, "brown" to "keeps", have text alone.
    if (i < 2) {
      auto* alternate_span = span->mutable_alternates()->add_spans();
      alternate_span->set_start(0);
      alternate_span->set_int_2(3);
      for (const char* text : {"a", "b", "c"}) {
        auto* alternate = alternate_span->add_alternates();
        alternate->set_text(text);
        alternate->set_value(0.5f);
      }
    }
  }
  // The partial form skips the check for required fields that SerializeAsString makes. Serialising
  // happens once here, while any parsing of the bytes that ApplyStreamingContext does is timed in
  // each pass.
  const std::string bytes = streaming.SerializePartialAsString();
  InputContext context;
  // One span without text forms the whole composing range, since the range ends before index 1; no
  // span is revertible.
  context.add_spans()->set_span_type(TextSpan::SPAN_TYPE_INSERTED);
  context.set_end_of_composing_span_index(1);
  context.set_revertible_span_index(-1);
  for (auto _ : state) {
    // The voice step writes to the context it is given, so each pass starts again from the single
    // empty span instead of the last result.
    InputContext copy(context);
    t.voice.ApplyStreamingContext(&copy, bytes);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_ApplyStreamingContext);

}  // namespace
