// Speed of the UTF-8 helpers on a mixed-script text: counting, decoding,
// validation and lower-casing, over a long text and over single words.
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "i18n/utf8/utf8.h"
#include "util/utf8/internal/unilib.h"
#include "util/utf8/unicodetext.h"

namespace {

// Words of a dozen scripts, as a keyboard sees them: mostly short runs with
// spaces and punctuation between.
const char* const kWords[] = {
    "The",    "Quick",  "brown",   "FOX",      "jumps,", "Über",     "Straße",   "Größe",
    "Élève",  "déjà",   "Москва",  "Привет",   "мир",    "Ελληνικά", "ΣΟΦΙΑ",    "नमस्ते",
    "दुनिया",  "مرحبا",  "بالعالم", "中文",     "输入法", "日本語",   "ひらがな", "カタカナ",
    "한국어", "키보드", "ภาษาไทย", "İstanbul", "ǅemal",  "😀",        "👍🏽", "OK!",
    "e-mail", "123",    "Ⓐ",       "Ꭰ",
};

// Copies the table into std::string objects, so that the timed loops over it measure the helpers
// and not the building of strings from C literals.
std::vector<std::string> Words() {
  return std::vector<std::string>(std::begin(kWords), std::end(kWords));
}

// About 64 KiB of the words separated by spaces.
const std::string& MixedText() {
  // Built on the first call and then shared by the benchmarks that use it. It is held through a
  // pointer that is never deleted, so references and aliases to the text stay valid until the
  // process ends.
  static const std::string* text = [] {
    auto* t = new std::string;
    // The size is tested only between full passes over the table, so the text ends on a whole word
    // and its space, never inside a character. It may exceed 65536 bytes by less than one pass.
    while (t->size() < 64 * 1024) {
      for (const char* w : kWords) {
        *t += w;
        *t += ' ';
      }
    }
    return t;
  }();
  return *text;
}

void BM_CodepointCount(benchmark::State& state) {
  const std::string& text = MixedText();
  UnicodeText t;
  // Aliasing happens before the loop, so its validity scan is not part of the measured time.
  t.AliasUtf8(text.data(), static_cast<int>(text.size()));
  for (auto _ : state) benchmark::DoNotOptimize(t.CodepointCount());
  // One iteration covers the whole text. The multiplication comes after the loop because the
  // iteration count is final only then.
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_CodepointCount);

void BM_DecodeToCodepoints(benchmark::State& state) {
  const std::string& text = MixedText();
  // Lives outside the loop so that its storage can be reused from one iteration to the next.
  std::vector<int32_t> out;
  for (auto _ : state) {
    utf8::DecodeToCodepoints(text, &out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_DecodeToCodepoints);

void BM_IterateUnicodeText(benchmark::State& state) {
  const std::string& text = MixedText();
  UnicodeText t;
  t.AliasUtf8(text.data(), static_cast<int>(text.size()));
  for (auto _ : state) {
    // Adding up the code points makes the result depend on each decoded value, so the compiler
    // cannot drop the iteration.
    int32_t sum = 0;
    for (int32_t c : t) sum += c;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_IterateUnicodeText);

void BM_AliasUtf8(benchmark::State& state) {
  // Dominated by the interchange-validity scan.
  const std::string& text = MixedText();
  for (auto _ : state) {
    // Constructed anew in each iteration, so the time includes creating and destroying the object
    // as well as aliasing the text.
    UnicodeText t;
    t.AliasUtf8(text.data(), static_cast<int>(text.size()));
    benchmark::DoNotOptimize(t.utf8_data());
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_AliasUtf8);

void BM_IsStructurallyValid(benchmark::State& state) {
  const std::string& text = MixedText();
  for (auto _ : state) benchmark::DoNotOptimize(UniLib::IsStructurallyValid(text));
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_IsStructurallyValid);

void BM_ToLowerText(benchmark::State& state) {
  const std::string& text = MixedText();
  for (auto _ : state) benchmark::DoNotOptimize(UniLib::ToLower(text));
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ToLowerText);

void BM_ToLowerWords(benchmark::State& state) {
  // One call per word, as the language-model and badword code does it.
  const std::vector<std::string> words = Words();
  // One iteration handles the whole word list, so the byte count is the sum of the word lengths,
  // without the separators that MixedText adds.
  size_t bytes = 0;
  for (const std::string& w : words) bytes += w.size();
  for (auto _ : state) {
    for (const std::string& w : words) benchmark::DoNotOptimize(UniLib::ToLower(w));
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  // Items are words, which gives a words-per-second rate beside the byte rate.
  state.SetItemsProcessed(state.iterations() * words.size());
}
BENCHMARK(BM_ToLowerWords);

void BM_ToUpperText(benchmark::State& state) {
  const std::string& text = MixedText();
  for (auto _ : state) benchmark::DoNotOptimize(UniLib::ToUpper(text));
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ToUpperText);

}  // namespace
