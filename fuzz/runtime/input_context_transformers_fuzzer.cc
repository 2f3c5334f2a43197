// Bytes become runtime switches, one transformer operation with its
// argument (a touch point, a count, a suggestion, streaming bytes) and an
// input context (its indices folded into range). Contexts that still fail
// the input-context validation are skipped, as the decoder wrapper rejects
// them; after the operation the context must validate again.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "corvane/proto/corvane_transcription.pb.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/runtime/commit_transformer.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/delete_transformer.h"
#include "inputmethod/keyboard/decoder/runtime/input_context_validation.h"
#include "inputmethod/keyboard/decoder/runtime/key_press_transformer.h"
#include "inputmethod/keyboard/decoder/runtime/keyboard_ui_updater.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils_test_util.h"
#include "inputmethod/keyboard/decoder/runtime/revert_transformer.h"
#include "inputmethod/keyboard/decoder/runtime/span_utils.h"
#include "inputmethod/keyboard/decoder/runtime/suggestion_transformer.h"
#include "inputmethod/keyboard/decoder/runtime/voice_transformer.h"

namespace {

using keyboard::decoder::InputContext;
using keyboard::decoder::KeyboardLayout;
using keyboard::decoder::KeyboardRuntimeParams;
using keyboard::decoder::TouchData;
using keyboard::decoder::TouchPoint;
namespace runtime = keyboard::decoder::runtime;
namespace span_utils = keyboard::decoder::runtime::span_utils;

// Maps v into [lo, hi] by modulo, so a value already in range comes back unchanged and still-valid
// indices survive. The width is computed in 64 bits because hi - lo + 1 may not fit an int. In C++
// the remainder takes the sign of the dividend, hence the added width and the second modulo:
// Fold(-3, 0, 4) has width 5, gets -3, then 2, and returns 2. Needs lo <= hi, since an empty range
// of width 0 would divide by zero.
int Fold(int64_t v, int lo, int hi) {
  const int64_t width = int64_t{hi} - lo + 1;
  return static_cast<int>(lo + ((v - lo) % width + width) % width);
}

// Folds each index into a range that depends on those folded before it, so the order matters: the
// composing range first, then the selection inside it, then the offsets inside the selected spans.
// An empty context first gets one span, as the range 0 to n - 1 would otherwise be empty. With 3
// spans and raw values 5, 0, 7, 7, the composing start becomes 2, its end 3, and both selection
// ends 2.
void FoldIndices(InputContext* c) {
  if (c->spans_size() == 0) c->add_spans();
  const int n = c->spans_size();
  const int cs = Fold(c->start_of_composing_span_index(), 0, n - 1);
  // The end is exclusive and at least cs + 1, so the composing range holds one span or more and ce
  // - 1 below is a valid upper bound for the selection.
  const int ce = Fold(c->end_of_composing_span_index(), cs + 1, n);
  const int ss = Fold(c->start_of_selection_span_index(), cs, ce - 1);
  const int es = Fold(c->end_of_selection_span_index(), ss, ce - 1);
  c->set_start_of_composing_span_index(cs);
  c->set_end_of_composing_span_index(ce);
  c->set_start_of_selection_span_index(ss);
  c->set_end_of_selection_span_index(es);
  // The upper bound is the length itself, not the length less one, as a cursor may stand after the
  // last codepoint. The start and end offsets are folded independently, so within one span the
  // start may land after the end.
  c->set_start_of_selection_character_index(Fold(c->start_of_selection_character_index(), 0,
                                                 span_utils::LengthInCodepoints(c->spans(ss))));
  c->set_end_of_selection_character_index(Fold(c->end_of_selection_character_index(), 0,
                                               span_utils::LengthInCodepoints(c->spans(es))));
  // The lower bound -1 keeps the value that names no span reachable.
  c->set_revertible_span_index(Fold(c->revertible_span_index(), -1, n - 1));
}

KeyboardLayout MakeLayout() {
  KeyboardLayout layout;
  for (const char code : std::string("abcdefghijklmnopqrstuvwxyz .,?!'-")) {
    layout.add_keys()->set_code(code);
  }
  // One key that can change its text, with two texts and an alternate, gives the dynamic rules
  // below something to work with.
  auto* key = layout.add_dynamic_keys();
  key->set_key_id(1);
  key->add_texts("a");
  key->add_texts("e");
  key->add_alternate_texts("(");
  // Each row holds a pattern, a rewrite and a replacement. Read as regular expressions, the second
  // row refers back to its group, doubling the "e", while the last is an unclosed group, so a
  // malformed pattern sits among well-formed ones.
  const char* const rules[][3] = {
      {"xa", "A", "b"}, {"(e)", "\\1\\1", "\\1"}, {"[0-9]a", "N", "n"}, {"(", "x", "x"}};
  for (const auto& r : rules) {
    auto* rule = layout.add_dynamic_rules();
    rule->set_pattern(r[0]);
    rule->set_rewrite(r[1]);
    rule->set_replacement(r[2]);
  }
  return layout;
}

// Holds one long-lived set of transformers sharing one language and one decoding context, so an
// operation works under the parameters set for the current input.
struct Runtime {
  Runtime() {
    keyboard::decoder::KeyboardLanguageParams params = runtime::language_test_util::EnglishParams();
    // The extra rule turns a final "ae" into the single letter æ, whose UTF-8 form is the two
    // bytes written here. It has to be added before the delegator is made from params.
    auto* rule = params.mutable_combination_rules()->add_rules();
    rule->set_pattern("ae$");
    rule->set_replacement("\xC3\xA6");
    language = runtime::language_test_util::NewDelegator(params, &decoding_context);
    key_press = std::make_unique<runtime::KeyPressTransformer>(
        keyboard::decoder::KeyboardDecoderParams(), language.get(), &decoding_context);
    key_press->SetKeyboardLayout(layout);
    // The index is built from the same layout that the default operation later passes along with
    // it; the two must match.
    runtime::BuildDynamicKeyIndex(layout, &index);
    commit = std::make_unique<runtime::CommitTransformer>(language.get(), &decoding_context,
                                                          nullptr);
    deleter = std::make_unique<runtime::DeleteTransformer>(&decoding_context);
    revert = std::make_unique<runtime::RevertTransformer>(&decoding_context);
    suggestion = std::make_unique<runtime::SuggestionTransformer>(language.get(),
                                                                  &decoding_context, nullptr);
    voice = std::make_unique<runtime::VoiceTransformer>(language.get(), &decoding_context);
  }

  // Declared before the objects that are handed its address, so it is constructed before them and
  // destroyed after them.
  runtime::DecodingContext decoding_context;
  std::unique_ptr<runtime::LanguageUtilsDelegator> language;
  // This initializer runs before the constructor's body, which already reads the layout.
  const KeyboardLayout layout = MakeLayout();
  runtime::DynamicKeyIndex index;
  std::unique_ptr<runtime::KeyPressTransformer> key_press;
  std::unique_ptr<runtime::CommitTransformer> commit;
  std::unique_ptr<runtime::DeleteTransformer> deleter;
  std::unique_ptr<runtime::RevertTransformer> revert;
  std::unique_ptr<runtime::SuggestionTransformer> suggestion;
  std::unique_ptr<runtime::VoiceTransformer> voice;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first input and kept for the life of the process, so setup is paid once. Runtime
  // parameters are set anew for each input.
  static Runtime* const r = new Runtime();
  FuzzedDataProvider input(data, size);

  KeyboardRuntimeParams params;
  params.set_enable_autocorrection(input.ConsumeBool());
  params.set_double_space_period(input.ConsumeBool());
  params.set_use_capitalization_mode(input.ConsumeBool());
  params.set_capitalization_mode(
      KeyboardRuntimeParams::CapitalizationMode(input.ConsumeIntegralInRange(0, 3)));
  params.set_disable_composing(input.ConsumeBool());
  params.set_move_typed_candidate_out(input.ConsumeBool());
  params.set_decode_mode(KeyboardRuntimeParams::DecodeMode(input.ConsumeIntegralInRange(0, 3)));
  params.set_space_after_suggestion(input.ConsumeBool());
  params.set_isolate_ltr_key_text(input.ConsumeBool());
  params.mutable_experiment_values()->set_bool_4(input.ConsumeBool());
  r->decoding_context.SetRuntimeParams(params);

  // Values 0 to 7 have their own case below and 8 falls to the default.
  const int operation = input.ConsumeIntegralInRange(0, 8);
  TouchData touch;
  TouchPoint* point = touch.add_touch_points();
  // The code and the text are each optional, so the touch point may carry both, one or neither.
  // The code may also be negative or no valid codepoint.
  if (input.ConsumeBool()) point->set_tapped_code(input.ConsumeIntegral<int32_t>());
  if (input.ConsumeBool()) point->set_tapped_text(input.ConsumeRandomLengthString(8));
  point->set_time(input.ConsumeIntegral<int32_t>());
  const int count = input.ConsumeIntegral<int32_t>();
  const int candidate_type = input.ConsumeIntegralInRange(0, 8);
  const int language_index = input.ConsumeIntegralInRange(-1, 3);
  const std::string text = input.ConsumeRandomLengthString(64);

  InputContext context;
  // The context takes the remaining bytes, so this must follow the other draws; anything consumed
  // later would get nothing from the input.
  if (!context.ParseFromString(input.ConsumeRemainingBytesAsString())) return 0;
  FoldIndices(&context);
  if (runtime::ValidateInputContext(context).code != runtime::kInputContextValid) return 0;

  switch (operation) {
    case 0:
      // Commit works on the context as the key press left it, so the pair is tested as a sequence
      // and validated once at the end.
      r->key_press->OnKeyPress(touch, &context);
      r->commit->Commit(&context);
      break;
    case 1:
      r->commit->Commit(&context);
      break;
    case 2: {
      // The count is folded to at most the number of codepoints present. With 5 codepoints, a
      // count of -1 has width 6 and becomes 5, a deletion of the whole text.
      const int total = span_utils::TotalLengthInCodepoints(context, 0, context.spans_size());
      r->deleter->Delete(&context, Fold(count, 0, total));
      break;
    }
    case 3:
      r->revert->Revert(&context);
      break;
    case 4:
      r->suggestion->ApplySuggestion(&context, candidate_type, text, language_index);
      break;
    case 5:
      r->commit->ApplyAutoCorrections(&context);
      r->voice->BeginVoiceInput(&context);
      break;
    case 6: {
      // Raw bytes, or a streaming context built from them.
      FuzzedDataProvider pieces(reinterpret_cast<const uint8_t*>(text.data()), text.size());
      std::string bytes;
      if (pieces.ConsumeBool()) {
        bytes = pieces.ConsumeRemainingBytesAsString();
      } else {
        corvane::transcription::StreamingInputContext streaming;
        const int spans = pieces.ConsumeIntegralInRange(0, 4);
        for (int i = 0; i < spans; ++i) {
          auto* span = streaming.add_spans();
          span->set_text(pieces.ConsumeRandomLengthString(12));
          span->set_is_final(pieces.ConsumeBool());
          if (pieces.ConsumeBool()) {
            auto* alternate_span = span->mutable_alternates()->add_spans();
            // A signed byte gives starts from -128 to 127, so an alternate may begin before its
            // span's text or beyond its end.
            alternate_span->set_start(pieces.ConsumeIntegral<int8_t>());
            alternate_span->add_alternates()->set_text(pieces.ConsumeRandomLengthString(6));
          }
        }
        bytes = streaming.SerializePartialAsString();
      }
      r->voice->ApplyStreamingContext(&context, bytes);
      break;
    }
    case 7:
      r->voice->EndVoiceInput(&context);
      break;
    default:
      runtime::MaybeUpdateKeyboardDynamicKeys(r->layout, r->index, &context);
      runtime::UpdateShiftState(*r->language, r->decoding_context, &context);
      runtime::ClearDynamicKeyOutputs(&context);
      break;
  }
  const runtime::InputContextValidation after = runtime::ValidateInputContext(context);
  // The context was valid before the switch, so a failure here comes from the operation. The
  // message is printed first because abort ends the process.
  if (after.code != runtime::kInputContextValid) {
    fprintf(stderr, "operation %d left an invalid context: %s\n", operation,
            after.message.c_str());
    abort();
  }
  return 0;
}
