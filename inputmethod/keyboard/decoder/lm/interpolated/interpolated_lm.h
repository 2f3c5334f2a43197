// A language model that mixes several models by linear interpolation of
// their probabilities: P(w) = sum_i w_i * P_i(w), with the weights
// normalised to sum to one.
//
//   InterpolatedLm lm({{&static_lm, 1.0f}, {&personal_lm, 0.3f}});
//   std::unique_ptr<LanguageModelScorerInterface> scorer =
//       lm.NewScorerOrNull("<S> good", "");
//   if (scorer != nullptr) score = scorer->TermsLogProb({"morning"});
//
// The components are not owned; they must outlive the interpolated model and
// every scorer made from it.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_LM_INTERPOLATED_INTERPOLATED_LM_H_
#define INPUTMETHOD_KEYBOARD_DECODER_LM_INTERPOLATED_INTERPOLATED_LM_H_

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "inputmethod/keyboard/decoder/internal/language_model_interface.h"

namespace keyboard {
namespace decoder {
namespace lm {

class InterpolatedLm : public LanguageModelInterface {
 public:
  struct Component {
    const LanguageModelInterface* model;  // not owned, never null
    float weight;
  };

  // Weights must be finite and non-negative with a positive sum; otherwise
  // an error is logged here and the model gives no scorer.
  explicit InterpolatedLm(std::vector<Component> components);

  // A scorer over one scorer of every component, or null when there are no
  // components, the weights are unusable, or any component gives no scorer
  // for this context.
  std::unique_ptr<LanguageModelScorerInterface> NewScorerOrNull(
      std::string_view context, std::string_view second_context) const override;

  // Always false: the mixture offers next terms through its scorers, but
  // callers ask the components for that capability.
  bool SupportsNextTermLogProbs() const override;

  // Always false.
  bool ContainsTerm(std::string_view term) const override;

  const std::vector<Component>& components() const { return components_; }

 private:
  std::vector<Component> components_;
  float weight_sum_ = 0.0f;
  bool weights_valid_ = false;
};

class InterpolatedLmScorer : public LanguageModelScorerInterface {
 public:
  struct Component {
    std::unique_ptr<LanguageModelScorerInterface> scorer;
    float weight;  // normalised
    bool supports_next_terms;
  };

  explicit InterpolatedLmScorer(std::vector<Component> components);

  // log(sum_i w_i * exp(s_i)) over the components' answers; -infinity when
  // no component gives the terms any probability.
  float DecodedTermsLogProb(
      const std::vector<std::string_view>& decoded_terms) override;
  float TermsLogProb(const std::vector<std::string_view>& terms) override;

  // The union of the next terms of the components that offer them (each
  // asked for at most `limit`), in ascending term order, each with its
  // interpolated probability: components that did not propose a term
  // contribute their TermsLogProb of it. The union is not cut to `limit`.
  void NextTermLogProbs(
      const std::vector<std::string_view>& terms, int limit,
      std::vector<std::pair<std::string, float>>* out) override;

 private:
  std::vector<Component> components_;
};

}  // namespace lm
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_LM_INTERPOLATED_INTERPOLATED_LM_H_
