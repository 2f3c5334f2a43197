/*
 * Checks deletion on input contexts written as short texts: ParseContext builds a context, Delete
 * changes it, and ContextNotation turns it back into text for comparison. In that notation "|" is
 * the cursor, "<" and ">" enclose a selection and braces enclose the composing range. What the
 * notation does not show, such as kept deleted spans, literal text and touch points, is read from
 * the spans directly.
 */
#include "inputmethod/keyboard/decoder/runtime/delete_transformer.h"

#include <string>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/runtime/context_notation_for_test.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

constexpr int kError = 6;

class DeleteTransformerTest : public ::testing::Test {
 protected:
  // Must stay declared before delete_, which is built with its address; members are constructed in
  // the order of declaration.
  DecodingContext decoding_context_;
  DeleteTransformer delete_{&decoding_context_};
};

TEST_F(DeleteTransformerTest, DeletesBeforeTheCursorOrTheSelection) {
  struct Case {
    const char* before;
    int count;
    const char* after;
  };
  // Counts are code points, not bytes: taking two off "héllo" leaves "hél", where the accented
  // letter still has both of its bytes.
  const Case cases[] = {
      // 3 code points over two spans: the second goes whole.
      {"[abcd]#1 {[ef|]#2}", 3, "{[abc|]7}"},
      {"{[héllo|]1}", 2, "{[hél|]1}"},
      {"[ab]#1 [ ]6s {[|]4}", 1, "{[ab|]#1}"},
      // A selection deletes exactly itself, whatever the count.
      {"{[he<ll>o]1}", 5, "{[he|]1} [o]1"},
      {"{[<abc]1 [de>f]1}", 0, "{[|]6} [f]1"},
      // Nothing before the cursor: nothing happens.
      {"{[|ab]1}", 0, "{[|ab]1}"},
      // Only an empty span before it: the cursor stays in the composing span.
      {"[]6 {[|ab]1}", 1, "[]6 {[|ab]1}"},
  };
  for (const Case& c : cases) {
    InputContext context = ParseContext(c.before);
    // False in every case, since the fixture's context has default parameters and composing is not
    // switched off there.
    EXPECT_FALSE(delete_.Delete(&context, c.count));
    EXPECT_EQ(ContextNotation(context), c.after) << c.before;
  }
}

TEST_F(DeleteTransformerTest, WholeDeletedSpansAreKept) {
  InputContext context = ParseContext("[abcd]#1 {[ef|]#2}");
  delete_.Delete(&context, 3);
  // The deletion takes "ef" whole and "d" from the span before. The remaining span holds "d" as
  // its deleted span, with "ef" nested inside it, and remembers "abcd" as its original.
  EXPECT_EQ(context.spans(0).deleted_span().text(), "d");
  EXPECT_EQ(context.spans(0).deleted_span().deleted_span().text(), "ef");
  EXPECT_EQ(context.spans(0).original_span().text(), "abcd");
}

// A tapped transliteration loses one literal code point and one touch point
// per deleted code point; its shown text goes with the last of them.
TEST_F(DeleteTransformerTest, TransliterationShortensItsLiteralText) {
  InputContext context = ParseContext("[x]#1s {[shown|]1}");
  TextSpan* span = context.mutable_spans(1);
  // The accented letter takes two bytes but has one touch point, so dropping a byte instead of a
  // character would leave a broken "a\xC3".
  span->set_literal_text("a\xC3\xA9");  // "aé"
  span->mutable_touch_data()->add_touch_points()->set_tapped_code('a');
  span->mutable_touch_data()->add_touch_points()->set_tapped_code(0xE9);

  delete_.Delete(&context, 1);
  EXPECT_EQ(context.spans(1).literal_text(), "a");
  EXPECT_EQ(context.spans(1).touch_data().touch_points_size(), 1);
  EXPECT_EQ(context.spans(1).candidates(0).text(), "a");
  EXPECT_TRUE(context.spans(1).bool_16());
  // The shown text and the cursor are the same as before the deletion, and this is what lets the
  // second call find the cursor at the end of the span again.
  EXPECT_EQ(ContextNotation(context), "[x]#1s {[shown|]1}");

  delete_.Delete(&context, 1);
  EXPECT_EQ(context.spans(1).literal_text(), "");
  EXPECT_EQ(ContextNotation(context), "[x]#1s {[|]6}");

  // Without touch points: only logged.
  context = ParseContext("{[shown|]1}");
  // The literal text must still get shorter when there is no touch point to remove with it.
  context.mutable_spans(0)->set_literal_text("ab");
  testing_util::ScopedLogCapture capture;
  delete_.Delete(&context, 1);
  EXPECT_EQ(context.spans(0).literal_text(), "a");
  EXPECT_EQ(capture.Count(kError, "Missing touch data for tapped transliteration"), 1);
}

TEST_F(DeleteTransformerTest, ComposingDisabledInsideWordsOrWhenAsked) {
  InputContext context = ParseContext("[ab]#1 {[cd|]1}");
  // The return value and the context differ here: the runtime switch is off, but the remaining "c"
  // directly touches the word "ab".
  EXPECT_FALSE(delete_.Delete(&context, 1));
  EXPECT_TRUE(context.composing_disabled());

  // A blank span now separates the two words, so the remaining "c" can be composed.
  context = ParseContext("[ab]#1 [ ]6s {[cd|]1}");
  delete_.Delete(&context, 1);
  EXPECT_FALSE(context.composing_disabled());

  KeyboardRuntimeParams params;
  params.set_disable_composing(true);
  // Changes the context after the transformer was built. The transformer keeps a pointer and asks
  // at each deletion, so the new switch counts at once.
  decoding_context_.SetRuntimeParams(params);
  EXPECT_TRUE(delete_.Delete(&context, 1));
  EXPECT_TRUE(context.composing_disabled());
}

TEST(DeleteTransformerDeathTest, FatalChecks) {
  EXPECT_DEATH(DeleteTransformer(nullptr), "'decoding_context' Must be non NULL");
  DecodingContext decoding_context;
  DeleteTransformer deleter(&decoding_context);
  EXPECT_DEATH(deleter.Delete(nullptr, 1), "'input_context' Must be non NULL");
  // The context holds two code points, so a count of 3 is the smallest that fails the length
  // check.
  InputContext context = ParseContext("{[ab|]}");
  EXPECT_DEATH(deleter.Delete(&context, -1),
               "Check failed: num_codepoints_to_delete >= 0 Must be greater than or equal to 0");
  // Death messages are matched as regular expressions, so the parentheses and the asterisk of the
  // quoted condition are escaped.
  EXPECT_DEATH(deleter.Delete(&context, 3),
               "Check failed: span_utils::TotalLengthInCodepoints\\(\\*input_context, 0, "
               "input_context->spans_size\\(\\)\\) >= num_codepoints_to_delete Not enough "
               "codepoints to delete");
}

}  // namespace
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
