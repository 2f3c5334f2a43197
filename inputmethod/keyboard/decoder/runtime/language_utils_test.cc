/*
 * Pins down the rules of LanguageUtils for words, numbers, character classes, case, sentence
 * boundaries, span joining and combination rules. Most expectations use an instance with the
 * English test parameters; variants change a parameter, such as the language code or the digit
 * limit, and check that the answer follows. ContextOf and Texts convert between short text lists
 * and an InputContext for the tests that work on spans. The instances refer to the fixture's
 * decoding context, so a test can change runtime parameters after building one. The last two tests
 * cover parameters that creation refuses.
 */
#include "inputmethod/keyboard/decoder/runtime/language_utils.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "base/log_severity.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils_test_util.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

using language_test_util::EnglishParams;

constexpr int kError = 6;  // platform priority of ERROR

// Spans of the given texts; punctuation and white space are separators.
InputContext ContextOf(std::initializer_list<const char*> texts) {
  // Callers pass at least one text, because span 0 is marked as a sentence start below.
  InputContext context;
  for (const char* text : texts) {
    TextSpan* span = context.add_spans();
    span->set_text(text);
    const std::string t(text);
    // A separator consists entirely of the listed characters: "." and ". " qualify, while "e.g",
    // "end.", "-" and the empty text do not.
    span->set_is_separator(!t.empty() && t.find_first_of(" .,!?\n") != std::string::npos &&
                           t.find_first_not_of(" .,!?\n") == std::string::npos);
  }
  context.mutable_spans(0)->set_is_sentence_start(true);
  // -1 is no valid span index, whereas 0 would name the first span.
  context.set_revertible_span_index(-1);
  return context;
}

// Shows the span boundaries, which is what joining and splitting change. Flags need checks of
// their own.
std::string Texts(const InputContext& context) {
  std::string out;
  for (const TextSpan& span : context.spans()) out += "[" + span.text() + "]";
  return out;
}

class LanguageUtilsTest : public ::testing::Test {
 protected:
  // The result refers to the fixture's decoding context, so it must not outlive the test.
  LanguageUtils Make(const KeyboardLanguageParams& params) const {
    return LanguageUtils(params, &decoding_context_);
  }

  DecodingContext decoding_context_;
};

TEST_F(LanguageUtilsTest, WordsAndNumbers) {
  const LanguageUtils en(EnglishParams(), &decoding_context_);
  struct {
    const char* text;
    // The three flags are independent: "ab12" is both a word and a mix of letters and digits,
    // "ab123" just the mix, and "12-ab" neither of them but a hyphenated number.
    bool is_word, letters_and_digits, hyphenated_number;
  } cases[] = {
      {"hello", true, false, false},
      {"ab12", true, true, false},
      {"ab123", false, true, false},  // digit run longer than 2
      {"1ab", false, true, false},    // starts with a digit
      {"", false, false, false},
      {" ", true, false, false},      // one horizontal space
      {"a_b", false, false, false},
      {"a😀", false, false, false},
      {"don't", true, false, false},  // extra word character
      {"a'1", true, true, false},
      {"a,b", false, false, false},
      {"a+b", true, false, false},    // '+' is a word character here
      {"中文", false, false, false},  // CJK inside a word, in English
      {"é1", true, true, false},      // read by code points, not bytes
      {"-5", false, false, true},     // the empty piece is no number
      {"12-ab", false, false, true},  // "-" ends the letters-and-digits scan
      {"a-b", false, false, false},
      {"-", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.is_word, en.IsWord(c.text)) << c.text;
    EXPECT_EQ(c.letters_and_digits, en.HasLettersAndDigits(c.text)) << c.text;
    EXPECT_EQ(c.hyphenated_number, en.IsHyphenatedNumber(c.text)) << c.text;
  }
  EXPECT_FALSE(en.StartsWithNumber("", true));
  EXPECT_TRUE(en.StartsWithNumber("7", false));
  // The flag lets a dash follow the digits: "1-" passes with it and fails without it. A letter
  // after the digits, as in "12x", needs no flag.
  EXPECT_TRUE(en.StartsWithNumber("1-", true));
  EXPECT_FALSE(en.StartsWithNumber("1-", false));
  EXPECT_TRUE(en.StartsWithNumber("12x", false));
  EXPECT_TRUE(en.IsAllDigits("0123"));
  EXPECT_FALSE(en.IsAllDigits("١٢"));  // ASCII only
  EXPECT_FALSE(en.IsAllDigits(""));

  KeyboardLanguageParams ja_params = EnglishParams();
  // Only the language code changes, and it turns the refused "中文" of the table above into a word.
  ja_params.set_language_code("ja");
  EXPECT_TRUE(Make(ja_params).IsWord("中文"));

  KeyboardLanguageParams zero = EnglishParams();
  zero.set_max_digit_run(0);  // a present 0 stays 0
  // With a limit of 0 a single digit is already too many, where the English parameters accept a
  // run of two.
  EXPECT_FALSE(Make(zero).IsWord("a1"));
  EXPECT_FALSE(Make(zero).IsShortNumberOrEmoji("1"));
}

TEST_F(LanguageUtilsTest, ShortNumbersAndEmoji) {
  const LanguageUtils en(EnglishParams(), &decoding_context_);
  EXPECT_TRUE(en.IsShortNumberOrEmoji("12"));
  EXPECT_FALSE(en.IsShortNumberOrEmoji("123"));
  // Refused at first, because the runtime parameters do not ask for emoji predictions yet.
  EXPECT_FALSE(en.IsShortNumberOrEmoji("😀"));
  KeyboardRuntimeParams runtime;
  runtime.mutable_experiment_values()->set_keep_emoji_predictions(true);
  // Set after `en` was built. The changed answer below shows that the setting is read through the
  // decoding context at each call, not copied by the constructor.
  decoding_context_.SetRuntimeParams(runtime);
  EXPECT_TRUE(en.IsShortNumberOrEmoji("😀"));
  // A letter in front spoils it, so containing an emoji is not enough.
  EXPECT_FALSE(en.IsShortNumberOrEmoji("a😀"));
}

TEST_F(LanguageUtilsTest, CharacterClasses) {
  const LanguageUtils en(EnglishParams(), &decoding_context_);
  EXPECT_TRUE(en.AllowsSpaceBefore('a', 0));
  // Opening and closing punctuation mirror each other: "(" takes a space before it but none after
  // it, "." the reverse.
  EXPECT_TRUE(en.AllowsSpaceBefore('(', 0));
  EXPECT_FALSE(en.AllowsSpaceBefore('.', 0));
  EXPECT_TRUE(en.AllowsSpaceBefore(0x1F600, 0));
  EXPECT_FALSE(en.AllowsSpaceBefore(0x4E2D, 0));  // Chinese letter
  EXPECT_TRUE(en.AllowsSpaceAfter('.'));
  EXPECT_FALSE(en.AllowsSpaceAfter('('));
  // An emoji takes a space before it but none after it by this rule, which is why the delegator's
  // MaybeInsertSpaceBeforeSpan tests for an emoji on the left itself.
  EXPECT_FALSE(en.AllowsSpaceAfter(0x1F600));
  EXPECT_FALSE(en.AllowsSpaceAfter(0x0E01));  // Thai letter
  // Just the first code point counts here, and just the last one in EndsWithSpacedCodepoint, so
  // "x(" fails there because of its "(".
  EXPECT_TRUE(en.StartsWithSpacedCodepoint("(x", 0));
  EXPECT_FALSE(en.StartsWithSpacedCodepoint("", 0));
  EXPECT_TRUE(en.EndsWithSpacedCodepoint("end."));
  EXPECT_FALSE(en.EndsWithSpacedCodepoint("x("));
  EXPECT_FALSE(en.EndsWithSpacedCodepoint(""));

  KeyboardLanguageParams off = EnglishParams();
  off.clear_auto_space_enabled();  // absent means no automatic spaces
  const LanguageUtils no_spaces = Make(off);
  EXPECT_FALSE(no_spaces.IsAutoSpaceEnabled());
  // The setting overrides the character class: 'a' takes a space on either side in English but
  // none here.
  for (int32_t c : {0x61, 0x28, 0x2E, 0x1F600}) {
    EXPECT_FALSE(no_spaces.AllowsSpaceBefore(c, 0));
    EXPECT_FALSE(no_spaces.AllowsSpaceAfter(c));
  }

  KeyboardLanguageParams ja_params = EnglishParams();
  ja_params.set_language_code("ja");
  // A Chinese letter forms a span of its own in English but not in Japanese, in line with IsWord,
  // which accepts "中文" just for Japanese.
  EXPECT_TRUE(en.IsStandaloneCodepoint(0x4E2D));
  EXPECT_FALSE(Make(ja_params).IsStandaloneCodepoint(0x4E2D));
  EXPECT_TRUE(en.IsStandaloneCodepoint('.'));
  EXPECT_TRUE(en.IsStandaloneCodepoint(0x1F600));
  EXPECT_FALSE(en.IsStandaloneCodepoint('a'));
  // A surrogate and a value above U+10FFFF are not characters; the question must still get a plain
  // false.
  EXPECT_FALSE(en.IsStandaloneCodepoint(0xD800));
  EXPECT_FALSE(en.IsStandaloneCodepoint(0x110000));

  EXPECT_TRUE(en.IsWordCodepoint('a'));
  // '+' is refused here although IsWord accepts "a+b", so the two questions cannot stand in for
  // each other.
  EXPECT_FALSE(en.IsWordCodepoint('+'));
  EXPECT_FALSE(en.IsWordCodepoint('_'));
  EXPECT_TRUE(en.ContainsWordJoining("a-b"));
  // "-" is too short, and "--" has the length but no letter or digit beside the joining character.
  EXPECT_FALSE(en.ContainsWordJoining("-"));
  EXPECT_FALSE(en.ContainsWordJoining("--"));
  EXPECT_EQ((std::vector<int32_t>{'a', 'b', 'c'}), en.LanguageCharacters());
  EXPECT_TRUE(en.IsField16Off());
}

TEST_F(LanguageUtilsTest, Case) {
  const LanguageUtils en(EnglishParams(), &decoding_context_);
  EXPECT_EQ("Hello World", en.CapitalizeWords("hello world"));
  // "WORLD" differs from its lower case and is kept. The double space leaves an empty piece
  // between its two spaces, which must survive so that the spacing does not change.
  EXPECT_EQ("Hello WORLD  A", en.CapitalizeWords("hello WORLD  a"));
  EXPECT_EQ("Hello world", en.CapitalizeFirstWord("hello world"));
  EXPECT_TRUE(en.IsCapitalized("Hello World"));
  // Lower-casing and capitalizing "HELLO" gives "Hello", which differs from the input, so full
  // capitals do not count as capitalized.
  EXPECT_FALSE(en.IsCapitalized("HELLO"));
  EXPECT_FALSE(en.IsCapitalized("hello"));
  EXPECT_FALSE(en.IsCapitalized(""));
  EXPECT_TRUE(en.IsUpperCase("HELLO"));
  EXPECT_FALSE(en.IsUpperCase("Hello"));
  // Digits have no case, so "123" equals its lower case and counts as lower, not upper.
  EXPECT_FALSE(en.IsUpperCase("123"));
  EXPECT_TRUE(en.IsLowerCase("hello"));
  // Upper-casing can change the number of characters: the six of "straße" become seven.
  EXPECT_EQ("STRASSE", en.ToUpper("straße"));

  KeyboardLanguageParams tr = EnglishParams();
  tr.set_language_code("tr");
  // The language code steers the case mapping: Turkish turns "i" into a dotted capital, where
  // English would give "I".
  EXPECT_EQ("İyi", Make(tr).CapitalizeWords("iyi"));

  const std::set<int32_t> dash = {'-'};
  // "A" is spelled "-a", its expanded form, and "B" plainly as "b". One expansion is enough, and
  // both texts end together.
  EXPECT_TRUE(en.MatchesWithExpansions("AB", "-ab", dash));
  EXPECT_FALSE(en.MatchesWithExpansions("AB", "ab", dash));   // nothing expanded
  EXPECT_FALSE(en.MatchesWithExpansions("AB", "-abc", dash));  // walks end apart
  // With no expansions allowed, the "-" has nothing to match.
  EXPECT_FALSE(en.MatchesWithExpansions("AB", "-ab", {}));
}

TEST_F(LanguageUtilsTest, SentenceStarts) {
  const LanguageUtils en(EnglishParams(), &decoding_context_);
  InputContext context = ContextOf({"Hi", ".", " ", "Hello"});
  // "Hello" starts a sentence because a period and a space come before it. The space itself, at
  // index 2, does not.
  EXPECT_TRUE(en.IsSentenceStart(context, 3));
  EXPECT_FALSE(en.IsSentenceStart(context, 1));  // the period itself
  EXPECT_FALSE(en.IsSentenceStart(context, 2));
  EXPECT_TRUE(en.IsSentenceStart(context, 0));
  // An index past the end is answered with false and must not read a span.
  EXPECT_FALSE(en.IsSentenceStart(context, 4));  // beyond the spans

  // A period at span 0 has nothing before it to look at.
  context = ContextOf({".", " ", "Hi"});
  EXPECT_TRUE(en.IsSentenceStart(context, 2));
  EXPECT_TRUE(en.IsRealSentenceEnd(context, 0));

  // A newline starts a sentence; so does the span after it.
  context = ContextOf({"a", "\n", "b"});
  EXPECT_TRUE(en.IsSentenceStart(context, 1));

  // The period after "e.g" is no sentence end: its word holds a period.
  context = ContextOf({"e.g", ".", " ", "x"});
  EXPECT_FALSE(en.IsRealSentenceEnd(context, 1));
  context = ContextOf({"a", ".", ".", ".", " ", "b"});
  // In a run of periods the last one still ends the sentence, even though the span before it is a
  // period and not a word.
  EXPECT_TRUE(en.IsRealSentenceEnd(context, 3));

  // ". " ends in a space, so a look at the last character alone would miss it.
  EXPECT_TRUE(en.IsSentenceEndSpan(ContextOf({". "}).spans(0)));
  EXPECT_TRUE(en.IsSentenceEndSpan(ContextOf({"end?"}).spans(0)));
  EXPECT_FALSE(en.IsSentenceEndSpan(ContextOf({""}).spans(0)));
}

TEST_F(LanguageUtilsTest, JoinAbbreviationsAndWords) {
  const LanguageUtils en(EnglishParams(), &decoding_context_);
  InputContext context = ContextOf({"Mr", ".", " ", "Smith", " "});
  // The candidate belongs to "Mr" alone. It must be gone once the span reads "Mr.", which the size
  // check below confirms.
  context.mutable_spans(0)->add_candidates()->set_text("Mr");
  EXPECT_TRUE(en.JoinAbbreviationsAndWords(&context));
  // The period moves into the word, so the five spans become four and "Smith" moves from index 3
  // to 2.
  EXPECT_EQ("[Mr.][ ][Smith][ ]", Texts(context));
  EXPECT_TRUE(context.spans(0).is_non_word());
  EXPECT_EQ(0, context.spans(0).candidates_size());
  // The period now belongs to an abbreviation, so "Smith" must not be treated as the start of a
  // sentence.
  EXPECT_FALSE(context.spans(2).is_sentence_start());

  context = ContextOf({"end.", " ", "Next", " "});
  context.mutable_spans(0)->set_is_separator(false);
  EXPECT_TRUE(en.JoinAbbreviationsAndWords(&context));
  // The reverse of the first case: "end" is no abbreviation, so its period is split off into a
  // separator span of its own.
  EXPECT_EQ("[end][.][ ][Next][ ]", Texts(context));
  EXPECT_TRUE(context.spans(1).is_separator());

  context = ContextOf({"well", "-", "known", " "});
  EXPECT_TRUE(en.JoinAbbreviationsAndWords(&context));
  // The hyphen joins its neighbours, so three spans become one.
  EXPECT_EQ("[well-known][ ]", Texts(context));

  context = ContextOf({"end", ".", " ", "x"});
  // The period already stands apart and "end" is no abbreviation, so nothing changes and the
  // result is false.
  EXPECT_FALSE(en.JoinAbbreviationsAndWords(&context));

  // The word being typed is left alone.
  context = ContextOf({"Mr", ".", " "});
  context.mutable_spans(0)->set_span_type(TextSpan::SpanType(2));
  context.mutable_spans(0)->set_span_id(4);
  // The id matches the span's own id, which together with the type set above marks "Mr" as still
  // being typed. Without that it would be joined as in the first case.
  context.set_last_span_id(4);
  EXPECT_FALSE(en.JoinAbbreviationsAndWords(&context));
}

TEST_F(LanguageUtilsTest, CombinationRules) {
  KeyboardLanguageParams params = EnglishParams();
  // The replacement is a std::string and not a C string, so that it can carry the NUL of a later
  // rule.
  auto add_rule = [&params](const char* pattern, const std::string& replacement) {
    CombinationRule* rule = params.mutable_combination_rules()->add_rules();
    rule->set_pattern(pattern);
    rule->set_replacement(replacement);
  };
  EXPECT_FALSE(Make(params).HasCombinationRules());
  add_rule("(a)", "\\3");  // names a group the pattern does not have
  add_rule("a(b)", "<\\1\\0>");
  // This pattern matches the same text as the rule before it, so its replacement appearing in a
  // result would mean that the order of the rules was not kept.
  add_rule("ab", "never");
  // The explicit length is needed, because building the string from the literal alone would stop
  // at the NUL.
  add_rule("x", std::string("y\0z", 3));
  add_rule("q", "\xff");
  ::testing_util::ScopedLogCapture log;
  // Rules are checked while the instance is built, so the log capture has to exist before this
  // line. The bad rule is dropped and the others still work.
  const LanguageUtils utils = Make(params);
  EXPECT_EQ(1, log.Count(kError, "Dropping combination rule 0"));
  EXPECT_TRUE(utils.HasCombinationRules());

  std::string text = "cab ab";
  EXPECT_TRUE(utils.ApplyCombinationRules(&text));
  // The match is the "ab" inside "cab": \1 is "b" and \0 the whole "ab", which gives "<bab>". The
  // second "ab" stays as it is.
  EXPECT_EQ("c<bab> ab", text);  // the first match of the first matching rule
  text = "xx";
  EXPECT_TRUE(utils.ApplyCombinationRules(&text));
  // Replacing the first "x" gives "y", NUL, "z", "x". The cut also drops the second "x", which was
  // never matched.
  EXPECT_EQ("y", text);  // cut at the NUL
  text = "q";
  EXPECT_TRUE(utils.ApplyCombinationRules(&text));
  // The byte 0xFF is not valid UTF-8, so the result holds the replacement character instead of a
  // broken string.
  EXPECT_EQ("\uFFFD", text);
  text = "zzz";
  EXPECT_FALSE(utils.ApplyCombinationRules(&text));
  EXPECT_EQ("zzz", text);
}

TEST_F(LanguageUtilsTest, CreateRefusesParametersWithoutLanguage) {
  ::testing_util::ScopedLogCapture log;
  KeyboardLanguageParams params = EnglishParams();
  params.clear_language_code();
  // Create reports missing parameters with an error and null, where calling the constructor
  // directly is fatal. Callers of Create therefore have to check the result.
  EXPECT_EQ(nullptr, LanguageUtils::Create(params, &decoding_context_));
  EXPECT_EQ(1, log.Count(kError, "No language was specified"));
  EXPECT_NE(nullptr, LanguageUtils::Create(EnglishParams(), &decoding_context_));
}

TEST(LanguageUtilsDeathTest, Constructor) {
  DecodingContext decoding_context;
  // The parameters are complete here, so the null decoding context is what stops the constructor.
  EXPECT_DEATH(LanguageUtils(EnglishParams(), nullptr), "'decoding_context' Must be non NULL");
  KeyboardLanguageParams params = EnglishParams();
  params.clear_language_code();
  EXPECT_DEATH(LanguageUtils(params, &decoding_context),
               "Check failed: language_params_.has_language_code\\(\\) No language was specified");
}

}  // namespace
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
