// Checks that an input context's index fields describe positions inside its
// spans, before any component works on a context from outside.
//
//   const InputContextValidation result = ValidateInputContext(context);
//   if (result.code != kInputContextValid) LOG(ERROR) << result.message;
//
// The code travels in the responses' input-context error fields. Also here:
// the names of the decoder operations that the input-context store logs.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_INPUT_CONTEXT_VALIDATION_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_INPUT_CONTEXT_VALIDATION_H_

#include <string>

#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"

namespace keyboard {
namespace decoder {
namespace runtime {

// Validation codes, tested in this order.
enum InputContextError : int {
  kInputContextValid = 0,             // "kNone"
  kNoSpans = 1,
  kRevertibleSpanGENumSpans = 2,      // also below -1
  kComposingSpanStartGTNumSpans = 3,  // also below 0
  kComposingSpanEndLEStart = 4,       // also beyond the spans
  kSelectionSpanStartGENumSpans = 5,
  kSelectionSpanStartLTComposingSpanStart = 6,
  kSelectionSpanStartGEComposingSpanEnd = 7,
  kSelectionSpanEndLTStart = 8,       // the end position before the start
  kSelectionSpanEndGEComposingSpanEnd = 9,
  kSelectionCharStartLTZero = 10,
  kSelectionCharStartGTNumCodepoints = 11,
  kSelectionCharEndLTZero = 12,
  kSelectionCharEndGTNumCodepoints = 13,
  kFailedSerialization = 14,          // reported by callers, never by validation
};

struct InputContextValidation {
  int code = kInputContextValid;
  // Empty for a valid context; else the code's name and the context's index
  // fields and span types (no text).
  std::string message;
};

InputContextValidation ValidateInputContext(const InputContext& context);

// "kNone", "kNoSpans", ...; "UNKNOWN_ERROR_CODE(n)" for any other value.
std::string InputContextErrorName(int code);

// Decoder operations, as the store's log lines name them.
enum DecoderOperation : int {
  kCreateOrResetDecoder = 0,
  kSetRuntimeParams = 1,
  kSetKeyboardLayout = 2,
  kGetLoudsLmContentVersion = 3,
  kLoadShortcutMap = 4,
  kLoadLanguageModel = 5,
  kUnloadLanguageModel = 6,
  kFlushPersonalizedData = 7,
  kDecodeTouch = 8,
  kDecodeGesture = 9,
  kCheckSpelling = 10,
  kFetchSuggestions = 11,
  kSearchForTerm = 12,
  kSelectTextCandidate = 13,
  kForgetTextCandidate = 14,
  kParseInputContext = 15,
  kPruneInputContext = 16,
  kScrubDeleteStart = 17,
  kScrubDeleteFinish = 18,
  kRecapitalizeSelection = 19,
  kProcessVoiceTranscription = 20,
  kAbortComposing = 21,
  kOverrideDecodedCandidates = 23,
  kDecodeGestureEnd = 27,
};

// "DecodeTouch", ...; "UNKNOWN_DECODER_OPERATIONS(n)" for numbers without a
// name.
std::string DecoderOperationName(int operation);

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_INPUT_CONTEXT_VALIDATION_H_
