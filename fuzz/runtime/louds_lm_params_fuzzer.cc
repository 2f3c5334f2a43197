// Arbitrary LoudsLmParams in a static model's file, applied to a small
// English decoder, which then decodes typed text.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "inputmethod/keyboard/decoder/internal/decoder_test_util.h"
#include "inputmethod/keyboard/decoder/runtime/android_decoder_wrapper.h"
#include "inputmethod/keyboard/decoder/runtime/decoder_assembly.h"
#include "inputmethod/keyboard/decoder/runtime/wrapper_test_util.h"
#include "inputmethod/keyboard/lm/louds/louds_lm.h"
#include "tools/louds/louds_model_builder.h"

namespace {

using namespace keyboard::decoder;  // NOLINT
namespace runtime = keyboard::decoder::runtime;
namespace util = keyboard::decoder::runtime::wrapper_test_util;

// A tiny ARPA model. "hello" and "help" share a prefix, so a typo has two close candidates, and
// the one bigram gives "world" a context.
constexpr char kArpa[] = "\\data\\\n\\1-grams:\n-1.0 <S>\n-3.0 hello\n-4.0 help\n-4.5 world\n"
                         "\\2-grams:\n-1.0 hello world\n\\end\\\n";

// Creates the directory on the first call and returns the same one for the rest of the process,
// falling back to /tmp if that fails. The pattern is a local array because mkdtemp writes the
// chosen name into it.
const std::string& TempDir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/louds_params_fuzz.XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made != nullptr ? made : "/tmp");
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  louds_tools::ModelOptions options;
  if (!options.params.ParseFromArray(data, static_cast<int>(size))) return 0;
  std::vector<louds_tools::NgramEntry> ngrams;
  std::string error, bytes;
  // The words and scores are constant, so inputs differ just in the parameters built into the
  // model.
  if (!louds_tools::ParseArpa(kArpa, std::exp(1.0), &ngrams, &error)) return 0;
  if (!louds_tools::BuildLoudsModel(ngrams, options, &bytes, &error)) return 0;
  auto wrapper = runtime::AssembleDecoder(util::EnglishDecoderParams(TempDir()));
  wrapper->SetKeyboardLayout(test_util::QwertyLayout());
  // A model that does not load ends the run, so decoding starts with a static model in place.
  if (!util::LoadStaticModel(wrapper.get(), TempDir() + "/params.lm", bytes)) return 0;
  // A personal model opened under the model's dynamic-model parameters.
  LanguageModelDescriptor personal;
  personal.set_type(LanguageModelDescriptor::TYPE_USER_HISTORY);
  personal.set_file_path(TempDir() + "/personal.dlm");
  wrapper->LoadLanguageModel(personal);
  // A word with a letter missing, an empty text, and a second word cut short that the bigram can
  // complete.
  for (const char* text : {"helo", "", "hello wor"}) {
    KeyboardDecoderRequest request;
    InputContext* context = request.mutable_input_context();
    TextSpan* span = context->add_spans();
    span->set_text(text);
    *span->mutable_touch_data() = test_util::Taps(test_util::QwertyLayout(), text);
    // The composing range covers the one span, 0 to 1 with the end exclusive; the start and the
    // selection indices keep their default of 0.
    context->set_end_of_composing_span_index(1);
    context->set_revertible_span_index(-1);
    request.set_max_candidates(5);
    request.set_num_scored_candidates(5);
    KeyboardDecoderResponse response;
    wrapper->Decode(request, &response);
  }
  // Flushed while the personal model is still loaded, then unloaded.
  wrapper->FlushPersonalizedData();
  wrapper->UnloadLanguageModel(personal);
  return 0;
}
