/*
 * Feeds single key presses to KeyPressTransformer and compares the resulting context, written in a
 * compact notation where | is the cursor, with the expected one. Press follows the key with a
 * commit, while tests that call OnKeyPress alone look at the state before it. Transformer, commit
 * and language utils share one decoding context, so runtime parameters set there between two keys
 * hold from the next key on. The layout and the language rules are fixed earlier, by
 * SetKeyboardLayout and by the language utils given to the constructor.
 */
#include "inputmethod/keyboard/decoder/runtime/key_press_transformer.h"

#include <cmath>
#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/runtime/commit_transformer.h"
#include "inputmethod/keyboard/decoder/runtime/context_notation_for_test.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils_test_util.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

constexpr int kError = 6;

// The finite position (1, 2) lets a test tell a kept position from the minus infinity given to
// codes without a key.
TouchData Tap(int32_t code, int32_t time = 0) {
  TouchData touch;
  TouchPoint* point = touch.add_touch_points();
  point->set_tapped_code(code);
  point->set_time(time);
  point->set_x(1);
  point->set_y(2);
  return touch;
}

// Code 0 leaves tapped_code unset, which the transformer tells apart from a code set to 0.
TouchData TextTap(const std::string& text, int32_t code = 0) {
  TouchData touch;
  TouchPoint* point = touch.add_touch_points();
  point->set_tapped_text(text);
  if (code != 0) point->set_tapped_code(code);
  return touch;
}

// Has no upper case, digit or Greek keys; the tests on lost positions rely on that.
KeyboardLayout Layout() {
  KeyboardLayout layout;
  // A std::string rather than a bare literal, whose terminating NUL would become a key with code
  // 0.
  for (const int32_t code : std::string("abcdefghijklmnopqrstuvwxyz .,")) {
    layout.add_keys()->set_code(code);
  }
  return layout;
}

class KeyPressTransformerTest : public ::testing::Test {
 protected:
  KeyPressTransformerTest() {
    key_press_.SetKeyboardLayout(Layout());
    SetParams(KeyboardRuntimeParams());
  }

  // Forces the double-space period on whatever is passed in; a test that wants it off must set the
  // decoding context directly.
  void SetParams(KeyboardRuntimeParams params) {
    params.set_double_space_period(true);
    decoding_context_.SetRuntimeParams(params);
  }

  // A key press as the decoder wrapper makes it: the key, then a commit.
  void Press(InputContext* context, const TouchData& touch) {
    key_press_.OnKeyPress(touch, context);
    commit_.Commit(context);
  }

  // Declared first because the members below keep its address: it is built before them and
  // destroyed after them.
  DecodingContext decoding_context_;
  std::unique_ptr<LanguageUtilsDelegator> language_ =
      language_test_util::NewDelegator(language_test_util::EnglishParams(), &decoding_context_);
  KeyPressTransformer key_press_{KeyboardDecoderParams(), language_.get(), &decoding_context_};
  CommitTransformer commit_{language_.get(), &decoding_context_, nullptr};
};

TEST_F(KeyPressTransformerTest, LettersSpacesAndPunctuation) {
  InputContext context = ParseContext("{[|]6}");
  Press(&context, Tap('h'));
  Press(&context, Tap('i'));
  EXPECT_EQ(ContextNotation(context), "{[hi|]1}");
  EXPECT_EQ(context.spans(0).touch_data().touch_points_size(), 2);
  // The space ends the word: "hi" gets id 1, the space becomes a separator span, and composing
  // moves to a new empty span.
  Press(&context, Tap(' '));
  EXPECT_EQ(ContextNotation(context), "[hi]1#1 [ ]1s {[|]4}");
  // A comma after an automatic space takes its place.
  context = ParseContext("[hi]1#1 [ ]6s {[|]4}");
  Press(&context, Tap(','));
  EXPECT_EQ(ContextNotation(context), "[hi]1#1 [,]1s {[|]4}");
}

TEST_F(KeyPressTransformerTest, DoubleSpaceWithinASecondIsAPeriod) {
  InputContext context = ParseContext("{[word|]1}");
  Press(&context, Tap(' ', 1000));
  // 1800 - 1000 = 800 lies within the second; the pair further down, 2200 - 1000 = 1200, does not
  // and stays two spaces.
  Press(&context, Tap(' ', 1800));
  EXPECT_EQ(ContextNotation(context), "[word]1#1 [. ]9#2s {[|]4S}");
  const TextSpan& period = context.spans(1);
  // The first space survives in original_span with its touch point and time 1000, while the ". "
  // that replaced it carries no touch data.
  EXPECT_FALSE(period.has_touch_data());
  EXPECT_EQ(period.original_span().text(), " ");
  EXPECT_EQ(period.original_span().span_type(), TextSpan::SPAN_TYPE_TYPED);
  EXPECT_TRUE(period.original_span().is_separator());
  EXPECT_EQ(period.original_span().touch_data().touch_points(0).time(), 1000);

  context = ParseContext("{[word|]1}");
  Press(&context, Tap(' ', 1000));
  Press(&context, Tap(' ', 2200));
  EXPECT_EQ(ContextNotation(context), "[word]1#1 [ ]1s [ ]1s {[|]4}");

  // Not after a sentence end, not at the start, not when the language or
  // the runtime says no; times far apart do not overflow.
  for (const char* start : {"[end.]1#1 [ ]1s {[|]4}", "[ ]1s {[|]4}"}) {
    context = ParseContext(start);
    // The space gets a touch point whose time stays 0, so the press at 100 is well within the
    // second and only the text before the space can prevent the period.
    context.mutable_spans(context.spans_size() - 2)->mutable_touch_data()->add_touch_points()
        ->set_tapped_code(' ');
    key_press_.OnKeyPress(Tap(' ', 100), &context);
    EXPECT_NE(context.spans(context.spans_size() - 2).span_type(),
              TextSpan::SPAN_TYPE_DOUBLE_SPACE_PERIOD)
        << start;
  }
  context = ParseContext("{[word|]1}");
  // The smallest and largest int32 lie 4294967295 apart; a 32-bit difference would wrap to -1 and
  // pass for a quick second space.
  Press(&context, Tap(' ', -2147483647 - 1));
  Press(&context, Tap(' ', 2147483647));
  EXPECT_EQ(context.spans(1).text(), " ");
  SetParams(KeyboardRuntimeParams());
  // Set without SetParams, which would turn the option on again; the spaces are only 100 apart, so
  // the option alone decides.
  decoding_context_.SetRuntimeParams(KeyboardRuntimeParams());
  context = ParseContext("{[word|]1}");
  Press(&context, Tap(' ', 1000));
  Press(&context, Tap(' ', 1100));
  EXPECT_EQ(context.spans(1).text(), " ");
}

TEST_F(KeyPressTransformerTest, CodeWithoutKeyLosesItsPosition) {
  InputContext context = ParseContext("{[|]6}");
  Press(&context, Tap(0x3B1));  // α
  Press(&context, Tap('A'));    // its lower case has a key
  const TouchData& touch = context.spans(0).touch_data();
  ASSERT_EQ(touch.touch_points_size(), 2);
  EXPECT_EQ(touch.touch_points(0).tapped_code(), 0x3B1);
  EXPECT_TRUE(std::isinf(touch.touch_points(0).x()) && touch.touch_points(0).x() < 0);
  EXPECT_TRUE(std::isinf(touch.touch_points(0).y()) && touch.touch_points(0).y() < 0);
  EXPECT_EQ(touch.touch_points(1).x(), 1);
  // The literal is split because a hex escape takes in every hex digit after it, and A is one.
  EXPECT_EQ(context.spans(0).text(), "\xCE\xB1" "A");
}

TEST_F(KeyPressTransformerTest, TypingIntoACommittedWordEditsIt) {
  InputContext context = ParseContext("[hel|lo]4#3 [ ]6s {[x]4}");
  context.set_start_of_composing_span_index(0);
  DecodedCandidate* candidate = context.mutable_spans(0)->add_candidates();
  candidate->set_is_autocorrection(true);
  // The committed word is edited in place as type 7: its old text and id 3 move to original_span,
  // the candidate loses its autocorrection flag, and composing is disabled.
  key_press_.OnKeyPress(Tap('x'), &context);
  EXPECT_EQ(ContextNotation(context), "{[helx|lo]7 [ ]6s [x]4}");
  const TextSpan& edited = context.spans(0);
  EXPECT_EQ(edited.original_span().text(), "hello");
  EXPECT_EQ(edited.original_span().span_id(), 3);
  EXPECT_FALSE(edited.candidates(0).is_autocorrection());
  EXPECT_TRUE(context.composing_disabled());

  // Inside a word that was never committed the span is split instead.
  context = ParseContext("{[hel|lo]1}");
  // The letter joins the part before the cursor, and "lo" becomes a span of its own outside the
  // composing region.
  key_press_.OnKeyPress(Tap('x'), &context);
  EXPECT_EQ(ContextNotation(context), "{[helx|]1} [lo]1");
  EXPECT_FALSE(context.composing_disabled());
}

TEST_F(KeyPressTransformerTest, DynamicRuleRewritesTheTextBeforeTheCursor) {
  KeyboardLayout layout = Layout();
  DynamicRule* rule = layout.add_dynamic_rules();
  // The pattern is tied to the end of the text, so "xy" plus the tapped a gives "xya", which
  // becomes "xyb". In the first case the z after the cursor is split off and untouched.
  rule->set_pattern("a");
  rule->set_replacement("b");
  key_press_.SetKeyboardLayout(layout);
  struct Case {
    const char* before;
    bool key_shows_text;
    const char* after;
  };
  const Case cases[] = {
      {"{[xy|z]1}", true, "{[xyb|]1} [z]1"},
      {"{[xy|]7}", true, "{[xyb|]7}"},
      {"{[xy|]1}", false, "{[xya|]1}"},
  };
  for (const Case& c : cases) {
    InputContext context = ParseContext(c.before);
    DynamicKeyMapping* mapping = context.add_dynamic_key_mappings();
    // Rules run only if some dynamic key shows text. A mapping with an empty text, the state
    // ClearDynamicKeyOutputs leaves, makes the key insert its plain letter.
    mapping->add_texts(c.key_shows_text ? "q" : "");
    key_press_.OnKeyPress(Tap('a'), &context);
    EXPECT_EQ(ContextNotation(context), c.after) << c.before;
  }
}

TEST_F(KeyPressTransformerTest, CombinationRuleRewritesTheSpan) {
  KeyboardLanguageParams params = language_test_util::EnglishParams();
  CombinationRule* rule = params.mutable_combination_rules()->add_rules();
  rule->set_pattern("ae$");
  rule->set_replacement("\xC3\xA6");  // æ
  // Combination rules come with the language, not with the layout, so this test needs language
  // utils and a transformer of its own.
  auto language = language_test_util::NewDelegator(params, &decoding_context_);
  KeyPressTransformer key_press(KeyboardDecoderParams(), language.get(), &decoding_context_);
  key_press.SetKeyboardLayout(Layout());

  InputContext context = ParseContext("[x]#1! {[a|]1}");
  // "a" plus "e" matches ae$, so the span turns into type 12 and keeps "ae" as its original. The
  // press also clears the ! mark on the span before.
  key_press.OnKeyPress(Tap('e'), &context);
  EXPECT_EQ(ContextNotation(context), "[x]#1 {[\xC3\xA6|]12}");
  EXPECT_EQ(context.spans(1).original_span().text(), "ae");
  EXPECT_EQ(context.spans(1).original_span().span_type(), TextSpan::SPAN_TYPE_TYPED);
  // The combined span is not typed into: the next letter starts a span.
  key_press.OnKeyPress(Tap('e'), &context);
  EXPECT_EQ(ContextNotation(context), "[x]#1 {[\xC3\xA6]12 [e|]1}");
}

TEST_F(KeyPressTransformerTest, TappedText) {
  testing_util::ScopedLogCapture capture;
  InputContext context = ParseContext("{[|]6}");
  key_press_.OnKeyPress(TextTap("ok"), &context);
  EXPECT_EQ(ContextNotation(context), "{[ok|]1}");
  // Two code points under one touch point are logged as an error, yet the text still goes in
  // whole.
  EXPECT_EQ(capture.Count(kError, "code_points = 2"), 1);
  // Text without a code starts a span of its own; bad bytes read as U+FFFD.
  key_press_.OnKeyPress(TextTap("\xFFz"), &context);
  EXPECT_EQ(ContextNotation(context), "{[ok]1 [\xEF\xBF\xBDz|]1}");

  for (const bool isolate : {false, true}) {
    KeyboardRuntimeParams params;
    params.set_isolate_ltr_key_text(isolate);
    decoding_context_.SetRuntimeParams(params);
    context = ParseContext("{[hi|]1}");
    // The negative code is no character, but for this key tapped_text is inserted, so the code
    // check does not refuse it.
    key_press_.OnKeyPress(TextTap("->", kIsolatedKeyTextCode), &context);
    EXPECT_EQ(ContextNotation(context),
              isolate ? "{[hi]1 [\xE2\x81\xA6->\xE2\x81\xA9|]1sn}" : "{[hi]1 [->|]1sn}");
  }
}

TEST_F(KeyPressTransformerTest, TransliterationCollectsLiteralText) {
  KeyboardRuntimeParams params;
  params.set_decode_mode(KeyboardRuntimeParams::DecodeMode(3));
  SetParams(params);
  InputContext context = ParseContext("{[|]6}");
  Press(&context, Tap('a'));
  Press(&context, Tap('b'));
  // Letters collect in literal_text while the visible text stays empty and the cursor stays at 0;
  // the two touch points match the literal text.
  EXPECT_EQ(ContextNotation(context), "{[|]1}");
  EXPECT_EQ(context.spans(0).literal_text(), "ab");
  EXPECT_EQ(context.spans(0).touch_data().touch_points_size(), 2);
  // Something else than a letter stands apart.
  key_press_.OnKeyPress(Tap('1'), &context);
  EXPECT_EQ(ContextNotation(context), "[]1 {[1|]1}");
}

TEST_F(KeyPressTransformerTest, BadCodesInsertNothing) {
  struct Case {
    bool has_code;
    int32_t code;
    const char* logged;
  };
  // An unset code is logged as -1, apart from an explicit 0. 0xD800 (55296) is the first
  // surrogate, and 0x110000 (1114112) is one past the last code point.
  const Case cases[] = {
      {false, 0, "Invalid tapped_code: -1"},
      {true, 0, "Invalid tapped_code: 0"},
      {true, 0xD800, "Invalid tapped_code: 55296"},
      {true, 0x110000, "Invalid tapped_code: 1114112"},
  };
  for (const Case& c : cases) {
    testing_util::ScopedLogCapture capture;
    InputContext context = ParseContext("{[ab|]1}");
    TouchData touch;
    TouchPoint* point = touch.add_touch_points();
    if (c.has_code) point->set_tapped_code(c.code);
    key_press_.OnKeyPress(touch, &context);
    EXPECT_EQ(ContextNotation(context), "{[ab|]1}") << c.logged;
    EXPECT_EQ(capture.Count(kError, c.logged), 1) << c.logged;
  }
}

// Bad bytes count as span lengths count them: a bad lead byte may take in
// bytes that decode as a character of their own.
TEST_F(KeyPressTransformerTest, BadUtf8InTheSpan) {
  InputContext context = ParseContext("{[\xCE\xE2\x80\x8C|]1}");
  // CE announces two bytes and takes in E2; 80 and 8C then count one each, which makes 3. Decoding
  // would see U+FFFD and U+200C, only 2, and a cursor at 3 would seem out of range.
  ASSERT_EQ(context.end_of_selection_character_index(), 3);
  key_press_.OnKeyPress(Tap('x'), &context);
  EXPECT_EQ(ContextNotation(context), "{[\xCE\xE2\x80\x8Cx|]1}");
  context = ParseContext("{[a\xE0|]1}");
  key_press_.OnKeyPress(Tap('x'), &context);
  EXPECT_EQ(context.spans(0).text(), "a\xE0x");
  // E0 announces three bytes, so it takes in the new x: "a" and E0 with x are two characters, and
  // the cursor stays at 2 although the text grew.
  EXPECT_EQ(context.end_of_selection_character_index(), 2);
}

TEST_F(KeyPressTransformerTest, SelectionIsReplaced) {
  InputContext context = ParseContext("{[h<ell>o]1}");
  // Deleting "ell" leaves the cursor between h and o; the letter then splits the span there as in
  // any typed word.
  Press(&context, Tap('a'));
  EXPECT_EQ(ContextNotation(context), "{[ha|]1} [o]1");
}

TEST_F(KeyPressTransformerTest, ShiftState) {
  struct Case {
    int mode;  // 0: capitalisation off
    const char* context;
    int shift;
    int expected;
  };
  // Where shift and expected differ, the update must change the state; the other rows check that
  // it is left alone. In mode 2 a cursor inside [a|b] drops shift to 0, while one at the start of
  // [|ab] raises it to 1. In mode 1 an empty type 6 span gives 1 with the S mark and 0 without it,
  // and S has no effect once the span holds a letter.
  const Case cases[] = {
      {1, "{[ab|]1}", 2, 2},
      {0, "{[|]2}", 1, 1},
      {0, "{[|ab]1}", 1, 0},
      {2, "[hi]1 {[|]2}", 0, 1},
      {2, "[ ]6s {[|]2}", 0, 0},
      {2, "{[ab|]2}", 0, 1},
      {2, "{[|ab]1}", 0, 1},
      {2, "{[a|b]1}", 1, 0},
      {3, "{[|]2}", 0, 0},
      {3, "{[a|b]1}", 0, 1},
      {1, "[end.]1 {[|]2}", 0, 1},
      {1, "[end]1 {[|]2}", 1, 1},
      {1, "{[|]6S}", 0, 1},
      {1, "{[a|]6S}", 1, 0},
      {1, "{[|]6}", 1, 0},
      {4, "{[|]2}", 1, 1},
      {4, "{[|]6S}", 1, 0},
  };
  for (const Case& c : cases) {
    KeyboardRuntimeParams params;
    params.set_use_capitalization_mode(c.mode != 0);
    params.set_capitalization_mode(KeyboardRuntimeParams::CapitalizationMode(c.mode));
    decoding_context_.SetRuntimeParams(params);
    InputContext context = ParseContext(c.context);
    context.set_shift_state(ShiftState(c.shift));
    UpdateShiftState(*language_, decoding_context_, &context);
    EXPECT_EQ(context.shift_state(), c.expected) << c.mode << " " << c.context;
  }
}

TEST(KeyPressTransformerDeathTest, FatalChecks) {
  DecodingContext decoding_context;
  auto language =
      language_test_util::NewDelegator(language_test_util::EnglishParams(), &decoding_context);
  EXPECT_DEATH(KeyPressTransformer(KeyboardDecoderParams(), nullptr, &decoding_context),
               "'language_utils' Must be non NULL");
  EXPECT_DEATH(KeyPressTransformer(KeyboardDecoderParams(), language.get(), nullptr),
               "'decoding_context' Must be non NULL");
  KeyPressTransformer key_press(KeyboardDecoderParams(), language.get(), &decoding_context);
  InputContext context = ParseContext("{[|]6}");
  TouchData two = Tap('a');
  two.add_touch_points()->set_tapped_code('b');
  // No point and two points both break the rule of exactly one. The death test runs the call in a
  // child process, so context is unchanged here.
  for (const TouchData& touch : {TouchData(), two}) {
    EXPECT_DEATH(key_press.OnKeyPress(touch, &context),
                 "Check failed: 1 == touch_data.touch_points_size\\(\\) ");
  }
  // A cursor past its span, which the validation refuses.
  context = ParseContext("{[ab|]1}");
  context.set_start_of_selection_character_index(5);
  // Both ends move to 5 in a two-character span, so nothing is selected and it is the cursor check
  // that fails.
  context.set_end_of_selection_character_index(5);
  EXPECT_DEATH(key_press.OnKeyPress(Tap('c'), &context),
               "Check failed: cursor_index <= original_codes.size\\(\\) ");
}

}  // namespace
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
