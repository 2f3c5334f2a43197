/*
 * Parses short texts with one shared parser and compares the result, flattened to strings, with
 * expected spans and indices. Fixed cases come first: layouts, span flags, invalid bytes, shift
 * state, data carried over from a previous context, alignment and abbreviation joining. Randomized
 * tests then check properties that must hold for whatever text comes in. The parser and its
 * language utils borrow one decoding context from the fixture, so a capitalization mode set there
 * affects the Parse calls that follow.
 */
#include "inputmethod/keyboard/decoder/runtime/input_context_parser.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "i18n/utf8/utf8.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/input_context_validation.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils_test_util.h"
#include "inputmethod/keyboard/decoder/runtime/span_utils.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

constexpr int kError = 6;

// Fills in just the three texts. Truncation flags and the previous context stay unset, so a test
// that needs them sets them on the returned message. With the defaults the cursor stands at the
// end of the text.
ParseInputContextRequest Request(const std::string& before, const std::string& selected = "",
                                 const std::string& after = "") {
  ParseInputContextRequest request;
  request.set_text_before_cursor(before);
  request.set_selected_text(selected);
  request.set_text_after_cursor(after);
  return request;
}

// The brackets make empty spans visible: "hi " gives "[hi][ ][]", where the last pair is the empty
// span that holds the cursor.
std::string Texts(const InputContext& context) {
  std::string out;
  for (const TextSpan& span : context.spans()) out += "[" + span.text() + "]";
  return out;
}

// "composing [s, e) selection (span, char)-(span, char)".
std::string Indices(const InputContext& c) {
  return "composing [" + std::to_string(c.start_of_composing_span_index()) + ", " +
         std::to_string(c.end_of_composing_span_index()) + ") selection (" +
         std::to_string(c.start_of_selection_span_index()) + ", " +
         std::to_string(c.start_of_selection_character_index()) + ")-(" +
         std::to_string(c.end_of_selection_span_index()) + ", " +
         std::to_string(c.end_of_selection_character_index()) + ")";
}

// The text of the context between two positions.
std::string TextBetween(const InputContext& c, int span1, int char1, int span2, int char2) {
  // span2 is inclusive while char2 is exclusive, and both character positions count code points,
  // not bytes. For "ab cd ef" with the selection (2, 0)-(2, 2), one span is visited and both
  // bounds apply to it, giving "cd". Equal positions give an empty string.
  std::string out;
  for (int i = span1; i <= span2; ++i) {
    const std::vector<int32_t> cps = span_utils::SpanCodepoints(c.spans(i));
    const int from = i == span1 ? char1 : 0;
    const int to = i == span2 ? char2 : static_cast<int>(cps.size());
    for (int k = from; k < to; ++k) out += utf8::CodepointsToString(&cps[k], 1);
  }
  return out;
}

class InputContextParserTest : public ::testing::Test {
 protected:
  InputContextParserTest()
      : utils_(language_test_util::NewDelegator(language_test_util::EnglishParams(),
                                                &decoding_context_)),
        parser_(utils_.get(), &decoding_context_) {}

  // Works through the context that the parser already points at, so a test can switch modes
  // between Parse calls without building a new parser.
  void SetCapitalizationMode(int mode) {
    KeyboardRuntimeParams params;
    params.set_use_capitalization_mode(true);
    params.set_capitalization_mode(KeyboardRuntimeParams::CapitalizationMode(mode));
    decoding_context_.SetRuntimeParams(params);
  }

  // The declaration order matters. The utils are built with the address of the context, and the
  // parser with the pointer held by utils_, so each must exist before the next. Destruction runs
  // in reverse, so the borrowers go before what they borrow.
  DecodingContext decoding_context_;
  std::unique_ptr<LanguageUtilsDelegator> utils_;
  InputContextParser parser_;
};

// Character indices count code points: the flag ends at 2, and the family emoji at 5, three people
// plus two joiners. A cursor between a separator and a word belongs to the word, so "a," before
// "b" gives (2, 0) and not the end of the comma. Where no word touches the cursor, an empty span
// is there to hold it, as in "hi " or before " x".
TEST_F(InputContextParserTest, Layouts) {
  struct {
    const char* before;
    const char* selected;
    const char* after;
    const char* spans;
    const char* indices;
  } cases[] = {
      {"", "", "", "[]", "composing [0, 1) selection (0, 0)-(0, 0)"},
      {"hel", "", "lo", "[hello]", "composing [0, 1) selection (0, 3)-(0, 3)"},
      {"hi ", "", "", "[hi][ ][]", "composing [2, 3) selection (2, 0)-(2, 0)"},
      {"hi", "", " there", "[hi][ ][there]", "composing [0, 1) selection (0, 2)-(0, 2)"},
      {"ab ", "cd", " ef", "[ab][ ][cd][ ][ef]", "composing [1, 3) selection (2, 0)-(2, 2)"},
      {"ab", "cd", "", "[abcd]", "composing [0, 1) selection (0, 2)-(0, 4)"},
      {"", "", "x", "[x]", "composing [0, 1) selection (0, 0)-(0, 0)"},
      {"", "", " x", "[][ ][x]", "composing [0, 1) selection (0, 0)-(0, 0)"},
      {"a,", "", "b", "[a][,][b]", "composing [2, 3) selection (2, 0)-(2, 0)"},
      {"a, ", "", "b", "[a][,][ ][b]", "composing [3, 4) selection (3, 0)-(3, 0)"},
      {"🇺🇸", "", "", "[🇺🇸]", "composing [0, 1) selection (0, 2)-(0, 2)"},
      {"1\uFE0F\u20E3x", "", "", "[1\uFE0F\u20E3][x]",
       "composing [1, 2) selection (1, 1)-(1, 1)"},
      {"👨\u200D👩\u200D👧", "", "", "[👨\u200D👩\u200D👧]",
       "composing [0, 1) selection (0, 5)-(0, 5)"},
      {"Mr. Smith", "", "", "[Mr.][ ][Smith]", "composing [2, 3) selection (2, 5)-(2, 5)"},
  };
  for (const auto& c : cases) {
    const InputContext context = parser_.Parse(Request(c.before, c.selected, c.after));
    EXPECT_EQ(c.spans, Texts(context)) << c.before << "|" << c.selected << "|" << c.after;
    EXPECT_EQ(c.indices, Indices(context)) << c.before << "|" << c.selected << "|" << c.after;
    EXPECT_EQ(0, ValidateInputContext(context).code) << c.before;
    EXPECT_EQ(-1, context.revertible_span_index());
  }
}

TEST_F(InputContextParserTest, Flags) {
  InputContext context = parser_.Parse(Request(""));
  EXPECT_EQ(6, context.spans(0).span_type());
  EXPECT_TRUE(context.spans(0).is_sentence_start());

  context = parser_.Parse(Request("Hi. How are", "", " you"));
  EXPECT_EQ("[Hi][.][ ][How][ ][are][ ][you]", Texts(context));
  EXPECT_TRUE(context.spans(0).is_sentence_start());
  EXPECT_TRUE(context.spans(3).is_sentence_start());
  EXPECT_FALSE(context.spans(5).is_sentence_start());
  // "How" is finished, as the cursor is in "are", and there is no previous context to take an id
  // from, so it carries -1.
  EXPECT_EQ(-1, context.spans(3).span_id());
  EXPECT_TRUE(context.spans(1).is_separator());
  EXPECT_FALSE(context.spans(1).is_non_word());

  // The period after an abbreviation is no sentence end.
  context = parser_.Parse(Request("Dr. Who"));
  EXPECT_EQ("[Dr.][ ][Who]", Texts(context));
  EXPECT_TRUE(context.spans(0).is_non_word());
  EXPECT_FALSE(context.spans(2).is_sentence_start());

  // The truncation flags touch just the outermost spans. "lo" may be the tail of a longer word, so
  // it counts neither as a word nor as a sentence start although it comes first. "world" is joined
  // across the cursor and is complete.
  ParseInputContextRequest request = Request("lo wor", "", "ld ag");
  request.set_is_text_before_truncated(true);
  request.set_is_text_after_truncated(true);
  context = parser_.Parse(request);
  EXPECT_EQ("[lo][ ][world][ ][ag]", Texts(context));
  EXPECT_TRUE(context.spans(0).is_truncated());
  EXPECT_TRUE(context.spans(0).is_non_word());
  EXPECT_FALSE(context.spans(0).is_sentence_start());
  EXPECT_TRUE(context.spans(4).is_truncated());
  EXPECT_TRUE(context.spans(4).is_non_word());
  EXPECT_FALSE(context.spans(2).is_non_word());

  context = parser_.Parse(Request("x 😀"));
  EXPECT_EQ("[x][ ][😀]", Texts(context));  // no composing span after an emoji
  EXPECT_TRUE(context.spans(2).is_non_word());
}

TEST_F(InputContextParserTest, InvalidUtf8) {
  // Each request spoils a different one of the three texts: a byte that never occurs in UTF-8, a
  // lead byte without its continuation, and an encoded surrogate. The log capture is created per
  // request, so the count of 1 means one error per Parse.
  for (const auto& request : {Request("a\xff"), Request("a", "\xc3"), Request("", "", "\xed\xa0\x80")}) {
    ::testing_util::ScopedLogCapture log;
    const InputContext context = parser_.Parse(request);
    EXPECT_EQ(0, context.spans_size());
    EXPECT_EQ(-1, context.revertible_span_index());
    EXPECT_EQ(1, log.Count(kError, "Error: Input not structurally valid UTF-8."));
  }
}

// In these cases mode 1 shifts at a sentence start, so after "Hi. " but not after "hi ". Mode 2
// shifts wherever a new word would begin, even directly after a comma, and mode 3 gives 2 in the
// middle of a word.
TEST_F(InputContextParserTest, ShiftState) {
  struct {
    int mode;
    const char* before;
    int shift;
  } cases[] = {
      {0, "", 0},      {1, "", 1},       {1, "Hi. ", 1}, {1, "hi ", 0},
      {1, "hi", 0},    {2, "hi ", 1},    {2, "hi", 0},   {2, "hi,", 1},
      {3, "hi", 2},
  };
  for (const auto& c : cases) {
    SetCapitalizationMode(c.mode);
    EXPECT_EQ(c.shift, parser_.Parse(Request(c.before)).shift_state())
        << c.mode << " " << c.before;
  }
  // The loop leaves mode 3 set, which gives 2 by itself. Going back to mode 0 makes sure that the
  // 2 expected below can come from nowhere but the request's own context.
  SetCapitalizationMode(0);
  ParseInputContextRequest locked = Request("hi");
  locked.mutable_input_context()->set_shift_state(ShiftState(2));
  EXPECT_EQ(2, parser_.Parse(locked).shift_state());
}

// The previous context as the decoder left it: candidates and ids on its
// word spans.
InputContext Decorated(InputContext context, int first_id) {
  // Each candidate is its span's text plus "!", so a test can tell whether data reached the right
  // span. Separators and empty spans are skipped and use up no id: "hello world" from 1 gets ids 1
  // and 2, and last_span_id 2. Without any word, last_span_id ends up as first_id - 1.
  int id = first_id;
  for (TextSpan& span : *context.mutable_spans()) {
    if (span.is_separator() || span.text().empty()) continue;
    span.add_candidates()->set_text(span.text() + "!");
    span.set_span_id(id++);
  }
  context.set_last_span_id(id - 1);
  return context;
}

TEST_F(InputContextParserTest, PreviousContextData) {
  const InputContext previous = Decorated(parser_.Parse(Request("hello world")), 1);
  struct {
    const char* before;
    bool truncated;
    const char* carried;  // span texts that got their candidates back
  } cases[] = {
      {"hello world", false, "hello world "},
      {"world", false, "world "},                    // previous longer
      {"hello", false, "hello "},
      {"hello world again", false, "hello world "},  // previous shorter
      {"say hello world", false, "hello world "},
  };
  for (const auto& c : cases) {
    ParseInputContextRequest request = Request(c.before);
    *request.mutable_input_context() = previous;
    const InputContext context = parser_.Parse(request);
    std::string carried;
    for (const TextSpan& span : context.spans()) {
      if (span.candidates_size() > 0) {
        EXPECT_EQ(span.text() + "!", span.candidates(0).text());
        carried += span.text() + " ";
      }
    }
    EXPECT_EQ(c.carried, carried) << c.before;
  }

  // A truncated first span matches by its end; flags stay the new ones.
  InputContext truncated = previous;
  // "llo" is the end of "hello", which is enough to line up the two runs but not to hand over
  // data: the candidate still attached to it must not reach the full word. "world" matches in full
  // and gets its candidate and id 2. Its sentence start flag is set here to show that flags are
  // not copied along.
  truncated.mutable_spans(0)->set_text("llo");
  truncated.mutable_spans(0)->set_is_truncated(true);
  truncated.mutable_spans(2)->set_is_sentence_start(true);
  ParseInputContextRequest request = Request("hello world");
  *request.mutable_input_context() = truncated;
  InputContext context = parser_.Parse(request);
  EXPECT_EQ(0, context.spans(0).candidates_size());
  EXPECT_EQ(1, context.spans(2).candidates_size());
  EXPECT_EQ(2, context.spans(2).span_id());
  EXPECT_FALSE(context.spans(2).is_sentence_start());
  EXPECT_FALSE(context.spans(2).is_truncated());
  EXPECT_TRUE(context.spans(0).is_sentence_start());

  // A composing word without an id gets the next one.
  InputContext composing = previous;
  // Id 0 stands for no id. The new one continues from the previous context's last_span_id, not
  // from the highest id among the spans, so 7 gives 8, and the new context's last_span_id moves up
  // with it.
  composing.mutable_spans(2)->set_span_id(0);
  composing.set_last_span_id(7);
  request = Request("hello world");
  *request.mutable_input_context() = composing;
  context = parser_.Parse(request);
  EXPECT_EQ(8, context.spans(2).span_id());
  EXPECT_EQ(8, context.last_span_id());

  // A previous context whose indices do not hold is not used.
  InputContext broken = previous;
  // The span texts would still match. One index out of range is enough for the whole previous
  // context to be ignored, so "world" gets no candidate.
  broken.set_start_of_selection_span_index(-5);
  request = Request("hello world");
  *request.mutable_input_context() = broken;
  context = parser_.Parse(request);
  EXPECT_EQ(0, context.spans(2).candidates_size());
}

// "a b" has three spans with the space as number 1, so "b" is found at text offset 2. When text
// and pattern are the same single span, the match must be found whether or not overhang is
// allowed.
TEST_F(InputContextParserTest, AlignSpansWithOneSpanPattern) {
  const InputContext text = parser_.Parse(Request("a b"));
  const InputContext pattern = parser_.Parse(Request("b"));
  const InputContextParser::Alignment alignment =
      InputContextParser::AlignSpans(text, pattern, false, false);
  EXPECT_EQ(1, alignment.count);
  EXPECT_EQ(2, alignment.text_offset);
  EXPECT_EQ(0, alignment.pattern_offset);
  // A one-span text matched in full.
  EXPECT_EQ(1, InputContextParser::AlignSpans(pattern, pattern, false, false).count);
  EXPECT_EQ(1, InputContextParser::AlignSpans(pattern, pattern, true, true).count);
}

// The source is built by hand because Parse would already have joined "Mr" and ".". Joining them
// turns four spans into three, so "Smith" moves from index 3 to 2, and the cursor goes to its end,
// character 5.
TEST_F(InputContextParserTest, ReparseForAbbreviations) {
  InputContext source;
  for (const char* text : {"Mr", ".", " ", "Smith"}) {
    TextSpan* span = source.add_spans();
    span->set_text(text);
    span->set_is_separator(text[0] == '.' || text[0] == ' ');
  }
  source.set_revertible_span_index(-1);
  source.set_end_of_composing_span_index(1);
  InputContext out;
  EXPECT_TRUE(parser_.ReparseForAbbreviations(source, &out));
  EXPECT_EQ("[Mr.][ ][Smith]", Texts(out));
  EXPECT_EQ("composing [2, 3) selection (2, 5)-(2, 5)", Indices(out));

  // "Hi" is no abbreviation, so nothing is joined. out still holds the result of the call above,
  // so the comparison also shows that it is replaced completely.
  source.mutable_spans(0)->set_text("Hi");
  EXPECT_FALSE(parser_.ReparseForAbbreviations(source, &out));
  EXPECT_EQ(source.SerializeAsString(), out.SerializeAsString());
}

// Random texts of letters, marks, digits, white space, punctuation, CJK and
// emoji pieces.
std::string RandomText(std::mt19937* rng) {
  // Many pieces are fragments that join with their neighbours: a combining accent, a joiner, a
  // skin tone, flag halves, a variation selector. Each is valid UTF-8 by itself, so every random
  // text is valid too and Parse does not stop at the encoding check. Keep this true for new
  // pieces, as the property test expects spans that add up to the input.
  static const char* const kPieces[] = {
      "a",  "B",  "é", "\u0301", "1", " ",  "\n", ".", ",", "-", "'",  "中", "Mr",
      "😀", "👍", "\U0001F3FB", "\u200D", "🇫", "🇷", "#\uFE0F\u20E3", "2\u20E3",
      "\uFE0F", "e.g", "?", "_",
  };
  std::uniform_int_distribution<int> length(0, 12);
  std::uniform_int_distribution<size_t> piece(0, sizeof(kPieces) / sizeof(kPieces[0]) - 1);
  std::string text;
  for (int n = length(*rng); n > 0; --n) text += kPieces[piece(*rng)];
  return text;
}

// The seed is fixed so that the same binary repeats a failure. Since the three texts are drawn
// separately, an emoji sequence or a word can be split at a selection edge.
TEST_F(InputContextParserTest, PropertyTextsSelectionAndValidity) {
  std::mt19937 rng(7);
  for (int iteration = 0; iteration < 3000; ++iteration) {
    ParseInputContextRequest request = Request(RandomText(&rng), RandomText(&rng), RandomText(&rng));
    request.set_is_text_before_truncated(rng() % 4 == 0);
    request.set_is_text_after_truncated(rng() % 4 == 0);
    // Half of the requests carry a previous context. Its text ends with the current text before
    // the cursor, so there is usually a common run to align; two unrelated random texts would
    // seldom share one.
    if (rng() % 2 == 0) {
      *request.mutable_input_context() =
          Decorated(parser_.Parse(Request(RandomText(&rng) + request.text_before_cursor())), 1);
    }
    const InputContext context = parser_.Parse(request);
    const std::string where = request.text_before_cursor() + "|" + request.selected_text() +
                              "|" + request.text_after_cursor();
    // Together the spans must give back the input exactly, with nothing lost, repeated or
    // reordered by merging.
    std::string joined;
    for (const TextSpan& span : context.spans()) joined += span.text();
    ASSERT_EQ(request.text_before_cursor() + request.selected_text() +
                  request.text_after_cursor(),
              joined)
        << where;
    ASSERT_EQ(0, ValidateInputContext(context).code)
        << where << "\n" << ValidateInputContext(context).message;
    // Reading the selected text back through the indices checks them without a second computation
    // of where they should be.
    ASSERT_EQ(request.selected_text(),
              TextBetween(context, context.start_of_selection_span_index(),
                          context.start_of_selection_character_index(),
                          context.end_of_selection_span_index(),
                          context.end_of_selection_character_index()))
        << where;
  }
}

// The spans are put together at random instead of parsed, so their flags need not fit their texts:
// "a" may be a separator. The single pass must agree with the span by span answer even on contexts
// that Parse would not build. Entry 0 is left out, as SentenceStarts makes no promise for it.
TEST_F(InputContextParserTest, PropertySentenceStartsInOnePass) {
  static const char* const kTexts[] = {"a", "Mr", ".", ". ", " ", "\n", "", "?", ",", "e.g"};
  std::mt19937 rng(3);
  for (int iteration = 0; iteration < 3000; ++iteration) {
    InputContext context;
    for (int n = 1 + static_cast<int>(rng() % 9); n > 0; --n) {
      TextSpan* span = context.add_spans();
      span->set_text(kTexts[rng() % (sizeof(kTexts) / sizeof(kTexts[0]))]);
      span->set_is_separator(rng() % 3 != 0);
      span->set_is_sentence_start(rng() % 2 == 0);
      if (rng() % 4 == 0) span->set_span_type(TextSpan::SpanType(2));
    }
    const std::vector<bool> starts = parser_.SentenceStarts(context);
    for (int i = 1; i < context.spans_size(); ++i) {
      ASSERT_EQ(utils_->IsSentenceStart(context, i), starts[i])
          << "iteration " << iteration << " span " << i;
    }
  }
}

// Each statement passes one null and one valid pointer, so the message shows which check fired.
// EXPECT_DEATH runs the statement in a child process, and the test itself goes on.
TEST(InputContextParserDeathTest, Constructor) {
  DecodingContext decoding_context;
  auto utils = language_test_util::NewDelegator(language_test_util::EnglishParams(),
                                                &decoding_context);
  EXPECT_DEATH(InputContextParser(nullptr, &decoding_context),
               "'language_utils' Must be non NULL");
  EXPECT_DEATH(InputContextParser(utils.get(), nullptr), "'decoding_context' Must be non NULL");
}

}  // namespace
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
