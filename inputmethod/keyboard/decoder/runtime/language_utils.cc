/*
 * Answers questions about text for one language and applies that language's rules to a span
 * context. The constructor turns the parameters into sorted codepoint sets, an abbreviation set
 * and compiled rewrite rules, which later calls only read. The codepoint tests are the base: the
 * word and spacing tests decode a text and ask them about its codepoints. The sentence tests walk
 * backwards over spans, and JoinAbbreviationsAndWords builds on them, merging or splitting spans
 * and then having the sentence-start flags after the change recomputed.
 */
#include "inputmethod/keyboard/decoder/runtime/language_utils.h"

#include <re2/re2.h>

#include <algorithm>

#include "base/logging.h"
#include "i18n/utf8/utf8.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/emoji_utils.h"
#include "inputmethod/keyboard/decoder/runtime/span_utils.h"
#include "util/utf8/internal/unicode_property.h"
#include "util/utf8/internal/unilib.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

std::vector<int32_t> Codepoints(std::string_view text) {
  std::vector<int32_t> cps;
  utf8::DecodeToCodepoints(text, &cps);
  return cps;
}

// The text must not be empty; callers check that first.
int32_t FirstCodepoint(std::string_view text) {
  int32_t c;
  utf8::DecodeRuneN(&c, text.data(), static_cast<int>(text.size()));
  return c;
}

// Steps back from the end to the start of the last character, so a two-byte é is decoded whole.
// The text must not be empty; callers check that first.
int32_t LastCodepoint(std::string_view text) {
  const char* begin = text.data();
  const char* start = utf8::PrevCharStart(begin, begin + text.size());
  int32_t c;
  utf8::DecodeRuneN(&c, start, static_cast<int>(begin + text.size() - start));
  return c;
}

bool IsChineseJapaneseOrThaiLetter(int32_t c) {
  return ChineseLetterProperty::Get()->HasProperty(c) ||
         JapaneseLetterProperty::Get()->HasProperty(c) ||
         ThaiLetterProperty::Get()->HasProperty(c);
}

// Works on single bytes, which is enough because the bytes of a multi-byte UTF-8 character all lie
// outside this range. Unlike LanguageUtils::IsDigit it takes ASCII digits only.
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Pieces of `text` between `separator`, empty ones included.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  // n separators give n + 1 pieces, so even an empty text yields one empty piece. The pieces are
  // views and must not outlive the text.
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

std::unique_ptr<LanguageUtils> LanguageUtils::Create(const KeyboardLanguageParams& params,
                                                     const DecodingContext* decoding_context) {
  if (!params.has_language_code()) {
    LOG(ERROR) << "No language was specified";
    return nullptr;
  }
  return std::make_unique<LanguageUtils>(params, decoding_context);
}

LanguageUtils::LanguageUtils(const KeyboardLanguageParams& params,
                             const DecodingContext* decoding_context)
    : language_params_(params),
      decoding_context_(CHECK_NOTNULL(decoding_context)),
      caser_(NewCaserForLanguage(params.language_code())),
      space_before_(MakeSet(params.space_before_characters())),
      space_after_(MakeSet(params.space_after_characters())),
      sentence_end_(MakeSet(params.sentence_end_characters())),
      standalone_(MakeSet(params.standalone_characters())),
      extra_word_(MakeSet(params.extra_word_characters())),
      word_joining_(MakeSet(params.word_joining_characters())),
      language_characters_(Codepoints(params.language_characters())),
      auto_space_enabled_(params.auto_space_enabled()),
      max_digits_in_word_(params.has_max_digit_run() ? params.max_digit_run() : 2) {
  CHECK(language_params_.has_language_code()) << "No language was specified";
  for (const std::string& abbreviation : params.abbreviations()) {
    // An empty entry would let an empty span merge with a following "." in
    // JoinAbbreviationsAndWords. Lookups pass lower-cased text, so an entry must be in lower case
    // to be found.
    if (!abbreviation.empty()) abbreviations_.insert(abbreviation);
  }
  if (!HasCombinationRules()) return;
  const auto& rules = params.combination_rules().rules();
  for (int i = 0; i < rules.size(); ++i) {
    auto pattern = std::make_unique<re2::RE2>(rules[i].pattern());
    std::string error;
    // A rule that cannot match or whose rewrite names a missing group would
    // never rewrite anything; it is dropped so that a match means a rewrite.
    if (!pattern->ok()) {
      LOG(ERROR) << "Dropping combination rule " << i << ": " << pattern->error();
      continue;
    }
    // Refuses, for example, a replacement with \2 for a pattern that has one group.
    if (!pattern->CheckRewriteString(rules[i].replacement(), &error)) {
      LOG(ERROR) << "Dropping combination rule " << i << ": " << error;
      continue;
    }
    // Kept in parameter order, because ApplyCombinationRules stops at the first match. After a
    // dropped rule, positions here no longer equal the indices in the log.
    rules_.push_back({std::move(pattern), rules[i].replacement()});
  }
}

LanguageUtils::~LanguageUtils() = default;

// Contains searches by halving, so the set must be sorted; unique drops only adjacent repeats and
// therefore comes after the sort. "?.!?" becomes the three codepoints of "!", "." and "?".
LanguageUtils::CodepointSet LanguageUtils::MakeSet(const std::string& text) {
  CodepointSet set = Codepoints(text);
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
  return set;
}

bool LanguageUtils::Contains(const CodepointSet& set, int32_t codepoint) {
  return std::binary_search(set.begin(), set.end(), codepoint);
}

// Compares the whole code, so one with a region, such as "zh-TW", does not count.
bool LanguageUtils::IsCjkLanguage() const {
  const std::string& code = language_params_.language_code();
  return code == "zh" || code == "ja" || code == "ko";
}

bool LanguageUtils::IsDigit(int32_t c) {
  return (c >= 0x30 && c <= 0x39) || (c >= 0x660 && c <= 0x669) || (c >= 0x6F0 && c <= 0x6F9);
}

std::string LanguageUtils::GetLanguageCode() const { return language_params_.language_code(); }

std::string LanguageUtils::ToUpper(std::string_view text) const { return caser_->ToUpper(text); }

std::string LanguageUtils::ToLower(std::string_view text) const { return caser_->ToLower(text); }

// Capitalizes only the pieces that are wholly lower case and leaves mixed case alone: "my  eBook"
// becomes "My  eBook". Empty pieces put runs of spaces back as they were.
std::string LanguageUtils::CapitalizeWords(std::string_view text) const {
  std::string out;
  out.reserve(text.size());
  bool first = true;
  for (std::string_view piece : Split(text, ' ')) {
    if (!first) out.push_back(' ');
    first = false;
    if (!piece.empty() && caser_->ToLower(piece) == piece) {
      out.append(caser_->Capitalize(piece));
    } else {
      out.append(piece);
    }
  }
  return out;
}

// Everything from the first space on is copied unchanged. A text that starts with a space has an
// empty first word and so stays as it is.
std::string LanguageUtils::CapitalizeFirstWord(std::string_view text) const {
  const size_t space = text.find(' ');
  if (space == std::string_view::npos) return CapitalizeWords(text);
  std::string out = CapitalizeWords(text.substr(0, space));
  out.append(text.substr(space));
  return out;
}

// A text that lower-casing does not change, such as "42", has no capital and fails. Otherwise
// every word must have the form CapitalizeWords gives it: "New York" passes, "New york" and "NEW"
// do not.
bool LanguageUtils::IsCapitalized(std::string_view text) const {
  if (text.empty()) return false;
  const std::string lower = ToLower(text);
  if (lower == text) return false;
  return text == CapitalizeWords(lower);
}

bool LanguageUtils::IsLowerCase(std::string_view text) const { return text == ToLower(text); }

// The first test keeps out texts without case: "42" equals its own upper case but is not upper
// case here, although IsLowerCase accepts it.
bool LanguageUtils::IsUpperCase(std::string_view text) const {
  const std::string lower = ToLower(text);
  if (lower == text) return false;
  return text == ToUpper(lower);
}

// Looks for upper-case letters of text1 that text2 spells as an expansion codepoint followed by
// the lower-case form. With '^' as expansion, "Hi" matches "^hi": H consumes "^h", then both
// indices advance over i and reach their ends together.
bool LanguageUtils::MatchesWithExpansions(std::string_view text1, std::string_view text2,
                                          const std::set<int32_t>& expansions) const {
  if (expansions.empty()) return false;
  const std::vector<int32_t> cps1 = Codepoints(text1);
  const std::vector<int32_t> cps2 = Codepoints(text2);
  size_t i = 0;
  size_t j = 0;
  bool expanded = false;
  char buffer[utf8::kMaxBytesPerChar];
  while (i < cps1.size() && j < cps2.size()) {
    const int32_t c = cps1[i];
    if (UniLib::IsUpper(c) && expansions.count(cps2[j]) != 0) {
      // EncodeRune fills the buffer and returns the length before ToLower reads it. The result is
      // compared as a sequence because a lower-case form may have more than one codepoint.
      const std::vector<int32_t> lower =
          Codepoints(caser_->ToLower(std::string_view(buffer, utf8::EncodeRune(buffer, c))));
      // j is below the size here, so the unsigned subtraction cannot wrap; the length test keeps
      // std::equal from reading past the end.
      if (cps2.size() - (j + 1) >= lower.size() &&
          std::equal(lower.begin(), lower.end(), cps2.begin() + j + 1)) {
        j += 1 + lower.size();
        ++i;
        expanded = true;
        continue;
      }
    }
    ++i;
    ++j;
  }
  // At least one expansion is required, so two texts without one fail even when they are equal.
  return expanded && i == cps1.size() && j == cps2.size();
}

// Shuts out '+' and '_' whatever IsWordChar says about them.
bool LanguageUtils::IsWordCodepoint(int32_t c) const {
  return c != '+' && c != '_' && UniLib::IsWordChar(c);
}

bool LanguageUtils::StartsWithSpacedCodepoint(std::string_view text, int language_index) const {
  return !text.empty() && AllowsSpaceBefore(FirstCodepoint(text), language_index);
}

bool LanguageUtils::EndsWithSpacedCodepoint(std::string_view text) const {
  return !text.empty() && AllowsSpaceAfter(LastCodepoint(text));
}

// The Chinese, Japanese and Thai test comes first, so those letters get no automatic space even if
// they are word characters. Emoji differ by side: a space may go before one, but AllowsSpaceAfter
// refuses it after one.
bool LanguageUtils::AllowsSpaceBefore(int32_t c, int /*language_index*/) const {
  if (!auto_space_enabled_ || IsChineseJapaneseOrThaiLetter(c)) return false;
  if (IsWordCodepoint(c) || IsEmojiCodepoint(c)) return true;
  return Contains(space_before_, c);
}

bool LanguageUtils::AllowsSpaceAfter(int32_t c) const {
  if (!auto_space_enabled_ || IsChineseJapaneseOrThaiLetter(c) || IsEmojiCodepoint(c)) {
    return false;
  }
  return IsWordCodepoint(c) || Contains(space_after_, c);
}

bool LanguageUtils::IsStandaloneCodepoint(int32_t c) const {
  // Surrogates and values outside the Unicode range are refused before any lookup.
  if ((c >= 0xD800 && c <= 0xDFFF) || c < 0 || c > utf8::kMaxCodepoint) return false;
  if (IsEmojiCodepoint(c) || Contains(standalone_, c)) return true;
  // In a language other than zh, ja and ko each CJK character stands alone; in those three it does
  // so only as an emoji or a listed character.
  return !IsCjkLanguage() && UniLib::IsCjkChar(c);
}

bool LanguageUtils::IsSentenceEndCodepoint(int32_t c) const { return Contains(sentence_end_, c); }

bool LanguageUtils::IsExtraWordCodepoint(int32_t c) const { return Contains(extra_word_, c); }

bool LanguageUtils::IsWordJoiningCodepoint(int32_t c) const { return Contains(word_joining_, c); }

// Needs a joining and a word codepoint or digit, in either order. If the apostrophe joins, "don't"
// qualifies, while a lone apostrophe or "''" does not.
bool LanguageUtils::ContainsWordJoining(std::string_view text) const {
  const std::vector<int32_t> cps = Codepoints(text);
  if (cps.size() < 2) return false;
  bool joining = false;
  bool word = false;
  for (int32_t c : cps) {
    joining = joining || IsWordJoiningCodepoint(c);
    word = word || IsWordCodepoint(c) || IsDigit(c);
  }
  return joining && word;
}

// A word may not start with a digit, and each run of digits is limited on its own. With a limit of
// 2, "ab12" and "a12b34" pass, while "ab123" and "2nd" fail. At least one word character other
// than a digit is needed, so extra characters alone are no word.
bool LanguageUtils::IsWord(std::string_view text) const {
  const std::vector<int32_t> cps = Codepoints(text);
  if (cps.empty() || IsDigit(cps[0])) return false;
  if (!IsCjkLanguage() && std::any_of(cps.begin(), cps.end(), UniLib::IsCjkChar)) return false;
  bool has_word_char = false;
  int digit_run = 0;
  for (int32_t c : cps) {
    if (c == '_' || IsEmojiCodepoint(c)) return false;
    // A single space counts as a word; two spaces run through the loop and fail for want of a word
    // character.
    if (cps.size() == 1 && UniLib::IsHorizWhitespace(c)) return true;
    // Digits first: they are word characters too, but count as a run.
    if (IsDigit(c)) {
      if (++digit_run > max_digits_in_word_) return false;
    } else if (UniLib::IsWordChar(c)) {
      has_word_char = true;
      digit_run = 0;
    } else if (UniLib::IsHorizWhitespace(c) || IsExtraWordCodepoint(c)) {
      digit_run = 0;
    } else {
      return false;
    }
  }
  return has_word_char;
}

bool LanguageUtils::IsShortNumberOrEmoji(std::string_view text) const {
  // The sign is tested before the cast, since -1 would turn into a huge size_t and admit any
  // length. Bytes equal digits here because IsAllDigits takes ASCII only.
  if (max_digits_in_word_ >= 0 && text.size() <= static_cast<size_t>(max_digits_in_word_) &&
      IsAllDigits(text)) {
    return true;
  }
  return decoding_context_->KeepEmojiPredictions() && IsEmojiSequence(text);
}

bool LanguageUtils::IsAllDigits(std::string_view text) const {
  // all_of is true for an empty range, hence the separate test.
  return !text.empty() && std::all_of(text.begin(), text.end(), IsAsciiDigit);
}

// Reads only up to the first codepoint that is neither a word nor an extra character: "a1" is
// true, but "a+1" stops at the '+' and is false unless '+' is an extra character.
bool LanguageUtils::HasLettersAndDigits(std::string_view text) const {
  bool letter = false;
  bool digit = false;
  for (int32_t c : Codepoints(text)) {
    const bool extra = IsExtraWordCodepoint(c);
    if (!extra && !IsWordCodepoint(c)) break;
    // An extra word character counts as a digit after one; before, it is
    // ignored. Either way it adds nothing new.
    if (extra) continue;
    if (IsDigit(c)) {
      digit = true;
    } else {
      letter = true;
    }
    if (letter && digit) return true;
  }
  return false;
}

bool LanguageUtils::IsHyphenatedNumber(std::string_view text) const {
  const std::vector<std::string_view> pieces = Split(text, '-');
  // A single piece means that there was no hyphen. One numeric piece is enough: "mp-3" is true,
  // but "a-1b" is not, because "1b" does not start with two digits.
  if (pieces.size() < 2) return false;
  return std::any_of(pieces.begin(), pieces.end(),
                     [this](std::string_view piece) { return StartsWithNumber(piece, false); });
}

// One digit suffices only as the whole text: "7" and "12ab" pass, "7a" does not, and "7-a" passes
// only with allow_dash. The size test comes first so that text[1] exists.
bool LanguageUtils::StartsWithNumber(std::string_view text, bool allow_dash) const {
  if (text.empty()) return false;
  if (text.size() == 1) return IsAsciiDigit(text[0]);
  if (allow_dash && IsAsciiDigit(text[0]) && text[1] == '-') return true;
  return IsAsciiDigit(text[0]) && IsAsciiDigit(text[1]);
}

void LanguageUtils::MaybeInsertSpaceBeforeSpan(int* /*span_index*/, int* /*composing_end*/,
                                               InputContext* /*context*/) const {}

// Walks back to the nearest span that decides. For "Hi", ".", " ", "you" with "." a separator and
// sentence end, the space before "you" sets c, then "." is accepted as a real end, giving true.
// Without the space the answer is false.
bool LanguageUtils::IsSentenceStart(const InputContext& context, int index) const {
  if (index < 0 || index >= context.spans_size()) return false;
  const TextSpan& span = context.spans(index);
  if (span.text() == "\n") return true;
  if (IsSentenceEndSpan(span)) return false;
  if (index == 0) return span.is_sentence_start();
  // c records that a gap has been found between the sentence end and this span; an empty span of
  // type 2 counts as its own gap.
  bool c = span.text().empty() && span.span_type() == 2;
  for (int j = index - 1; j >= 0; --j) {
    const TextSpan& previous = context.spans(j);
    const bool e = IsSentenceEndSpan(previous);
    const bool w = span_utils::IsWhitespaceSpan(previous);
    // Nothing stands before the first span, so its stored flag decides.
    if (j == 0 && (previous.text().empty() || w)) return previous.is_sentence_start();
    if (e || c || !w) {
      if (!previous.is_separator() && !previous.text().empty()) return false;
      // A sentence end counts only across a gap, except that a line break needs none.
      if (e) return (c || previous.text() == "\n") && IsRealSentenceEnd(context, j);
      continue;
    }
    c = true;
  }
  return false;
}

bool LanguageUtils::IsRealSentenceEnd(const InputContext& context, int index) const {
  if (index < 0 || index >= context.spans_size()) return false;
  if (context.spans(index).text() != ".") return true;
  // An ellipsis of three "." spans ends a sentence; spans before the first
  // one are absent, not read.
  if (index >= 2 && context.spans(index - 1).text() == "." &&
      context.spans(index - 2).text() == ".") {
    return true;
  }
  // A dot right after a span that holds one, as in "e.g" and ".", is read as part of an
  // abbreviation.
  if (index >= 1 && context.spans(index - 1).text().find('.') != std::string::npos) return false;
  // The nearest earlier separator decides: for "U", ".", "S", "." it is a dot, so the last dot
  // ends nothing; for "Hi", " ", "you", "." it is a space, so the dot is real.
  for (int j = index - 1; j >= 0; --j) {
    if (context.spans(j).is_separator()) return context.spans(j).text() != ".";
  }
  return true;
}

bool LanguageUtils::IsSentenceEndSpan(const TextSpan& span) const {
  const std::string& text = span.text();
  // ". " is named separately because its last codepoint is the space. The empty test protects
  // LastCodepoint.
  return text == ". " || (!text.empty() && IsSentenceEndCodepoint(LastCodepoint(text)));
}

// Unlike the sets, this list keeps the order and any repeats of the parameter.
std::vector<int32_t> LanguageUtils::LanguageCharacters() const { return language_characters_; }

// Looks at each span with the two after it, so a context of fewer than three spans is left alone.
// The references are read only until a merge or split; after that the spans are fetched again by
// index.
bool LanguageUtils::JoinAbbreviationsAndWords(InputContext* context) const {
  bool changed = false;
  for (int i = 0; i < context->spans_size() - 2; ++i) {
    const TextSpan& span = context->spans(i);
    if (span.span_type() == 2 && span.span_id() == context->last_span_id()) continue;
    const TextSpan& next = context->spans(i + 1);
    const TextSpan& after = context->spans(i + 2);
    const int spans_before = context->spans_size();
    bool merged = false;
    bool split = false;
    if (next.text() == ".") {
      if (abbreviations_.count(ToLower(span.text())) != 0) {
        span_utils::MergeWithNextSpans(context, i, 1);
        merged = true;
      }
    } else if (span_utils::LengthInCodepoints(next) == 1 &&
               IsWordJoiningCodepoint(FirstCodepoint(next.text())) && !span.is_separator() &&
               !span.text().empty() && !after.is_separator() && !after.text().empty()) {
      // Joins for example "don", "'" and "t" into one span when the apostrophe is a joining
      // codepoint.
      span_utils::MergeWithNextSpans(context, i, 2);
      merged = true;
    } else if (!span.is_separator() && next.is_separator() && IsSentenceEndSpan(span)) {
      // Strips the final dot for the lookup, so that "etc." is found as "etc" and stays whole.
      // This also keeps a span just merged above from being split again on its second visit.
      std::string_view word = span.text();
      if (word.size() >= 2 && word.substr(word.size() - 2) == ". ") {
        word.remove_suffix(2);
      } else if (!word.empty() && word.back() == '.') {
        word.remove_suffix(1);
      }
      if (abbreviations_.count(ToLower(word)) == 0) {
        // Cuts off the last codepoint: "end." has length 4 and is split at 3 into "end" and ".".
        // The word view points into the old text and is not used after this.
        span_utils::SplitTextSpan(context, i, span_utils::LengthInCodepoints(span) - 1);
        context->mutable_spans(i + 1)->set_is_separator(true);
        split = true;
      }
    }
    if (!merged && !split) continue;
    changed = true;
    UpdateSentenceStartsAfter(context, i);
    if (merged) {
      TextSpan* joined = context->mutable_spans(i);
      // The candidates belonged to the text before the merge.
      joined->clear_candidates();
      joined->set_is_non_word(true);
      // Visits the merged span again, so "a", "-", "b", "-", "c" grows to "a-b" and then "a-b-c".
      // Stepping back only when the count fell prevents an endless loop if nothing was merged.
      if (context->spans_size() < spans_before) --i;
    }
  }
  return changed;
}

void LanguageUtils::UpdateSentenceStartsAfter(InputContext* context, int index) const {
  for (int i = std::max(index + 1, 0); i < context->spans_size(); ++i) {
    const bool start = IsSentenceStart(*context, i);
    TextSpan* span = context->mutable_spans(i);
    const bool unchanged = span->is_sentence_start() == start;
    span->set_is_sentence_start(start);
    // Later flags are taken as settled once one comes out unchanged. The span right after index is
    // exempt, since it may be unchanged while those behind it are not.
    if (unchanged && i > index + 1) break;
  }
}

TextSpan* LanguageUtils::StartNewComposingSpan(InputContext* /*context*/,
                                               bool /*insert_space*/) const {
  return nullptr;
}

bool LanguageUtils::IsAutoSpaceEnabled() const { return auto_space_enabled_; }

bool LanguageUtils::HasCombinationRules() const {
  return language_params_.has_combination_rules() &&
         language_params_.combination_rules().rules_size() > 0;
}

bool LanguageUtils::ApplyCombinationRules(std::string* text) const {
  for (const Rule& rule : rules_) {
    // Works on a copy, so the text stays untouched until a rule matches. Only the first match
    // within the text is rewritten: with "aa" to "â", "baa" becomes "bâ".
    std::string rewritten = *text;
    // Replace fails only when the pattern does not match: rewrites were
    // checked when the rule was compiled.
    if (!re2::RE2::Replace(&rewritten, *rule.pattern, rule.rewrite)) continue;
    // A NUL produced by the rewrite ends the text there; what follows it is dropped.
    const size_t nul = rewritten.find('\0');
    if (nul != std::string::npos) rewritten.resize(nul);
    const std::vector<int32_t> cps = Codepoints(rewritten);
    *text = utf8::CodepointsToString(cps.data(), static_cast<int>(cps.size()));
    // The first matching rule ends the search, so rules are not chained. True means that a rule
    // matched, even if its rewrite gave back the same text.
    return true;
  }
  return false;
}

bool LanguageUtils::IsField16Off() const { return !language_params_.no_double_space_period(); }

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
