// Test doubles of the decoding core's lexicon and language-model interfaces,
// over an in-memory word list.
//
//   testing_util::WordListLexicon lexicon({{"the", -1.0f}, {"then", -4.0f}});
//   testing_util::FakeLanguageModel lm({{"the", -1.0f}, {"then", -4.0f}});
//   lm.AddBigram("in", "the", -0.5f);
//
// WordListLexicon is a trie whose edges carry UTF-8 bytes or whole code
// points; its node ids are node numbers (the root is 0). FakeLanguageModel
// scores a term by a bigram after the previous term (or the context's last
// term) when one is given, else by its unigram, and predicts next terms the
// same way.
#ifndef TESTING_FAKE_LANGUAGE_MODEL_H_
#define TESTING_FAKE_LANGUAGE_MODEL_H_

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "inputmethod/keyboard/decoder/internal/language_model_interface.h"
#include "inputmethod/keyboard/decoder/internal/lexicon_interface.h"

namespace testing_util {

class WordListLexicon : public keyboard::decoder::LexiconInterface {
 public:
  struct Options {
    bool codepoint_labels = true;
    bool prefix_log_probs = true;
  };

  explicit WordListLexicon(const std::vector<std::pair<std::string, float>>& words);
  WordListLexicon(const std::vector<std::pair<std::string, float>>& words,
                  const Options& options);

  keyboard::decoder::LexiconNode GetRoot() const override;
  std::string GetNodeString(const keyboard::decoder::LexiconNode& node) const override;
  void GetChildren(const keyboard::decoder::LexiconNode& node,
                   std::vector<keyboard::decoder::LexiconNode>* children) const override;
  bool GetTerminalValue(const keyboard::decoder::LexiconNode& node, float* value) const override;
  bool GetPrefixLogProb(const keyboard::decoder::LexiconNode& node, float* value) const override;
  bool HasPrefixLogProbs() const override { return options_.prefix_log_probs; }
  bool HasCodepointLabels() const override { return options_.codepoint_labels; }

  int num_nodes() const { return static_cast<int>(nodes_.size()); }
  // Calls of GetPrefixLogProb so far.
  int prefix_calls() const { return prefix_calls_; }

 private:
  struct Node {
    int32_t label = 0;
    std::string text;
    bool terminal = false;
    float value = 0.0f;
    float prefix = -1e30f;
    std::vector<int> children;  // ascending labels
  };
  int AddChild(int parent, int32_t label, const std::string& text);

  Options options_;
  std::vector<Node> nodes_;
  mutable int prefix_calls_ = 0;
};

class FakeLanguageModel : public keyboard::decoder::LanguageModelInterface {
 public:
  explicit FakeLanguageModel(const std::vector<std::pair<std::string, float>>& unigrams);

  void AddBigram(const std::string& previous, const std::string& term, float log_prob);
  // Makes NewScorerOrNull give null for this context.
  void RefuseContext(const std::string& context) { refused_.push_back(context); }
  void set_supports_next_terms(bool supports) { supports_next_terms_ = supports; }

  std::unique_ptr<keyboard::decoder::LanguageModelScorerInterface> NewScorerOrNull(
      std::string_view context, std::string_view second_context) const override;
  bool SupportsNextTermLogProbs() const override { return supports_next_terms_; }
  bool ContainsTerm(std::string_view term) const override;

  // Scorers made so far.
  int scorers_created() const { return scorers_created_; }

 private:
  class Scorer;

  std::map<std::string, float, std::less<>> unigrams_;
  std::map<std::string, std::map<std::string, float>, std::less<>> bigrams_;
  // Unigrams, most likely first, for predictions.
  std::vector<std::pair<std::string, float>> by_probability_;
  std::vector<std::string> refused_;
  bool supports_next_terms_ = true;
  mutable int scorers_created_ = 0;
};

}  // namespace testing_util

#endif  // TESTING_FAKE_LANGUAGE_MODEL_H_
