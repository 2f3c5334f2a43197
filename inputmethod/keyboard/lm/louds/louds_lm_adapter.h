// The static LOUDS model as the decoding core sees it: a lexicon over its
// byte trie, a language model, and scorers bound to one context.
//
// Scoring is backoff n-gram scoring over the model's term ids; the lexicon's
// own word values stand in for words that the n-gram model does not know.
// A loaded model and its adapters are read-only and may be used from several
// threads at once; each scorer is used by one thread.
#ifndef INPUTMETHOD_KEYBOARD_LM_LOUDS_LOUDS_LM_ADAPTER_H_
#define INPUTMETHOD_KEYBOARD_LM_LOUDS_LOUDS_LM_ADAPTER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "inputmethod/keyboard/decoder/internal/language_model_interface.h"
#include "inputmethod/keyboard/decoder/internal/lexicon_interface.h"
#include "inputmethod/keyboard/lm/louds/louds_lm.h"

namespace keyboard {
namespace decoder {
namespace lm {

// The model's byte lexicon. Node ids are the trie's node numbers, labels the
// bytes of the edges into them (0..255). Refers to the lexicon; not owned.
class LoudsLexiconAdapter : public LexiconInterface {
 public:
  explicit LoudsLexiconAdapter(const keyboard::lm::louds::LoudsLexicon* lexicon);

  LexiconNode GetRoot() const override;
  std::string GetNodeString(const LexiconNode& node) const override;
  void GetChildren(const LexiconNode& node, std::vector<LexiconNode>* children) const override;
  bool GetTerminalValue(const LexiconNode& node, float* value) const override;
  bool GetPrefixLogProb(const LexiconNode& node, float* value) const override;
  bool HasPrefixLogProbs() const override;
  bool HasCodepointLabels() const override;

 private:
  const keyboard::lm::louds::LoudsLexicon* lexicon_;
};

// Owns a loaded model and the lexicon adapter over it.
class LoudsLmAdapter : public LanguageModelInterface {
 public:
  explicit LoudsLmAdapter(std::unique_ptr<keyboard::lm::louds::LoudsLm> model);
  ~LoudsLmAdapter() override;

  // Never null: the scorer's context is the last (order - 1) words of
  // `context` (split at spaces); `second_context` is ignored.
  std::unique_ptr<LanguageModelScorerInterface> NewScorerOrNull(
      std::string_view context, std::string_view second_context) const override;
  bool SupportsNextTermLogProbs() const override { return true; }
  // Reserved terms, and words that end at a lexicon node with a value.
  bool ContainsTerm(std::string_view term) const override;

  const keyboard::lm::louds::LoudsLm& model() const { return *model_; }
  const LoudsLexiconAdapter* lexicon() const { return lexicon_.get(); }

 private:
  // Declared in this order so that the lexicon adapter goes first.
  std::unique_ptr<keyboard::lm::louds::LoudsLm> model_;
  std::unique_ptr<LoudsLexiconAdapter> lexicon_;
};

// Scores terms after a fixed context. Refers to its adapter, which outlives
// it.
class LoudsLmScorer : public LanguageModelScorerInterface {
 public:
  LoudsLmScorer(const LoudsLmAdapter* adapter, std::vector<uint16_t> context_ids);

  // Not used by this model: -infinity.
  float DecodedTermsLogProb(const std::vector<std::string_view>& decoded_terms) override;
  // Backoff scoring of the last term; -infinity when neither the n-gram
  // model nor the lexicon knows it.
  float TermsLogProb(const std::vector<std::string_view>& terms) override;
  // Up to `limit` likely next words from the n-gram model (and, when the
  // model keeps one, the top-unigram cache), in ascending byte order of the
  // words.
  void NextTermLogProbs(const std::vector<std::string_view>& terms, int limit,
                        std::vector<std::pair<std::string, float>>* out) override;

  const std::vector<uint16_t>& context_ids() const { return context_ids_; }

 private:
  // The term ids of the n-gram to score, oldest first: the terms from the
  // last backwards, then the context, at most `max_length` ids, cut at the
  // first unknown id (the last term may be unknown when `allow_unknown_last`).
  void BuildNgram(const std::vector<std::string_view>& terms, size_t max_length,
                  bool allow_unknown_last, std::vector<uint16_t>* ids) const;

  const keyboard::lm::louds::LoudsLm& model() const { return adapter_->model(); }

  const LoudsLmAdapter* adapter_;
  std::vector<uint16_t> context_ids_;
};

}  // namespace lm
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_LM_LOUDS_LOUDS_LM_ADAPTER_H_
