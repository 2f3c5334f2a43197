/*
 * Commits the composing spans of an input context. Commit is the entry: it tidies the spans, gives
 * ids to earlier ones and moves the composing start past them, then branches on the last composing
 * span into gesture handling, separator handling or automatic spacing alone. The steps share the
 * context, and inserted or removed spans shift its indices, so the composing range is read from it
 * again after such changes. A span whose text is replaced by a correction or a gesture candidate
 * keeps its former state in original_span, and revertible_span_index tells which span a revert
 * should restore.
 */
#include "inputmethod/keyboard/decoder/runtime/commit_transformer.h"

#include <algorithm>
#include <cstdint>

#include "base/logging.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils_interface.h"
#include "inputmethod/keyboard/decoder/runtime/span_utils.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

// Callers pass raw span_type numbers, so these must stay in step with the enum.
bool IsOneOf(int type, std::initializer_list<int> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

void AssignIdIfNone(InputContext* input_context, int index) {
  // Id 0 stands for no id. An id once given is kept, so repeated commits do not renumber a span.
  if (input_context->spans(index).span_id() != 0) return;
  const int32_t id = span_utils::NextSpanId(input_context);
  input_context->mutable_spans(index)->set_span_id(id);
}

void SetCursor(InputContext* input_context, int span_index, int character_index) {
  input_context->set_start_of_selection_span_index(span_index);
  input_context->set_start_of_selection_character_index(character_index);
  input_context->set_end_of_selection_span_index(span_index);
  input_context->set_end_of_selection_character_index(character_index);
}

// The composing range starts after span `index`, but never after the
// selection start: a cursor in a committed span keeps it composing.
void MoveComposingStartPast(InputContext* input_context, int index) {
  // With index 2 and the selection starting in span 5, composing starts at 3; with the selection
  // starting in span 1, it starts at 1.
  input_context->set_start_of_composing_span_index(
      std::min(index + 1, input_context->start_of_selection_span_index()));
}

// Drops spans with empty text before the composing range. The indices after
// each one move down; the revertible span follows its span (none when it is
// the one dropped), so that a later revert finds it.
void RemoveEmptySpansBeforeComposing(InputContext* input_context) {
  const int start =
      std::min(input_context->start_of_composing_span_index(), input_context->spans_size());
  // Goes from high to low, so a deletion shifts only spans already visited.
  for (int i = start - 1; i >= 0; --i) {
    if (!input_context->spans(i).text().empty()) continue;
    input_context->mutable_spans()->DeleteSubrange(i, 1);
    input_context->set_start_of_composing_span_index(
        input_context->start_of_composing_span_index() - 1);
    input_context->set_end_of_composing_span_index(input_context->end_of_composing_span_index() -
                                                   1);
    input_context->set_start_of_selection_span_index(
        input_context->start_of_selection_span_index() - 1);
    input_context->set_end_of_selection_span_index(input_context->end_of_selection_span_index() -
                                                   1);
    // Dropping span 1 turns a revertible index of 3 into 2, and an index below the dropped span
    // stays as it is.
    const int32_t revertible = input_context->revertible_span_index();
    if (revertible == i) {
      input_context->set_revertible_span_index(-1);
    } else if (revertible > i) {
      input_context->set_revertible_span_index(revertible - 1);
    }
  }
}

}  // namespace

CommitTransformer::CommitTransformer(const LanguageUtilsInterface* language_utils,
                                     const DecodingContext* decoding_context,
                                     android::AndroidDecoderInterface* decoder)
    : language_utils_(CHECK_NOTNULL(language_utils)),
      decoding_context_(CHECK_NOTNULL(decoding_context)),
      decoder_(decoder) {}

CommitTransformer::~CommitTransformer() = default;

bool CommitTransformer::IsStandaloneCodepoint(int32_t codepoint) const {
  return language_utils_->IsStandaloneCodepoint(codepoint);
}

bool CommitTransformer::IsSentenceEndCodepoint(int32_t codepoint) const {
  return language_utils_->IsSentenceEndCodepoint(codepoint);
}

// Empty text counts as a word, so the blank span that StartNextWord adds is not marked as a
// non-word.
bool CommitTransformer::IsWordOrSeparator(const TextSpan& span) const {
  return span.is_separator() || span.text().empty() || language_utils_->IsWord(span.text());
}

void CommitTransformer::Commit(InputContext* input_context) {
  CHECK_NOTNULL(input_context);
  language_utils_->JoinAbbreviationsAndWords(input_context);
  RemoveEmptySpansBeforeComposing(input_context);

  // Read only after the empty spans are gone, since each removal lowers both indices.
  const int end = input_context->end_of_composing_span_index();
  const int start = input_context->start_of_composing_span_index();
  // Widened before the subtraction, so that it cannot overflow. The checks demand a non-empty
  // range within the spans: start 2 and end 3 pass, while start 2 and end 2 give 1, below the
  // start, and end the process.
  const int64_t last_composing_span_index = int64_t{end} - 1;
  CHECK(last_composing_span_index < input_context->spans_size());
  CHECK(last_composing_span_index >= start);

  // Voice spans are committed like gestures: those before the last composing
  // span leave the composing range.
  bool unnumbered_voice_span = false;
  for (int i = start; i < end; ++i) {
    const TextSpan& span = input_context->spans(i);
    if (span.span_type() == TextSpan::SPAN_TYPE_COMMITTED_GESTURE && span.span_id() == 0) {
      unnumbered_voice_span = true;
    }
  }
  if (unnumbered_voice_span) {
    int last_voice = -1;
    // Stops short of the last span, which stays composing even if it is the unnumbered one found
    // above. With start 1, end 4 and voice spans at 2 and 3, span 2 gets an id and composing
    // starts at 3, unless the selection starts earlier.
    for (int i = start; i <= end - 2; ++i) {
      if (input_context->spans(i).span_type() != TextSpan::SPAN_TYPE_COMMITTED_GESTURE) continue;
      AssignIdIfNone(input_context, i);
      last_voice = i;
    }
    if (last_voice >= 0) MoveComposingStartPast(input_context, last_voice);
  }

  const int last_index = end - 1;
  {
    // Read again, because the voice step may have moved it. A final separator is left out here, as
    // StartNextWord numbers the words before it and moves the range.
    const int range_start = input_context->start_of_composing_span_index();
    if (!input_context->spans(last_index).is_separator() && end - range_start > 1) {
      int last_committed = -1;
      for (int i = range_start; i < last_index; ++i) {
        if (!IsOneOf(input_context->spans(i).span_type(), {2, 3, 4, 11})) continue;
        AssignIdIfNone(input_context, i);
        last_committed = i;
      }
      if (last_committed >= 0) MoveComposingStartPast(input_context, last_committed);
    }
  }

  TextSpan* last = input_context->mutable_spans(last_index);
  // Touch points settle the type before the branches below depend on it; edited and voice spans
  // keep theirs.
  if (last->span_type() != TextSpan::SPAN_TYPE_EDITED &&
      last->span_type() != TextSpan::SPAN_TYPE_COMMITTED_GESTURE &&
      last->touch_data().touch_points_size() > 0) {
    last->set_span_type(last->touch_data().is_gesture() ? TextSpan::SPAN_TYPE_GESTURE
                                                        : TextSpan::SPAN_TYPE_TYPED);
  }

  if (last->span_type() == TextSpan::SPAN_TYPE_GESTURE) {
    CommitGesture(input_context);
  } else if (last->is_separator()) {
    // StartNextWord must come last: it leaves only a new blank span composing, and
    // ApplyAutoCorrections, which looks only at the composing range, would no longer find the
    // typed word.
    AutoSpaceBeforeLastSpan(input_context);
    ApplyAutoCorrections(input_context);
    StartNextWord(input_context);
  } else {
    AutoSpaceBeforeLastSpan(input_context);
  }

  for (TextSpan& span : *input_context->mutable_spans()) {
    if (!IsWordOrSeparator(span)) {
      span.set_is_non_word(true);
    } else if (span.is_non_word()) {
      span.clear_is_non_word();
    }
  }
}

void CommitTransformer::ApplyAutoCorrections(InputContext* input_context) {
  CHECK_NOTNULL(input_context);
  if (!decoding_context_->IsAutoCorrectionEnabled()) return;
  const int size = input_context->spans_size();
  const int start = std::clamp(input_context->start_of_composing_span_index(), 0, size);
  const int end = std::clamp(input_context->end_of_composing_span_index(), start, size);
  // Runs backwards and overwrites revertible_span_index each time, so when spans 1 and 3 are both
  // corrected, the earlier one stays revertible.
  for (int i = end - 1; i >= start; --i) {
    TextSpan* span = input_context->mutable_spans(i);
    if (span->span_type() != TextSpan::SPAN_TYPE_TYPED || span->candidates_size() == 0 ||
        !span->candidates(0).is_autocorrection()) {
      continue;
    }
    // A span that already went through a correction or an edit keeps what
    // the user has.
    if (IsOneOf(span->original_span().span_type(), {1, 5, 7})) continue;

    // A full copy is needed, since clear_candidates below would wipe out the correction if it were
    // read from the span itself.
    TextSpan typed(*span);
    const DecodedCandidate& correction = typed.candidates(0);
    span->set_text(correction.text());
    span->set_language_index(correction.language_index());
    span->set_span_type(TextSpan::SPAN_TYPE_AUTOCORRECTED);
    span->clear_candidates();
    // With "teh" typed and the candidates "the" (the correction) and "ten", the text becomes "the"
    // and the list "teh", "ten". Without this option the list is just "ten".
    if (decoding_context_->MoveTypedCandidateOut()) {
      if (typed.has_typed_candidate()) {
        span->add_candidates()->CopyFrom(typed.typed_candidate());
      } else {
        DecodedCandidate* literal = span->add_candidates();
        literal->set_candidate_type(DecodedCandidate::CANDIDATE_TYPE_LITERAL);
        literal->set_text(typed.text());
        literal->set_language_index(typed.language_index());
      }
    }
    for (const DecodedCandidate& candidate : typed.candidates()) {
      if (!candidate.is_autocorrection()) span->add_candidates()->CopyFrom(candidate);
    }
    span->clear_touch_data();
    span->clear_instrumentation();
    span->clear_typed_candidate();
    // Must follow the lines that read the copy, as the swap takes its contents away. The saved
    // original still has the touch data and candidates cleared from the span.
    span->mutable_original_span()->Swap(&typed);
    input_context->set_revertible_span_index(i);
    input_context->clear_revertible_shift_mode();
  }
}

void CommitTransformer::CommitGesture(InputContext* input_context) {
  // Corrects typed spans that come before the gesture; the gesture itself is passed over, as its
  // type is not SPAN_TYPE_TYPED.
  ApplyAutoCorrections(input_context);
  int end = input_context->end_of_composing_span_index();
  const int start = input_context->start_of_composing_span_index();
  if (end - start > 1) {
    for (int i = start; i < end - 1; ++i) {
      if (!input_context->spans(i).is_separator()) AssignIdIfNone(input_context, i);
    }
    input_context->set_start_of_composing_span_index(end - 1);
  }

  TextSpan* last = input_context->mutable_spans(end - 1);
  const TouchData& touch = last->touch_data();
  if (touch.touch_points_size() > 0 && span_utils::CursorIsAtEndOfSpan(*input_context, end - 1) &&
      touch.touch_points(touch.touch_points_size() - 1).action() == TouchPoint::ACTION_UP &&
      last->text().empty() && last->candidates_size() > 0) {
    // A finished gesture takes its best candidate; a revert brings back the
    // empty span.
    last->set_text(last->candidates(0).text());
    TextSpan empty;
    // An older original moves inside the new blank one instead of being overwritten, so earlier
    // states stay reachable.
    if (last->has_original_span()) empty.mutable_original_span()->Swap(last->mutable_original_span());
    last->mutable_original_span()->Swap(&empty);
    // Replaces an index that ApplyAutoCorrections may have set, so a revert concerns the gesture
    // rather than an earlier correction.
    input_context->set_revertible_span_index(end - 1);
  }

  int span_index = input_context->start_of_composing_span_index();
  int composing_end = end;
  language_utils_->MaybeInsertSpaceBeforeSpan(&span_index, &composing_end, input_context);
  // A space inserted as a span of its own moves the gesture up by one, so the end and the pointer
  // are fetched again.
  end = input_context->end_of_composing_span_index();
  last = input_context->mutable_spans(end - 1);
  if (language_utils_->IsSentenceStart(*input_context, end - 1)) last->set_is_sentence_start(true);
  if (last->is_sentence_start() && last->has_original_span()) {
    // The saved original gets the flag too, so a revert does not lose the sentence start.
    last->mutable_original_span()->set_is_sentence_start(true);
  }

  RevertibleShiftMode* mode = input_context->mutable_revertible_shift_mode();
  mode->set_enabled(true);
  mode->set_shift_state(input_context->shift_state());
  if (decoding_context_->DisableComposing()) {
    input_context->set_composing_disabled(true);
    // With composing disabled no revert is offered, so the index and shift mode set earlier are
    // withdrawn.
    input_context->set_revertible_span_index(-1);
    input_context->clear_revertible_shift_mode();
  } else {
    input_context->set_composing_disabled(false);
  }
  SetCursor(input_context, end - 1, span_utils::LengthInCodepoints(input_context->spans(end - 1)));
}

void CommitTransformer::AutoSpaceBeforeLastSpan(InputContext* input_context) {
  const int end = input_context->end_of_composing_span_index();
  if (end < 2) return;
  const TextSpan& last = input_context->spans(end - 1);
  if (!language_utils_->StartsWithSpacedCodepoint(
          last.text(), span_utils::FindLanguageIndexBefore(*input_context, end - 1))) {
    return;
  }
  int span_index = end - 1;
  int composing_end = end;
  if (IsOneOf(input_context->spans(end - 2).span_type(), {2, 3, 4, 11, 14})) {
    language_utils_->MaybeInsertSpaceBeforeSpan(&span_index, &composing_end, input_context);
    return;
  }
  // A letter typed after the separator that followed the word just
  // committed: a space goes between, and a new sentence is capitalised.
  if (end - 1 <= 1) return;
  // With end 3 the spans are the word at 0, the separator at 1 and the new letter at 2. The test
  // above keeps end - 3 from going negative.
  const TextSpan& separator = input_context->spans(end - 2);
  if (!separator.is_separator() || !language_utils_->EndsWithSpacedCodepoint(separator.text())) {
    return;
  }
  const TextSpan& word = input_context->spans(end - 3);
  if (!IsOneOf(word.span_type(), {2, 14}) || word.span_id() != input_context->last_span_id()) {
    return;
  }
  language_utils_->MaybeInsertSpaceBeforeSpan(&span_index, &composing_end, input_context);
  // The call above receives span_index by pointer and may change it, so it is checked before it
  // serves as an index.
  if (span_index >= 0 && span_index < input_context->spans_size() &&
      language_utils_->IsSentenceStart(*input_context, span_index)) {
    input_context->mutable_spans(span_index)->set_is_sentence_start(true);
  }
  // In this mode lower-case text is capitalised whether or not the sentence-start flag was set
  // above. The end is read again because a span may have been inserted.
  if (decoding_context_->CapitalizationMode() == 1) {
    TextSpan* typed =
        input_context->mutable_spans(input_context->end_of_composing_span_index() - 1);
    if (language_utils_->IsLowerCase(typed->text())) {
      typed->set_text(language_utils_->CapitalizeFirstWord(typed->text()));
    }
  }
}

void CommitTransformer::StartNextWord(InputContext* input_context) {
  const int end = input_context->end_of_composing_span_index();
  const int start = input_context->start_of_composing_span_index();
  // With "hello" at 0, a space at 1, start 0 and end 2, the new blank span gets index 2, "hello"
  // gets an id if it has none, composing becomes [2, 3) and the cursor goes to character 0 of span
  // 2.
  span_utils::InsertSpan(input_context, end)->set_span_type(TextSpan::SPAN_TYPE_PICKED);
  if (end > 0 && language_utils_->IsSentenceStart(*input_context, end)) {
    input_context->mutable_spans(end)->set_is_sentence_start(true);
  }
  for (int i = start; i < end; ++i) {
    if (!input_context->spans(i).is_separator()) AssignIdIfNone(input_context, i);
  }
  input_context->set_start_of_composing_span_index(end);
  input_context->set_end_of_composing_span_index(end + 1);
  SetCursor(input_context, end, 0);
}

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
