// The decoder's runtime switches (KeyboardRuntimeParams) and the questions
// the rest of the runtime asks about them.
//
//   DecodingContext context;               // default parameters
//   context.SetRuntimeParams(params);      // replaces all of them at once
//   if (context.IsPersonalizationEnabled()) ...
//
// One instance per decoder, owned by the decoder wrapper and shared by plain
// pointer. The accessors read without a lock; SetRuntimeParams must not run
// at the same time as any other call on the same decoder. Absent
// sub-messages (experiment values, adaptation settings) read as their
// defaults. Virtual so that a component under test can be handed another
// answer for one switch.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_DECODING_CONTEXT_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_DECODING_CONTEXT_H_

#include <cstdint>

#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"

namespace keyboard {
namespace decoder {
namespace runtime {

class DecodingContext {
 public:
  DecodingContext() = default;
  DecodingContext(const DecodingContext&) = delete;
  DecodingContext& operator=(const DecodingContext&) = delete;
  virtual ~DecodingContext();

  // Copies the parameters in; fields absent from `params` read as defaults.
  virtual void SetRuntimeParams(const KeyboardRuntimeParams& params);

  virtual bool IsAutoCorrectionEnabled() const;
  // Whether the experiment values carry enable_multi_word_split at all.
  virtual bool HasExperimentMultiWordSettings() const;
  virtual bool ExperimentMultiWordSplit() const;
  virtual float ExperimentMultiWordStep() const;
  virtual bool ExperimentMultiWordCapitalize() const;
  virtual bool FilterTypedBadwords() const;
  virtual bool UseCapitalizationMode() const;
  // capitalization_mode, or 0 while use_capitalization_mode is off.
  virtual int32_t CapitalizationMode() const;
  virtual int32_t AutoCorrectionCaseMode() const;
  virtual bool ExperimentBool4() const;
  // enable_personalization, unless decode mode 3 turns it off.
  virtual bool IsPersonalizationEnabled() const;
  virtual bool DisableComposing() const;
  virtual bool PredictNextWords() const;
  virtual int32_t DecodeMode() const;
  virtual bool IsDecodeMode3() const;
  virtual bool MoveTypedCandidateOut() const;
  virtual bool MoveTypedCandidateOutGesture() const;
  virtual bool BackspaceDismissesSuggestions() const;
  virtual bool KeepEmojiPredictions() const;
  virtual bool ExperimentBool7() const;
  virtual bool DoubleSpacePeriod() const;
  virtual bool SpaceAfterSuggestion() const;
  virtual bool UseNativeInputContext() const;
  virtual int32_t MaxContextCodepoints() const;
  virtual int32_t MaxContextDepth() const;
  virtual int32_t PrunedContextCodepoints() const;
  virtual int32_t PrunedContextDepth() const;
  virtual bool IsolateLtrKeyText() const;
  virtual int32_t MinCodepointsBeforeCursor() const;
  virtual bool ReportSpanChanges() const;
  virtual bool KeepUnprunedInputContext() const;
  virtual int32_t MaxDebugInputContexts() const;
  virtual AdaptationSettings GetAdaptationSettings() const;
  virtual bool SuggestPrefixSearchMatches() const;
  virtual bool ExperimentBool8() const;

 private:
  KeyboardRuntimeParams params_;
};

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_DECODING_CONTEXT_H_
