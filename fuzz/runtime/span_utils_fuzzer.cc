// Bytes become an input context (its indices folded into the ranges the
// index rules allow) and a list of edits; each edit runs through the span
// utilities, the index rules are checked after each, and the result is
// diffed against the context before the edits. The unchecked context is
// also queried, pruned and diffed as it came.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/input_context_applicator.h"
#include "inputmethod/keyboard/decoder/runtime/span_utils.h"

namespace {

using keyboard::decoder::InputContext;
using keyboard::decoder::TextSpan;
using keyboard::decoder::TouchData;
namespace runtime = keyboard::decoder::runtime;
namespace span_utils = keyboard::decoder::runtime::span_utils;

// v folded into [lo, hi] (lo <= hi).
int Fold(int64_t v, int lo, int hi) {
  // The width is taken in 64 bits so that the subtraction cannot overflow. The second modulo lifts
  // a negative remainder: v = -1 in [0, 3] gives -1, then 3.
  const int64_t width = int64_t{hi} - lo + 1;
  return static_cast<int>(lo + ((v - lo) % width + width) % width);
}

int Length(const InputContext& c, int span) { return span_utils::LengthInCodepoints(c.spans(span)); }

// Each range builds on the indices folded before it, so the steps cannot be swapped. At least one
// span is needed for 0 to n - 1 to be a range, hence the span added to an empty context.
void FoldIndices(InputContext* c) {
  if (c->spans_size() == 0) c->add_spans();
  const int n = c->spans_size();
  const int cs = Fold(c->start_of_composing_span_index(), 0, n - 1);
  // The composing end may pass the span count by up to 2, so the selection below is bounded by the
  // smaller of ce and n. With 3 spans, cs = 2 and a raw end of 5, ce stays 5 and the selection can
  // be span 2 alone.
  const int ce = Fold(c->end_of_composing_span_index(), cs + 1, n + 2);
  const int ss = Fold(c->start_of_selection_span_index(), cs, std::min(ce, n) - 1);
  const int es = Fold(c->end_of_selection_span_index(), ss, std::min(ce, n) - 1);
  c->set_start_of_composing_span_index(cs);
  c->set_end_of_composing_span_index(ce);
  c->set_start_of_selection_span_index(ss);
  c->set_end_of_selection_span_index(es);
  c->set_start_of_selection_character_index(
      Fold(c->start_of_selection_character_index(), 0, Length(*c, ss)));
  c->set_end_of_selection_character_index(
      Fold(c->end_of_selection_character_index(), 0, Length(*c, es)));
  c->set_revertible_span_index(Fold(c->revertible_span_index(), -1, n - 1));
}

// The index rules; a violation is a finding.
void CheckIndexRules(const InputContext& c) {
  // The conditions run left to right and stop at the first failure, so ss and es are known to be
  // valid span indices before Length reads those spans. The composing end has no upper limit here,
  // in line with the folding, which lets it pass n.
  const int n = c.spans_size();
  const int ss = c.start_of_selection_span_index();
  const int es = c.end_of_selection_span_index();
  const bool ok =
      n > 0 && c.revertible_span_index() >= -1 && c.revertible_span_index() < n &&
      c.start_of_composing_span_index() >= 0 && c.start_of_composing_span_index() <= n &&
      c.end_of_composing_span_index() > c.start_of_composing_span_index() &&
      ss >= c.start_of_composing_span_index() && ss < c.end_of_composing_span_index() &&
      ss < n && es >= ss && es < c.end_of_composing_span_index() && es < n &&
      c.start_of_selection_character_index() >= 0 &&
      c.start_of_selection_character_index() <= Length(c, ss) &&
      c.end_of_selection_character_index() >= 0 &&
      c.end_of_selection_character_index() <= Length(c, es);
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  FuzzedDataProvider provider(data, size);
  // At most 48 bytes become edits, which is 12 edits of 4 bytes; the rest is the context.
  const std::string edits = provider.ConsumeBytesAsString(provider.ConsumeIntegralInRange(0, 48));
  InputContext context;
  context.ParseFromString(provider.ConsumeRemainingBytesAsString());
  if (context.spans_size() > 200) return 0;
  // The queries, the pruning and the diff never read outside a context whose
  // indices nobody checked.
  const InputContext raw = context;
  span_utils::LastGraphemeLength(raw);
  span_utils::CursorOffsetInCodepoints(raw);
  span_utils::ComposingTextAroundCursor(raw);
  span_utils::GetComposingTextJoined(raw, true);
  span_utils::ComposingRangeHasEditedSpan(raw);
  {
    InputContext pruned = raw;
    // The limit comes from the input's size, 0 to 16, so no bytes are spent on it. Pruning changes
    // its argument, so it gets a copy and raw stays as it was for the diffs.
    span_utils::PruneInputContext(&pruned, static_cast<int>(size % 17), 3);
  }
  // From here on the indices keep the rules, which the edits rely on and CheckIndexRules enforces.
  FoldIndices(&context);
  runtime::ComputeClientDiff(raw, context);
  runtime::ComputeClientDiff(context, raw);
  const InputContext before = context;

  runtime::DecodingContext decoding_context;
  // Each edit takes four bytes: an operation, two arguments and a flag. One to three bytes left
  // over are ignored, so 10 bytes give two edits. Adding to e, not subtracting from the size,
  // avoids unsigned wraparound on a short string.
  for (size_t e = 0; e + 3 < edits.size(); e += 4) {
    // The cast keeps the value from 0 to 255. A plain char may be signed, and a negative remainder
    // would match no case.
    const uint8_t op = static_cast<uint8_t>(edits[e]);
    const int a = static_cast<uint8_t>(edits[e + 1]);
    const int b = static_cast<uint8_t>(edits[e + 2]);
    const bool flag = edits[e + 3] & 1;
    // Read again for each edit, as the one before may have changed the count. It is at least 1:
    // FoldIndices ensures that at first and CheckIndexRules after every edit, so 0 to n - 1 is
    // never empty.
    const int n = context.spans_size();
    switch (op % 12) {
      case 0: {
        const int start = Fold(a, 0, n - 1);
        // The end may equal start, an empty range, or n. With 4 spans, a = 6 and b = 9, start is 2
        // and the end is 3.
        span_utils::RemoveSpans(&context, start, Fold(b, start, n), flag);
        break;
      }
      case 1:
        span_utils::InsertEmptyComposingSpan(&context, Fold(a, 0, n));
        break;
      case 2: {
        const int span = Fold(a, 0, n - 1);
        // Out of range on purpose now and then: logged, nothing changes.
        span_utils::SplitTextSpan(&context, span, b - 8);
        break;
      }
      case 3:
        span_utils::DeleteSelection(&context, flag);
        break;
      case 4: {
        TouchData touch;
        touch.add_touch_points()->set_tapped_code(a);
        touch.set_is_gesture(flag);
        span_utils::InsertTouchDataAtCursor(&context, touch);
        break;
      }
      case 5:
        // A merge needs a following span, and the count is limited to the spans that remain after
        // index.
        if (n >= 2) {
          const int index = Fold(a, 0, n - 2);
          span_utils::MergeWithNextSpans(&context, index, Fold(b, 1, n - 1 - index));
        }
        break;
      case 6:
        span_utils::PruneInputContext(&context, a, b % 20);
        break;
      case 7: {
        // The composing end can exceed the span count, so it is cut to n before it bounds the
        // selection.
        const int cs = context.start_of_composing_span_index();
        const int last = std::min(context.end_of_composing_span_index(), n) - 1;
        const int ss = Fold(a, cs, last);
        const int es = Fold(b, ss, last);
        context.set_start_of_selection_span_index(ss);
        context.set_end_of_selection_span_index(es);
        // Both offsets are mixed from the same two bytes, so they vary without longer edits. With
        // a = 2, b = 3 and a length of 4, 17 folds to 2.
        context.set_start_of_selection_character_index(Fold(a * 7 + b, 0, Length(context, ss)));
        context.set_end_of_selection_character_index(Fold(b * 5 + a, 0, Length(context, es)));
        break;
      }
      case 8:
        // Replacement is tried just when the selection lies in one span and starts at its first
        // codepoint.
        if (context.start_of_selection_span_index() == context.end_of_selection_span_index() &&
            context.start_of_selection_character_index() == 0) {
          // The edit's first three bytes double as the new text, so it may be invalid UTF-8.
          span_utils::ReplaceSelectedSpanText(&context, edits.substr(e, 3));
        }
        break;
      case 9:
        span_utils::UpdateComposingLiteralCandidates(&context);
        // This variant also consults the decoding context, which keeps its default parameters
        // here.
        span_utils::MaybeUpdateComposingLiteralCandidates(decoding_context, &context);
        break;
      case 10: {
        TextSpan* span = context.mutable_spans(Fold(a, 0, n - 1));
        if (flag) {
          span_utils::SetLiteralCandidateFromText(span);
        } else {
          span_utils::DeduplicateLiteralCandidate(span);
        }
        break;
      }
      case 11:
        // The cursor is moved just when nothing is selected; a selection is left as it is.
        if (!span_utils::HasSelection(context)) {
          span_utils::MoveCursorToEndOfSpan(&context, context.start_of_selection_span_index());
        }
        break;
    }
    // Checked after each edit and not once at the end, so an abort points at the first edit that
    // broke a rule.
    CheckIndexRules(context);
  }

  // The queries over the result.
  span_utils::LastGraphemeLength(context);
  span_utils::CursorOffsetInCodepoints(context);
  span_utils::GetComposingTextJoined(context, true);
  span_utils::FindLanguageIndexBefore(context, context.start_of_selection_span_index());
  span_utils::NeedsPruning(context, 1000, 10);
  // Diffed in both directions, so spans that were added in one are removed in the other.
  runtime::ComputeClientDiff(before, context);
  runtime::ComputeClientDiff(context, before);
  return 0;
}
