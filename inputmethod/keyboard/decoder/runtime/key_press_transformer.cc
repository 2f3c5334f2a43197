/*
 * Turns one key tap into an edit of an input context, which holds text spans, a cursor and a
 * composing range. OnKeyPress deletes any selection, then offers the key to three rewrites in
 * turn: double space to period, the layout's dynamic rules, the language's combination rules. If
 * none applies, the key edits an existing word in place or goes into the current span or a new
 * one. The key set and the dynamic rules come from SetKeyboardLayout, so it has to run first.
 * UpdateShiftState is a separate step that derives the shift state from the cursor's surroundings.
 */
#include "inputmethod/keyboard/decoder/runtime/key_press_transformer.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <re2/re2.h>

#include "base/logging.h"
#include "i18n/utf8/utf8.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils_interface.h"
#include "inputmethod/keyboard/decoder/runtime/span_utils.h"
#include "util/utf8/internal/unilib.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

constexpr int32_t kSpace = 0x20;
constexpr int32_t kLeftToRightIsolate = 0x2066;
constexpr int32_t kPopDirectionalIsolate = 0x2069;
// The longest gap between the two taps of a double-space period.
constexpr int64_t kDoubleSpaceMaxGapMs = 1000;

// A Unicode scalar value that a key can produce: no surrogate, nothing above
// U+10FFFF, nothing below 1.
bool IsValidTappedCode(int32_t code) {
  return code >= 1 && code <= utf8::kMaxCodepoint && !(code >= 0xD800 && code <= 0xDFFF);
}

std::string EncodeCodepoint(int32_t code) { return utf8::CodepointsToString(&code, 1); }

// The text a key enters: its tapped_text (bad bytes as U+FFFD), else its
// code. False when it has neither.
bool KeyText(const TouchPoint& point, std::string* text) {
  if (!point.tapped_text().empty()) {
    std::vector<int32_t> codepoints;
    utf8::DecodeToCodepoints(point.tapped_text(), &codepoints);
    *text = utf8::CodepointsToString(codepoints.data(), static_cast<int>(codepoints.size()));
    return true;
  }
  if (IsValidTappedCode(point.tapped_code())) {
    *text = EncodeCodepoint(point.tapped_code());
    return true;
  }
  return false;
}

// Steps by lead bytes: in "aé", n = 2 gives 1 + 2 = 3. A truncated last character can announce
// more bytes than there are, hence the final clamp to the text's size.
size_t ByteOffsetOfCharacter(const std::string& text, int n) {
  size_t pos = 0;
  for (int i = 0; i < n && pos < text.size(); ++i) pos += utf8::LeadByteLength(text[pos]);
  return std::min(pos, text.size());
}

// Start and end get the same position, so any selection collapses to a cursor.
void SetCursor(InputContext* input_context, int span_index, int character_index) {
  input_context->set_start_of_selection_span_index(span_index);
  input_context->set_start_of_selection_character_index(character_index);
  input_context->set_end_of_selection_span_index(span_index);
  input_context->set_end_of_selection_character_index(character_index);
}

}  // namespace

KeyPressTransformer::KeyPressTransformer(const KeyboardDecoderParams& params,
                                         const LanguageUtilsInterface* language_utils,
                                         const DecodingContext* decoding_context)
    : params_(params),
      language_utils_(CHECK_NOTNULL(language_utils)),
      decoding_context_(CHECK_NOTNULL(decoding_context)) {}

KeyPressTransformer::~KeyPressTransformer() = default;

void KeyPressTransformer::SetKeyboardLayout(const KeyboardLayout& layout) {
  // Key codes and rules are both replaced, so neither keeps anything from the previous layout.
  key_codes_.clear();
  for (const Key& key : layout.keys()) key_codes_.insert(key.code());
  rules_ = CompileDynamicRules(layout);
}

bool KeyPressTransformer::IsLetterLike(int32_t codepoint) const {
  // A letter without case counts only if the language utils list it as an extra word code point.
  return UniLib::IsUpper(codepoint) || UniLib::IsLower(codepoint) ||
         language_utils_->IsExtraWordCodepoint(codepoint);
}

void KeyPressTransformer::OnKeyPress(const TouchData& touch_data, InputContext* input_context) {
  KE_CHECK_WITH_TEXT(1 == touch_data.touch_points_size(), "1 == touch_data.touch_points_size()");
  CHECK_NOTNULL(input_context);

  // A code without a key of the layout keeps its code but has no position.
  TouchPoint point(touch_data.touch_points(0));
  {
    // The key set is searched by lower-case code, so a shifted "A" finds the key "a"; the point
    // itself keeps "A". If lower-casing yields several code points, the original code is looked
    // up.
    int32_t lower = point.tapped_code();
    if (IsValidTappedCode(lower)) {
      std::vector<int32_t> lowered;
      utf8::DecodeToCodepoints(language_utils_->ToLower(EncodeCodepoint(lower)), &lowered);
      if (lowered.size() == 1) lower = lowered[0];
    }
    if (key_codes_.count(lower) == 0) {
      point.set_x(-std::numeric_limits<float>::infinity());
      point.set_y(-std::numeric_limits<float>::infinity());
    }
  }

  const bool standalone = language_utils_->IsStandaloneCodepoint(point.tapped_code());
  // Has to be read before the deletion, which removes the evidence; the in-place test below needs
  // it.
  const bool selection_deleted = span_utils::HasSelection(*input_context);
  if (selection_deleted) span_utils::DeleteSelection(input_context, true);

  // The first rewrite that applies ends the key press. One that returns false has changed nothing,
  // so the next sees the same context.
  if (DoubleSpaceToPeriod(point, input_context) || ApplyDynamicRules(point, input_context) ||
      ApplyCombinationRulesOnKeyPress(point, input_context)) {
    return;
  }

  // Read after the selection is deleted, since that can move the cursor.
  const int span_index = input_context->start_of_selection_span_index();
  const int character_index = input_context->start_of_selection_character_index();
  const bool at_end = span_utils::CursorIsAtEndOfSpan(*input_context, span_index);
  // True with the cursor inside a span, or at its end when a word span adjoins. With the cursor at
  // 2 in a span "hello" that has an id, "x" gives "hexllo" in the same span, while a standalone
  // code goes on to the split below.
  if (character_index > 0 &&
      (!at_end || span_utils::IsAdjacentToWordSpan(*input_context, span_index))) {
    const TextSpan& span = input_context->spans(span_index);
    if (!standalone && !decoding_context_->IsDecodeMode3() &&
        (span.span_id() != 0 || span.span_type() == TextSpan::SPAN_TYPE_EDITED ||
         selection_deleted)) {
      // Typing into an existing word edits it in place.
      InsertKeyIntoSpan(point, false, input_context);
      language_utils_->UpdateSentenceStartsAfter(input_context,
                                                 input_context->end_of_selection_span_index());
      input_context->set_composing_disabled(true);
      return;
    }
  }
  // Sets the flag back to the configured value, as an earlier in-place edit may have turned
  // composing off.
  input_context->set_composing_disabled(decoding_context_->DisableComposing());
  if (!at_end) {
    // "hello" with the cursor at 2 becomes "he" and "llo", and the composing range ends after
    // "he". `at_end` keeps its value from before the split, which StartNewSpanIfNeeded relies on
    // in decode mode 3.
    span_utils::SplitTextSpan(input_context, span_index, character_index);
    input_context->set_end_of_composing_span_index(span_index + 1);
  }
  // Runs before a new span is started, because it looks for an empty span at the cursor with the
  // space right before it. It may remove a span, so the steps after it read the cursor from the
  // context and not from `span_index`.
  RemoveAutoSpaceBeforePunctuation(point, input_context);
  StartNewSpanIfNeeded(point, standalone, at_end, input_context);
  InsertKeyIntoSpan(point, standalone, input_context);
  language_utils_->UpdateSentenceStartsAfter(input_context,
                                             input_context->end_of_selection_span_index());
}

bool KeyPressTransformer::DoubleSpaceToPeriod(const TouchPoint& point,
                                              InputContext* input_context) const {
  if (!decoding_context_->DoubleSpacePeriod() || !language_utils_->IsField16Off() ||
      point.tapped_code() != kSpace) {
    return false;
  }
  const int i = input_context->end_of_selection_span_index();
  // The space may be at i - 1 and the span before it at i - 2, so i must be at least 2.
  if (i < 2 || i >= input_context->spans_size()) return false;
  // The first space is either in the cursor's span or just before an empty span that holds the
  // cursor.
  const int p = span_utils::IsEmptySpan(input_context->spans(i)) ? i - 1 : i;
  const TextSpan& space = input_context->spans(p);
  if (!span_utils::IsSpaceTap(space)) return false;
  // A gap of exactly 1000 ms still counts: taps at 5000 and 6000 make a period, 5000 and 6001
  // don't. Subtracting in 64 bits avoids overflow.
  if (int64_t{point.time()} - space.touch_data().touch_points(0).time() > kDoubleSpaceMaxGapMs) {
    return false;
  }
  // The span before the space: no period after a sentence end or a space.
  const TextSpan& before = input_context->spans(p - 1);
  if (before.text() == ". " || span_utils::IsWhitespaceSpan(before) ||
      language_utils_->IsSentenceEndSpan(before)) {
    return false;
  }

  // Keeps the typed space and its first touch point as the period's original span. This has to be
  // copied now: `space` refers to the same span that is rewritten and loses its touch data below.
  TextSpan original;
  original.set_span_type(TextSpan::SPAN_TYPE_TYPED);
  original.set_text(" ");
  original.set_is_separator(true);
  original.mutable_touch_data()->add_touch_points()->CopyFrom(space.touch_data().touch_points(0));
  const int32_t id = span_utils::NextSpanId(input_context);
  TextSpan* period = input_context->mutable_spans(p);
  period->mutable_original_span()->Swap(&original);
  period->set_span_type(TextSpan::SPAN_TYPE_DOUBLE_SPACE_PERIOD);
  period->set_text(". ");
  period->set_is_separator(true);
  period->clear_touch_data();
  period->clear_candidates();
  period->set_span_id(id);
  input_context->set_revertible_span_index(-1);
  input_context->mutable_spans(i)->set_is_sentence_start(true);
  return true;
}

bool KeyPressTransformer::ApplyDynamicRules(const TouchPoint& point,
                                            InputContext* input_context) const {
  // The rules are tried only while the context's dynamic key mappings contain at least one
  // non-empty text.
  bool shows_output = false;
  for (const DynamicKeyMapping& mapping : input_context->dynamic_key_mappings()) {
    for (const std::string& text : mapping.texts()) shows_output = shows_output || !text.empty();
  }
  const int span_index = input_context->end_of_selection_span_index();
  if (!shows_output || span_index < 0 || span_index >= input_context->spans_size()) return false;

  const std::string& text = input_context->spans(span_index).text();
  const int cursor = input_context->end_of_selection_character_index();
  if (cursor < 0 || cursor > span_utils::LengthInCodepoints(text)) {
    LOG(ERROR) << "Invalid codepoint index";
    return false;
  }
  std::string key_text;
  if (!KeyText(point, &key_text)) {
    LOG(ERROR) << "Invalid tapped_code";
    return false;
  }
  // The rules see the text before the cursor plus the new key, not what follows. In "kab" with the
  // cursor at 2, key "x" gives prefix "kax" and suffix "b".
  const size_t cut = ByteOffsetOfCharacter(text, cursor);
  const std::string prefix = text.substr(0, cut) + key_text;
  const std::string suffix = text.substr(cut);
  for (const CompiledDynamicRule& rule : rules_) {
    // Rules are tried in layout order and the first match wins; each starts from a new copy of the
    // prefix. Replace rewrites the first match within it.
    if (rule.regex == nullptr || !rule.replacement_ok) continue;
    std::string replaced = prefix;
    if (!re2::RE2::Replace(&replaced, *rule.regex, rule.rule.replacement())) continue;
    // The text after the cursor moves to a span of its own with the same type, so the rewritten
    // span ends at the cursor. `suffix` is a copy and outlives the set_text below.
    if (!suffix.empty()) {
      const TextSpan::SpanType type = input_context->spans(span_index).span_type();
      TextSpan* after = span_utils::InsertSpan(input_context, span_index + 1);
      after->set_span_type(type);
      after->set_text(suffix);
    }
    TextSpan* span = input_context->mutable_spans(span_index);
    span->set_text(replaced);
    if (span->span_type() != TextSpan::SPAN_TYPE_EDITED) {
      span->set_span_type(TextSpan::SPAN_TYPE_TYPED);
    }
    SetCursor(input_context, span_index, span_utils::LengthInCodepoints(replaced));
    return true;
  }
  return false;
}

bool KeyPressTransformer::ApplyCombinationRulesOnKeyPress(const TouchPoint& point,
                                                          InputContext* input_context) const {
  if (!language_utils_->HasCombinationRules()) return false;
  const int span_index = input_context->start_of_selection_span_index();
  // The key is appended to the whole span text, which is right only with the cursor at its end.
  if (span_index < 0 || span_index >= input_context->spans_size() ||
      !span_utils::CursorIsAtEndOfSpan(*input_context, span_index)) {
    return false;
  }
  std::string key_text;
  if (!KeyText(point, &key_text)) {
    LOG(ERROR) << "Invalid tapped_code";
    return false;
  }
  const std::string combined = input_context->spans(span_index).text() + key_text;
  std::string rewritten = combined;
  if (!language_utils_->ApplyCombinationRules(&rewritten)) return false;
  // The uncombined text is kept as the original span. The swap moves any earlier original into
  // this local, where it is dropped.
  TextSpan original;
  original.set_span_type(TextSpan::SPAN_TYPE_TYPED);
  original.set_text(combined);
  TextSpan* span = input_context->mutable_spans(span_index);
  span->mutable_original_span()->Swap(&original);
  span->set_span_type(TextSpan::SPAN_TYPE_COMBINED);
  span->set_text(rewritten);
  span->clear_candidates();
  input_context->set_revertible_span_index(-1);
  SetCursor(input_context, span_index, span_utils::LengthInCodepoints(rewritten));
  return true;
}

void KeyPressTransformer::RemoveAutoSpaceBeforePunctuation(const TouchPoint& point,
                                                           InputContext* input_context) const {
  const int32_t code = point.tapped_code();
  // A key that enters its own text is left alone, whatever its code.
  if (!point.tapped_text().empty() || !language_utils_->IsStandaloneCodepoint(code)) return;
  const int i = input_context->end_of_selection_span_index();
  if (i <= 0 || i >= input_context->spans_size()) return;
  if (language_utils_->AllowsSpaceBefore(code, span_utils::FindLanguageIndexBefore(*input_context, i))) {
    return;
  }
  const TextSpan& previous = input_context->spans(i - 1);
  // Only a space of type INSERTED is removed; one that the user typed stays. "hi", an inserted " "
  // and an empty span, then ".", end up as "hi" and ".".
  if (span_utils::IsEmptySpan(input_context->spans(i)) && previous.text() == " " &&
      previous.span_type() == TextSpan::SPAN_TYPE_INSERTED) {
    span_utils::RemoveSpan(input_context, i - 1, false);
  }
}

void KeyPressTransformer::StartNewSpanIfNeeded(const TouchPoint& point, bool standalone,
                                               bool at_end_of_span,
                                               InputContext* input_context) const {
  const int c = input_context->end_of_selection_span_index();
  TextSpan* span = input_context->mutable_spans(c);
  // An empty span takes the key as it is, so no second empty span appears.
  if (span_utils::IsEmptySpan(*span)) return;
  const int32_t code = point.tapped_code();
  if (decoding_context_->IsDecodeMode3()) {
    // Transliteration: letters collect in literal text, anything else
    // stands apart from them.
    const bool letter = IsLetterLike(code);
    const bool has_literal = !span->literal_text().empty();
    // With literal text "ka", "n" at the end stays in the span and "1" starts a new one. A letter
    // also starts one after finished text without literal text, or in the middle of a span.
    if ((!at_end_of_span && letter) || (!letter && has_literal) ||
        (letter && !has_literal && !span->text().empty())) {
      // Cleared before the insertion, after which `span` may no longer point to this span.
      span->clear_literal_text();
      StartNewSpan(c + 1, false, input_context);
      // StartNewSpan sets the composing end to c + 2, so the range becomes the new span alone.
      input_context->set_start_of_composing_span_index(c + 1);
    }
    return;
  }
  const int type = span->span_type();
  // A key that enters text without a code of its own, or with the isolated-text code, gets a
  // separate span.
  const bool text_key =
      !point.tapped_text().empty() && (!point.has_tapped_code() || code == kIsolatedKeyTextCode);
  // A span is not extended after a separator or a standalone last character: "," then "a" gives
  // two spans. The type test applies to spans without an id; one with an id is not split off for
  // its type.
  if (span->is_separator() ||
      language_utils_->IsStandaloneCodepoint(span_utils::CodepointFromEnd(span->text(), 0)) ||
      text_key || standalone ||
      (type != 0 && type != 1 && type != 7 && type != 8 && span->span_id() == 0)) {
    StartNewSpan(c + 1, standalone, input_context);
  }
}

void KeyPressTransformer::StartNewSpan(int index, bool is_separator,
                                       InputContext* input_context) const {
  TextSpan* span = span_utils::InsertSpan(input_context, index);
  span->set_span_type(TextSpan::SPAN_TYPE_TYPED);
  if (is_separator) span->set_is_separator(true);
  // Asked after the insertion, because the answer depends on the spans around the new one.
  if (language_utils_->IsSentenceStart(*input_context, index)) {
    input_context->mutable_spans(index)->set_is_sentence_start(true);
  }
  // Makes the new span the last one in the composing range, whose end is exclusive.
  input_context->set_end_of_composing_span_index(index + 1);
  SetCursor(input_context, index, 0);
}

void KeyPressTransformer::InsertKeyIntoSpan(const TouchPoint& point, bool standalone,
                                            InputContext* input_context) const {
  const int span_index = input_context->end_of_selection_span_index();
  TextSpan* span = input_context->mutable_spans(span_index);
  // Characters as span lengths count them (by lead bytes), so that the
  // cursor of a valid context always lies among them, also in bad UTF-8.
  const int cursor_index = input_context->end_of_selection_character_index();
  const int length = span_utils::LengthInCodepoints(*span);
  KE_CHECK_WITH_TEXT(cursor_index >= 0, "cursor_index >= 0");
  KE_CHECK_WITH_TEXT(cursor_index <= length, "cursor_index <= original_codes.size()");
  // Taken before the text changes; the touch-data and separator decisions below depend on the
  // earlier state.
  const bool was_empty = span->text().empty();

  // The first key typed into a span with an id saves the whole span as its original and marks it
  // edited. Later keys skip this branch, so the original stays the text from before the first
  // edit.
  if (span->span_id() != 0 && span->span_type() != TextSpan::SPAN_TYPE_EDITED) {
    // A copy is needed because the original span is a field inside this very span.
    TextSpan previous(*span);
    span->mutable_original_span()->Swap(&previous);
    span->set_span_type(TextSpan::SPAN_TYPE_EDITED);
    span->clear_span_id();
    span->clear_deleted_span();
    // The candidates stay, but none may still be marked as the autocorrection of text that has
    // changed.
    for (DecodedCandidate& candidate : *span->mutable_candidates()) {
      candidate.clear_is_autocorrection();
    }
  }
  span->mutable_touch_data()->set_is_gesture(false);

  const int32_t code = point.tapped_code();
  if (code == kIsolatedKeyTextCode) {
    span->set_is_separator(true);
    span->set_is_non_word(true);
  }
  std::vector<int32_t> inserted;
  // Tapped text takes precedence over the code. When isolation is on, ".com" with the
  // isolated-text code becomes six code points: the four characters between U+2066 and U+2069.
  if (!point.tapped_text().empty()) {
    utf8::DecodeToCodepoints(point.tapped_text(), &inserted);
    if (code == kIsolatedKeyTextCode && decoding_context_->IsolateLtrKeyText()) {
      inserted.insert(inserted.begin(), kLeftToRightIsolate);
      inserted.push_back(kPopDirectionalIsolate);
    }
    span->clear_literal_text();
    LOG(ERROR) << "code_points = " << inserted.size();
  } else if (IsValidTappedCode(code)) {
    // Touch points follow the typed characters in order, so an insertion before the end clears
    // them.
    if (cursor_index != length) {
      span->clear_touch_data();
      span->clear_literal_text();
    } else if (!was_empty) {
      // Text without touch points stays without them: a single point would otherwise stand for the
      // whole text.
      if (span->touch_data().touch_points_size() > 0) {
        span->mutable_touch_data()->add_touch_points()->CopyFrom(point);
      } else {
        span->clear_touch_data();
        span->clear_literal_text();
      }
    } else {
      // In decode mode 3 letters go to the literal text and leave `text` empty, so successive
      // letters add their points here.
      span->mutable_touch_data()->add_touch_points()->CopyFrom(point);
    }
    // A literal letter adds nothing to `inserted`, so the cursor doesn't move.
    if (!standalone && decoding_context_->IsDecodeMode3() && IsLetterLike(code)) {
      span->mutable_literal_text()->append(EncodeCodepoint(code));
    } else {
      inserted.push_back(code);
    }
  } else {
    LOG(ERROR) << "Invalid tapped_code: " << (point.has_tapped_code() ? code : -1);
  }

  if (was_empty && standalone) span->set_is_separator(true);
  if (span->span_type() != TextSpan::SPAN_TYPE_EDITED) span->set_span_type(TextSpan::SPAN_TYPE_TYPED);
  int new_cursor = cursor_index;
  if (!inserted.empty()) {
    std::string* text = span->mutable_text();
    // "héo" with the cursor at 2 is cut at byte 3; inserting "l" gives "hélo" and the cursor moves
    // to 3.
    const size_t cut = ByteOffsetOfCharacter(*text, cursor_index);
    const std::string key =
        utf8::CodepointsToString(inserted.data(), static_cast<int>(inserted.size()));
    text->insert(cut, key);
    // A bad lead byte before the cut may take in inserted bytes: count.
    new_cursor = span_utils::LengthInCodepoints(text->substr(0, cut + key.size()));
  }
  SetCursor(input_context, span_index, new_cursor);
}

void UpdateShiftState(const LanguageUtilsInterface& language_utils,
                      const DecodingContext& decoding_context, InputContext* input_context) {
  CHECK_NOTNULL(input_context);
  // A locked shift is left alone, whatever the cursor's surroundings.
  if (input_context->shift_state() == SHIFT_STATE_LOCKED) return;
  const int index = input_context->start_of_selection_span_index();
  if (index < 0 || index >= input_context->spans_size()) return;
  const TextSpan& span = input_context->spans(index);
  const TextSpan* previous = index > 0 ? &input_context->spans(index - 1) : nullptr;
  const int current = input_context->shift_state();
  // An empty gesture span: a word about to be swiped.
  const bool f = span.span_type() == TextSpan::SPAN_TYPE_GESTURE && span.text().empty();
  // In decode mode 3 the cursor stays at 0 while literal letters collect, so the literal text must
  // be empty too for this to be the start of a word.
  const bool d = input_context->start_of_selection_character_index() == 0 &&
                 (!decoding_context.IsDecodeMode3() || span.literal_text().empty());
  int state;
  if (!decoding_context.UseCapitalizationMode()) {
    // Without capitalization a pending swipe keeps the current state, and anything else resets it
    // to 0.
    state = f ? current : 0;
  } else {
    switch (decoding_context.CapitalizationMode()) {
      case 2:
        if (f) {
          // A swipe right after a word that is neither a separator nor a gesture gets 1; otherwise
          // the current state stays.
          state = previous != nullptr && !previous->is_separator() &&
                          previous->span_type() != TextSpan::SPAN_TYPE_GESTURE
                      ? 1
                      : current;
        } else {
          // At the end of a swiped word the state is 1; elsewhere it is 1 just at the start of a
          // span, from `d`.
          state = span.span_type() == TextSpan::SPAN_TYPE_GESTURE &&
                          span_utils::CursorIsAtEndOfSpan(*input_context, index)
                      ? 1
                      : d;
        }
        break;
      case 3:
        state = f ? current : 1;
        break;
      case 1:
        if (f) {
          // After ". " a pending swipe gets 1: the previous span must both end a sentence and end
          // in a spaced code point.
          state = previous != nullptr && language_utils.IsSentenceEndSpan(*previous) &&
                          language_utils.EndsWithSpacedCodepoint(previous->text())
                      ? 1
                      : current;
        } else {
          // Typing gets 1 at the very start of a sentence's first span and 0 once a character is
          // in front of the cursor.
          state = span.is_sentence_start() ? d : 0;
        }
        break;
      default:
        state = f ? current : 0;
    }
  }
  input_context->set_shift_state(static_cast<ShiftState>(state));
}

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
