/*
 * Answers where the ends of a selection lie relative to the spans of a context. The object stores
 * only indices, so each query takes the context again and checks the indices against it before
 * reading any span. Positions inside a span are counted in code points, while the validity check
 * compares with the byte length.
 */
#include "inputmethod/keyboard/decoder/runtime/selection.h"

#include <algorithm>

#include "base/logging.h"
#include "inputmethod/keyboard/decoder/runtime/span_utils.h"

namespace keyboard {
namespace decoder {
namespace runtime {

Selection::Selection(int32_t start_span_index, int32_t start_character_index,
                     int32_t end_span_index, int32_t end_character_index)
    : start_span_index_(start_span_index),
      start_character_index_(start_character_index),
      end_span_index_(end_span_index),
      end_character_index_(end_character_index) {}

Selection Selection::FromInputContext(const InputContext& input_context) {
  const Selection selection(input_context.start_of_selection_span_index(),
                            input_context.start_of_selection_character_index(),
                            input_context.end_of_selection_span_index(),
                            input_context.end_of_selection_character_index());
  KE_CHECK_WITH_TEXT(selection.IsValidFor(input_context), "IsValidFor(input_context)");
  return selection;
}

bool Selection::IsValidFor(const InputContext& input_context) const {
  // The order matters: the span indices are proved in range before the end span is read. A
  // negative end character counts as 0, since casting it to size_t directly would give a huge
  // value.
  return start_span_index_ >= 0 && start_span_index_ <= end_span_index_ &&
         end_span_index_ < input_context.spans_size() &&
         static_cast<size_t>(std::max(end_character_index_, 0)) <=
             input_context.spans(end_span_index_).text().size();
}

bool Selection::StartIsInsideSpan(const InputContext& input_context) const {
  CHECK(IsValidFor(input_context));
  // In a span of five code points, 1 to 4 are inside, while 0 and 5 are its edges. A span of one
  // code point has no inside.
  return start_character_index_ >= 1 &&
         start_character_index_ <
             span_utils::LengthInCodepoints(input_context.spans(start_span_index_));
}

bool Selection::EndIsInsideSpan(const InputContext& input_context) const {
  CHECK(IsValidFor(input_context));
  return end_character_index_ >= 1 &&
         end_character_index_ <
             span_utils::LengthInCodepoints(input_context.spans(end_span_index_));
}

int Selection::CountWholeSpans(const InputContext& input_context) const {
  CHECK(IsValidFor(input_context));
  // A span counts as whole only if the selection covers it from edge to edge, so a start past
  // character 0 skips to the next span. For "ab", " ", "cd" selected from character 1 of the first
  // to the end of the last, first is 1, last is 2 and the result is 2.
  const int64_t first = start_character_index_ <= 0 ? int64_t{start_span_index_}
                                                    : int64_t{start_span_index_} + 1;
  const int end_length = span_utils::LengthInCodepoints(input_context.spans(end_span_index_));
  const int64_t last = end_character_index_ >= end_length ? int64_t{end_span_index_}
                                                          : int64_t{end_span_index_} - 1;
  // A range within one span can give a negative count, which becomes 0: in "abc" from 1 to 2,
  // first is 1 and last is -1. A cursor in an empty span touches both edges and counts as 1.
  return static_cast<int>(std::max<int64_t>(0, last - first + 1));
}

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
