/*
 * Checks the validator's result codes, its message format and both name lookups. ValidContext
 * builds a context that passes; the table test alters a fresh one per row and compares the code,
 * so a row breaks the rule under test while the rules tested earlier still hold. The enum's
 * numeric order is the order of the checks, which the rows that break two rules at once depend on.
 * The table uses plain numbers, so renumbering an enumerator fails here too.
 */
#include "inputmethod/keyboard/decoder/runtime/input_context_validation.h"

#include <gtest/gtest.h>

#include <functional>

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

// Spans "ab" (type 1), "cd" (type 3), "" (type 6); composing [0, 3); the
// selection from (0, 1) to (1, 1).
InputContext ValidContext() {
  InputContext c;
  // The first element spells out its type because the list's element type is deduced from it; a
  // bare {"cd", 3} has no type of its own.
  for (const auto& [text, type] : {std::pair<const char*, int>{"ab", 1}, {"cd", 3}, {"", 6}}) {
    TextSpan* span = c.add_spans();
    span->set_text(text);
    span->set_span_type(TextSpan::SpanType(type));
  }
  c.set_revertible_span_index(-1);
  c.set_start_of_composing_span_index(0);
  // The composing end is exclusive: 3 is valid with three spans, while the table expects 4 to be
  // refused.
  c.set_end_of_composing_span_index(3);
  c.set_start_of_selection_span_index(0);
  // Character indexes are positions between code points, so 1 lies between "a" and "b".
  c.set_start_of_selection_character_index(1);
  c.set_end_of_selection_span_index(1);
  c.set_end_of_selection_character_index(1);
  return c;
}

TEST(ValidateInputContextTest, OneContextPerCode) {
  struct Case {
    int code;
    std::function<void(InputContext*)> change;
  };
  // The character rows use 3 because both selected spans hold two code points; an index equal to
  // the length is still a valid cursor position.
  const Case cases[] = {
      {0, [](InputContext*) {}},
      {0, [](InputContext* c) { c->set_revertible_span_index(2); }},
      {1, [](InputContext* c) { c->clear_spans(); }},
      {2, [](InputContext* c) { c->set_revertible_span_index(3); }},
      {2, [](InputContext* c) { c->set_revertible_span_index(-2); }},
      {3, [](InputContext* c) { c->set_start_of_composing_span_index(4); }},
      {3, [](InputContext* c) { c->set_start_of_composing_span_index(-1); }},
      {4, [](InputContext* c) { c->set_end_of_composing_span_index(0); }},
      {4, [](InputContext* c) { c->set_end_of_composing_span_index(4); }},
      {5, [](InputContext* c) { c->set_start_of_selection_span_index(3); }},
      {4, [](InputContext* c) {  // composing end past the spans comes first
         c->set_end_of_composing_span_index(5);
         c->set_start_of_selection_span_index(3);
       }},
      {6, [](InputContext* c) { c->set_start_of_composing_span_index(1); }},
      {7, [](InputContext* c) { c->set_end_of_composing_span_index(1);
                                // Composing [0, 1) leaves out both ends of the selection, now in
                                // span 1; the start is tested first, hence 7 and not 9.
                                c->set_start_of_selection_span_index(1); }},
      {8, [](InputContext* c) { c->set_start_of_selection_span_index(1);
                                // Start (1, 0), end (0, 1): the span index decides the order,
                                // although the end's character index is larger.
                                c->set_start_of_selection_character_index(0);
                                c->set_end_of_selection_span_index(0); }},
      {8, [](InputContext* c) {  // reversed inside one span
         c->set_end_of_selection_span_index(0);
         c->set_end_of_selection_character_index(0);
       }},
      {9, [](InputContext* c) { c->set_end_of_composing_span_index(1);
                                // The start stays in span 0, inside [0, 1), so the end in span 1
                                // is the first rule broken.
                                c->set_end_of_selection_span_index(1); }},
      {10, [](InputContext* c) { c->set_start_of_selection_character_index(-1); }},
      {11, [](InputContext* c) { c->set_start_of_selection_character_index(3); }},
      {12, [](InputContext* c) { c->set_end_of_selection_character_index(-1); }},
      {13, [](InputContext* c) { c->set_end_of_selection_character_index(3); }},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    InputContext context = ValidContext();
    cases[i].change(&context);
    const InputContextValidation result = ValidateInputContext(context);
    EXPECT_EQ(cases[i].code, result.code) << "case " << i << ": " << result.message;
    // A message must be present exactly when the code is not 0.
    EXPECT_EQ(result.code == 0, result.message.empty()) << "case " << i;
  }
}

TEST(ValidateInputContextTest, SingleEmptySpanWithCursorIsValid) {
  InputContext context;
  context.add_spans();
  context.set_revertible_span_index(-1);
  context.set_end_of_composing_span_index(1);
  // The selection fields are left unset and read as 0: a cursor at (0, 0) in a span of length 0,
  // inside composing [0, 1).
  EXPECT_EQ(0, ValidateInputContext(context).code);
  // A context parsed from no bytes has revertible index 0 and no spans.
  EXPECT_EQ(1, ValidateInputContext(InputContext()).code);
}

TEST(ValidateInputContextTest, Message) {
  InputContext context = ValidContext();
  context.set_start_of_selection_character_index(9);
  EXPECT_EQ(
      "kSelectionCharStartGTNumCodepoints: num_spans: 3, revertible_span_index: -1\n"
      "composing: (0, 3], selection_start: [0, 9] selection_end: [1, 1]\n"
      "[1][3][6]",
      ValidateInputContext(context).message);
}

TEST(ValidateInputContextTest, Names) {
  EXPECT_EQ("kNone", InputContextErrorName(0));
  EXPECT_EQ("kFailedSerialization", InputContextErrorName(14));
  EXPECT_EQ("UNKNOWN_ERROR_CODE(15)", InputContextErrorName(15));
  EXPECT_EQ("UNKNOWN_ERROR_CODE(-1)", InputContextErrorName(-1));
  EXPECT_EQ("CreateOrResetDecoder", DecoderOperationName(0));
  EXPECT_EQ("FetchSuggestions", DecoderOperationName(11));
  EXPECT_EQ("AbortComposing", DecoderOperationName(21));
  EXPECT_EQ("OverrideDecodedCandidates", DecoderOperationName(23));
  EXPECT_EQ("DecodeGestureEnd", DecoderOperationName(27));
  // 22 and 24 to 26 are gaps between the enumerators; 28 and -1 lie just outside them.
  for (int unknown : {22, 24, 25, 26, 28, -1}) {
    EXPECT_EQ("UNKNOWN_DECODER_OPERATIONS(" + std::to_string(unknown) + ")",
              DecoderOperationName(unknown));
  }
}

}  // namespace
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
