// Every span mutation keeps a valid context valid: random parsed contexts go
// through random mutations (within their preconditions), and each result must
// pass ValidateInputContext.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/input_context_parser.h"
#include "inputmethod/keyboard/decoder/runtime/input_context_validation.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils_test_util.h"
#include "inputmethod/keyboard/decoder/runtime/span_utils.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

// Joins zero to seven pieces, repeats allowed, so the text may be empty. The emoji is one
// codepoint but four bytes in UTF-8, so an offset counted in bytes instead of codepoints would
// land in the wrong place.
std::string RandomText(std::mt19937* rng) {
  static const char* const kPieces[] = {"ab", "C", " ", ".", ",", "é", "😀", "\n", "x"};
  std::string text;
  for (int n = static_cast<int>((*rng)() % 8); n > 0; --n) text += kPieces[(*rng)() % 9];
  return text;
}

// Both ends are included, and low must not exceed high, as std::uniform_int_distribution requires;
// callers shape their bounds to keep to this.
int Uniform(std::mt19937* rng, int low, int high) {  // [low, high]
  return std::uniform_int_distribution<int>(low, high)(*rng);
}

// Moves the selection somewhere inside the composing range.
void RandomSelection(InputContext* c, std::mt19937* rng) {
  // The composing end index is exclusive, hence the -1: a range of 2 to 5 gives spans 2 to 4. At
  // least one composing span must exist.
  const int start_span = Uniform(rng, c->start_of_composing_span_index(),
                                 c->end_of_composing_span_index() - 1);
  // Drawing from start_span upwards keeps the selection from running backwards.
  const int end_span = Uniform(rng, start_span, c->end_of_composing_span_index() - 1);
  const int start_char = Uniform(rng, 0, span_utils::LengthInCodepoints(c->spans(start_span)));
  const int end_length = span_utils::LengthInCodepoints(c->spans(end_span));
  // Within one span the end may not precede the start: with start_char 3 and length 5 it falls in
  // 3 to 5. In a later span any offset from 0 is in order. The length itself is allowed, as the
  // position after the last character.
  const int end_char = Uniform(rng, end_span == start_span ? start_char : 0, end_length);
  c->set_start_of_selection_span_index(start_span);
  c->set_start_of_selection_character_index(start_char);
  c->set_end_of_selection_span_index(end_span);
  c->set_end_of_selection_character_index(end_char);
}

// Applies one random mutation whose preconditions hold; returns its name.
std::string Mutate(InputContext* c, std::mt19937* rng) {
  // Taken before the mutation, so the index bounds below describe the context as it is passed in.
  const int n = c->spans_size();
  switch (Uniform(rng, 0, 9)) {
    case 0:
      // n is a legal position here, meaning after the last span.
      span_utils::InsertSpan(c, Uniform(rng, 0, n));
      return "InsertSpan";
    case 1:
      span_utils::InsertEmptyComposingSpan(c, Uniform(rng, 0, n));
      return "InsertEmptyComposingSpan";
    case 2: {
      const int start = Uniform(rng, 0, n);
      // The second bound starts at start, so the range can be empty.
      span_utils::RemoveSpans(c, start, Uniform(rng, start, n), (*rng)() % 2 == 0);
      return "RemoveSpans";
    }
    case 3: {
      if (n < 2) return "none";
      const int index = Uniform(rng, 0, n - 2);
      // Stopping index at n - 2 leaves at least one span to merge. With n = 5 and index 3 the
      // count can only be 1; with index 0 it is 1 to 4.
      span_utils::MergeWithNextSpans(c, index, Uniform(rng, 1, n - 1 - index));
      return "MergeWithNextSpans";
    }
    case 4: {
      const int index = Uniform(rng, 0, n - 1);
      // Offsets 0 and the full length are both drawn, so splits at the very edges of a span are
      // covered.
      span_utils::SplitTextSpan(c, index,
                                Uniform(rng, 0, span_utils::LengthInCodepoints(c->spans(index))));
      return "SplitTextSpan";
    }
    case 5: {
      const int end_span = c->end_of_selection_span_index();
      // A selection ending at offset 0 of a non-empty span is skipped. In an empty span 0 is the
      // only offset, so that case goes ahead.
      if (c->end_of_selection_character_index() == 0 &&
          span_utils::LengthInCodepoints(c->spans(end_span)) != 0) {
        return "none";
      }
      span_utils::DeleteSelection(c, (*rng)() % 2 == 0);
      return "DeleteSelection";
    }
    case 6: {
      if (span_utils::HasSelection(*c)) return "none";
      span_utils::MoveCursorToEndOfSpan(
          c, Uniform(rng, c->start_of_composing_span_index(), c->end_of_composing_span_index() - 1));
      return "MoveCursorToEndOfSpan";
    }
    case 7:
      span_utils::PruneInputContext(c, Uniform(rng, 0, 20), Uniform(rng, 0, 4));
      return "PruneInputContext";
    case 8: {
      TouchData touch;
      // Adds one default touch point so that the inserted data is not empty.
      touch.add_touch_points();
      span_utils::InsertTouchDataAtCursor(c, touch);
      return "InsertTouchDataAtCursor";
    }
    default:
      // Reached for a draw of 9. It changes only the selection, giving later deletions and cursor
      // operations varied starting points.
      RandomSelection(c, rng);
      return "selection";
  }
}

TEST(SpanUtilsValidationTest, MutationsKeepContextsValid) {
  // Declared before the delegator and parser, which receive its address, so it is destroyed after
  // them.
  DecodingContext decoding_context;
  auto utils = language_test_util::NewDelegator(language_test_util::EnglishParams(),
                                                &decoding_context);
  InputContextParser parser(utils.get(), &decoding_context);
  // The fixed seed makes a failing sequence repeatable with the same build.
  std::mt19937 rng(11);
  for (int iteration = 0; iteration < 2000; ++iteration) {
    ParseInputContextRequest request;
    request.set_text_before_cursor(RandomText(&rng));
    request.set_selected_text(RandomText(&rng));
    request.set_text_after_cursor(RandomText(&rng));
    InputContext context = parser.Parse(request);
    // Checks the parser's result first, so that a later failure points to a mutation.
    ASSERT_EQ(0, ValidateInputContext(context).code);
    std::string history;
    // Steps build on the same context, so mutations are also tested on the results of earlier
    // ones.
    for (int step = 0; step < 12; ++step) {
      const std::string op = Mutate(&context, &rng);
      // Recorded before the check, so the last name in a failure message is the operation that
      // broke the context.
      history += op + " ";
      const InputContextValidation result = ValidateInputContext(context);
      ASSERT_EQ(0, result.code) << "iteration " << iteration << " after " << history << "\n"
                                << result.message;
    }
  }
}

}  // namespace
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
