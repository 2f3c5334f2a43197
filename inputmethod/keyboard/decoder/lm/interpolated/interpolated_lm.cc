/*
 * Mixes component models in probability space. The constructor decides once whether the weights
 * are usable, and NewScorerOrNull then builds one scorer per component with its weight divided by
 * the sum. The scorer turns each component's log score back into a probability, adds the weighted
 * values and takes the log of the total. Next terms take two passes: collect what the components
 * propose, then ask the remaining components about each collected term.
 */
#include "inputmethod/keyboard/decoder/lm/interpolated/interpolated_lm.h"

#include <cmath>
#include <limits>
#include <map>

#include "base/logging.h"

namespace keyboard {
namespace decoder {
namespace lm {
namespace {

constexpr float kLogZero = -std::numeric_limits<float>::infinity();

// w * exp(log_prob) in double precision; -infinity gives 0.
float WeightedProb(float weight, float log_prob) {
  return static_cast<float>(static_cast<double>(weight) *
                            std::exp(static_cast<double>(log_prob)));
}

// Anything not above zero, NaN included, becomes -infinity, so std::log never sees it.
float LogOrMinusInfinity(float p) { return p > 0.0f ? std::log(p) : kLogZero; }

}  // namespace

InterpolatedLm::InterpolatedLm(std::vector<Component> components)
    : components_(std::move(components)) {
  bool finite_non_negative = true;
  for (const Component& c : components_) {
    // Checked before the weights, so a null model aborts even when the weights are unusable.
    CHECK_NOTNULL(c.model);
    // isfinite is needed for NaN, since NaN < 0 is false.
    if (!std::isfinite(c.weight) || c.weight < 0.0f)
      finite_non_negative = false;
    weight_sum_ += c.weight;
  }
  // The sum is tested as well because finite weights can overflow: 3e38 + 3e38 is infinite as a
  // float.
  weights_valid_ =
      finite_non_negative && weight_sum_ > 0.0f && std::isfinite(weight_sum_);
  // An empty list also leaves weights_valid_ false, but without an error.
  if (!components_.empty() && !weights_valid_) {
    LOG(ERROR) << "Interpolation weights must be finite and non-negative with "
                  "a positive sum; the interpolated model gives no scores";
  }
}

std::unique_ptr<LanguageModelScorerInterface> InterpolatedLm::NewScorerOrNull(
    std::string_view context, std::string_view second_context) const {
  if (components_.empty() || !weights_valid_) return nullptr;
  std::vector<InterpolatedLmScorer::Component> scorers;
  scorers.reserve(components_.size());
  for (const Component& c : components_) {
    std::unique_ptr<LanguageModelScorerInterface> scorer =
        c.model->NewScorerOrNull(context, second_context);
    if (scorer == nullptr) {
      LOG(ERROR) << "NewScorerOrNull should not return null";
      return nullptr;  // the scorers made so far go with `scorers`
    }
    // Weights 1 and 3 become 0.25 and 0.75 here. The capability is read from the model now,
    // because the scorer keeps no pointer to it.
    scorers.push_back({std::move(scorer), c.weight / weight_sum_,
                       c.model->SupportsNextTermLogProbs()});
  }
  return std::make_unique<InterpolatedLmScorer>(std::move(scorers));
}

bool InterpolatedLm::SupportsNextTermLogProbs() const { return false; }

bool InterpolatedLm::ContainsTerm(std::string_view) const { return false; }

InterpolatedLmScorer::InterpolatedLmScorer(std::vector<Component> components)
    : components_(std::move(components)) {
  for (const Component& c : components_) CHECK_NOTNULL(c.scorer);
}

float InterpolatedLmScorer::DecodedTermsLogProb(
    const std::vector<std::string_view>& decoded_terms) {
  float p = 0.0f;
  for (Component& c : components_) {
    p += WeightedProb(c.weight, c.scorer->DecodedTermsLogProb(decoded_terms));
  }
  return LogOrMinusInfinity(p);
}

float InterpolatedLmScorer::TermsLogProb(
    const std::vector<std::string_view>& terms) {
  float p = 0.0f;
  for (Component& c : components_) {
    p += WeightedProb(c.weight, c.scorer->TermsLogProb(terms));
  }
  return LogOrMinusInfinity(p);
}

void InterpolatedLmScorer::NextTermLogProbs(
    const std::vector<std::string_view>& terms, int limit,
    std::vector<std::pair<std::string, float>>* out) {
  out->clear();
  // Per term: the mass so far and which components proposed it.
  struct Entry {
    // A plain probability, not a log, until the final loop.
    float mass = 0.0f;
    std::vector<bool> proposed;
  };
  std::map<std::string, Entry> entries;
  for (size_t i = 0; i < components_.size(); ++i) {
    Component& c = components_[i];
    if (!c.supports_next_terms) continue;
    // A fresh vector each time: a component need not clear it, nor keep to
    // the limit.
    std::vector<std::pair<std::string, float>> proposals;
    c.scorer->NextTermLogProbs(terms, limit, &proposals);
    for (const auto& [term, log_prob] : proposals) {
      Entry& e = entries[term];
      // An empty vector marks a term seen for the first time. It gets a slot for every component,
      // including the skipped ones, as the second pass indexes them all.
      if (e.proposed.empty()) e.proposed.resize(components_.size(), false);
      e.mass += WeightedProb(c.weight, log_prob);
      e.proposed[i] = true;
    }
  }
  out->reserve(entries.size());
  std::vector<std::string_view> extended(terms.begin(), terms.end());
  // Placeholder for the candidate term, overwritten on each round. The views point at map keys,
  // which stay put because the second pass inserts nothing.
  extended.push_back(std::string_view());
  for (auto& [term, e] : entries) {
    // A lone component proposed every entry itself, so there is no mass to fill in.
    if (components_.size() > 1) {
      extended.back() = term;
      for (size_t i = 0; i < components_.size(); ++i) {
        if (e.proposed[i]) continue;
        Component& c = components_[i];
        e.mass += WeightedProb(c.weight, c.scorer->TermsLogProb(extended));
      }
    }
    out->emplace_back(term, LogOrMinusInfinity(e.mass));
  }
}

}  // namespace lm
}  // namespace decoder
}  // namespace keyboard
