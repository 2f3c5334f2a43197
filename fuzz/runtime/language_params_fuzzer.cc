// Bytes become a KeyboardLanguageParams, as a client or a model file would
// hand them in; whatever Create accepts is asked every question, on the
// parameters' own texts and on a small context of spans made from them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-language-params.pb.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils_delegator.h"

namespace {

using keyboard::decoder::InputContext;
using keyboard::decoder::KeyboardLanguageParams;
using keyboard::decoder::TextSpan;
namespace runtime = keyboard::decoder::runtime;

// The answers are dropped: these calls look for crashes, hangs and sanitizer reports, not for
// right results. The text need not be a word or even non-empty.
void AskAboutText(const runtime::LanguageUtilsInterface& u, const std::string& text) {
  u.ToUpper(text);
  u.ToLower(text);
  u.CapitalizeWords(text);
  u.CapitalizeFirstWord(text);
  u.IsCapitalized(text);
  u.IsLowerCase(text);
  u.IsUpperCase(text);
  u.MatchesWithExpansions(text, u.ToLower(text), {'-', 0x2019});
  u.StartsWithSpacedCodepoint(text, 1);
  u.EndsWithSpacedCodepoint(text);
  u.ContainsWordJoining(text);
  u.IsWord(text);
  u.IsShortNumberOrEmoji(text);
  u.IsAllDigits(text);
  u.HasLettersAndDigits(text);
  u.IsHyphenatedNumber(text);
  u.StartsWithNumber(text, true);
  u.StartsWithNumber(text, false);
  // The rules rewrite their argument in place, so they get a copy.
  std::string rewritten = text;
  u.ApplyCombinationRules(&rewritten);
}

void AskAboutCodepoint(const runtime::LanguageUtilsInterface& u, int32_t c) {
  u.IsWordCodepoint(c);
  u.AllowsSpaceBefore(c, 0);
  u.AllowsSpaceAfter(c);
  u.IsStandaloneCodepoint(c);
  u.IsSentenceEndCodepoint(c);
  u.IsExtraWordCodepoint(c);
  u.IsWordJoiningCodepoint(c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  KeyboardLanguageParams params;
  params.ParseFromArray(data, static_cast<int>(size));
  // Declared before utils and the delegator, so it is destroyed after them; Create is given its
  // address.
  runtime::DecodingContext decoding_context;
  std::unique_ptr<runtime::LanguageUtils> utils =
      runtime::LanguageUtils::Create(params, &decoding_context);
  // Parameters that Create refuses end the run here, so the questions below meet just the accepted
  // ones.
  if (utils == nullptr) return 0;
  runtime::LanguageUtilsDelegator delegator;
  delegator.SetFirstLanguage(std::move(utils));

  std::vector<std::string> texts = {params.language_characters(),
                                    params.space_before_characters(),
                                    params.standalone_characters(),
                                    params.sentence_end_characters(),
                                    params.word_joining_characters(),
                                    "", ". ", "Mr. Smith", "ΑΣ Β", "I\u0307"};
  // Each abbreviation is asked about with its full stop, so "mr" becomes "mr.".
  for (const std::string& a : params.abbreviations()) texts.push_back(a + ".");
  for (const auto& rule : params.combination_rules().rules()) texts.push_back(rule.pattern());
  for (const std::string& text : texts) AskAboutText(delegator, text);
  for (int32_t c : delegator.LanguageCharacters()) AskAboutCodepoint(delegator, c);
  // -1 and 0x110000 lie just outside the Unicode range, 0xD800 is a lone surrogate, and 0x1F600
  // needs four bytes in UTF-8.
  for (int32_t c : {-1, 0, 0x20, 0x2E, 0xD800, 0x4E2D, 0x1F600, 0x110000}) {
    AskAboutCodepoint(delegator, c);
  }
  delegator.IsAutoSpaceEnabled();
  delegator.HasCombinationRules();
  delegator.IsField16Off();

  // A context of the texts, one span each, the cursor at its end.
  InputContext context;
  for (const std::string& text : texts) {
    TextSpan* span = context.add_spans();
    span->set_text(text);
    // The parity of the byte length mixes separators and words without using more input: "Mr.
    // Smith" has 9 bytes and becomes a separator, ". " has 2 and does not.
    span->set_is_separator(text.size() % 2 == 1);
  }
  // The fixed texts guarantee that span 0 exists, whatever the parameters hold.
  context.mutable_spans(0)->set_is_sentence_start(true);
  const int n = context.spans_size();
  context.set_revertible_span_index(-1);
  // The composing range is the last span alone, with an exclusive end, while the selection's end
  // index is inclusive and so stays at n - 1.
  context.set_start_of_composing_span_index(n - 1);
  context.set_end_of_composing_span_index(n);
  context.set_start_of_selection_span_index(n - 1);
  context.set_end_of_selection_span_index(n - 1);
  // Runs from one before the first span to one past the last, so both out-of-range neighbours are
  // asked about too.
  for (int i = -1; i <= n; ++i) {
    delegator.IsSentenceStart(context, i);
    delegator.IsRealSentenceEnd(context, i);
  }
  for (const TextSpan& span : context.spans()) delegator.IsSentenceEndSpan(span);
  // The calls from here on take the context by pointer and may change it, so they follow the
  // read-only queries.
  delegator.UpdateSentenceStartsAfter(&context, 0);
  delegator.JoinAbbreviationsAndWords(&context);
  // The count and the composing end are read again, as joining may have changed the spans and n
  // may no longer fit.
  int index = context.spans_size() - 1;
  int end = context.end_of_composing_span_index();
  delegator.MaybeInsertSpaceBeforeSpan(&index, &end, &context);
  delegator.StartNewComposingSpan(&context, true);
  return 0;
}
