/*
 * Tests how a Selection, given as two span and character positions, is judged against an
 * InputContext built from a few short texts. ContextWith makes the context, and the tables of
 * cases then compare validity, whether an end lies strictly inside its span, and how many spans
 * are covered whole. The death test pins the message of the check that fails when an invalid
 * selection is used.
 */
#include "inputmethod/keyboard/decoder/runtime/selection.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

// Adds one span per text and stores the four indices as given, without checking them, so that
// cases can build invalid contexts as well.
InputContext ContextWith(const std::vector<std::string>& texts, int start_span, int start_char,
                         int end_span, int end_char) {
  InputContext context;
  for (const std::string& text : texts) context.add_spans()->set_text(text);
  context.set_start_of_selection_span_index(start_span);
  context.set_start_of_selection_character_index(start_char);
  context.set_end_of_selection_span_index(end_span);
  context.set_end_of_selection_character_index(end_char);
  return context;
}

TEST(SelectionTest, ValidityAndEnds) {
  // "héllo" has 5 code points and 6 bytes.
  const std::vector<std::string> texts = {"ab", "h\xC3\xA9llo", "cd"};
  struct Case {
    int start_span, start_char, end_span, end_char;
    bool valid, start_inside, end_inside;
  };
  const Case cases[] = {
      {0, 0, 0, 0, true, false, false},
      {0, 1, 1, 4, true, true, true},
      {0, 2, 1, 5, true, false, false},   // at the ends of their spans
      {1, 6, 1, 6, true, false, false},   // byte length is the limit
      {1, 0, 1, 7, false, false, false},  // past the byte length
      {1, 0, 0, 1, false, false, false},  // end span before start span
      {-1, 0, 0, 1, false, false, false},
      {0, 0, 3, 0, false, false, false},
  };
  for (const Case& c : cases) {
    const InputContext context = ContextWith(texts, c.start_span, c.start_char, c.end_span, c.end_char);
    const Selection selection(c.start_span, c.start_char, c.end_span, c.end_char);
    EXPECT_EQ(c.valid, selection.IsValidFor(context)) << c.start_span << c.end_span << c.end_char;
    // The two inside queries stop the process on an invalid selection, as the death test below
    // shows, so invalid cases end here.
    if (!c.valid) continue;
    EXPECT_EQ(c.start_inside, selection.StartIsInsideSpan(context));
    EXPECT_EQ(c.end_inside, selection.EndIsInsideSpan(context));
  }
}

TEST(SelectionTest, CountWholeSpans) {
  const std::vector<std::string> texts = {"ab", "cd", "ef", ""};
  struct Case {
    int start_span, start_char, end_span, end_char, whole;
  };
  // A partly covered span does not count: from (0, 1) to (2, 2) only "cd" and "ef" are whole,
  // which gives 2. The empty last span counts as whole when both ends are at its only position.
  const Case cases[] = {
      {0, 0, 2, 2, 3}, {0, 1, 2, 2, 2}, {0, 0, 2, 1, 2}, {0, 1, 2, 1, 1},
      {1, 1, 1, 1, 0}, {1, 0, 1, 2, 1}, {1, 2, 2, 0, 0}, {3, 0, 3, 0, 1},
  };
  for (const Case& c : cases) {
    const InputContext context = ContextWith(texts, c.start_span, c.start_char, c.end_span, c.end_char);
    EXPECT_EQ(c.whole, Selection::FromInputContext(context).CountWholeSpans(context))
        << c.start_span << "," << c.start_char << " " << c.end_span << "," << c.end_char;
  }
}

TEST(SelectionDeathTest, InvalidSelectionStopsTheProcess) {
  const InputContext context = ContextWith({"ab"}, 0, 0, 0, 3);
  EXPECT_DEATH(Selection::FromInputContext(context), "Check failed: IsValidFor\\(input_context\\) ");
  // Building a Selection directly from indices does not check them; the failure comes only with
  // the first query against a context.
  const Selection selection(0, 0, 0, 3);
  EXPECT_DEATH(selection.StartIsInsideSpan(context), "Check failed: IsValidFor\\(input_context\\) ");
  EXPECT_DEATH(selection.EndIsInsideSpan(context), "Check failed: IsValidFor\\(input_context\\) ");
}

}  // namespace
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
