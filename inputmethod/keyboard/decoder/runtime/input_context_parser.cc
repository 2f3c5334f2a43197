/*
 * Builds an input context from the plain text around the cursor and carries over what an earlier
 * context knew about the same words. Parse appends the text before the cursor, the selection and
 * the text after it to one span list, fixing the selection and composing indices between those
 * steps. Spans that line up with the earlier context then take over its data. Last come the steps
 * that read the finished list: placing the composing span, sentence starts, shift state and the
 * non-word flags. Their order matters, since each uses what the previous ones set.
 */
#include "inputmethod/keyboard/decoder/runtime/input_context_parser.h"

#include <algorithm>

#include "base/logging.h"
#include "i18n/utf8/utf8.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/emoji_utils.h"
#include "inputmethod/keyboard/decoder/runtime/input_context_validation.h"
#include "inputmethod/keyboard/decoder/runtime/span_utils.h"
#include "util/utf8/internal/unilib.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

// These characters are ordinary text by themselves; the parser treats them as a keycap emoji when
// the enclosing keycap mark follows.
bool IsKeycapBase(int32_t c) { return (c >= '0' && c <= '9') || c == '#' || c == '*'; }

bool IsRegionalIndicator(int32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Whether span t (at index l of the text) matches span p (at index j of the
// pattern); a truncated span may be cut off at its start (index 0) or end.
bool SpansMatch(const TextSpan& t, int l, const TextSpan& p, int j) {
  // Index 0 is taken as the cut-off start of the text: a truncated "llo" there matches "hello". At
  // a later index the end is missing, so a truncated "wor" matches "world".
  const std::string& tt = t.text();
  const std::string& pt = p.text();
  if (!t.is_truncated() && !p.is_truncated()) return tt == pt;
  if (t.is_truncated() && !p.is_truncated()) return l == 0 ? EndsWith(pt, tt) : StartsWith(pt, tt);
  if (!t.is_truncated()) return j == 0 ? EndsWith(tt, pt) : StartsWith(tt, pt);
  // With both spans truncated either may be the shorter one, so both directions are tried. If just
  // one of them stands at index 0 the cuts are on different sides, and the texts must be equal.
  if (l == 0 && j == 0) return EndsWith(tt, pt) || EndsWith(pt, tt);
  if (l > 0 && j > 0) return StartsWith(tt, pt) || StartsWith(pt, tt);
  return tt == pt;
}

// Collapses the selection to one position. The composing range is left alone, so callers set it
// themselves where it has to follow.
void SetCursor(InputContext* context, int span, int character) {
  context->set_start_of_selection_span_index(span);
  context->set_start_of_selection_character_index(character);
  context->set_end_of_selection_span_index(span);
  context->set_end_of_selection_character_index(character);
}

}  // namespace

// Both pointers must be non-null; CHECK_NOTNULL ends the process otherwise.
InputContextParser::InputContextParser(const LanguageUtilsInterface* language_utils,
                                       const DecodingContext* decoding_context)
    : language_utils_(CHECK_NOTNULL(language_utils)),
      decoding_context_(CHECK_NOTNULL(decoding_context)) {}

// Appends to the spans already in the context instead of replacing them, so a word can continue
// across calls. The result is the last span of the whole context, which may come from an earlier
// call if the text is empty, or null if there are no spans. It points into the context.
const TextSpan* InputContextParser::ParseTextIntoSpans(const std::string& text,
                                                       InputContext* context) const {
  std::vector<int32_t> cps;
  utf8::DecodeToCodepoints(text, &cps);
  // Code points collected for the next span; run_is_separator says which kind they are. A change
  // of kind must flush first, or the two would end up in one span.
  std::vector<int32_t> run;
  bool run_is_separator = false;
  auto flush = [&] {
    if (run.empty()) return;
    AppendCodepointsAsSpan(run, run_is_separator, context);
    run.clear();
  };
  auto separator_span = [&](size_t from, size_t count) {
    // The pending run precedes these code points in the text, so it has to be written out first.
    flush();
    AppendCodepointsAsSpan(std::vector<int32_t>(cps.begin() + from, cps.begin() + from + count),
                           true, context);
  };
  const size_t n = cps.size();
  for (size_t i = 0; i < n;) {
    const int32_t c = cps[i];
    // Tested before the ordinary case, which would put the digit into a word and leave the keycap
    // mark on its own.
    if (IsKeycapBase(c) && i + 1 < n && cps[i + 1] == kCombiningEnclosingKeycap) {
      separator_span(i, 2);
      i += 2;
      continue;
    }
    // The same emoji with a variation selector between base and mark; the three code points stay
    // in one span.
    if (IsKeycapBase(c) && i + 2 < n && cps[i + 1] == kVariationSelector16 &&
        cps[i + 2] == kCombiningEnclosingKeycap) {
      separator_span(i, 3);
      i += 3;
      continue;
    }
    // Each such code point becomes its own span, so two in a row give two spans.
    if (language_utils_->IsStandaloneCodepoint(c) && !IsEmojiCodepoint(c)) {
      separator_span(i, 1);
      ++i;
      continue;
    }
    if (!IsEmojiCodepoint(c) && c != kZeroWidthJoiner && !IsEmojiComponent(c)) {
      if (run_is_separator) flush();
      run.push_back(c);
      run_is_separator = false;
      ++i;
      continue;
    }
    // Emoji, joiners and modifiers.
    if (!run_is_separator) flush();
    run_is_separator = true;
    // Indicators are paired from the left, so four in a row become two spans.
    if (IsRegionalIndicator(c) && i + 1 < n && IsRegionalIndicator(cps[i + 1])) {
      separator_span(i, 2);
      i += 2;
      continue;
    }
    if (c == kZeroWidthJoiner) {
      // The following emoji is consumed together with the joiner, because the next round would see
      // a base and flush. Base, joiner, base thus gives one span, while two bases without a joiner
      // give two.
      run.push_back(c);
      if (i + 1 < n && IsEmojiBase(cps[i + 1])) {
        run.push_back(cps[i + 1]);
        i += 2;
        continue;
      }
      // A joiner before anything but an emoji ends the emoji.
      flush();
      if (i + 1 < n) run.push_back(cps[i + 1]);
      i += 2;
      continue;
    }
    // A new base ends the emoji before it; a code point that is not a base stays attached to the
    // current run.
    if (IsEmojiBase(c)) flush();
    run.push_back(c);
    ++i;
  }
  flush();
  return context->spans_size() > 0 ? &context->spans(context->spans_size() - 1) : nullptr;
}

// A word run extends the last span if that is a word too, while a separator always opens a new
// span. That is how "hel" before the cursor and "lo" after it become the single span "hello".
void InputContextParser::AppendCodepointsAsSpan(const std::vector<int32_t>& codepoints,
                                                bool is_separator, InputContext* context) const {
  const std::string text =
      utf8::CodepointsToString(codepoints.data(), static_cast<int>(codepoints.size()));
  TextSpan* span;
  const int n = context->spans_size();
  if (!is_separator && n > 0 && !context->spans(n - 1).is_separator()) {
    span = context->mutable_spans(n - 1);
    span->mutable_text()->append(text);
  } else {
    span = context->add_spans();
    span->set_text(text);
    span->set_is_separator(is_separator);
  }
  // Judged on the whole span after appending. The flag is set here but not cleared when a longer
  // text turns into a word; the last loop of Parse does that.
  if (!language_utils_->IsWord(span->text())) span->set_is_non_word(true);
  if (!span->is_separator()) span->set_span_id(-1);
}

// Brings an earlier context into the form the parser produces, without stray empty spans and with
// neighbouring word spans joined. Each round either moves on or removes the span at i, in which
// case the next one slides into its place and i stays.
void InputContextParser::MergeAdjacentWordSpans(InputContext* context) const {
  int i = 0;
  while (i < context->spans_size() && context->spans_size() > 1) {
    const TextSpan& span = context->spans(i);
    // The selection's own spans stay, even when empty: removing the span
    // that holds the selection start would bring a new empty one back.
    if (span.text().empty() && i != context->end_of_selection_span_index() &&
        i != context->start_of_selection_span_index()) {
      // An empty span that holds a selection end is not removed here, but it can still merge into
      // a word before it below, and its cursor goes along.
      span_utils::RemoveSpan(context, i, false);
      continue;
    }
    if (i == 0 || context->spans(i - 1).is_separator() || span.is_separator()) {
      ++i;
      continue;
    }
    TextSpan* into = context->mutable_spans(i - 1);
    // Must be read before the append: it is the distance that positions in the merged span move.
    // With "hel" and "lo", character 1 of the second span becomes character 4 of the first.
    const int length = span_utils::LengthInCodepoints(*into);
    into->mutable_text()->append(span.text());
    // Tap points can be strung together, but if either span was a gesture the first span's touch
    // data stays as it is.
    if (!into->touch_data().is_gesture() && !span.touch_data().is_gesture()) {
      for (const TouchPoint& point : span.touch_data().touch_points()) {
        *into->mutable_touch_data()->add_touch_points() = point;
      }
    }
    if (span.has_deleted_span()) *into->mutable_deleted_span() = span.deleted_span();
    // The larger id wins, so a -1 gives way to an assigned id: -1 and 7 give 7.
    into->set_span_id(std::max(into->span_id(), span.span_id()));
    // Positions inside the merged span move into the one before it.
    if (context->start_of_composing_span_index() == i) {
      context->set_start_of_composing_span_index(i - 1);
    }
    // The end is exclusive, so i + 1 means that the merged span was the last composing one.
    if (context->end_of_composing_span_index() == i + 1) {
      context->set_end_of_composing_span_index(i);
    }
    if (context->start_of_selection_span_index() == i) {
      context->set_start_of_selection_span_index(i - 1);
      context->set_start_of_selection_character_index(
          context->start_of_selection_character_index() + length);
    }
    if (context->end_of_selection_span_index() == i) {
      context->set_end_of_selection_span_index(i - 1);
      context->set_end_of_selection_character_index(context->end_of_selection_character_index() +
                                                    length);
    }
    // Comes last because `span` refers to the element removed here, and because the index checks
    // above need i to still name it.
    span_utils::RemoveSpan(context, i, false);
  }
}

// Finds where the pattern lies in the text, as a run of matching spans with its length and its
// offset in each. The search slides the pattern as in Knuth-Morris-Pratt; the overhang flags let
// it stick out at the start or the end of the text. The pattern must not have more spans than the
// text. If either is empty or nothing matches, the count stays as Alignment is constructed.
InputContextParser::Alignment InputContextParser::AlignSpans(const InputContext& text,
                                                             const InputContext& pattern,
                                                             bool overhang_start,
                                                             bool overhang_end) {
  const int nt = text.spans_size();
  const int np = pattern.spans_size();
  Alignment result;
  if (nt == 0 || np == 0) return result;
  // failure[j]: the pattern index to go on from after a mismatch at j; one
  // entry more than the pattern has spans.
  std::vector<int> failure(np + 1);
  // Built from exact texts, unlike the matching below. For the pattern a, space, a, b the entries
  // are -1, 0, 0, 1, 0: a mismatch at b goes on with index 1, as the a before it already matched
  // index 0.
  failure[0] = -1;
  int k = -1;
  for (int j = 0; j < np; ++j) {
    while (k >= 0 && pattern.spans(k).text() != pattern.spans(j).text()) k = failure[k];
    failure[j + 1] = ++k;
  }
  // c is the text index at which the pattern's first span lies, negative if it starts before the
  // text; 1 - np leaves one span overlapping. l is the text span being compared.
  int c = overhang_start ? 1 - np : 0;
  int l = 0;
  int best = 0;
  while (c < nt && (overhang_end || nt >= c + np)) {
    if (l >= nt || l - c >= np) {
      ++c;
      l = std::max(c, 0);
      continue;
    }
    const int j = l - c;
    if (!SpansMatch(text.spans(l), l, pattern.spans(j), j)) {
      // While the pattern overhangs the start, or when its first span already fails, the offset
      // moves by one and comparison begins again from there.
      if (c < 0 || failure[j] < 0) {
        ++c;
        l = std::max(c, 0);
      } else {
        // l stays in place, so the text spans already known to match are not compared again.
        c = l - failure[j];
      }
      continue;
    }
    if (j != np - 1 && l != nt - 1) {
      ++l;
      continue;
    }
    if (c >= 0) {
      // The length of the matched run [c, l]: a run that ends at the text's
      // last span counts that span too (a one-span text matched in full
      // would otherwise score nothing and lose its data).
      const int score = span_utils::TotalLengthInCodepoints(text, c, l + 1);
      // A complete match, or one cut off by the end of the text, stops the search. It has to cover
      // more characters than the best overhanging match so far, so a tie goes to the earlier one.
      if (score > best) result = {j + 1, c, 0};
      return result;
    }
    const int score = span_utils::TotalLengthInCodepoints(text, 0, l + 1);
    if (score > best) {
      best = score;
      // The pattern is no longer than the text, so an overhanging run ends at the pattern's last
      // span. With three pattern spans and a match on text span 0 alone (l = 0), one span matches
      // and the pattern offset is 2.
      result = {l + 1, 0, np - 1 - l};
    }
    ++l;
  }
  return result;
}

void InputContextParser::CopyMatchingSpanData(const InputContext& previous,
                                              InputContext* context) const {
  const int np = previous.spans_size();
  if (np == 0 || context->spans_size() == 0) return;
  // The context with fewer spans becomes the pattern, which AlignSpans depends on; with equal
  // counts it is the new one.
  const bool previous_is_pattern = np < context->spans_size();
  const bool first_truncated = previous.spans(0).is_truncated();
  const bool last_truncated = previous.spans(np - 1).is_truncated();
  Alignment alignment;
  if (previous_is_pattern) {
    alignment = AlignSpans(*context, previous, last_truncated, first_truncated);
  } else {
    alignment = AlignSpans(previous, *context, first_truncated, last_truncated);
  }
  // Ids count up from the previous context's last one.
  InputContext ids;
  // A scratch context serves as the counter, so the new context receives a last id when one was
  // really handed out.
  ids.set_last_span_id(previous.last_span_id());
  bool ids_used = false;
  for (int k = 0; k < alignment.count; ++k) {
    // Translates the offsets back from text and pattern to new and previous, as the roles may have
    // been swapped above.
    const int new_index =
        (previous_is_pattern ? alignment.text_offset : alignment.pattern_offset) + k;
    const int old_index =
        (previous_is_pattern ? alignment.pattern_offset : alignment.text_offset) + k;
    if (new_index < 0 || new_index >= context->spans_size() || old_index < 0 || old_index >= np) {
      continue;
    }
    const TextSpan& p = previous.spans(old_index);
    TextSpan* s = context->mutable_spans(new_index);
    // Truncated spans can match in part, but the stored data describes the full old text and would
    // not fit a different one.
    if (s->text() != p.text()) continue;
    // These two flags describe the text as parsed now, so they must survive the copy of the old
    // span.
    const bool sentence_start = s->is_sentence_start();
    const bool truncated = s->is_truncated();
    *s = p;
    s->set_is_sentence_start(sentence_start);
    s->set_is_truncated(truncated);
    // A composing word that had no id yet gets a fresh one, so that it can be told apart from now
    // on.
    if (!p.is_separator() && !p.text().empty() && p.span_id() == 0 &&
        old_index >= previous.start_of_composing_span_index() &&
        old_index < previous.end_of_composing_span_index()) {
      s->set_span_id(span_utils::NextSpanId(&ids));
      ids_used = true;
    }
  }
  if (ids_used) context->set_last_span_id(ids.last_span_id());
}

// Reads the cursor and, in mode 1, the sentence-start flags, so both must be final before the
// call. A request that already has shift state 2 keeps it whatever the capitalization mode.
void InputContextParser::SetShiftState(const ParseInputContextRequest& request,
                                       InputContext* context) const {
  int shift = 0;
  if (request.input_context().shift_state() == 2) {
    shift = 2;
  } else {
    const int index = context->start_of_selection_span_index();
    // Includes the range check on index, so the cases below can read the span once this holds.
    const bool at_span_start = context->start_of_selection_character_index() == 0 &&
                               index >= 0 && index < context->spans_size();
    switch (decoding_context_->CapitalizationMode()) {
      case 1:
        shift = at_span_start && context->spans(index).is_sentence_start() ? 1 : 0;
        break;
      case 2:
        shift = at_span_start && !context->spans(index).is_separator() ? 1 : 0;
        break;
      case 3:
        shift = 2;
        break;
      default:
        shift = 0;
    }
  }
  context->set_shift_state(ShiftState(shift));
}

std::vector<bool> InputContextParser::SentenceStarts(const InputContext& context) const {
  // IsSentenceStart walks back over the spans before a span; from span j on,
  // the walk depends only on j and on whether white space was already
  // passed (after_space[j]) or not (before_space[j]). Both are filled left
  // to right, so all spans take one pass instead of one walk each.
  const int n = context.spans_size();
  std::vector<bool> after_space(n), before_space(n), result(n);
  for (int j = 0; j < n; ++j) {
    const TextSpan& p = context.spans(j);
    const bool e = language_utils_->IsSentenceEndSpan(p);
    const bool w = span_utils::IsWhitespaceSpan(p);
    const bool word = !p.is_separator() && !p.text().empty();
    const bool after_previous = j > 0 && after_space[j - 1];
    const bool before_previous = j > 0 && before_space[j - 1];
    // Nothing precedes the first span, so an empty or blank one passes on the flag that Parse gave
    // it.
    if (j == 0 && (p.text().empty() || w)) {
      after_space[j] = before_space[j] = p.is_sentence_start();
      continue;
    }
    const bool real = e && language_utils_->IsRealSentenceEnd(context, j);
    // A word ends the walk with no, a sentence end decides it, and other separators hand on the
    // answer of the span before them.
    after_space[j] = word ? false : e ? real : after_previous;
    if (e || !w) {
      // Without white space in between, a line break is the one sentence end that counts. If the
      // full stop in "Hi. you" is a real end, "you" starts a sentence, but in "Hi.you" it does
      // not.
      before_space[j] = word ? false : e ? (p.text() == "\n" && real) : before_previous;
    } else {
      before_space[j] = after_previous;
    }
  }
  // Span 0 is left out, because its flag depends on whether the text before the cursor was
  // truncated, which Parse knows.
  for (int i = 1; i < n; ++i) {
    const TextSpan& s = context.spans(i);
    if (s.text() == "\n") {
      result[i] = true;
    } else if (!language_utils_->IsSentenceEndSpan(s)) {
      // An empty span of type 2 may follow the sentence end directly; others need the white space
      // first.
      result[i] = s.text().empty() && s.span_type() == 2 ? after_space[i - 1]
                                                          : before_space[i - 1];
    }
  }
  return result;
}

InputContext InputContextParser::Parse(const ParseInputContextRequest& request) const {
  InputContext context;
  context.set_revertible_span_index(-1);
  if (!UniLib::IsStructurallyValid(request.text_before_cursor()) ||
      !UniLib::IsStructurallyValid(request.selected_text()) ||
      !UniLib::IsStructurallyValid(request.text_after_cursor())) {
    LOG(ERROR) << "Error: Input not structurally valid UTF-8.";
    // The caller gets a context without spans here, whereas a successful parse yields at least
    // one.
    return context;
  }

  ParseTextIntoSpans(request.text_before_cursor(), &context);
  // The composing range starts with the last span before the cursor, or at 0 if there is none.
  // This must be noted before further text adds spans.
  const int m = std::max(context.spans_size() - 1, 0);
  context.set_start_of_composing_span_index(m);
  if (context.spans_size() > 0) {
    context.set_start_of_selection_span_index(m);
    context.set_start_of_selection_character_index(
        span_utils::LengthInCodepoints(context.spans(m)));
  }

  ParseTextIntoSpans(request.selected_text(), &context);
  // The selection start was put at the end of span m. If the selected text opened a new span, the
  // start moves to that span's beginning. If it continued the word instead, span m has grown, the
  // lengths differ and the start stays inside it.
  if (!request.selected_text().empty() && context.spans_size() > m + 1 &&
      context.start_of_selection_span_index() == m &&
      context.start_of_selection_character_index() ==
          span_utils::LengthInCodepoints(context.spans(m))) {
    context.set_start_of_selection_span_index(m + 1);
    context.set_start_of_selection_character_index(0);
  }

  // Taken before the text after the cursor is added. That text may still lengthen the last span,
  // so "wo" and "rld" make one composing word with the cursor at 2.
  const int spans = context.spans_size();
  if (spans > 0) {
    context.set_end_of_composing_span_index(spans);
    context.set_end_of_selection_span_index(spans - 1);
    context.set_end_of_selection_character_index(
        span_utils::LengthInCodepoints(context.spans(spans - 1)));
  } else {
    // No span exists yet; the range [0, 1) will cover either the first span of the text after the
    // cursor or the empty one inserted below.
    context.set_end_of_composing_span_index(1);
  }

  ParseTextIntoSpans(request.text_after_cursor(), &context);
  if (request.is_text_after_truncated() && context.spans_size() > 0) {
    TextSpan* last = context.mutable_spans(context.spans_size() - 1);
    last->set_is_truncated(true);
    // The cut-off text may look like a word by itself; the final loop leaves this flag alone on
    // truncated spans.
    last->set_is_non_word(true);
  }
  // From here on there is at least one span, which the access to span 0 relies on.
  if (context.spans_size() == 0) span_utils::InsertEmptyComposingSpan(&context, 0);
  TextSpan* first = context.mutable_spans(0);
  if (request.is_text_before_truncated()) {
    first->set_is_truncated(true);
    first->set_is_non_word(true);
  } else {
    first->set_is_sentence_start(true);
  }

  // Joining can leave word spans with id 0. They are marked -1 like freshly parsed ones, before
  // data from the previous context brings in ids of its own.
  if (language_utils_->JoinAbbreviationsAndWords(&context)) {
    for (TextSpan& span : *context.mutable_spans()) {
      if (!span.is_separator() && !span.text().empty() && span.span_id() == 0) {
        span.set_span_id(-1);
      }
    }
  }

  // The previous context comes from outside: one whose indices do not hold
  // is not merged.
  if (request.has_input_context() && request.input_context().spans_size() > 0 &&
      ValidateInputContext(request.input_context()).code == kInputContextValid) {
    // Merged on a copy, because the request is const. Without the merge, a word stored there as
    // two spans could not line up with the single span parsed here.
    InputContext previous = request.input_context();
    MergeAdjacentWordSpans(&previous);
    CopyMatchingSpanData(previous, &context);
  }

  const bool empty_selection =
      context.start_of_selection_span_index() == context.end_of_selection_span_index() &&
      context.start_of_selection_character_index() == context.end_of_selection_character_index();
  // A collapsed cursor in a separator, emoji excepted, has no word to compose, so it is given an
  // empty span or the word that follows.
  const int end = context.end_of_selection_span_index();
  if (empty_selection && end >= 0 && end < context.spans_size() &&
      context.spans(end).is_separator() && !IsEmoji(context.spans(end).text())) {
    const int character = context.end_of_selection_character_index();
    if (end == 0 && character == 0) {
      span_utils::InsertEmptyComposingSpan(&context, 0);
      if (context.spans_size() >= 2) {
        // The new empty span takes the place of the old first one, so it also takes over whether a
        // sentence starts there.
        context.mutable_spans(0)->set_is_sentence_start(context.spans(1).is_sentence_start());
      }
    } else {
      const int next = end + 1;
      const TextSpan& span = context.spans(end);
      if (next >= context.spans_size() || span.text().empty() ||
          context.spans(next).is_separator()) {
        span_utils::InsertEmptyComposingSpan(&context, next);
      } else if (character == span_utils::LengthInCodepoints(span)) {
        // Example: in "hi |there" the cursor goes from the end of the space to character 0 of
        // "there", which becomes the composing word. With the cursor inside a longer separator
        // before a word, nothing moves.
        SetCursor(&context, next, 0);
        context.set_start_of_composing_span_index(next);
        context.set_end_of_composing_span_index(next + 1);
      }
    }
  }

  // Computed after the insertions above, as they shift the indices. The result adds flags and does
  // not clear those copied or set earlier.
  const std::vector<bool> starts = SentenceStarts(context);
  for (int i = 1; i < context.spans_size(); ++i) {
    if (starts[i]) context.mutable_spans(i)->set_is_sentence_start(true);
  }
  SetShiftState(request, &context);

  for (TextSpan& span : *context.mutable_spans()) {
    if (span.text().empty()) continue;
    // Among separators, emoji alone count as non-words; other spans are judged by the language.
    const bool non_word = span.is_separator() ? IsEmoji(span.text())
                                              : !language_utils_->IsWord(span.text());
    if (non_word) {
      span.set_is_non_word(true);
    } else if (span.is_non_word() && !span.is_truncated()) {
      span.set_is_non_word(false);
    }
  }
  return context;
}

// Tries the joining of abbreviations as if the cursor stood at the end of the text. On failure the
// copy from source undoes the cursor move and the merging, so out must be a different object from
// source.
bool InputContextParser::ReparseForAbbreviations(const InputContext& source,
                                                 InputContext* out) const {
  *out = source;
  const int n = out->spans_size();
  if (n > 0) {
    SetCursor(out, n - 1, span_utils::LengthInCodepoints(out->spans(n - 1)));
    out->set_start_of_composing_span_index(n - 1);
    out->set_end_of_composing_span_index(n);
  }
  // Runs after the cursor has moved, so an empty span that held the old cursor can be removed and
  // no longer keeps its neighbours apart.
  MergeAdjacentWordSpans(out);
  if (language_utils_->JoinAbbreviationsAndWords(out)) return true;
  *out = source;
  return false;
}

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
