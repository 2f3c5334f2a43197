// The language models that score the words of the decoding core.
//
// A LanguageModelInterface hands out a LanguageModelScorerInterface bound to
// one context (the text before the word being decoded); the scorer then
// answers any number of questions about words after that context.
// Log-probabilities are natural logarithms in float: 0 is certain, more
// negative is less likely, -infinity is unknown or impossible.
// Implementations: the static LOUDS model, the personal dynamic model, the
// interpolated model, and the HMM gesture decoder's wrappers. The order of
// the virtual functions is part of the contract with those implementations;
// append new ones only at the end.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_LANGUAGE_MODEL_INTERFACE_H_
#define INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_LANGUAGE_MODEL_INTERFACE_H_

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace keyboard {
namespace decoder {

// A scorer for one context. Used by one thread at a time.
class LanguageModelScorerInterface {
 public:
  virtual ~LanguageModelScorerInterface() = default;

  // Scores already decoded terms. The decoding core does not call it; the
  // static and dynamic scorers answer -infinity, and the interpolated scorer
  // mixes its components' answers as TermsLogProb does.
  virtual float DecodedTermsLogProb(
      const std::vector<std::string_view>& decoded_terms) = 0;

  // The log-probability of the last of `terms` given the scorer's context and
  // the terms before it; -infinity when the model cannot score it.
  virtual float TermsLogProb(const std::vector<std::string_view>& terms) = 0;

  // Replaces `*out` by likely next terms after the context followed by
  // `terms`, at most `limit` of them, with their log-probabilities. Only
  // models whose SupportsNextTermLogProbs is true implement it; this default
  // leaves `*out` unchanged.
  virtual void NextTermLogProbs(
      const std::vector<std::string_view>& terms, int limit,
      std::vector<std::pair<std::string, float>>* out) {
    (void)terms;
    (void)limit;
    (void)out;
  }
};

// A language model. Its functions may be called from several threads at once.
class LanguageModelInterface {
 public:
  virtual ~LanguageModelInterface() = default;

  // A scorer for the terms that follow `context` (terms separated by single
  // spaces, possibly containing "<S>"); `second_context` is passed through
  // and is empty in every caller of this library. Null when the model cannot
  // score in this context.
  virtual std::unique_ptr<LanguageModelScorerInterface> NewScorerOrNull(
      std::string_view context, std::string_view second_context) const = 0;

  // Whether this model's scorers implement NextTermLogProbs.
  virtual bool SupportsNextTermLogProbs() const = 0;

  // Whether the model knows `term`.
  virtual bool ContainsTerm(std::string_view term) const {
    (void)term;
    return false;
  }
};

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_LANGUAGE_MODEL_INTERFACE_H_
