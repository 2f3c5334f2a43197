/*
 * Builds a small English model from fixed word lists and installs it in a decoder. The lists
 * become ARPA text, the model writer turns that into LOUDS bytes, and LoadStaticModel writes them
 * to a file, maps it and hands the model to the wrapper. NewEnglishDecoder runs the whole chain
 * after assembling the decoder and setting its layout. Failures come back as an empty string,
 * false or null without the error text, so callers have to check the result.
 */
#include "inputmethod/keyboard/decoder/runtime/wrapper_test_util.h"

#include <cmath>
#include <sstream>
#include <utility>
#include <vector>

#include "base/file_util.h"
#include "inputmethod/keyboard/decoder/internal/decoder_test_util.h"
#include "inputmethod/keyboard/lm/louds/louds_lm.h"
#include "inputmethod/keyboard/lm/louds/louds_lm_adapter.h"
#include "inputmethod/keyboard/decoder/runtime/decoder_assembly.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils_test_util.h"
#include "tools/louds/louds_model_builder.h"
#include "tools/louds/prefix_table_builder.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace wrapper_test_util {
namespace {

// Most frequent first.
constexpr const char* kWords[] = {
    "the", "be", "to", "of", "and", "a", "in", "that", "have", "i", "it", "for", "not", "on",
    "with", "he", "as", "you", "do", "at", "this", "but", "his", "by", "from", "they", "we",
    "say", "her", "she", "or", "an", "will", "my", "one", "all", "would", "there", "their",
    "what", "so", "up", "out", "if", "about", "who", "get", "which", "go", "me", "when", "make",
    "can", "like", "time", "no", "just", "him", "know", "take", "people", "into", "year",
    "your", "good", "some", "could", "them", "see", "other", "than", "then", "now", "look",
    "only", "come", "its", "over", "think", "also", "back", "after", "use", "two", "how",
    "our", "work", "first", "well", "way", "even", "new", "want", "because", "any", "these",
    "give", "day", "most", "us", "is", "are", "was", "were", "been", "has", "had", "did",
    "hello", "help", "world", "cat", "car", "cart", "card", "care", "morning", "night",
    "thank", "thanks", "yes", "today", "tomorrow", "keyboard", "key", "keys", "phone", "text",
    "type", "typing", "test", "testing", "tested", "word", "words", "love", "little", "live",
    "read", "red", "run", "running", "same", "sea", "seen", "send", "sent", "home", "house",
    "hope", "here", "hear", "heard", "great", "right", "left", "long", "last", "let", "lot",
    "man", "many", "much", "must", "need", "never", "next", "nice", "old", "open", "own",
    "part", "place", "point", "put", "real", "said", "should", "small", "still", "such",
    "sure", "tell", "thing", "things", "through", "too", "under", "very", "week", "where",
    "while", "why", "without", "write", "wrong", "yet", "young", "book", "books", "call",
    "called", "city", "close", "country", "door", "down", "end", "eye", "face", "fact", "far",
    "feel", "few", "find", "friend", "game", "girl", "got", "group", "hand", "hard", "head",
    "high", "idea", "job", "kind", "late", "life", "line", "mean", "might", "money", "name",
    "number", "off", "often", "paper", "party", "play", "power", "problem", "question",
    "room", "school", "side", "start", "state", "story", "student", "system", "team",
    "water", "woman", "www", "2nd", "20th", "2day", "mr", "dr", "ok", "okay"};

// Each word used here also has a 1-gram line: most come from kWords, while EnglishArpa writes
// those of <S> and "york" itself. Keep that true when adding a pair.
constexpr const char* kBigrams[][2] = {
    {"<S>", "the"},   {"<S>", "i"},       {"<S>", "hello"}, {"the", "cat"},
    {"the", "world"}, {"hello", "world"}, {"good", "morning"}, {"good", "night"},
    {"thank", "you"}, {"i", "have"},      {"i", "think"},   {"it", "is"},
    {"is", "a"},      {"of", "the"},      {"in", "the"},    {"to", "be"},
    {"see", "you"},   {"you", "are"},     {"new", "york"},  {"how", "are"}};

}  // namespace

std::string EnglishArpa() {
  std::ostringstream arpa;
  // No "ngram 1=" counts follow the data header, so words can be added without updating a total.
  arpa << "\\data\\\n\\1-grams:\n";
  // The last column of a 1-gram is its back-off weight. "york" and </S> have none, as neither
  // starts a bigram.
  arpa << "-1.0 <S> -0.5\n-2.0 </S>\n-6.0 york\n";
  const int count = static_cast<int>(sizeof(kWords) / sizeof(kWords[0]));
  for (int i = 0; i < count; ++i) {
    // Spreads the words evenly from -3 for "the" down to just above -9 for the last one, so the
    // list order alone sets the probabilities. Halfway through the list a word gets about -6, the
    // value of "york". Adding a word shifts the values of the others. The 6.0 makes the division a
    // floating-point one; with integers, i / count would be 0 for every word.
    arpa << -(3.0 + 6.0 * i / count) << " " << kWords[i] << " -0.3\n";
  }
  arpa << "\\2-grams:\n";
  for (const auto& bigram : kBigrams) arpa << "-1.0 " << bigram[0] << " " << bigram[1] << "\n";
  arpa << "\\end\\\n";
  return arpa.str();
}

std::string BuildEnglishModel(const keyboard::lm::LoudsLmParams& params) {
  std::vector<louds_tools::NgramEntry> ngrams;
  std::string error;
  // Passes e as the logarithm base because EnglishArpa writes natural logarithms; ARPA files
  // customarily use base 10.
  if (!louds_tools::ParseArpa(EnglishArpa(), std::exp(1.0), &ngrams, &error)) return "";
  louds_tools::ModelOptions options;
  options.params = params;
  options.prefix_log_probs = true;
  std::string bytes;
  if (!louds_tools::BuildLoudsModel(ngrams, options, &bytes, &error)) return "";
  return bytes;
}

// Lines that do not parse and entries the builder refuses both give "", so a caller cannot tell
// the two apart.
std::string BuildPrefixTable(const std::string& lines) {
  std::vector<louds_tools::PrefixTableEntry> entries;
  std::string error, bytes;
  if (!louds_tools::ParsePrefixTableEntries(lines, &entries, &error)) return "";
  if (!louds_tools::BuildPrefixSearchTable(entries, &bytes, &error)) return "";
  return bytes;
}

KeyboardDecoderParams EnglishDecoderParams(const std::string& adaptation_directory) {
  KeyboardDecoderParams params;
  *params.add_language_params() = language_test_util::EnglishParams();
  params.set_adaptation_state_directory(adaptation_directory);
  return params;
}

// Both failure returns come before the first call on `wrapper`, so a failed load leaves it
// unchanged. The bad words and parameters are read through `model`, which therefore must happen
// before the adapter takes it over: after the move the pointer is null.
bool LoadStaticModel(AndroidDecoderWrapper* wrapper, const std::string& path,
                     const std::string& bytes) {
  if (!WriteFileAtomically(path, bytes.data(), bytes.size())) return false;
  auto model = std::make_unique<keyboard::lm::louds::LoudsLm>();
  // The length is passed as a 32-bit signed integer, so a model has to stay below 2^31 bytes.
  if (!model->MapFromFile(path, 0, static_cast<int32_t>(bytes.size()))) return false;
  const auto& badwords = model->params().badwords();
  // Copies the words out of the model's parameters into a vector of its own.
  wrapper->AddBadwords(std::vector<std::string>(badwords.begin(), badwords.end()));
  wrapper->ApplyLoudsLmParams(*model);
  auto adapter = std::make_unique<lm::LoudsLmAdapter>(std::move(model));
  // Fetched ahead of the call below, which also moves `adapter`. Arguments are evaluated in no
  // fixed order, so calling adapter->lexicon() there could go through a pointer already emptied.
  // Moving the unique_ptr does not move the adapter itself, so this pointer still refers to the
  // same lexicon.
  const LexiconInterface* lexicon = adapter->lexicon();
  LanguageModelDescriptor descriptor;
  descriptor.set_type(LanguageModelDescriptor::TYPE_STATIC_LOUDS);
  descriptor.set_file_path(path);
  wrapper->AddLoudsLanguageModel(descriptor, lexicon, std::move(adapter));
  return true;
}

// `directory` serves twice, as the adaptation state directory and as the place of en.lm. A second
// call with the same directory writes en.lm again, so tests that run side by side need separate
// ones.
std::unique_ptr<AndroidDecoderWrapper> NewEnglishDecoder(const std::string& directory) {
  std::unique_ptr<AndroidDecoderWrapper> wrapper =
      AssembleDecoder(EnglishDecoderParams(directory));
  if (wrapper == nullptr) return nullptr;
  wrapper->SetKeyboardLayout(test_util::QwertyLayout());
  // If the model does not load, the assembled wrapper is destroyed on return and the caller gets
  // null, never a decoder without its model.
  if (!LoadStaticModel(wrapper.get(), directory + "/en.lm", BuildEnglishModel())) return nullptr;
  return wrapper;
}

// `native_context` changes one field only; the context limits are set either way. Each pruned
// limit is half its maximum: 500 of 1000 code points and 10 of 20 levels.
KeyboardRuntimeParams RuntimeParams(bool native_context) {
  KeyboardRuntimeParams params;
  params.set_enable_autocorrection(true);
  params.set_enable_personalization(true);
  params.set_predict_next_words(true);
  params.set_use_native_input_context(native_context);
  params.set_max_context_codepoints(1000);
  params.set_max_context_depth(20);
  params.set_pruned_context_codepoints(500);
  params.set_pruned_context_depth(10);
  return params;
}

}  // namespace wrapper_test_util
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
