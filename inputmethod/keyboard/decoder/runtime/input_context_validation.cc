/*
 * Checks that the indices of an input context fit its spans and each other, and turns error codes
 * and operation numbers into names. ValidateInputContext runs CheckIndices and, on a failure,
 * builds a message from the error name, the indices and the span types, without any of the typed
 * text. The checks depend on their order, because the later ones read spans whose indices the
 * earlier ones have proved to be in range. The functions keep no state between calls.
 */
#include "inputmethod/keyboard/decoder/runtime/input_context_validation.h"

#include "base/stringprintf.h"
#include "inputmethod/keyboard/decoder/runtime/span_utils.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

// Runs the checks in their order; the first that fails gives the code.
int CheckIndices(const InputContext& c) {
  const int n = c.spans_size();
  // Comes first, since every later check needs at least one span.
  if (n == 0) return kNoSpans;
  // A revert reads the span that the index names: below -1 names none.
  if (c.revertible_span_index() >= n || c.revertible_span_index() < -1) {
    return kRevertibleSpanGENumSpans;
  }
  const int composing_start = c.start_of_composing_span_index();
  const int composing_end = c.end_of_composing_span_index();
  // A start equal to n passes here but fails the next check: with n = 3 and start 3, the end would
  // have to be above 3 and at most 3.
  if (composing_start > n || composing_start < 0) return kComposingSpanStartGTNumSpans;
  // The end is exclusive and the range must hold at least one span, so with n = 3 the range 2 to 3
  // is the last span alone.
  if (composing_end <= composing_start || composing_end > n) return kComposingSpanEndLEStart;
  const int start_span = c.start_of_selection_span_index();
  const int end_span = c.end_of_selection_span_index();
  if (start_span >= n) return kSelectionSpanStartGENumSpans;
  // composing_start is at least 0 by now, so this also rejects a negative selection start.
  if (start_span < composing_start) return kSelectionSpanStartLTComposingSpanStart;
  if (start_span >= composing_end) return kSelectionSpanStartGEComposingSpanEnd;
  // Positions, not only spans: a selection reversed inside one span is as
  // wrong as one reversed across spans.
  if (end_span < start_span ||
      (end_span == start_span &&
       c.end_of_selection_character_index() < c.start_of_selection_character_index())) {
    return kSelectionSpanEndLTStart;
  }
  // composing_end is at most n, so once this passes both span indices can be used to read spans
  // below.
  if (end_span >= composing_end) return kSelectionSpanEndGEComposingSpanEnd;
  if (c.start_of_selection_character_index() < 0) return kSelectionCharStartLTZero;
  // A position equal to the length is valid: in "hel" the positions 0 to 3 are allowed, 3 being
  // the cursor after the last letter. Lengths count code points, not bytes.
  if (c.start_of_selection_character_index() > span_utils::LengthInCodepoints(c.spans(start_span))) {
    return kSelectionCharStartGTNumCodepoints;
  }
  if (c.end_of_selection_character_index() < 0) return kSelectionCharEndLTZero;
  if (c.end_of_selection_character_index() > span_utils::LengthInCodepoints(c.spans(end_span))) {
    return kSelectionCharEndGTNumCodepoints;
  }
  return kInputContextValid;
}

}  // namespace

InputContextValidation ValidateInputContext(const InputContext& c) {
  InputContextValidation result;
  result.code = CheckIndices(c);
  // A valid context leaves the message empty.
  if (result.code == kInputContextValid) return result;
  result.message = InputContextErrorName(result.code) + ": ";
  StringAppendF(&result.message,
                "num_spans: %d, revertible_span_index: %d\ncomposing: (%d, %d], "
                "selection_start: [%d, %d] selection_end: [%d, %d]\n",
                c.spans_size(), c.revertible_span_index(), c.start_of_composing_span_index(),
                c.end_of_composing_span_index(), c.start_of_selection_span_index(),
                c.start_of_selection_character_index(), c.end_of_selection_span_index(),
                c.end_of_selection_character_index());
  // Adds one bracket per span in order; with no spans nothing follows the indices.
  for (const TextSpan& span : c.spans()) StringAppendF(&result.message, "[%d]", span.span_type());
  return result;
}

// A name's position in the array is its code, so a new name must go in at the position of its
// code, or the names after it shift.
std::string InputContextErrorName(int code) {
  static const char* const kNames[] = {
      "kNone",
      "kNoSpans",
      "kRevertibleSpanGENumSpans",
      "kComposingSpanStartGTNumSpans",
      "kComposingSpanEndLEStart",
      "kSelectionSpanStartGENumSpans",
      "kSelectionSpanStartLTComposingSpanStart",
      "kSelectionSpanStartGEComposingSpanEnd",
      "kSelectionSpanEndLTStart",
      "kSelectionSpanEndGEComposingSpanEnd",
      "kSelectionCharStartLTZero",
      "kSelectionCharStartGTNumCodepoints",
      "kSelectionCharEndLTZero",
      "kSelectionCharEndGTNumCodepoints",
      "kFailedSerialization",
  };
  // The bound follows the array's size. It holds 15 names, so 14 is the last known code, and 15
  // gives "UNKNOWN_ERROR_CODE(15)".
  if (code >= 0 && code < static_cast<int>(sizeof(kNames) / sizeof(kNames[0]))) {
    return kNames[code];
  }
  return StringPrintf("UNKNOWN_ERROR_CODE(%d)", code);
}

// Takes a plain int, so a number outside the list is possible and is printed rather than treated
// as an error. The store puts these names into its log lines, and its tests match them, so a
// changed name breaks those tests.
std::string DecoderOperationName(int operation) {
  switch (operation) {
    case kCreateOrResetDecoder: return "CreateOrResetDecoder";
    case kSetRuntimeParams: return "SetRuntimeParams";
    case kSetKeyboardLayout: return "SetKeyboardLayout";
    case kGetLoudsLmContentVersion: return "GetLoudsLmContentVersion";
    case kLoadShortcutMap: return "LoadShortcutMap";
    case kLoadLanguageModel: return "LoadLanguageModel";
    case kUnloadLanguageModel: return "UnloadLanguageModel";
    case kFlushPersonalizedData: return "FlushPersonalizedData";
    case kDecodeTouch: return "DecodeTouch";
    case kDecodeGesture: return "DecodeGesture";
    case kCheckSpelling: return "CheckSpelling";
    case kFetchSuggestions: return "FetchSuggestions";
    case kSearchForTerm: return "SearchForTerm";
    case kSelectTextCandidate: return "SelectTextCandidate";
    case kForgetTextCandidate: return "ForgetTextCandidate";
    case kParseInputContext: return "ParseInputContext";
    case kPruneInputContext: return "PruneInputContext";
    case kScrubDeleteStart: return "ScrubDeleteStart";
    case kScrubDeleteFinish: return "ScrubDeleteFinish";
    case kRecapitalizeSelection: return "RecapitalizeSelection";
    case kProcessVoiceTranscription: return "ProcessVoiceTranscription";
    case kAbortComposing: return "AbortComposing";
    case kOverrideDecodedCandidates: return "OverrideDecodedCandidates";
    case kDecodeGestureEnd: return "DecodeGestureEnd";
    default: return StringPrintf("UNKNOWN_DECODER_OPERATIONS(%d)", operation);
  }
}

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
