/*
 * Checks picked suggestions by parsing a context from a compact notation, applying the suggestion
 * and comparing the notation of the result. In the notation, braces enclose the composing spans,
 * the bar is the cursor, the number after a bracket is the span type and the number after # the
 * span id. The letters S, s and n mark a sentence start, a separator and a non-word. Touch points,
 * original spans and language indexes are not written in the expected strings, so the tests set or
 * check them directly.
 */
#include "inputmethod/keyboard/decoder/runtime/suggestion_transformer.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/runtime/context_notation_for_test.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/input_context_validation.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils_test_util.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

constexpr int kFixed = DecodedCandidate::CANDIDATE_TYPE_FIXED_LITERAL;
constexpr int kEmoji = DecodedCandidate::CANDIDATE_TYPE_EMOJI;
constexpr char kGrin[] = "\xF0\x9F\x98\x80";  // U+1F600

class SuggestionTransformerTest : public ::testing::Test {
 protected:
  // Can be switched between picks, because the transformer reads the setting from the context on
  // each ApplySuggestion.
  void SpaceAfterSuggestion(bool on) {
    KeyboardRuntimeParams params;
    params.set_space_after_suggestion(on);
    decoding_context_.SetRuntimeParams(params);
  }

  // The declaration order matters: the language utils take the address of the decoding context,
  // and the transformer borrows both, so it must be built last and destroyed first.
  DecodingContext decoding_context_;
  std::unique_ptr<LanguageUtilsDelegator> language_ =
      language_test_util::NewDelegator(language_test_util::EnglishParams(), &decoding_context_);
  SuggestionTransformer suggestion_{language_.get(), &decoding_context_, nullptr};
};

TEST_F(SuggestionTransformerTest, WordReplacesTheComposingSpan) {
  // The context is parsed anew in each round, since applying a suggestion changes it.
  for (const bool space_after : {false, true}) {
    SpaceAfterSuggestion(space_after);
    InputContext context = ParseContext("[hi]1#1S [ ]6s {[wor|]1S}");
    // A touch point makes "wor" count as typed, so the picked span gets type 3. Without one, the
    // same pick gives type 4, as the first case of the next test shows.
    context.mutable_spans(2)->mutable_touch_data()->add_touch_points()->set_tapped_code('w');
    suggestion_.ApplySuggestion(&context, 0, "world", 1);
    EXPECT_EQ(ContextNotation(context), space_after ? "[hi]1#1S [ ]6s [world]3#2S [ ]6s {[|]}"
                                                    : "[hi]1#1S [ ]6s [world]3#2S {[|]}");
    const TextSpan& picked = context.spans(2);
    // The typed span moved as a whole into the original span, which is why the picked span has no
    // touch data of its own.
    EXPECT_EQ(picked.original_span().text(), "wor");
    EXPECT_EQ(picked.language_index(), 1);
    EXPECT_FALSE(picked.has_touch_data());
  }
}

TEST_F(SuggestionTransformerTest, SpanTypeFollowsWhatWasReplaced) {
  struct Case {
    const char* context;
    int candidate_type;
    std::string text;
    const char* after;
  };
  const Case cases[] = {
      {"{[wor|]1}", 0, "world", "[world]4#1 {[|]}"},  // no touch points
      {"{[|]6}", kEmoji, kGrin, "[\xF0\x9F\x98\x80]11#1s {[|]}"},
      // A word after a word gets an automatic space.
      {"[hi]1#1 {[|]6}", 0, "there", "[hi]1#1 [ ]6s [there]4#2 {[|]}"},
  };
  for (const Case& c : cases) {
    InputContext context = ParseContext(c.context);
    // Language index 0 is not compared here; only the spans, their types, ids and flags are.
    suggestion_.ApplySuggestion(&context, c.candidate_type, c.text, 0);
    EXPECT_EQ(ContextNotation(context), c.after) << c.context;
  }
}

TEST_F(SuggestionTransformerTest, PunctuationAfterAnAutomaticSpace) {
  struct Case {
    const char* context;
    std::string text;
    const char* after;
  };
  // The new span gets id 2 where "hello" already has id 1, and id 1 where no span has an id yet.
  // The flag s depends on the first code point being stand-alone, so "-" gets only n.
  const Case cases[] = {
      // Takes a space after it: goes before the space.
      {"[hello]4#1 [ ]6s {[|]}", ",", "[hello]4#1 [,]10#2sn [ ]6s {[|]}"},
      {"[hello]4#1 [ ]6s {[|]}", ".", "[hello]4#1 [.]10#2sn [ ]6s {[|]S}"},
      // Takes none: replaces the space.
      {"[hello]4#1 [ ]6s {[|]}", "-", "[hello]4#1 [-]10#2n {[|]}"},
      // Takes a space before it: a span of its own after the space.
      {"[hello]4#1 [ ]6s {[|]}", "(", "[hello]4#1 [ ]6s [(]10#2sn {[|]}"},
      // Not after a space: in the composing span, and a new one after it.
      {"{[hel|]1}", "!", "[!]10#1sn {[|]S}"},
      // An empty text has no first code point.
      {"[hello]4#1 [ ]6s {[|]}", "", "[hello]4#1 []10#2n {[|]}"},
      // A cursor in the replaced space stays inside it.
      {"[hello]4#1 {[ |]6s}", "", "[hello]4#1 {[|]10#2n}"},
  };
  for (const Case& c : cases) {
    InputContext context = ParseContext(c.context);
    suggestion_.ApplySuggestion(&context, kFixed, c.text, 0);
    EXPECT_EQ(ContextNotation(context), c.after) << c.context << " " << c.text;
    // Inserting and replacing spans moves the selection and composing indexes, so each result must
    // also pass the validation that contexts have to meet before they are used.
    EXPECT_EQ(ValidateInputContext(context).code, kInputContextValid) << c.text;
  }
}

TEST_F(SuggestionTransformerTest, DefaultSuggestionsAreTheLanguageCharacters) {
  // Starts with one entry to show that the defaults are appended: one existing entry and three
  // characters make four, and "a" lands at index 1.
  std::vector<ScoredCandidate> suggestions(1);
  suggestion_.GetDefaultSuggestions(&suggestions);
  ASSERT_EQ(suggestions.size(), 4u);
  EXPECT_EQ(suggestions[1].text, "a");
  EXPECT_EQ(suggestions[3].text, "c");
  EXPECT_EQ(suggestions[3].total_score(), 0);
}

TEST(SuggestionTransformerDeathTest, FatalChecks) {
  DecodingContext decoding_context;
  auto language =
      language_test_util::NewDelegator(language_test_util::EnglishParams(), &decoding_context);
  EXPECT_DEATH(SuggestionTransformer(nullptr, &decoding_context, nullptr),
               "'language_utils' Must be non NULL");
  EXPECT_DEATH(SuggestionTransformer(language.get(), nullptr, nullptr),
               "'decoding_context' Must be non NULL");
  // The null decoder is accepted, unlike the two arguments above. InsertSuggestionSpan is also
  // called directly, because it is public and makes its own null check.
  SuggestionTransformer suggestion(language.get(), &decoding_context, nullptr);
  EXPECT_DEATH(suggestion.ApplySuggestion(nullptr, 0, "a", 0), "'input_context' Must be non NULL");
  EXPECT_DEATH(suggestion.InsertSuggestionSpan(nullptr, "a", 0),
               "'input_context' Must be non NULL");
}

}  // namespace
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
