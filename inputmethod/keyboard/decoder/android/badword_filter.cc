/*
 * Matches whole lower-cased words and phrases against a hash set of lower-cased entries. Check
 * uses SplitTerms to put the words of context and candidate into one list, then grows a phrase
 * from each start position and looks up every length. Phrases are rebuilt with one space between
 * words, so an entry is found only if Add got it in that form.
 */
#include "inputmethod/keyboard/decoder/android/badword_filter.h"

#include <algorithm>

#include "util/utf8/internal/unilib.h"

namespace keyboard {
namespace decoder {
namespace android {
namespace {

// Longest badword phrase, in words.
constexpr size_t kMaxPhraseWords = 3;

void AppendLowerTerms(std::string_view text, std::vector<std::string>* words) {
  for (std::string_view term : SplitTerms(text)) {
    words->push_back(UniLib::ToLower(term.data(), static_cast<int>(term.size())));
  }
}

}  // namespace

// The views point into the caller's buffer, which must outlive them.
std::vector<std::string_view> SplitTerms(std::string_view text) {
  std::vector<std::string_view> terms;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) terms.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return terms;
}

void BadwordFilter::Add(const std::vector<std::string>& badwords) {
  for (const std::string& badword : badwords) badwords_.insert(UniLib::ToLower(badword));
}

int BadwordFilter::Check(std::string_view candidate, std::string_view context) const {
  if (badwords_.empty()) return kClean;
  std::vector<std::string> words;
  AppendLowerTerms(context, &words);
  const size_t context_words = words.size();
  AppendLowerTerms(candidate, &words);
  if (words.size() == context_words) return kClean;

  std::string phrase;
  // An earlier start cannot reach the candidate within three words. With the context "what the
  // heck", first is 3 - 2 = 1, so "what" is skipped.
  const size_t first = context_words >= kMaxPhraseWords - 1 ? context_words - (kMaxPhraseWords - 1) : 0;
  for (size_t i = first; i < words.size(); ++i) {
    phrase.clear();
    const size_t last = std::min(words.size(), i + kMaxPhraseWords);
    for (size_t j = i; j < last; ++j) {
      if (j > i) phrase += ' ';
      phrase += words[j];
      // Only phrases that reach into the candidate count.
      if (j < context_words) continue;
      if (badwords_.count(phrase) != 0) return i >= context_words ? kInCandidate : kSpansContext;
    }
  }
  return kClean;
}

}  // namespace android
}  // namespace decoder
}  // namespace keyboard
