// The request-level keyboard decoder: owns every component of one decoder
// and implements every operation that the application asks of it, each from
// a request message into a response message.
//
//   std::unique_ptr<AndroidDecoderWrapper> wrapper = AssembleDecoder(params);
//   wrapper->SetKeyboardLayout(layout);
//   wrapper->LoadLanguageModel(descriptor);
//   KeyboardDecoderResponse response;
//   wrapper->Decode(request, &response);
//
// Requests are outside input: a request that would break a precondition (a
// key press without exactly one touch point, a suggestion press without an
// action, voice input or a candidate override while the client keeps the
// input context, a descriptor without a file) is refused with an ERROR line
// and changes nothing.
//
// Locking: configuration (layout, runtime parameters, badwords, static-model
// parameters, model loading and unloading, shortcut map) holds the wrapper's
// lock as writer; every other operation holds it as reader, so they run at
// once on several threads. The components lock themselves.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_ANDROID_DECODER_WRAPPER_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_ANDROID_DECODER_WRAPPER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "inputmethod/keyboard/decoder/android/android_decoder_interface.h"
#include "inputmethod/keyboard/decoder/base/rwmutex.h"
#include "inputmethod/keyboard/decoder/internal/scored_candidate.h"
#include "inputmethod/keyboard/decoder/lm/prefixsearch/prefix_search_table_wrapper.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/proto/keyboard.pb.h"
#include "inputmethod/keyboard/decoder/runtime/adaptation/adaptation_learner.h"
#include "inputmethod/keyboard/decoder/runtime/blacklist_assembly.h"
#include "inputmethod/keyboard/decoder/runtime/commit_transformer.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/delete_transformer.h"
#include "inputmethod/keyboard/decoder/runtime/input_context_parser.h"
#include "inputmethod/keyboard/decoder/runtime/input_context_store_interface.h"
#include "inputmethod/keyboard/decoder/runtime/key_overlap_utils.h"
#include "inputmethod/keyboard/decoder/runtime/key_press_transformer.h"
#include "inputmethod/keyboard/decoder/runtime/keyboard_ui_updater.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils_delegator.h"
#include "inputmethod/keyboard/decoder/runtime/revert_transformer.h"
#include "inputmethod/keyboard/decoder/runtime/suggestion_transformer.h"
#include "inputmethod/keyboard/decoder/runtime/user_history_learner.h"
#include "inputmethod/keyboard/decoder/runtime/voice_transformer.h"

namespace keyboard {
namespace lm {
namespace louds {
class LoudsLm;
}  // namespace louds
}  // namespace lm
namespace decoder {
namespace runtime {

// Everything a wrapper owns, built by the decoder assembly
// (decoder_assembly.h). The components that use the delegator, the decoding
// context, the Android decoder or the blacklist assembly hold plain
// pointers to these same objects.
struct DecoderComponents {
  std::unique_ptr<android::AndroidDecoderInterface> android_decoder;
  std::unique_ptr<LanguageUtilsDelegator> language_utils;
  std::unique_ptr<KeyPressTransformerInterface> key_press_transformer;
  std::unique_ptr<CommitTransformerInterface> commit_transformer;
  std::unique_ptr<DeleteTransformerInterface> delete_transformer;
  std::unique_ptr<RevertTransformerInterface> revert_transformer;
  std::unique_ptr<SuggestionTransformerInterface> suggestion_transformer;
  std::unique_ptr<VoiceTransformerInterface> voice_transformer;
  std::unique_ptr<UserHistoryLearnerInterface> user_history_learner;
  std::unique_ptr<BlacklistAssembly> blacklist_assembly;
  std::unique_ptr<InputContextStoreInterface> input_context_store;
  std::unique_ptr<DecodingContext> decoding_context;
  std::unique_ptr<adaptation::AdaptationLearnerInterface> adaptation_learner;
  std::unique_ptr<PrefixSearchTableWrapperInterface> prefix_search_table_wrapper;
};

class AndroidDecoderWrapper {
 public:
  // Fatal "'language_utils' Must be non NULL" / "'decoding_context' Must be
  // non NULL" without the delegator or the decoding context, and the same
  // form for every other component.
  explicit AndroidDecoderWrapper(DecoderComponents components);
  AndroidDecoderWrapper(const AndroidDecoderWrapper&) = delete;
  AndroidDecoderWrapper& operator=(const AndroidDecoderWrapper&) = delete;
  // Writes nothing.
  virtual ~AndroidDecoderWrapper();

  // ---- Configuration (writer lock) ----
  // Key codes become lower case; the layout goes to the decoder, the
  // key-press transformer, the key-overlap utility and the dynamic keys.
  virtual void SetKeyboardLayout(const KeyboardLayout& layout);
  virtual void SetRuntimeParams(const KeyboardRuntimeParams& params);
  virtual void AddBadwords(const std::vector<std::string>& badwords);
  // The parameters of a static model just loaded: decoder parameters,
  // thresholds, multi-word settings and, for content versions after
  // 20160401, the model's language.
  virtual void ApplyLoudsLmParams(const keyboard::lm::louds::LoudsLm& model);
  virtual void AddLoudsLanguageModel(const LanguageModelDescriptor& descriptor,
                                     const LexiconInterface* lexicon,
                                     std::unique_ptr<LanguageModelInterface> model);
  // Blacklists (type 7), prefix-search tables (15) and dynamic models (any
  // other type but 1). False when nothing was loaded.
  virtual bool LoadLanguageModel(const LanguageModelDescriptor& descriptor);
  virtual void UnloadLanguageModel(const LanguageModelDescriptor& descriptor);
  // Flushes the user history, the blacklists and the adaptation state, all
  // three every time; true when each succeeded. The user-history part fails
  // when no user-history model is loaded, the adaptation part when the
  // learner has no locale.
  virtual bool FlushPersonalizedData();

  // ---- Editing operations (reader lock) ----
  virtual void OnKeyPress(const KeyPressRequest& request, KeyPressResponse* response);
  virtual void RecapitalizeSelection(const RecapitalizeSelectionRequest& request,
                                     RecapitalizeSelectionResponse* response);
  virtual void OnScrubDelete(const ScrubDeleteRequest& request, ScrubDeleteResponse* response);
  virtual void OnSuggestionPress(const SuggestionPressRequest& request,
                                 SuggestionPressResponse* response);
  virtual void OnVoiceTranscription(const VoiceTranscriptionRequest& request,
                                    VoiceTranscriptionResponse* response);
  virtual void Decode(const KeyboardDecoderRequest& request, KeyboardDecoderResponse* response);
  virtual void CheckSpelling(const CheckSpellingRequest& request,
                             CheckSpellingResponse* response);
  virtual std::vector<std::string> GetLanguageModelsContainingTerm(const std::string& term);
  virtual void LearnFromSpans(const InputContext& old_context, const InputContext& new_context,
                              DecoderResponseMetadata* metadata);
  virtual void AddUserHistoryPredictions(const InputContext& context,
                                         DecoderResponseMetadata* metadata, bool flag);
  virtual void ParseInputContext(const ParseInputContextRequest& request,
                                 ParseInputContextResponse* response);
  virtual void PruneInputContext(const PruneInputContextRequest& request,
                                 PruneInputContextResponse* response);
  virtual void LoadShortcutMap(const ShortcutMap& shortcut_map);
  virtual void AbortComposing(const AbortComposingRequest& request,
                              AbortComposingResponse* response);
  virtual void GetDebugState(GetDebugStateResponse* response);

  void IdentifyLanguage(const LanguageIdentificationRequest& request,
                        LanguageIdentificationResponse* response);
  void OverrideDecodedCandidates(const OverrideDecodedCandidatesRequest& request,
                                 OverrideDecodedCandidatesResponse* response);
  void GetBlacklistedWords(GetBlacklistedWordsResponse* response);
  void GetDebugInputContext(GetDebugInputContextResponse* response);
  void GetInputContext(const GetInputContextRequest& request, GetInputContextResponse* response);

  // ---- Helpers of the operations, public for their tests ----
  // The words before span `count`, joined by spaces, with "<S>" at sentence
  // starts.
  std::string BuildLmContext(const InputContext& context, int count, bool lower_case) const;
  // `text` cased for the cursor position of `context`.
  std::string CaseForContext(const std::string& text, const InputContext& context,
                             bool at_start) const;
  // Bit 1 << type for each type of loaded model that knows a word of
  // `text`; the second form falls back to the lower case.
  int32_t LmTypeMask(const std::string& text);
  int32_t LmTypeMaskWithLowerCase(const std::string& text);
  bool IsKnownWord(const std::string& text);
  bool IsBlacklistedText(const std::string& text);
  // Adds the compound of a two-word result; true when one was added.
  bool SplitMultiWordResults(std::vector<ScoredCandidate>* results, bool use_capitalize,
                             float step) const;

  // The current decode settings, for tests.
  struct DecodeSettings {
    float confidence_threshold = 0.45f;
    float second_confidence_threshold = -1.0f;
    float literal_preference_gap = 0.0f;
    bool multi_word_split = false;
    bool multi_word_capitalize = false;
    float multi_word_step = 0.0f;
  };
  DecodeSettings decode_settings();
  // The loaded descriptors by type.
  std::map<int32_t, std::vector<LanguageModelDescriptor>> loaded_models();
  const LanguageUtilsDelegator& language_utils() const { return *language_utils_; }

 private:
  struct Shortcut {
    std::string expansion;
    bool flag = false;
  };
  // The texts merged into a candidate: its display text first, then the raw
  // result texts.
  using TextLists = std::vector<std::vector<std::string>>;

  // Shared head of the editing operations: the old context, or false when
  // the request ends (stale, invalid). `error` receives the validation code.
  bool GetOldContext(int operation, const InputContext* request_context,
                     const DecoderRequestMetadata& metadata, InputContext* old_context,
                     int32_t* error, ClientDiff* stale_diff);
  // Shared tail: the store's update (native context) and the span
  // instrumentation, or the new context into `response_context`.
  void StoreCommit(int operation, const InputContext& old_context,
                   const InputContext& new_context, const DecoderRequestMetadata& metadata,
                   bool flag, DecoderResponseMetadata* response_metadata, ClientDiff* client_diff,
                   InputContext* response_context);
  void ReportSpanChanges(const InputContext& old_context, const InputContext& new_context,
                         DecoderResponseMetadata* metadata) const;
  void LearnFromSpansLocked(const InputContext& old_context, const InputContext& new_context,
                            DecoderResponseMetadata* metadata);
  void AddUserHistoryPredictionsLocked(const InputContext& context,
                                       DecoderResponseMetadata* metadata, bool flag);
  void UpdateKeyboardDynamicKeys(InputContext* context) const;
  bool IsDecodable(const TouchData& touch_data) const;
  bool PreferLowerCaseVariant(const std::vector<ScoredCandidate>& results,
                              const std::string& typed) const;
  bool MayAutoCorrect(const std::string& typed, const std::string& candidate,
                      bool sentence_start) const;
  void FillDecodedSpanCandidates(const std::vector<ScoredCandidate>& results, int limit,
                                 int scored_count, int span_index,
                                 const std::string& composing_text, const std::string& lm_context,
                                 bool literal, float confidence, bool instrument, bool fixed,
                                 InputContext* context, DecoderResponseMetadata* metadata);
  void AddLmScores(TextSpan* span, const std::string& lm_context, const TextLists& texts,
                   int scored_count);
  void MoveTypedCandidateOut(InputContext* context) const;
  void FillPrefixSearchSuggestions(const InputContext& context, ClientDiff* client_diff);
  void ForgetSuggestion(const std::string& text, InputContext* context);
  // Selects the scrubbed text before the selection end.
  void SelectScrubbedText(int count, InputContext* context) const;

  // Members, in the order in which they are built; destroyed in reverse.
  const std::unique_ptr<android::AndroidDecoderInterface> android_decoder_;
  const std::unique_ptr<LanguageUtilsDelegator> language_utils_;
  const std::unique_ptr<KeyPressTransformerInterface> key_press_transformer_;
  const std::unique_ptr<CommitTransformerInterface> commit_transformer_;
  const std::unique_ptr<DeleteTransformerInterface> delete_transformer_;
  const std::unique_ptr<RevertTransformerInterface> revert_transformer_;
  const std::unique_ptr<SuggestionTransformerInterface> suggestion_transformer_;
  const std::unique_ptr<VoiceTransformerInterface> voice_transformer_;
  const std::unique_ptr<UserHistoryLearnerInterface> user_history_learner_;
  const std::unique_ptr<BlacklistAssembly> blacklist_assembly_;
  const std::unique_ptr<InputContextStoreInterface> input_context_store_;
  const std::unique_ptr<DecodingContext> decoding_context_;
  // No language identifier is ever loaded.
  std::unique_ptr<int> language_identifier_;
  KeyboardLayout keyboard_layout_;
  DynamicKeyIndex dynamic_key_index_;
  std::map<int32_t, std::vector<LanguageModelDescriptor>> loaded_models_;
  InputContextParser input_context_parser_;
  KeyOverlapUtils key_overlap_utils_;
  std::map<std::string, Shortcut> shortcuts_;
  const std::unique_ptr<adaptation::AdaptationLearnerInterface> adaptation_learner_;
  const std::unique_ptr<PrefixSearchTableWrapperInterface> prefix_search_table_wrapper_;
  DecodeSettings settings_;
  // The path registered with the user-history learner under id 0, empty
  // when none.
  std::string user_history_path_;
  // Writer for configuration, reader for everything else.
  RWMutex mu_;
};

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_ANDROID_DECODER_WRAPPER_H_
