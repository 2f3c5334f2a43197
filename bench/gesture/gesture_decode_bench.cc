// One gesture decode over 10,000 words: through the gesture sub-decoder
// over a forward token dictionary and an n-gram double, and through the
// keyboard decoder over a LOUDS model of the same words, same trace.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "inputmethod/keyboard/decoder/internal/decoder_factory.h"
#include "inputmethod/keyboard/decoder/internal/decoder_session.h"
#include "inputmethod/keyboard/decoder/internal/decoder_test_util.h"
#include "inputmethod/keyboard/lm/louds/louds_lm.h"
#include "inputmethod/keyboard/lm/louds/louds_lm_adapter.h"
#include "quorra/engine/gesture/internal/fake_ngram_reader.h"
#include "quorra/engine/gesture/internal/gesture_decoder_impl.h"
#include "quorra/engine/gesture/internal/language_model_wrapper.h"
#include "quorra/engine/gesture/internal/lexicon_wrapper.h"
#include "quorra/engine/hmm/internal/storage/forward_token_dictionary.h"
#include "tools/louds/louds_model_builder.h"
#include "tools/tokens/token_writers.h"

namespace quorra {
namespace engine {
namespace gesture {
namespace {

// Times one decode of a "hello" trace by two decoders built over the same generated vocabulary, so
// that the figures can be set side by side. Words makes the list, GestureSide turns it into a
// ready gesture decoder, and the keyboard benchmark builds its LOUDS model in its own body. Setup
// stays outside the timing loops, and its checked steps abort the process on failure. After each
// loop, a top result other than "hello" turns the run into an error, so that a quick but wrong
// decode gives no figure.
constexpr int kWords = 10000;

// The fixed seed gives both benchmarks, and every run, the same list. "hello" goes in by hand
// because both traces spell it; the rest are 2 to 9 letters long, and the set drops repeats, so
// the result holds exactly kWords distinct words.
std::vector<std::string> Words() {
  std::mt19937 random(7);
  static const char kLetters[] = "eeeeaaaoooiiinnsshrdlcumwfgypbvkjxqz";
  std::set<std::string> seen;
  std::vector<std::string> words = {"hello"};
  seen.insert("hello");
  while (static_cast<int>(words.size()) < kWords) {
    const int length = 2 + static_cast<int>(random() % 8);
    std::string w;
    // Letters repeated in kLetters are drawn more often: e has 4 chances in 36, z has 1. The - 1
    // keeps the terminating NUL out of the draw.
    for (int i = 0; i < length; ++i) w += kLetters[random() % (sizeof(kLetters) - 1)];
    if (seen.insert(w).second) words.push_back(w);
  }
  return words;
}

std::unique_ptr<GestureDecoderImpl> GestureSide(const std::vector<std::string>& words) {
  hmm::proto::ForwardTokenDictionaryMetaData m;
  m.set_int_1(1);
  m.set_int_4(9);
  m.set_flag_5(true);
  m.set_flag_11(true);
  m.set_string_2("*");
  std::vector<hmm::ForwardToken> tokens;
  for (const std::string& w : words) tokens.push_back({w, 0x800000, 10, 1});
  const std::string image = hmm::WriteForwardTokenDictionary(tokens, m.SerializeAsString(), "");
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(image.size()));
  std::memcpy(chunk.mutable_data(), image.data(), image.size());
  auto* dict = new hmm::ForwardTokenDictionary;
  if (!dict->LoadFromMemoryChunk(chunk, "").ok()) abort();
  auto* lexicon = new hmm::RefCountedDataModel(dict);
  auto* reader = new FakeNgramReader(words, 1);
  // The same score as each n-gram gets in the keyboard benchmark; change the two together.
  reader->default_score = -4.0f;
  // Unless recording is off, the fake's list of queries grows through the timed loop.
  reader->record = false;
  auto* model = new hmm::RefCountedDataModel(reader);
  proto::Config_SubDecoderConfig config;
  config.set_language(9);
  auto decoder = std::make_unique<GestureDecoderImpl>(config);
  decoder->AddLexicon(LexiconWrapper<hmm::TokenDictionaryInterface>::Create(lexicon));
  decoder->AddLanguageModel(std::make_unique<LanguageModelWrapper>(model, nullptr));
  // The local references go only after both wrappers exist; from here the decoder relies on what
  // the wrappers hold.
  hmm::RefCountedDataModel::Unref(lexicon);
  hmm::RefCountedDataModel::Unref(model);
  if (decoder->lexicon_count() != 1) abort();
  decoder->SetKeyboardLayout(9, keyboard::decoder::test_util::QwertyLayout());
  return decoder;
}

void BM_GestureDecoderDecode(benchmark::State& state) {
  const std::vector<std::string> words = Words();
  auto decoder = GestureSide(words);
  const auto touch = keyboard::decoder::test_util::WordGesture(
      keyboard::decoder::test_util::QwertyLayout(), "hello", 6);
  std::vector<ScoredTokenSequence> out;
  for (auto _ : state) {
    // Reset and the layout call count into the time, as CreateSession does in the keyboard
    // benchmark.
    decoder->Reset();
    // A fresh session each time, as for a new gesture.
    decoder->SetKeyboardLayout(9, keyboard::decoder::test_util::QwertyLayout());
    benchmark::DoNotOptimize(decoder->Decode(touch, &out));
  }
  if (out.empty() || out[0].tokens[0].first != "hello") state.SkipWithError("not decoded");
}
BENCHMARK(BM_GestureDecoderDecode)->Unit(benchmark::kMicrosecond);

void BM_KeyboardDecoderDecode(benchmark::State& state) {
  const std::vector<std::string> words = Words();
  std::vector<louds_tools::NgramEntry> ngrams;
  for (const std::string& w : words) ngrams.push_back({{w}, -4.0f, true, 0.0f});
  louds_tools::ModelOptions options;
  std::string model, error;
  if (!louds_tools::BuildLoudsModel(ngrams, options, &model, &error)) abort();
  // Eight-byte words give the mapped model 8-byte alignment, and the + 1 covers a partial last
  // word: 20 bytes take 3 words. Declared before lm and adapter, the storage is also destroyed
  // after them.
  std::unique_ptr<uint64_t[]> storage(new uint64_t[model.size() / 8 + 1]);
  std::memcpy(storage.get(), model.data(), model.size());
  auto lm = std::make_unique<keyboard::lm::louds::LoudsLm>();
  if (!lm->Map(storage.get(), static_cast<uint32_t>(model.size()))) abort();
  // The decoder gets bare pointers to the adapter and its lexicon, so the adapter has to be
  // declared first and so destroyed last.
  keyboard::decoder::lm::LoudsLmAdapter adapter(std::move(lm));
  auto decoder = keyboard::decoder::DecoderFactory().CreateDecoder(
      keyboard::decoder::DecoderParams(), {adapter.lexicon()}, {&adapter});
  const auto layout = keyboard::decoder::test_util::QwertyLayout();
  const auto touch = keyboard::decoder::test_util::WordGesture(layout, "hello", 6);
  std::vector<keyboard::decoder::ScoredCandidate> out;
  for (auto _ : state) {
    auto session = decoder->CreateSession(layout);
    session->Decode(touch, "", "");
    out.clear();
    session->GetResults(&out, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  if (out.empty() || out[0].text != "hello") state.SkipWithError("not decoded");
}
BENCHMARK(BM_KeyboardDecoderDecode)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace gesture
}  // namespace engine
}  // namespace quorra
