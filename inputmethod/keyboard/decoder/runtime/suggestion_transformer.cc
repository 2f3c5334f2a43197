/*
 * Edits the spans of an input context when a suggestion is picked. ApplySuggestion is the entry
 * point and takes one of two paths: a fixed literal goes to InsertSuggestionSpan, while any other
 * candidate overwrites the composing span through ReplaceComposingSpan and then gets its spacing
 * from the language utils. Both paths find their span through indexes stored in the context, and
 * those indexes shift when a span is inserted, so the order of the steps matters.
 */
#include "inputmethod/keyboard/decoder/runtime/suggestion_transformer.h"

#include <algorithm>
#include <cstdint>

#include "base/logging.h"
#include "i18n/utf8/utf8.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/emoji_utils.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils_interface.h"
#include "inputmethod/keyboard/decoder/runtime/span_utils.h"

namespace keyboard {
namespace decoder {
namespace runtime {

SuggestionTransformer::SuggestionTransformer(const LanguageUtilsInterface* language_utils,
                                             const DecodingContext* decoding_context,
                                             android::AndroidDecoderInterface* decoder)
    : language_utils_(CHECK_NOTNULL(language_utils)),
      decoding_context_(CHECK_NOTNULL(decoding_context)),
      decoder_(decoder) {
  // Built once here, so that GetDefaultSuggestions only has to copy. Each entry gets a text and
  // otherwise keeps the defaults of ScoredCandidate.
  for (const int32_t c : language_utils_->LanguageCharacters()) {
    ScoredCandidate suggestion;
    suggestion.text = utf8::CodepointsToString(&c, 1);
    default_suggestions_.push_back(std::move(suggestion));
  }
}

SuggestionTransformer::~SuggestionTransformer() = default;

void SuggestionTransformer::GetDefaultSuggestions(
    std::vector<ScoredCandidate>* suggestions) const {
  suggestions->insert(suggestions->end(), default_suggestions_.begin(),
                      default_suggestions_.end());
}

void SuggestionTransformer::ApplySuggestion(InputContext* input_context, int candidate_type,
                                            const std::string& text, int language_index) {
  CHECK_NOTNULL(input_context);
  if (candidate_type == DecodedCandidate::CANDIDATE_TYPE_FIXED_LITERAL) {
    InsertSuggestionSpan(input_context, text, language_index);
    return;
  }
  int span_type = TextSpan::SPAN_TYPE_PICKED;
  if (candidate_type == DecodedCandidate::CANDIDATE_TYPE_EMOJI) {
    span_type = TextSpan::SPAN_TYPE_PICKED_EMOJI;
  } else {
    // This has to be decided before ReplaceComposingSpan, which moves the typed text and its touch
    // data out of the span. An index outside the spans, an empty text or a text without touch
    // points leaves the type at PICKED.
    const int end_span = input_context->end_of_selection_span_index();
    if (end_span >= 0 && end_span < input_context->spans_size()) {
      const TextSpan& typed = input_context->spans(end_span);
      if (!typed.text().empty() && typed.touch_data().touch_points_size() > 0) {
        span_type = TextSpan::SPAN_TYPE_PICKED_OVER_TYPED;
      }
    }
  }
  ReplaceComposingSpan(input_context, span_type, text, language_index);
  // The indexes go in by address because a space inserted before the word moves it: picking
  // "there" right after "hi" shifts it from span 1 to span 2. The new composing span is started
  // last, so that it follows the word.
  int start = input_context->start_of_composing_span_index();
  int end = input_context->end_of_composing_span_index();
  language_utils_->MaybeInsertSpaceBeforeSpan(&start, &end, input_context);
  language_utils_->StartNewComposingSpan(input_context, decoding_context_->SpaceAfterSuggestion());
}

void SuggestionTransformer::ReplaceComposingSpan(InputContext* input_context, int span_type,
                                                 const std::string& text,
                                                 int language_index) const {
  const int index = input_context->start_of_composing_span_index();
  CHECK(index >= 0 && index < input_context->spans_size());
  TextSpan replaced;
  TextSpan* span = input_context->mutable_spans(index);
  // The swap leaves an empty message in the context, so candidates, touch data and flags of the
  // replaced text cannot linger on the suggestion. What should survive is set again below.
  replaced.Swap(span);
  span->set_span_type(static_cast<TextSpan::SpanType>(span_type));
  span->set_text(text);
  if (IsEmoji(text)) span->set_is_separator(true);
  // Starting a sentence is a property of the place, not of the text, so it carries over. It must
  // be read before the swap below empties `replaced`.
  if (replaced.is_sentence_start()) span->set_is_sentence_start(true);
  span->set_language_index(language_index);
  span->mutable_original_span()->Swap(&replaced);
  span->set_span_id(span_utils::NextSpanId(input_context));
}

void SuggestionTransformer::InsertSuggestionSpan(InputContext* input_context,
                                                 const std::string& text,
                                                 int language_index) const {
  CHECK_NOTNULL(input_context);
  std::vector<int32_t> codepoints;
  utf8::DecodeToCodepoints(text, &codepoints);
  // An empty text has no first code point: neither stand-alone nor a
  // sentence end.
  const bool word = language_utils_->IsWord(text);
  const bool standalone =
      !codepoints.empty() && language_utils_->IsStandaloneCodepoint(codepoints[0]);
  const bool sentence_end =
      !codepoints.empty() && language_utils_->IsSentenceEndCodepoint(codepoints[0]);

  const int i = input_context->end_of_selection_span_index();
  CHECK(i >= 0 && i < input_context->spans_size());
  // With an empty span at the cursor, the space to look at is one span earlier: in "[hello][
  // ]{[|]}" i is 2 and j is 1.
  const int j = i > 0 && input_context->spans(i).text().empty() ? i - 1 : i;
  const int language_before = span_utils::FindLanguageIndexBefore(*input_context, j);
  int target;
  // A space that itself follows a space is left alone, and so is one that the text wants before
  // it, such as the space before "(".
  if (j >= 1 && input_context->spans(j).text() == " " &&
      input_context->spans(j - 1).text() != " " &&
      !language_utils_->StartsWithSpacedCodepoint(text, language_before)) {
    // After an automatic space: the suggestion goes before it when a space
    // follows it, else in its place.
    if (language_utils_->EndsWithSpacedCodepoint(text)) span_utils::InsertSpan(input_context, j);
    target = j;
  } else {
    // The span at the cursor takes the text itself, and a new composing span, without an automatic
    // space, follows it.
    target = i;
    language_utils_->StartNewComposingSpan(input_context, false);
  }
  if (sentence_end) {
    // The composing end is exclusive, hence the -1. For "." after "hello" and a space, the spans
    // are now "hello", the new one, the space and the composing span: the end is 4 and span 3 gets
    // the flag.
    input_context->mutable_spans(input_context->end_of_composing_span_index() - 1)
        ->set_is_sentence_start(true);
  }

  TextSpan* span = input_context->mutable_spans(target);
  span->set_text(text);
  span->set_span_type(TextSpan::SPAN_TYPE_STANDALONE_SUGGESTION);
  span->set_is_non_word(!word);
  span->set_is_separator(standalone);
  // These described the earlier content of the span, which may have been typed.
  span->clear_candidates();
  span->clear_touch_data();
  span->set_language_index(language_index);
  span->set_span_id(span_utils::NextSpanId(input_context));
  // A cursor in the replaced space stays inside the new text.
  const int length = span_utils::LengthInCodepoints(text);
  if (input_context->start_of_selection_span_index() == target &&
      input_context->start_of_selection_character_index() > length) {
    input_context->set_start_of_selection_character_index(length);
  }
  if (input_context->end_of_selection_span_index() == target &&
      input_context->end_of_selection_character_index() > length) {
    input_context->set_end_of_selection_character_index(length);
  }
}

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
