/*
 * Builds a trie from a word list and scores terms from in-memory unigram and bigram tables. The
 * trie sits in one vector where a node's id is its index, so lookups index straight into it and
 * expect ids that the trie itself handed out. The language model gives out scorers that read its
 * tables through a raw pointer, so it must outlive them, and a bigram added later is seen by
 * scorers already made.
 */
#include "testing/fake_language_model.h"

#include <algorithm>
#include <limits>

#include "i18n/utf8/utf8.h"

namespace testing_util {

using keyboard::decoder::LanguageModelScorerInterface;
using keyboard::decoder::LexiconNode;

namespace {
constexpr float kInf = std::numeric_limits<float>::infinity();
}  // namespace

WordListLexicon::WordListLexicon(const std::vector<std::pair<std::string, float>>& words)
    : WordListLexicon(words, Options()) {}

WordListLexicon::WordListLexicon(const std::vector<std::pair<std::string, float>>& words,
                                 const Options& options)
    : options_(options) {
  // The root spells the empty text; an empty word ends here and makes it terminal.
  nodes_.emplace_back();
  for (const auto& word : words) {
    int node = 0;
    std::vector<int> path = {0};
    const std::string& text = word.first;
    size_t pos = 0;
    while (pos < text.size()) {
      int32_t label;
      int length = 1;
      if (options_.codepoint_labels) {
        length = utf8::DecodeRuneN(&label, text.data() + pos, static_cast<int>(text.size() - pos));
        // A decode that consumes nothing still advances one byte, or the loop would never end.
        if (length <= 0) length = 1;
      } else {
        label = static_cast<unsigned char>(text[pos]);
      }
      node = AddChild(node, label, text.substr(0, pos + length));
      path.push_back(node);
      pos += length;
    }
    nodes_[node].terminal = true;
    nodes_[node].value = word.second;
    // Every node on the path, root included, keeps the best value of the words at or below it:
    // with "the" at -1 and "then" at -4, the node of "the" keeps -1 and the last node of "then"
    // gets -4.
    for (int n : path) nodes_[n].prefix = std::max(nodes_[n].prefix, word.second);
  }
}

// Reuses a child that already has the label, so words with a common beginning share nodes.
int WordListLexicon::AddChild(int parent, int32_t label, const std::string& text) {
  for (int child : nodes_[parent].children) {
    if (nodes_[child].label == label) return child;
  }
  const int id = static_cast<int>(nodes_.size());
  Node node;
  node.label = label;
  node.text = text;
  nodes_.push_back(node);
  // Taken only after the push_back above, which can move the nodes and would leave an earlier
  // reference dangling.
  std::vector<int>& children = nodes_[parent].children;
  // The comparison ignores the id it is given and uses the captured label: label 98 goes between
  // children labelled 97 and 99.
  children.insert(std::upper_bound(children.begin(), children.end(), id,
                                   [this, label](int, int b) { return label < nodes_[b].label; }),
                  id);
  return id;
}

LexiconNode WordListLexicon::GetRoot() const { return LexiconNode{0, 0}; }

std::string WordListLexicon::GetNodeString(const LexiconNode& node) const {
  return nodes_[node.id].text;
}

// Appends in ascending label order without clearing the output first.
void WordListLexicon::GetChildren(const LexiconNode& node, std::vector<LexiconNode>* children) const {
  for (int child : nodes_[node.id].children) {
    children->push_back(LexiconNode{nodes_[child].label, child});
  }
}

bool WordListLexicon::GetTerminalValue(const LexiconNode& node, float* value) const {
  const Node& n = nodes_[node.id];
  if (!n.terminal) return false;
  *value = n.value;
  return true;
}

bool WordListLexicon::GetPrefixLogProb(const LexiconNode& node, float* value) const {
  ++prefix_calls_;
  *value = nodes_[node.id].prefix;
  return true;
}

class FakeLanguageModel::Scorer : public LanguageModelScorerInterface {
 public:
  Scorer(const FakeLanguageModel* model, std::string previous)
      : model_(model), previous_(std::move(previous)) {}

  float DecodedTermsLogProb(const std::vector<std::string_view>&) override { return -kInf; }

  // A bigram's value is used as it is, and falling back to the unigram costs nothing: with "the"
  // at -1 and at -0.5 after "in", the terms "in", "the" score -0.5 and "on", "the" score -1. A
  // single term follows the context's last word.
  float TermsLogProb(const std::vector<std::string_view>& terms) override {
    if (terms.empty()) return -kInf;
    const std::string_view term = terms.back();
    const std::string_view previous = terms.size() >= 2 ? terms[terms.size() - 2] : previous_;
    auto b = model_->bigrams_.find(previous);
    if (b != model_->bigrams_.end()) {
      auto v = b->second.find(std::string(term));
      if (v != b->second.end()) return v->second;
    }
    auto u = model_->unigrams_.find(term);
    return u == model_->unigrams_.end() ? -kInf : u->second;
  }

  void NextTermLogProbs(const std::vector<std::string_view>& terms, int limit,
                        std::vector<std::pair<std::string, float>>* out) override {
    if (!model_->supports_next_terms_) return;
    out->clear();
    const std::string_view previous = terms.empty() ? std::string_view(previous_) : terms.back();
    auto b = model_->bigrams_.find(previous);
    if (b != model_->bigrams_.end()) {
      // A previous term with bigrams predicts only their terms; unigrams do not fill the list up
      // to the limit.
      for (const auto& entry : b->second) out->push_back(entry);
      std::sort(out->begin(), out->end(),
                [](const auto& x, const auto& y) { return x.second > y.second; });
    } else {
      for (const auto& entry : model_->by_probability_) {
        if (static_cast<int>(out->size()) >= limit) break;
        out->push_back(entry);
      }
    }
    // Cuts the bigram list, which was filled whole so that sorting sees every entry. A negative
    // limit counts as zero.
    if (static_cast<int>(out->size()) > limit) out->resize(std::max(limit, 0));
  }

 private:
  const FakeLanguageModel* model_;
  std::string previous_;
};

FakeLanguageModel::FakeLanguageModel(const std::vector<std::pair<std::string, float>>& unigrams) {
  for (const auto& u : unigrams) unigrams_[u.first] = u.second;
  // Copied from the map, so a term listed twice appears once with its last value, and the stable
  // sort keeps equal values in term order.
  by_probability_.assign(unigrams_.begin(), unigrams_.end());
  std::stable_sort(by_probability_.begin(), by_probability_.end(),
                   [](const auto& x, const auto& y) { return x.second > y.second; });
}

void FakeLanguageModel::AddBigram(const std::string& previous, const std::string& term,
                                  float log_prob) {
  bigrams_[previous][term] = log_prob;
}

std::unique_ptr<LanguageModelScorerInterface> FakeLanguageModel::NewScorerOrNull(
    std::string_view context, std::string_view) const {
  // The whole context must match, and a refusal is not counted as a scorer made.
  if (std::find(refused_.begin(), refused_.end(), context) != refused_.end()) return nullptr;
  ++scorers_created_;
  // "go in" gives "in", a context without a space is taken whole, and one ending in a space gives
  // an empty previous term.
  const size_t space = context.rfind(' ');
  const std::string_view last = space == std::string_view::npos ? context : context.substr(space + 1);
  return std::make_unique<Scorer>(this, std::string(last));
}

bool FakeLanguageModel::ContainsTerm(std::string_view term) const {
  return unigrams_.find(term) != unigrams_.end();
}

}  // namespace testing_util
