/*
 * Checks the delegator against real LanguageUtils built from English test parameters: plain
 * forwarding, routing by index, replacing languages and inserting spaces. The fixture installs a
 * first language before each test, so its tests start with a usable default. AddSpan and SetCursor
 * build an InputContext by hand, and Texts renders its spans as one string to compare. The fatal
 * checks run on a delegator of their own, outside the fixture.
 */
#include "inputmethod/keyboard/decoder/runtime/language_utils_delegator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils_test_util.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

using language_test_util::EnglishParams;

// The priority under which the log capture counts WARNING messages.
constexpr int kWarning = 5;

// Fields other than the text and the separator flag stay unset. The returned span belongs to the
// context.
TextSpan* AddSpan(InputContext* context, const std::string& text, bool separator) {
  TextSpan* span = context->add_spans();
  span->set_text(text);
  span->set_is_separator(separator);
  return span;
}

// Makes one span the composing range, with an exclusive end, and collapses the selection inside
// it: (0, 5) on "hello" composes [0, 1) with the cursor after the "o".
void SetCursor(InputContext* context, int span, int character) {
  context->set_start_of_composing_span_index(span);
  context->set_end_of_composing_span_index(span + 1);
  context->set_start_of_selection_span_index(span);
  context->set_start_of_selection_character_index(character);
  context->set_end_of_selection_span_index(span);
  context->set_end_of_selection_character_index(character);
}

// The brackets make empty spans visible: "[hello][]" ends in one. Types and flags do not show, so
// tests that need them check them separately.
std::string Texts(const InputContext& context) {
  std::string out;
  for (const TextSpan& span : context.spans()) out += "[" + span.text() + "]";
  return out;
}

class LanguageUtilsDelegatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    delegator_.SetFirstLanguage(std::make_unique<LanguageUtils>(EnglishParams(), &context_));
  }

  // Declared before delegator_ and so destroyed after it, because the languages that the delegator
  // owns were given a pointer to it.
  DecodingContext context_;
  LanguageUtilsDelegator delegator_;
};

TEST_F(LanguageUtilsDelegatorTest, OneLanguageAnswersLikeItsUtils) {
  // A second instance with the same parameters serves as the reference, so the test holds whatever
  // the English rules say.
  const LanguageUtils en(EnglishParams(), &context_);
  for (const char* text : {"hello", "Hello", "(x", "x.", "ab123", "", "😀", "-5"}) {
    EXPECT_EQ(en.IsWord(text), delegator_.IsWord(text)) << text;
    EXPECT_EQ(en.ToUpper(text), delegator_.ToUpper(text)) << text;
    EXPECT_EQ(en.CapitalizeWords(text), delegator_.CapitalizeWords(text)) << text;
    EXPECT_EQ(en.IsHyphenatedNumber(text), delegator_.IsHyphenatedNumber(text)) << text;
    // The language list is empty here, so even index 1 is out of range and all four fall back to
    // the default.
    for (int index : {-1, 0, 1, 7}) {
      EXPECT_EQ(en.StartsWithSpacedCodepoint(text, index),
                delegator_.StartsWithSpacedCodepoint(text, index));
    }
    EXPECT_EQ(en.EndsWithSpacedCodepoint(text), delegator_.EndsWithSpacedCodepoint(text));
  }
  for (int32_t c : {0x61, 0x28, 0x2E, 0x4E2D}) {
    // The indices differ on purpose: 3 names no language, so the default has to answer as it does
    // for 0.
    EXPECT_EQ(en.AllowsSpaceBefore(c, 0), delegator_.AllowsSpaceBefore(c, 3));
    EXPECT_EQ(en.IsStandaloneCodepoint(c), delegator_.IsStandaloneCodepoint(c));
  }
  EXPECT_TRUE(delegator_.LanguageNames().empty());
}

TEST_F(LanguageUtilsDelegatorTest, IndexedCallsGoToTheNamedLanguage) {
  // The language list is empty, so every index names "": a language stored
  // under that code receives the indexed calls, the default all others.
  KeyboardLanguageParams unnamed = EnglishParams();
  unnamed.set_language_code("");
  // The setting tells the two languages apart: with automatic spaces off this one answers false
  // where the English default answers true.
  unnamed.set_auto_space_enabled(false);
  delegator_.AddLanguage(std::make_unique<LanguageUtils>(unnamed, &context_));
  EXPECT_FALSE(delegator_.AllowsSpaceBefore('a', 1));
  EXPECT_FALSE(delegator_.StartsWithSpacedCodepoint("a", 0));
  // These two calls carry no index, so they must still reach the default.
  EXPECT_TRUE(delegator_.AllowsSpaceAfter('a'));
  EXPECT_TRUE(delegator_.IsAutoSpaceEnabled());
}

TEST_F(LanguageUtilsDelegatorTest, SecondLanguageWithTheFirstsCodeIsDropped) {
  ::testing_util::ScopedLogCapture log;
  KeyboardLanguageParams other = EnglishParams();
  // Same code as the first language but another setting, so a wrongly replaced default would show
  // up as a false answer below.
  other.set_auto_space_enabled(false);
  delegator_.AddLanguage(std::make_unique<LanguageUtils>(other, &context_));
  EXPECT_EQ(1, log.Count(kWarning, "first language's code: en"));
  // The default is still alive (ASan would report a use after free).
  EXPECT_TRUE(delegator_.IsAutoSpaceEnabled());
  EXPECT_TRUE(delegator_.AllowsSpaceBefore('a', 0));

  // A further language may replace one that is not the default.
  KeyboardLanguageParams fr = EnglishParams();
  fr.set_language_code("fr");
  delegator_.AddLanguage(std::make_unique<LanguageUtils>(fr, &context_));
  // The second "fr" frees the first. The default must keep working afterwards.
  delegator_.AddLanguage(std::make_unique<LanguageUtils>(fr, &context_));
  EXPECT_TRUE(delegator_.IsWord("hello"));
  // SetFirstLanguage starts over.
  delegator_.SetFirstLanguage(std::make_unique<LanguageUtils>(other, &context_));
  // The new first language has the same code as the old one, so the changed setting is what proves
  // the replacement.
  EXPECT_FALSE(delegator_.IsAutoSpaceEnabled());
}

TEST_F(LanguageUtilsDelegatorTest, MaybeInsertSpaceBeforeSpan) {
  struct {
    const char* before;
    bool before_separator;
    const char* after;
    bool inserted;
  } cases[] = {
      {"hello", false, "world", true},
      {".", true, "world", true},
      {"hello", false, ".", false},   // no space before a period
      {"(", true, "x", false},        // none after an opening parenthesis
      {" ", true, "x", false},        // none after white space
      {"😀", true, "😀", false},      // none between two emoji
      {"😀", true, "x", true},
  };
  for (const auto& c : cases) {
    InputContext context;
    AddSpan(&context, c.before, c.before_separator);
    AddSpan(&context, c.after, false);
    // The second span is the composing one, so an insertion before it has to move the composing
    // range as well.
    SetCursor(&context, 1, 0);
    int index = 1;
    // No real index is -7, so finding it again after the call shows that the output was not
    // written.
    int end = -7;
    delegator_.MaybeInsertSpaceBeforeSpan(&index, &end, &context);
    EXPECT_EQ(c.inserted ? 3 : 2, context.spans_size()) << c.before << "|" << c.after;
    if (c.inserted) {
      EXPECT_EQ(" ", context.spans(1).text());
      // The type is pinned as a number, the same one the delegator writes.
      EXPECT_EQ(6, context.spans(1).span_type());
      EXPECT_TRUE(context.spans(1).is_separator());
      EXPECT_EQ(context.start_of_composing_span_index(), index);
      EXPECT_EQ(context.end_of_composing_span_index(), end);
    } else {
      EXPECT_EQ(1, index);
      EXPECT_EQ(-7, end);
    }
  }
  InputContext context;
  AddSpan(&context, "x", false);
  SetCursor(&context, 0, 0);
  int index = 0;
  int end = 0;
  // Span 0 has nothing before it, so the call returns at its range test and the count stays 1.
  delegator_.MaybeInsertSpaceBeforeSpan(&index, &end, &context);
  EXPECT_EQ(1, context.spans_size());
}

TEST_F(LanguageUtilsDelegatorTest, StartNewComposingSpan) {
  InputContext context;
  AddSpan(&context, "hello", false);
  SetCursor(&context, 0, 5);
  TextSpan* span = delegator_.StartNewComposingSpan(&context, true);
  ASSERT_NE(nullptr, span);
  // The composing end was 1: the space goes to index 1, and the empty composing span to 2.
  EXPECT_EQ("[hello][ ][]", Texts(context));
  // The returned pointer must be the span inside the context and not a copy, as callers fill it in
  // place.
  EXPECT_EQ(span, &context.spans(2));
  EXPECT_EQ(2, context.start_of_composing_span_index());
  EXPECT_EQ(3, context.end_of_composing_span_index());
  EXPECT_EQ(2, context.start_of_selection_span_index());
  EXPECT_EQ(0, context.end_of_selection_character_index());

  // No space after a character that takes none, without a following span.
  context.Clear();
  AddSpan(&context, "(", true);
  SetCursor(&context, 0, 1);
  // With nothing after the composing end, the "(" on the left decides, and it takes no space after
  // it.
  delegator_.StartNewComposingSpan(&context, true);
  EXPECT_EQ("[(][]", Texts(context));

  // A following empty span asks for the space whatever precedes it.
  context.Clear();
  AddSpan(&context, "(", true);
  AddSpan(&context, "", false);
  SetCursor(&context, 0, 1);
  delegator_.StartNewComposingSpan(&context, true);
  // The empty span at index 1 wins over the "(": the space takes index 1, the new span 2, and the
  // old empty span moves to 3.
  EXPECT_EQ("[(][ ][][]", Texts(context));

  context.Clear();
  AddSpan(&context, "hello", false);
  SetCursor(&context, 0, 5);
  // With insert_space false the text is not asked at all, although "hello" would take a space.
  delegator_.StartNewComposingSpan(&context, false);
  EXPECT_EQ("[hello][]", Texts(context));
}

TEST(LanguageUtilsDelegatorDeathTest, FatalChecks) {
  DecodingContext decoding_context;
  LanguageUtilsDelegator delegator;
  delegator.SetFirstLanguage(std::make_unique<LanguageUtils>(EnglishParams(), &decoding_context));
  EXPECT_DEATH(delegator.GetLanguageCode(), "Check failed: false Not supported");
  InputContext context;
  context.add_spans();
  SetCursor(&context, 0, 0);
  // One span and an end of 3 give a last composing index of 2, which is beyond the spans.
  context.set_end_of_composing_span_index(3);
  // EXPECT_DEATH matches a regular expression, hence the escaped parentheses.
  EXPECT_DEATH(delegator.StartNewComposingSpan(&context, false),
               "Check failed: last_composing_span_index < input_context->spans_size\\(\\) ");
}

}  // namespace
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
