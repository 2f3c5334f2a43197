// Bytes become a ParseInputContextRequest (the three texts, the truncation
// flags and a previous context from outside); the parse must give a context
// that passes validation whenever it has spans, and the previous context is
// re-parsed for abbreviations as it came.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/input_context_parser.h"
#include "inputmethod/keyboard/decoder/runtime/input_context_validation.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils_delegator.h"

namespace {

namespace runtime = keyboard::decoder::runtime;

// An English-like language with automatic spaces and stand-alone
// punctuation.
keyboard::decoder::KeyboardLanguageParams Params() {
  keyboard::decoder::KeyboardLanguageParams params;
  params.set_language_code("en");
  params.set_space_before_characters("(");
  params.set_space_after_characters(".,!?)");
  params.set_standalone_characters(" \n.,!?()");
  params.set_extra_word_characters("'");
  params.set_word_joining_characters("-");
  params.set_sentence_end_characters(".!?");
  params.set_auto_space_enabled(true);
  params.add_abbreviations("mr");
  return params;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  static runtime::DecodingContext* decoding_context = [] {
    auto* context = new runtime::DecodingContext;
    keyboard::decoder::KeyboardRuntimeParams params;
    params.set_use_capitalization_mode(true);
    params.set_capitalization_mode(keyboard::decoder::KeyboardRuntimeParams::CapitalizationMode(1));
    context->SetRuntimeParams(params);
    return context;
  }();
  static runtime::LanguageUtilsDelegator* delegator = [] {
    auto* d = new runtime::LanguageUtilsDelegator;
    d->SetFirstLanguage(std::make_unique<runtime::LanguageUtils>(Params(), decoding_context));
    return d;
  }();
  static runtime::InputContextParser* parser =
      new runtime::InputContextParser(delegator, decoding_context);

  keyboard::decoder::ParseInputContextRequest request;
  request.ParseFromArray(data, static_cast<int>(size));
  const keyboard::decoder::InputContext context = parser->Parse(request);
  if (context.spans_size() > 0 && runtime::ValidateInputContext(context).code != 0) abort();
  keyboard::decoder::InputContext reparsed;
  parser->ReparseForAbbreviations(request.input_context(), &reparsed);
  // A parsed context as the previous one of the next parse.
  keyboard::decoder::ParseInputContextRequest again = request;
  *again.mutable_input_context() = context;
  const keyboard::decoder::InputContext second = parser->Parse(again);
  if (second.spans_size() > 0 && runtime::ValidateInputContext(second).code != 0) abort();
  return 0;
}
