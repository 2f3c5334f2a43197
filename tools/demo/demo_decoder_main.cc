// ke_demo_decoder: the keyboard decoder at work on a real English model.
//
//   ke_demo_decoder --model=en_us.lm --personal=personal.dlm
//
// Loads the static LOUDS model and an empty personal model into an
// AndroidDecoder over a QWERTY layout, decodes noisy taps, a prediction and
// a gesture trace, and prints the ranked candidates with their scores; then
// teaches the personal model a new word and decodes it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "inputmethod/keyboard/decoder/android/android_decoder.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/lm/louds/louds_lm.h"
#include "inputmethod/keyboard/lm/louds/louds_lm_adapter.h"
#include "tools/demo/demo_keyboard.h"

namespace {

using keyboard::decoder::LanguageModelDescriptor;
using keyboard::decoder::ScoredCandidate;
using keyboard::decoder::TouchData;
using keyboard::decoder::android::AndroidDecoder;

constexpr size_t kShown = 5;

// Prints at most kShown candidates in the order given, while the heading counts the whole list. A
// nonzero completion_offset marks the candidate as a completion.
void PrintResults(const char* title, float confidence,
                  const std::vector<ScoredCandidate>& results) {
  std::printf("\n%s\n  confidence %.3f, %zu candidates\n", title, confidence, results.size());
  for (size_t i = 0; i < results.size() && i < kShown; ++i) {
    const ScoredCandidate& r = results[i];
    std::printf("  %2zu. %-14s total %8.3f   spatial %8.3f   lm %8.3f%s\n", i + 1,
                r.text.c_str(), r.total_score(), r.spatial_score, r.lm_score,
                r.completion_offset != 0 ? "   (completion)" : "");
  }
}

// Spells out the nearest keys recorded in the taps. The cast is enough because the codes of
// demo::QwertyLayout are plain ASCII characters.
std::string Keys(const TouchData& taps) {
  std::string keys;
  for (const auto& point : taps.touch_points()) keys += static_cast<char>(point.tapped_code());
  return keys;
}

float Decode(AndroidDecoder* decoder, const TouchData& input, const std::string& context,
             std::vector<ScoredCandidate>* results) {
  // Callers reuse one vector for several decodes, so candidates of the previous call are dropped
  // first.
  results->clear();
  return decoder->Decode(input, context, results);
}

// Synthesises taps, decodes them and prints the outcome. The seed fixes the noise, so the same
// arguments give the same taps on each run.
void ShowTaps(AndroidDecoder* decoder, const keyboard::decoder::KeyboardLayout& layout,
              const std::string& word, float noise, uint32_t seed, const std::string& context) {
  const TouchData taps = demo::NoisyTaps(layout, word, noise, seed);
  std::vector<ScoredCandidate> results;
  const float confidence = Decode(decoder, taps, context, &results);
  // std::to_string gives six decimals; the first four characters turn 0.350000 into 0.35.
  const std::string title = "Taps aimed at \"" + word + "\" (noise " + std::to_string(noise).substr(0, 4) +
                            " key), nearest keys \"" + Keys(taps) + "\", after \"" + context + "\":";
  PrintResults(title.c_str(), confidence, results);
}

// Exact match over the full list, so a word ranked below the kShown printed ones still counts as
// found.
bool Contains(const std::vector<ScoredCandidate>& results, const std::string& text) {
  for (const ScoredCandidate& r : results) {
    if (r.text == text) return true;
  }
  return false;
}

}  // namespace

// Runs in a fixed order: flags, static model, layout, personal model, sample decodes, then the
// learning test. Exit status is 2 for missing flags and 1 when a model cannot be opened or the
// learning test fails.
int main(int argc, char** argv) {
  std::map<std::string, std::string> flags;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t eq = arg.find('=');
    // For --model=en.lm the '=' is at 7, so the name is the 5 characters from position 2.
    // Arguments of another shape are ignored, and a repeated flag keeps its last value.
    if (arg.rfind("--", 0) == 0 && eq != std::string::npos) flags[arg.substr(2, eq - 2)] = arg.substr(eq + 1);
  }
  if (flags.count("model") == 0 || flags.count("personal") == 0) {
    std::fprintf(stderr, "usage: ke_demo_decoder --model=STATIC.lm --personal=PERSONAL.dlm\n");
    return 2;
  }
  const std::string model_path = flags["model"];
  const std::string personal_path = flags["personal"];
  struct stat st;
  // Besides testing that the file exists, this supplies the byte count that MapFromFile takes.
  if (stat(model_path.c_str(), &st) != 0) {
    std::fprintf(stderr, "ke_demo_decoder: no model at %s\n", model_path.c_str());
    return 1;
  }

  auto louds = std::make_unique<keyboard::lm::louds::LoudsLm>();
  if (!louds->MapFromFile(model_path, 0, static_cast<int32_t>(st.st_size))) {
    std::fprintf(stderr, "ke_demo_decoder: cannot load %s\n", model_path.c_str());
    return 1;
  }
  // Parameters and order are read now because louds is null once the adapter has taken it.
  const keyboard::lm::LoudsLmParams static_params = louds->params();
  const unsigned order = louds->order();
  auto adapter = std::make_unique<keyboard::decoder::lm::LoudsLmAdapter>(std::move(louds));

  const keyboard::decoder::KeyboardLayout layout = demo::QwertyLayout();
  AndroidDecoder decoder{keyboard::decoder::android::AndroidDecoderParams()};
  decoder.SetKeyboardLayout(layout);
  // Fetched in its own statement: the next call gives the adapter away, and C++ does not fix the
  // order in which call arguments are evaluated.
  const keyboard::decoder::LexiconInterface* lexicon = adapter->lexicon();
  decoder.AddLanguageModel(model_path, "", lexicon, std::move(adapter));
  decoder.SetLoudsLmParams(static_params);
  std::vector<std::string> badwords(static_params.badwords().begin(), static_params.badwords().end());
  decoder.AddBadwords(badwords);

  // The result of unlink is ignored, since a missing file is fine. A file already at this path is
  // lost on each run.
  unlink(personal_path.c_str());  // the demo starts from an empty personal model
  LanguageModelDescriptor personal;
  personal.set_type(LanguageModelDescriptor::TYPE_USER_HISTORY);
  personal.set_file_path(personal_path);
  if (!decoder.OpenDynamicLm(personal, /*create_if_missing=*/true)) {
    std::fprintf(stderr, "ke_demo_decoder: cannot open the personal model %s\n",
                 personal_path.c_str());
    return 1;
  }

  std::printf("libkeyengine keyboard decoder demo\n");
  std::printf("  static model    %s (%lld bytes, order %u)\n", model_path.c_str(),
              static_cast<long long>(st.st_size), order);
  std::printf("  personal model  %s (empty)\n", personal_path.c_str());
  std::printf("  layout          QWERTY, %d keys, key size %.0f\n", layout.keys_size(),
              layout.key_size());
  std::printf("  scores are natural-log: total = spatial + lm, best first\n");

  ShowTaps(&decoder, layout, "hello", 0.3f, 7, "<S>");
  ShowTaps(&decoder, layout, "keyboard", 0.35f, 11, "<S> my");
  ShowTaps(&decoder, layout, "morning", 0.3f, 3, "<S> good");
  ShowTaps(&decoder, layout, "tomor", 0.2f, 5, "<S> see you");

  // A slip: the last tap lands on "w" instead of "e".
  {
    // The aim itself is "thw"; with noise of a tenth of a key the taps tend to stay close to those
    // centres.
    TouchData taps = demo::NoisyTaps(layout, "thw", 0.1f, 2);
    std::vector<ScoredCandidate> results;
    const float confidence = Decode(&decoder, taps, "<S> I think", &results);
    PrintResults("Taps on \"thw\" (a slip for \"the\"), after \"<S> I think\":", confidence, results);
  }

  // Nothing typed yet: next-word predictions after the context.
  {
    std::vector<ScoredCandidate> results;
    // A TouchData without points leaves the context as the only input.
    const float confidence = Decode(&decoder, TouchData(), "<S> thank", &results);
    PrintResults("No input after \"<S> thank\" (next-word predictions):", confidence, results);
  }

  // A gesture, decoded while it is drawn and when the finger lifts.
  {
    const TouchData trace = demo::GestureTrace(layout, "world", 0.15f, 9);
    std::vector<ScoredCandidate> results;
    // GesturePrefix ends this half with a move instead of a lift, so the decoder sees a finger
    // still down.
    const int half = trace.touch_points_size() / 2;
    float confidence = Decode(&decoder, demo::GesturePrefix(trace, half), "<S> hello", &results);
    PrintResults(("Gesture for \"world\", first " + std::to_string(half) + " of " +
                  std::to_string(trace.touch_points_size()) + " points, after \"<S> hello\":")
                     .c_str(),
                 confidence, results);
    confidence = Decode(&decoder, trace, "<S> hello", &results);
    PrintResults("The same gesture, complete:", confidence, results);
  }

  // A word that the word list does not have, learnt by the personal model.
  {
    const std::string word = "lumivo";
    const TouchData taps = demo::NoisyTaps(layout, word, 0.2f, 4);
    std::vector<ScoredCandidate> results;
    float confidence = Decode(&decoder, taps, "<S>", &results);
    PrintResults(("Taps for \"" + word + "\", before learning it:").c_str(), confidence, results);
    // Recorded before teaching, so that a later success can be put down to the learning.
    const bool known_before = Contains(results, word);

    // The count goes up by one in context "<S>", the same context that both decodes and the count
    // query use.
    decoder.IncrementNgram(personal_path, word, "<S>", 1, static_cast<uint32_t>(time(nullptr)));
    std::printf("\nLearnt \"%s\" into the personal model (count %d).\n", word.c_str(),
                decoder.GetNgramCount(personal_path, word, "<S>"));
    // Reusing the same taps leaves the personal model as the only thing changed between the two
    // decodes.
    confidence = Decode(&decoder, taps, "<S>", &results);
    PrintResults(("The same taps for \"" + word + "\", after learning it:").c_str(), confidence,
                 results);
    const bool known_after = Contains(results, word);
    const bool flushed = decoder.FlushDynamicLm(personal_path);
    // st is reused for the saved file's size. If stat fails, only the message is lost; the exit
    // status depends on flushed.
    if (flushed && stat(personal_path.c_str(), &st) == 0) {
      std::printf("\nSaved the personal model: %s (%lld bytes).\n", personal_path.c_str(),
                  static_cast<long long>(st.st_size));
    }
    // Failing on known_before too keeps the test meaningful: a word that was already a candidate
    // proves nothing about learning.
    if (known_before || !known_after || !flushed) {
      std::fprintf(stderr, "ke_demo_decoder: the learnt word was not decoded as expected\n");
      return 1;
    }
  }
  return 0;
}
