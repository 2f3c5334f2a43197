/*
 * Turns two input contexts into the edits that bring the application's text field from one to the
 * other. The text is split at the composing range: equal spans are skipped from the outside in,
 * then common bytes are cut from what is left, first before the region and then after it. A
 * context that is not plainly composing has no region on screen, so its composing text counts as
 * ordinary text on each side of the cursor. The shared prefix found on the way also shifts the
 * text-view candidates, so it must be known before they are emitted.
 */
#include "inputmethod/keyboard/decoder/runtime/input_context_applicator.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "i18n/utf8/utf8.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

using span_utils::TextAroundCursor;

// The composing range, clamped to the spans.
void ComposingRange(const InputContext& context, int* start, int* end) {
  // The end is clamped against the clamped start, so the range can be empty but not reversed: 5
  // and 3 over 4 spans give [4, 4).
  const int size = context.spans_size();
  *start = static_cast<int>(
      std::clamp<int64_t>(context.start_of_composing_span_index(), 0, size));
  *end = static_cast<int>(
      std::clamp<int64_t>(context.end_of_composing_span_index(), *start, size));
}

std::string RangeText(const InputContext& context, int start, int end) {
  std::string text;
  // Both bounds are cut to the spans, and start >= end gives an empty string; callers use that
  // when nothing is left between the skipped spans and the composing region.
  for (int i = std::max(start, 0); i < std::min(end, context.spans_size()); ++i) {
    text += context.spans(i).text();
  }
  return text;
}

// Lead-byte steps over the bytes, as span lengths are counted.
int64_t CountSteps(const std::string& text, size_t length) {
  int64_t count = 0;
  // A character whose lead byte promises more bytes than remain still counts as one step.
  for (size_t pos = 0; pos < length; pos += utf8::LeadByteLength(text[pos])) ++count;
  return count;
}

// a == b; span texts are mostly a few bytes, compared here without a call.
bool SameText(const std::string& a, const std::string& b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  if (n > 16) return std::memcmp(a.data(), b.data(), n) == 0;
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// a1 + a2 == b1 + b2, without building either.
bool SameConcatenation(const std::string& a1, const std::string& a2, const std::string& b1,
                       const std::string& b2) {
  // Equal totals also keep the index into the second string within its bounds in at().
  if (a1.size() + a2.size() != b1.size() + b2.size()) return false;
  auto at = [](const std::string& x1, const std::string& x2, size_t i) {
    return i < x1.size() ? x1[i] : x2[i - x1.size()];
  };
  for (size_t i = 0; i < a1.size() + a2.size(); ++i) {
    if (at(a1, a2, i) != at(b1, b2, i)) return false;
  }
  return true;
}

}  // namespace

bool IsPlainlyComposing(const InputContext& input_context) {
  if (span_utils::HasSelection(input_context) || input_context.composing_disabled()) {
    return false;
  }
  int start, end;
  ComposingRange(input_context, &start, &end);
  // An empty composing range skips this loop and therefore counts as plainly composing.
  for (int i = start; i < end; ++i) {
    if (input_context.spans(i).is_non_word()) return false;
  }
  return true;
}

TextAroundCursor ComposingTextAroundCursorIfPlain(const InputContext& input_context) {
  if (!IsPlainlyComposing(input_context)) return TextAroundCursor();
  return span_utils::ComposingTextAroundCursor(input_context);
}

ClientDiff ComputeClientDiff(const InputContext& old_context, const InputContext& new_context) {
  const InputContext& o = old_context;
  const InputContext& n = new_context;
  ClientDiff diff;
  const bool old_plain = IsPlainlyComposing(o);
  const bool new_plain = IsPlainlyComposing(n);
  // Computed even when a context is not plain, because that is when this text is folded into the
  // text before and after.
  const TextAroundCursor old_around = span_utils::ComposingTextAroundCursor(o);
  const TextAroundCursor new_around = span_utils::ComposingTextAroundCursor(n);
  int old_start, old_end, new_start, new_end;
  ComposingRange(o, &old_start, &old_end);
  ComposingRange(n, &new_start, &new_end);

  // Before the composing region: skip the leading spans both share.
  int k = 0;
  while (k < old_start && k < new_start && SameText(o.spans(k).text(), n.spans(k).text())) ++k;
  std::string old_before = RangeText(o, k, old_start);
  std::string new_before = RangeText(n, k, new_start);
  // Without a composing region the application holds this text as ordinary text in front of the
  // cursor, so it has to take part in the comparison and may be deleted.
  if (!old_plain) old_before += old_around.before;
  if (!new_plain) new_before += new_around.before;

  // Text-view candidates of the changed spans, positioned from the start of
  // the changed text. Client positions may be anything: move them in 64 bits.
  struct PlacedCandidate {
    // Points into new_context, which stays unmodified until the candidates are copied below.
    const TextViewCandidate* candidate;
    int64_t start;
  };
  std::vector<PlacedCandidate> placed;
  int64_t offset = 0;
  for (int i = k; i < new_start; ++i) {
    for (const TextViewCandidate& candidate : n.spans(i).text_view_candidates()) {
      placed.push_back({&candidate, int64_t{candidate.start()} + offset});
    }
    // Spans without candidates advance the offset too. With "world" and " " changed, a candidate
    // at 0 in the second span is placed at 5.
    offset += span_utils::LengthInCodepoints(n.spans(i));
  }

  // The common byte prefix, cut back to a character boundary of the old text.
  const size_t limit = std::min(old_before.size(), new_before.size());
  // Example: C3 A9 against C3 A8 share one byte, but old_before[1] is a continuation byte, so the
  // prefix falls back to 0 and the whole character is replaced.
  int64_t prefix = 0;
  while (static_cast<size_t>(prefix) < limit && old_before[prefix] == new_before[prefix]) ++prefix;
  while (prefix >= 0 && static_cast<size_t>(prefix) < old_before.size() &&
         utf8::IsContinuationByte(old_before[prefix])) {
    --prefix;
  }
  // Reached when stepping back meets continuation bytes down to index 0.
  if (prefix < 0) {
    LOG(ERROR) << "Incoming strings are structurally invalid.";
    prefix = 0;
  }
  std::string delete_before = old_before.substr(prefix);
  std::string insert_before = new_before.substr(prefix);
  // The prefix bytes are the same in both texts, so this count holds for the new text as well.
  const int64_t prefix_codepoints = CountSteps(old_before, static_cast<size_t>(prefix));

  // The text through the last auto-corrected span that is new or changed.
  int last_corrected = -1;
  for (int i = k; i < new_start; ++i) {
    // Compared at the same index in both contexts, so a corrected span that was shifted by an
    // insertion counts as changed.
    if (n.spans(i).span_type() == TextSpan::SPAN_TYPE_AUTOCORRECTED &&
        (i >= o.spans_size() || o.spans(i).text() != n.spans(i).text())) {
      last_corrected = i;
    }
  }
  // Starts at span k and not at the byte prefix, so it can hold characters that insert_before
  // leaves out.
  std::string corrected = last_corrected >= 0 ? RangeText(n, k, last_corrected + 1) : "";

  // After the composing region: skip the trailing spans both share. The
  // texts are always built; the common suffix empties them when unchanged.
  int i = o.spans_size() - 1;
  int j = n.spans_size() - 1;
  // Stopping at the composing ends keeps this region apart from the one compared above.
  while (i >= old_end && j >= new_end && SameText(o.spans(i).text(), n.spans(j).text())) {
    --i;
    --j;
  }
  std::string old_after = old_plain ? "" : old_around.after;
  std::string new_after = new_plain ? "" : new_around.after;
  old_after += RangeText(o, old_end, i + 1);
  new_after += RangeText(n, new_end, j + 1);
  // Example: C3 A9 and C4 A9 share their last byte, which is a continuation byte, so the suffix
  // shrinks to 0 and both characters stay whole.
  size_t suffix = 0;
  while (suffix < old_after.size() && suffix < new_after.size() &&
         old_after[old_after.size() - 1 - suffix] == new_after[new_after.size() - 1 - suffix]) {
    ++suffix;
  }
  // Move the suffix start forward to a character boundary.
  while (suffix > 0 && utf8::IsContinuationByte(old_after[old_after.size() - suffix])) --suffix;
  old_after.resize(old_after.size() - suffix);
  new_after.resize(new_after.size() - suffix);

  // The cursor's place inside the region is ignored: "he|llo" to "hell|o" is no change, while
  // gaining or losing the region is one even with equal text.
  const bool composing_changed =
      old_plain != new_plain ||
      (new_plain && !SameConcatenation(old_around.before, old_around.after, new_around.before,
                                       new_around.after));
  if (composing_changed || !delete_before.empty() || !insert_before.empty() ||
      !old_after.empty() || !new_after.empty()) {
    // Once the message exists its seven fields are set, empty ones included; empty composing texts
    // tell the application to drop its region.
    TextFieldDiff* text_diff = diff.mutable_text_field_diff();
    text_diff->set_text_to_delete_before(std::move(delete_before));
    text_diff->set_text_to_delete_after(std::move(old_after));
    text_diff->set_text_to_insert_before(std::move(insert_before));
    text_diff->set_corrected_text(std::move(corrected));
    text_diff->set_text_to_insert_after(std::move(new_after));
    text_diff->set_composing_text_before_cursor(new_plain ? new_around.before : "");
    text_diff->set_composing_text_after_cursor(new_plain ? new_around.after : "");
  }

  if (!placed.empty()) {
    TextViewSuggestionDiff* view_diff = diff.mutable_text_view_suggestion_diff();
    for (const PlacedCandidate& p : placed) {
      // Makes the position relative to insert_before. A candidate that began inside the shared
      // prefix turns negative and is dropped, so the message may end up with no candidates.
      const int64_t start = p.start - prefix_codepoints;
      if (start < 0 || start > std::numeric_limits<int32_t>::max()) continue;
      TextViewCandidate* candidate = view_diff->add_candidates();
      candidate->CopyFrom(*p.candidate);
      candidate->set_start(static_cast<int32_t>(start));
    }
  }

  if (old_plain) {
    diff.set_previous_composing_before_cursor(old_around.before);
    diff.set_previous_composing_after_cursor(old_around.after);
  }

  if (n.dynamic_key_mappings_size() > 0) {
    *diff.mutable_keyboard_diff()->mutable_dynamic_key_mappings() = n.dynamic_key_mappings();
  }
  // Key mappings carry the shift state along even when it did not change.
  if (diff.has_keyboard_diff() || o.shift_state() != n.shift_state()) {
    diff.mutable_keyboard_diff()->set_shift_state(n.shift_state());
  }

  // Created unconditionally: when the new context is not plain, the empty message clears the
  // suggestions on screen.
  SuggestionDiff* suggestions = diff.mutable_suggestion_diff();
  if (new_plain) {
    bool copied = false;
    if (new_end > new_start) {
      // Suggestions come from the last composing span; the check above keeps new_end - 1 from
      // naming a span outside an empty range.
      const auto& candidates = n.spans(new_end - 1).candidates();
      suggestions->mutable_candidates()->Reserve(candidates.size());
      for (const DecodedCandidate& candidate : candidates) {
        if (candidate.is_hidden()) continue;
        suggestions->add_candidates()->CopyFrom(candidate);
        copied = true;
      }
    }
    if (copied || o.suggestion_mode() != n.suggestion_mode()) {
      suggestions->set_suggestion_mode(n.suggestion_mode());
    }
  }
  return diff;
}

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
