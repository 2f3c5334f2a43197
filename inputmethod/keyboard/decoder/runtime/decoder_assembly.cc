/*
 * Turns the client's parameters into a registered decoder in three steps: check and build the
 * components, move them into a wrapper, add the wrapper under its language names. The components
 * are linked by raw pointers to shared objects, chiefly one decoding context and one language
 * delegator, so each object is created before those that borrow it. DecoderComponents holds the
 * owning pointers. Refused parameters come back as null through the steps, and nothing is
 * registered.
 */
#include "inputmethod/keyboard/decoder/runtime/decoder_assembly.h"

#include <utility>

#include "base/logging.h"
#include "inputmethod/keyboard/decoder/android/android_decoder.h"
#include "inputmethod/keyboard/decoder/base/decoders.h"
#include "inputmethod/keyboard/decoder/base/proto_store.h"
#include "inputmethod/keyboard/decoder/runtime/adaptation/span_evaluator.h"
#include "inputmethod/keyboard/decoder/runtime/input_context_store.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils.h"
#include "util/hash/crc.h"

namespace keyboard {
namespace decoder {
namespace runtime {

// Fields not set here keep their proto defaults, among them the n-gram order that
// BuildDecoderComponents passes to the user history learner.
android::AndroidDecoderParams DefaultAndroidDecoderParams() {
  android::AndroidDecoderParams params;
  DecoderParams* decoder = params.mutable_decoder_params();
  decoder->set_beam_size(150);
  decoder->set_max_num_results(20);
  decoder->mutable_tap_spatial_params()->set_completion_penalty(-4.0f);
  decoder->mutable_gesture_spatial_params()->set_allow_word_end(false);
  params.mutable_dynamic_lm_params()->set_unlearning_rate(2);
  return params;
}

std::vector<std::string> DecoderNames(const KeyboardDecoderParams& params) {
  std::vector<std::string> names;
  for (const KeyboardLanguageParams& language : params.language_params()) {
    // The hyphen is written even without a country: "en" and "US" give "en-US", "en" alone gives
    // "en-". Repeated languages give repeated names.
    names.push_back(language.language_code() + "-" + language.country_code());
  }
  return names;
}

std::unique_ptr<DecoderComponents> BuildDecoderComponents(const KeyboardDecoderParams& params) {
  // Client bytes: refused here rather than stopping at the checks below.
  if (params.language_params_size() == 0) {
    LOG(ERROR) << "No language_params entry in KeyboardDecoderParams";
    return nullptr;
  }
  for (const KeyboardLanguageParams& language : params.language_params()) {
    // Tests that the field is present, not that it has content: a code set to the empty string
    // passes.
    if (!language.has_language_code()) {
      LOG(ERROR) << "A language_params entry of KeyboardDecoderParams has no language_code";
      return nullptr;
    }
  }
  auto c = std::make_unique<DecoderComponents>();
  c->decoding_context = std::make_unique<DecodingContext>();
  // Borrowed by most of the objects below. It points at the heap object, not into the struct, so
  // it stays valid when AssembleDecoder moves the components.
  const DecodingContext* decoding_context = c->decoding_context.get();

  c->language_utils = std::make_unique<LanguageUtilsDelegator>();
  // Entry 0 exists because an empty list was refused above. The delegator needs its first language
  // set this way; the loop therefore starts at 1 and adds the others in the client's order.
  c->language_utils->SetFirstLanguage(
      std::make_unique<LanguageUtils>(params.language_params(0), decoding_context));
  for (int i = 1; i < params.language_params_size(); ++i) {
    c->language_utils->AddLanguage(
        std::make_unique<LanguageUtils>(params.language_params(i), decoding_context));
  }
  const LanguageUtilsInterface* language_utils = c->language_utils.get();

  const android::AndroidDecoderParams android_params = DefaultAndroidDecoderParams();

  // The state store and the evaluator are built as locals and then moved into the learner, which
  // owns both from then on.
  auto state_store = std::make_unique<adaptation::StateStore>(
      std::make_unique<ProtoStore>(CRC::Default(32, 0), ProtoStore::kAdaptationStateMagic),
      params.adaptation_state_directory());
  auto evaluator = std::make_unique<adaptation::InputContextEvaluator>(
      std::make_unique<adaptation::SpanEvaluatorFactory>(language_utils));
  c->adaptation_learner = std::make_unique<adaptation::AdaptationLearner>(std::move(state_store),
                                                                          std::move(evaluator));

  auto android_decoder = std::make_unique<android::AndroidDecoder>(android_params);
  // Taken before the move, which leaves the local pointer null. The object stays owned by the
  // components, while the commit and suggestion transformers borrow it through this pointer.
  android::AndroidDecoderInterface* decoder = android_decoder.get();
  c->android_decoder = std::move(android_decoder);

  c->key_press_transformer = std::make_unique<KeyPressTransformer>(
      KeyboardDecoderParams(), language_utils, decoding_context);
  c->delete_transformer = std::make_unique<DeleteTransformer>(decoding_context);
  c->revert_transformer = std::make_unique<RevertTransformer>(decoding_context);
  // Has to exist before the user history learner, which is given its raw pointer; created later,
  // get() would pass null.
  c->blacklist_assembly = std::make_unique<BlacklistAssembly>();
  // Refers into android_params, which lives until the function returns; the two values are read
  // from it just below.
  const android::DynamicLmParams& dynamic = android_params.dynamic_lm_params();
  c->user_history_learner = std::make_unique<UserHistoryLearner>(
      dynamic.max_ngram_order(), dynamic.unlearning_rate(), language_utils, decoding_context,
      c->blacklist_assembly.get());
  c->commit_transformer =
      std::make_unique<CommitTransformer>(language_utils, decoding_context, decoder);
  c->suggestion_transformer =
      std::make_unique<SuggestionTransformer>(language_utils, decoding_context, decoder);
  c->voice_transformer = std::make_unique<VoiceTransformer>(language_utils, decoding_context);
  c->input_context_store = std::make_unique<InputContextStore>(decoding_context);
  c->prefix_search_table_wrapper = std::make_unique<PrefixSearchTableWrapper>();
  return c;
}

std::unique_ptr<AndroidDecoderWrapper> AssembleDecoder(const KeyboardDecoderParams& params) {
  std::unique_ptr<DecoderComponents> components = BuildDecoderComponents(params);
  if (components == nullptr) return nullptr;
  // Moves the contents out of the struct, so the wrapper takes over ownership and only the emptied
  // struct is freed here.
  return std::make_unique<AndroidDecoderWrapper>(std::move(*components));
}

bool CreateOrResetDecoder(const KeyboardDecoderParams& params, Decoders* decoders) {
  std::unique_ptr<AndroidDecoderWrapper> wrapper = AssembleDecoder(params);
  // Leaves before `decoders` is touched, so a decoder already registered under one of these names
  // stays in place.
  if (wrapper == nullptr) return false;
  // One wrapper serves all the names. The checks passed by now guarantee at least one language, so
  // the list is not empty.
  decoders->Add(DecoderNames(params), std::move(wrapper));
  return true;
}

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
