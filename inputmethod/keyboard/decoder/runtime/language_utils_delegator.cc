/*
 * Answers language questions by handing them to per-language utilities, and inserts automatic
 * spaces into an InputContext. SetFirstLanguage fixes the default that the plain forwards reach
 * through Default(), and AddLanguage stores others beside it. The two questions that take a
 * language index pick their target through ForIndex() instead. The two span-inserting operations
 * use these same answers to decide whether a space is wanted, then edit the context in place.
 * SetFirstLanguage has to run first, because a forward without a default ends in a fatal check.
 */
#include "inputmethod/keyboard/decoder/runtime/language_utils_delegator.h"

#include <utility>

#include "base/logging.h"
#include "inputmethod/keyboard/decoder/runtime/emoji_utils.h"
#include "inputmethod/keyboard/decoder/runtime/span_utils.h"

namespace keyboard {
namespace decoder {
namespace runtime {

LanguageUtilsDelegator::~LanguageUtilsDelegator() = default;

// Clearing the map frees the earlier languages, so references taken from Default() or ForIndex()
// before this call dangle after it.
void LanguageUtilsDelegator::SetFirstLanguage(std::unique_ptr<LanguageUtilsInterface> utils) {
  CHECK_NOTNULL(utils.get());
  languages_.clear();
  std::string code = utils->GetLanguageCode();
  // default_ borrows the object that the map is about to own. Moving the unique_ptr passes on
  // ownership without moving the object, so this address stays valid.
  default_ = utils.get();
  languages_[std::move(code)] = std::move(utils);
}

// A language added before SetFirstLanguage is lost, because that call clears the map.
void LanguageUtilsDelegator::AddLanguage(std::unique_ptr<LanguageUtilsInterface> utils) {
  if (utils == nullptr) return;
  std::string code = utils->GetLanguageCode();
  auto it = languages_.find(code);
  // Replacing the default's entry would free the language every other
  // operation goes to.
  if (it != languages_.end() && it->second.get() == default_) {
    LOG(WARNING) << "Ignoring a further language with the first language's code: " << code;
    return;
  }
  // When the code is already present, this frees the stored language, so references to it must not
  // outlive the call.
  languages_[std::move(code)] = std::move(utils);
}

// The copy is made under the lock, so the caller can walk it without holding mu_.
std::vector<std::string> LanguageUtilsDelegator::LanguageNames() const {
  MutexLock lock(&mu_);
  return language_names_;
}

// Failing here rather than returning null lets the forwards below use the result without a check
// of their own.
const LanguageUtilsInterface& LanguageUtilsDelegator::Default() const {
  CHECK(default_ != nullptr) << "No first language was set";
  return *default_;
}

// With the names {"en", "fr"}, index 2 reads element 1, "fr", while -1, 0 and 3 leave the name
// empty. The empty name is still looked up, so a language stored under an empty code answers
// before the default does.
const LanguageUtilsInterface& LanguageUtilsDelegator::ForIndex(int language_index) const {
  std::string name;
  {
    MutexLock lock(&mu_);
    // Without the first test, index 0 would pass the size comparison and read element -1.
    if (language_index > 0 && static_cast<size_t>(language_index) <= language_names_.size()) {
      name = language_names_[language_index - 1];
    }
  }
  auto it = languages_.find(name);
  return it != languages_.end() ? *it->second : Default();
}

std::string LanguageUtilsDelegator::GetLanguageCode() const {
  // This ends the process, so the return below just satisfies the signature. Code that holds the
  // interface must not ask a delegator for its code.
  CHECK(false) << "Not supported";
  return std::string();
}

// The case operations take no language index, so text of a further language is also converted by
// the default's rules.
std::string LanguageUtilsDelegator::ToUpper(std::string_view text) const {
  return Default().ToUpper(text);
}
std::string LanguageUtilsDelegator::ToLower(std::string_view text) const {
  return Default().ToLower(text);
}
std::string LanguageUtilsDelegator::CapitalizeWords(std::string_view text) const {
  return Default().CapitalizeWords(text);
}
std::string LanguageUtilsDelegator::CapitalizeFirstWord(std::string_view text) const {
  return Default().CapitalizeFirstWord(text);
}
bool LanguageUtilsDelegator::IsCapitalized(std::string_view text) const {
  return Default().IsCapitalized(text);
}
bool LanguageUtilsDelegator::IsLowerCase(std::string_view text) const {
  return Default().IsLowerCase(text);
}
bool LanguageUtilsDelegator::IsUpperCase(std::string_view text) const {
  return Default().IsUpperCase(text);
}
bool LanguageUtilsDelegator::MatchesWithExpansions(std::string_view text1, std::string_view text2,
                                                   const std::set<int32_t>& expansions) const {
  return Default().MatchesWithExpansions(text1, text2, expansions);
}
bool LanguageUtilsDelegator::IsWordCodepoint(int32_t codepoint) const {
  return Default().IsWordCodepoint(codepoint);
}
bool LanguageUtilsDelegator::StartsWithSpacedCodepoint(std::string_view text,
                                                       int language_index) const {
  // The index first picks the language and is then passed on, so the chosen language also sees
  // which index was asked for.
  return ForIndex(language_index).StartsWithSpacedCodepoint(text, language_index);
}
// There is no index here, so the two sides of a gap can be judged by different languages: the left
// by the default, the right by the one its index names.
bool LanguageUtilsDelegator::EndsWithSpacedCodepoint(std::string_view text) const {
  return Default().EndsWithSpacedCodepoint(text);
}
bool LanguageUtilsDelegator::AllowsSpaceBefore(int32_t codepoint, int language_index) const {
  return ForIndex(language_index).AllowsSpaceBefore(codepoint, language_index);
}
bool LanguageUtilsDelegator::AllowsSpaceAfter(int32_t codepoint) const {
  return Default().AllowsSpaceAfter(codepoint);
}
bool LanguageUtilsDelegator::IsStandaloneCodepoint(int32_t codepoint) const {
  return Default().IsStandaloneCodepoint(codepoint);
}
bool LanguageUtilsDelegator::IsSentenceEndCodepoint(int32_t codepoint) const {
  return Default().IsSentenceEndCodepoint(codepoint);
}
bool LanguageUtilsDelegator::IsExtraWordCodepoint(int32_t codepoint) const {
  return Default().IsExtraWordCodepoint(codepoint);
}
bool LanguageUtilsDelegator::IsWordJoiningCodepoint(int32_t codepoint) const {
  return Default().IsWordJoiningCodepoint(codepoint);
}
bool LanguageUtilsDelegator::ContainsWordJoining(std::string_view text) const {
  return Default().ContainsWordJoining(text);
}
bool LanguageUtilsDelegator::IsWord(std::string_view text) const { return Default().IsWord(text); }
bool LanguageUtilsDelegator::IsShortNumberOrEmoji(std::string_view text) const {
  return Default().IsShortNumberOrEmoji(text);
}
bool LanguageUtilsDelegator::IsAllDigits(std::string_view text) const {
  return Default().IsAllDigits(text);
}
bool LanguageUtilsDelegator::HasLettersAndDigits(std::string_view text) const {
  return Default().HasLettersAndDigits(text);
}
bool LanguageUtilsDelegator::IsHyphenatedNumber(std::string_view text) const {
  return Default().IsHyphenatedNumber(text);
}
bool LanguageUtilsDelegator::StartsWithNumber(std::string_view text, bool allow_dash) const {
  return Default().StartsWithNumber(text, allow_dash);
}
bool LanguageUtilsDelegator::IsSentenceStart(const InputContext& context, int index) const {
  return Default().IsSentenceStart(context, index);
}
bool LanguageUtilsDelegator::IsRealSentenceEnd(const InputContext& context, int index) const {
  return Default().IsRealSentenceEnd(context, index);
}
bool LanguageUtilsDelegator::IsSentenceEndSpan(const TextSpan& span) const {
  return Default().IsSentenceEndSpan(span);
}
std::vector<int32_t> LanguageUtilsDelegator::LanguageCharacters() const {
  return Default().LanguageCharacters();
}
bool LanguageUtilsDelegator::JoinAbbreviationsAndWords(InputContext* context) const {
  return Default().JoinAbbreviationsAndWords(context);
}
void LanguageUtilsDelegator::UpdateSentenceStartsAfter(InputContext* context, int index) const {
  Default().UpdateSentenceStartsAfter(context, index);
}
bool LanguageUtilsDelegator::IsAutoSpaceEnabled() const { return Default().IsAutoSpaceEnabled(); }
bool LanguageUtilsDelegator::HasCombinationRules() const {
  return Default().HasCombinationRules();
}
bool LanguageUtilsDelegator::ApplyCombinationRules(std::string* text) const {
  return Default().ApplyCombinationRules(text);
}
bool LanguageUtilsDelegator::IsField16Off() const { return Default().IsField16Off(); }

// Each early return leaves the context and both outputs untouched. After an insertion the outputs
// are read back from the context, so they describe the composing range even when *span_index named
// another span.
void LanguageUtilsDelegator::MaybeInsertSpaceBeforeSpan(int* span_index, int* composing_end,
                                                        InputContext* context) const {
  const int a = *span_index;
  // Span 0 has no left neighbour to separate it from.
  if (a <= 0 || a >= context->spans_size()) return;
  // q and p are the spans right and left of the gap. They are not used after InsertSpan, which
  // changes the list they refer to.
  const TextSpan& q = context->spans(a);
  const TextSpan& p = context->spans(a - 1);
  if (!StartsWithSpacedCodepoint(q.text(), span_utils::FindLanguageIndexBefore(*context, a))) {
    return;
  }
  if (span_utils::IsWhitespaceSpan(p)) return;
  const bool p_emoji = IsEmoji(p.text());
  // The emoji test is needed because a language may refuse a space after an emoji, as the English
  // utilities do for U+1F600. So an emoji followed by "x" gets a space, while "(" followed by "x"
  // does not.
  if (!EndsWithSpacedCodepoint(p.text()) && !p_emoji) return;
  if (p_emoji && IsEmoji(q.text())) return;
  // The space takes index a and pushes q to a + 1: [hello][world] with a = 1 becomes [hello][
  // ][world].
  TextSpan* space = span_utils::InsertSpan(context, a);
  // StartNewComposingSpan gives its space the same type, text and separator flag; keep the two
  // places in step.
  space->set_span_type(TextSpan::SpanType(6));
  space->set_text(" ");
  space->set_is_separator(true);
  *span_index = context->start_of_composing_span_index();
  *composing_end = context->end_of_composing_span_index();
}

TextSpan* LanguageUtilsDelegator::StartNewComposingSpan(InputContext* input_context,
                                                        bool insert_space) const {
  InputContext* const context = input_context;
  // The composing end is exclusive, so the last composing span is end - 1, which is -1 when end is
  // 0.
  int end = context->end_of_composing_span_index();
  const int last_composing_span_index = end - 1;
  // end may equal the span count, which appends, but not exceed it: with one span, 1 passes and 3
  // is fatal. The failure message prints this expression and the death test matches it, so
  // renaming the parameter or the local changes the expected text.
  CHECK(last_composing_span_index < input_context->spans_size());
  if (insert_space) {
    bool wanted;
    // When a span follows, it alone decides and the text on the left is not consulted. An empty
    // one always wants the space.
    if (end >= 0 && end < context->spans_size()) {
      const std::string& next = context->spans(end).text();
      wanted = next.empty() || StartsWithSpacedCodepoint(next, 0);
    } else {
      // Nothing follows, so the last composing span decides: "hello" wants a space, "(" does not.
      // The index test covers an empty context, where there is no span to read.
      wanted = last_composing_span_index >= 0 &&
               EndsWithSpacedCodepoint(context->spans(last_composing_span_index).text());
    }
    if (wanted) {
      TextSpan* space = span_utils::InsertSpan(context, end);
      space->set_span_type(TextSpan::SpanType(6));
      space->set_text(" ");
      space->set_is_separator(true);
      // The composing span must go behind the space. For [hello] with end 1, the space lands at 1
      // and the new span at 2.
      ++end;
    }
  }
  TextSpan* span = span_utils::InsertSpan(context, end);
  // Set after both insertions, so that the indices count the space too. The composing range
  // becomes exactly the new span, and the selection collapses to its start.
  context->set_start_of_composing_span_index(end);
  context->set_end_of_composing_span_index(end + 1);
  context->set_start_of_selection_span_index(end);
  context->set_start_of_selection_character_index(0);
  context->set_end_of_selection_span_index(end);
  context->set_end_of_selection_character_index(0);
  // The pointer refers to the span inside the context, which keeps ownership.
  return span;
}

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
