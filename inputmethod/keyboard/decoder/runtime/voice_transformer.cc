/*
 * Turns streamed dictation updates into edits of the text spans in an InputContext.
 * BeginVoiceInput clears the place for the dictated text and leaves the cursor in a span of its
 * own. Each ApplyStreamingContext then replaces the voice text that was still changing, and
 * EndVoiceInput commits what is left. What must survive between these calls is kept in the
 * context: the composing range marks the part still open, and a span id of 0 marks a word that is
 * not yet committed.
 */
#include "inputmethod/keyboard/decoder/runtime/voice_transformer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/logging.h"
#include "corvane/proto/corvane_transcription.pb.h"
#include "i18n/utf8/utf8.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils_interface.h"
#include "inputmethod/keyboard/decoder/runtime/span_utils.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

// One code point per character as span lengths count characters (by lead
// bytes); a character that does not decode reads as U+FFFD.
std::vector<int32_t> CharacterCodepoints(const std::string& text) {
  std::vector<int32_t> codepoints;
  size_t pos = 0;
  while (pos < text.size()) {
    // The lead byte may promise more bytes than are left when the text ends inside a character;
    // the limit keeps the read within the string.
    const size_t length =
        std::min<size_t>(utf8::LeadByteLength(text[pos]), text.size() - pos);
    int32_t c;
    if (utf8::DecodeRuneN(&c, text.data() + pos, static_cast<int>(length)) !=
        static_cast<int>(length)) {
      c = utf8::kReplacementChar;
    }
    codepoints.push_back(c);
    pos += length;
  }
  return codepoints;
}

void SetCursor(InputContext* input_context, int span_index, int character_index) {
  input_context->set_start_of_selection_span_index(span_index);
  input_context->set_start_of_selection_character_index(character_index);
  input_context->set_end_of_selection_span_index(span_index);
  input_context->set_end_of_selection_character_index(character_index);
}

// Separators get no id, and a span that has one keeps it, so committing the same range twice
// changes nothing.
void CommitSpan(InputContext* input_context, int index) {
  const TextSpan& span = input_context->spans(index);
  if (span.is_separator() || span.span_id() != 0) return;
  const int32_t id = span_utils::NextSpanId(input_context);
  input_context->mutable_spans(index)->set_span_id(id);
}

// An empty composing span (type 6) inserted at index, holding the cursor.
void InsertCursorSpan(InputContext* input_context, int index) {
  span_utils::InsertSpan(input_context, index)->set_span_type(TextSpan::SPAN_TYPE_INSERTED);
  SetCursor(input_context, index, 0);
}

}  // namespace

VoiceTransformer::VoiceTransformer(const LanguageUtilsInterface* language_utils,
                                   const DecodingContext* decoding_context)
    : language_utils_(CHECK_NOTNULL(language_utils)),
      decoding_context_(CHECK_NOTNULL(decoding_context)) {}

VoiceTransformer::~VoiceTransformer() = default;

// Call this once the span is in its final place, as the sentence start is judged from the context
// and index. It should also run before CommitSpan, which skips spans marked as separators here.
void VoiceTransformer::UpdateSpanFlags(InputContext* input_context, int index) const {
  const bool sentence_start = language_utils_->IsSentenceStart(*input_context, index);
  TextSpan* span = input_context->mutable_spans(index);
  span->set_is_sentence_start(sentence_start);
  if (language_utils_->IsSentenceEndSpan(*span)) span->set_is_separator(true);
}

// Commits the composing spans outside the selection and narrows the range to the selected ones.
// With composing spans 2 to 4 and the cursor in span 4, spans 2 and 3 get ids and span 4 alone
// stays open. The clamps keep stale indexes inside the span list.
void VoiceTransformer::FinishComposing(InputContext* input_context) const {
  const int size = input_context->spans_size();
  const int start = std::clamp(input_context->start_of_composing_span_index(), 0, size);
  const int end = std::clamp(input_context->end_of_composing_span_index(), start, size);
  const int selection_start = input_context->start_of_selection_span_index();
  const int selection_end = input_context->end_of_selection_span_index();
  for (int i = start; i < end; ++i) {
    if (i < selection_start || i > selection_end) CommitSpan(input_context, i);
  }
  input_context->set_start_of_composing_span_index(selection_start);
  input_context->set_end_of_composing_span_index(selection_end + 1);
}

// Shift lock and mode 3 win over everything else. Mode 1 depends on the span's sentence start
// flag, so UpdateSpanFlags has to run first; elsewhere in a sentence it returns the text
// unchanged.
std::string VoiceTransformer::Capitalize(const InputContext& input_context, const TextSpan& span,
                                         const std::string& text) const {
  const int mode = decoding_context_->CapitalizationMode();
  if (input_context.shift_state() == SHIFT_STATE_LOCKED || mode == 3) {
    return language_utils_->ToUpper(text);
  }
  if (span.is_sentence_start() && mode == 1) return language_utils_->CapitalizeFirstWord(text);
  if (mode == 2) return language_utils_->CapitalizeWords(text);
  return text;
}

void VoiceTransformer::BeginVoiceInput(InputContext* input_context) {
  CHECK_NOTNULL(input_context);
  const int size = input_context->spans_size();
  // Dictation replaces the word that holds the cursor.
  if (!span_utils::HasSelection(*input_context)) {
    const int span_index = input_context->start_of_selection_span_index();
    const int cursor = input_context->start_of_selection_character_index();
    if (span_index >= 0 && span_index < size) {
      const std::vector<int32_t> cps =
          CharacterCodepoints(input_context->spans(span_index).text());
      const int length = static_cast<int>(cps.size());
      // The cursor must be strictly inside a word. At either end of the span, or next to a
      // standalone character, nothing is selected and the dictation is simply inserted there.
      if (cursor > 0 && cursor < length &&
          !language_utils_->IsStandaloneCodepoint(cps[cursor - 1]) &&
          !language_utils_->IsStandaloneCodepoint(cps[cursor])) {
        // Widens in both directions up to a standalone character or the end of the span. With the
        // cursor at 2 in a three-letter word, the selection becomes 0 to 3 and is deleted below
        // like one made by the user.
        int from = cursor;
        while (from > 0 && !language_utils_->IsStandaloneCodepoint(cps[from - 1])) --from;
        int to = cursor;
        while (to < length && !language_utils_->IsStandaloneCodepoint(cps[to])) ++to;
        input_context->set_start_of_selection_character_index(from);
        input_context->set_end_of_selection_character_index(to);
      }
    }
  }
  if (span_utils::HasSelection(*input_context)) {
    const int composing_start = input_context->start_of_composing_span_index();
    span_utils::DeleteSelection(input_context, true);
    // The deletion may leave the cursor in a span before the old composing start; the smaller
    // index keeps that span inside the range.
    input_context->set_start_of_composing_span_index(
        std::min(composing_start, input_context->start_of_selection_span_index()));
  }

  const int span_index = input_context->start_of_selection_span_index();
  const TextSpan& span = input_context->spans(span_index);
  if (!span.text().empty()) {
    const int cursor = input_context->start_of_selection_character_index();
    const int length = span_utils::LengthInCodepoints(span);
    const int composing_start = input_context->start_of_composing_span_index();
    // At offset 0 the cursor span goes in front of the text, otherwise behind it. Inside the text,
    // the split makes room: for span 3 the new span becomes number 4, between the two halves.
    int index = cursor == 0 ? span_index : span_index + 1;
    if (cursor > 0 && cursor < length) span_utils::SplitTextSpan(input_context, span_index, cursor);
    // Read after the split, which may have changed the range; the 1 added below then covers the
    // inserted span.
    const int composing_end = input_context->end_of_composing_span_index();
    InsertCursorSpan(input_context, index);
    input_context->set_start_of_composing_span_index(composing_start);
    input_context->set_end_of_composing_span_index(composing_end + 1);
  }
  FinishComposing(input_context);
}

void VoiceTransformer::ApplyStreamingContext(InputContext* input_context,
                                             const std::string& streaming_input_context) {
  CHECK_NOTNULL(input_context);
  corvane::transcription::StreamingInputContext streaming;
  // Required fields of the alternatives may be missing: use what was read.
  streaming.ParsePartialFromString(streaming_input_context);
  // Final spans must all come before the changing ones: final, changing is accepted, while
  // changing, final is refused. The check comes before any edit, so a refused update leaves the
  // context as it was.
  bool valid = streaming.spans_size() > 0;
  bool changing_seen = false;
  for (const auto& span : streaming.spans()) {
    if (!span.is_final()) {
      changing_seen = true;
    } else if (changing_seen) {
      valid = false;
    }
  }
  if (!valid) {
    LOG(ERROR) << "Invalid Streaming Context. Ignoring the voice update.";
    return;
  }

  const int start = input_context->start_of_composing_span_index();
  const int end = input_context->end_of_composing_span_index();
  // A single empty span is what BeginVoiceInput, or an update that ended in a final span, leaves
  // behind; it is filled directly.
  if (!(end - start == 1 && input_context->spans(start).text().empty())) {
    // The voice spans of the last update give way to one empty span.
    InsertCursorSpan(input_context, end);
    input_context->set_end_of_composing_span_index(end + 1);
    int first_voice = end;
    for (int i = start; i < end; ++i) {
      const TextSpan& span = input_context->spans(i);
      // A voice span without an id is text the last update had not made final. Spans before it are
      // committed and stay; from it up to `end` everything is removed.
      if (span.span_type() == TextSpan::SPAN_TYPE_COMMITTED_GESTURE && span.span_id() == 0) {
        first_voice = i;
        break;
      }
      UpdateSpanFlags(input_context, i);
      CommitSpan(input_context, i);
    }
    if (first_voice != end) {
      // The remaining fields of the old voice span carry over to the empty one. This has to happen
      // before RemoveSpans deletes the original.
      TextSpan copy(input_context->spans(first_voice));
      copy.clear_text();
      copy.clear_candidates();
      copy.clear_span_type();
      input_context->mutable_spans(end)->Swap(&copy);
    }
    span_utils::RemoveSpans(input_context, first_voice, end, false);
  }

  for (const auto& streaming_span : streaming.spans()) {
    int voice_index = input_context->end_of_composing_span_index() - 1;
    TextSpan* voice = input_context->mutable_spans(voice_index);
    voice->set_text(streaming_span.text());
    voice->set_span_type(TextSpan::SPAN_TYPE_COMMITTED_GESTURE);
    int span_index = voice_index;
    int composing_end = input_context->end_of_composing_span_index();
    // A space may be inserted here, which shifts the voice span, so its index is taken afresh from
    // the end of the composing range.
    language_utils_->MaybeInsertSpaceBeforeSpan(&span_index, &composing_end, input_context);
    voice_index = input_context->end_of_composing_span_index() - 1;
    UpdateSpanFlags(input_context, voice_index);

    const int composing_start = input_context->start_of_composing_span_index();
    InsertCursorSpan(input_context, voice_index + 1);
    input_context->set_start_of_composing_span_index(composing_start);
    // Covers the voice span and the empty one behind it. With the voice at 4 the end is 6, so the
    // next streamed span is written into span 5.
    input_context->set_end_of_composing_span_index(voice_index + 2);

    voice = input_context->mutable_spans(voice_index);
    if (streaming_span.is_final() && streaming_span.has_alternates()) {
      for (const auto& alternate_span : streaming_span.alternates().spans()) {
        TextViewCandidate* candidate = voice->add_text_view_candidates();
        candidate->set_start(alternate_span.start());
        candidate->set_int_2(alternate_span.int_2());
        for (const auto& alternate : alternate_span.alternates()) {
          candidate->add_texts(alternate.text());
          candidate->add_scores(alternate.value());
        }
      }
    }
    voice->set_text(Capitalize(*input_context, *voice, voice->text()));
    // The alternatives get the same capitalisation as the text, so choosing one later keeps the
    // case consistent.
    for (TextViewCandidate& candidate : *voice->mutable_text_view_candidates()) {
      for (std::string& text : *candidate.mutable_texts()) {
        text = Capitalize(*input_context, *voice, text);
      }
    }
    // The cursor is already in the next span, so this commits the voice span and later updates
    // leave it alone. A changing span keeps id 0 and is replaced by the next update.
    if (streaming_span.is_final()) FinishComposing(input_context);
  }
}

// Voice text that never became final is committed as it stands; the span holding the cursor
// remains the composing one.
void VoiceTransformer::EndVoiceInput(InputContext* input_context) {
  CHECK_NOTNULL(input_context);
  FinishComposing(input_context);
}

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
