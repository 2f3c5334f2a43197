/*
 * Connects a loaded model to the decoder's lexicon and scoring interfaces. The language model
 * adapter turns a context string into term ids and hands them to a new scorer, which joins them
 * with the terms of a call through BuildNgram(). Scoring and prediction both start from the
 * longest n-gram or context and drop the oldest word step by step, adding backoff costs to a
 * running sum. The lexicon adapter translates between node ids of the interface and trie node
 * numbers. Scorers read the model through their adapter and change nothing in it.
 */
#include "inputmethod/keyboard/lm/louds/louds_lm_adapter.h"

#include <algorithm>
#include <limits>
#include <map>

#include "inputmethod/keyboard/decoder/internal/reserved_terms.h"
#include "util/gtl/top_n.h"
#include "util/utf8/internal/unilib.h"

namespace keyboard {
namespace decoder {
namespace lm {
namespace {

using ::keyboard::lm::louds::LoudsChildren;
using ::keyboard::lm::louds::LoudsLexicon;
using ::keyboard::lm::louds::LoudsLm;
namespace reserved = ::keyboard::lm;

constexpr float kNegativeInfinity = -std::numeric_limits<float>::infinity();
// Cached unigrams rank below every n-gram prediction.
constexpr float kUnigramCachePenalty = 100.0f;

using ScoredId = std::pair<uint16_t, float>;

struct BetterScore {
  bool operator()(const ScoredId& a, const ScoredId& b) const { return a.second > b.second; }
};

// Lexicon node ids are trie node numbers; anything else names no node.
bool ToNode(const LexiconNode& node, const LoudsLexicon& lexicon, int32_t* out) {
  // The range test comes before the narrowing: an id of 2^40 would become 0 as int32_t and pass
  // for the root.
  if (node.id < 0 || node.id >= lexicon.trie().num_nodes()) return false;
  *out = static_cast<int32_t>(node.id);
  return true;
}

}  // namespace

LoudsLexiconAdapter::LoudsLexiconAdapter(const LoudsLexicon* lexicon) : lexicon_(lexicon) {}

LexiconNode LoudsLexiconAdapter::GetRoot() const { return LexiconNode{0, 0}; }

std::string LoudsLexiconAdapter::GetNodeString(const LexiconNode& node) const {
  int32_t n = 0;
  if (!ToNode(node, *lexicon_, &n)) return std::string();
  return lexicon_->NodeString(n);
}

// Appends to the caller's vector without clearing it; a leaf or an id that names no node leaves it
// as it was.
void LoudsLexiconAdapter::GetChildren(const LexiconNode& node,
                                      std::vector<LexiconNode>* children) const {
  int32_t n = 0;
  if (!ToNode(node, *lexicon_, &n)) return;
  // The children are a run of consecutive node numbers, so they are listed
  // straight into the caller's vector without scratch space.
  const LoudsChildren run = lexicon_->trie().Children(n);
  children->reserve(children->size() + static_cast<size_t>(run.count));
  for (int32_t i = 0; i < run.count; ++i) {
    const int32_t child = run.first + i;
    children->push_back(LexiconNode{static_cast<int32_t>(lexicon_->trie().label(child)),
                                    static_cast<int64_t>(child)});
  }
}

bool LoudsLexiconAdapter::GetTerminalValue(const LexiconNode& node, float* value) const {
  int32_t n = 0;
  if (!ToNode(node, *lexicon_, &n)) return false;
  return lexicon_->TerminalValue(n, value);
}

bool LoudsLexiconAdapter::GetPrefixLogProb(const LexiconNode& node, float* value) const {
  int32_t n = 0;
  if (!ToNode(node, *lexicon_, &n)) return false;
  return lexicon_->PrefixLogProb(n, value);
}

bool LoudsLexiconAdapter::HasPrefixLogProbs() const { return lexicon_->has_prefix_log_probs(); }

// An edge is one UTF-8 byte, so é takes two steps, 0xC3 and then 0xA9.
bool LoudsLexiconAdapter::HasCodepointLabels() const { return false; }

// model must not be null: the lexicon adapter is built from a reference into it, which works
// because model_ is initialized first.
LoudsLmAdapter::LoudsLmAdapter(std::unique_ptr<LoudsLm> model)
    : model_(std::move(model)), lexicon_(new LoudsLexiconAdapter(&model_->lexicon())) {}

LoudsLmAdapter::~LoudsLmAdapter() = default;

std::unique_ptr<LanguageModelScorerInterface> LoudsLmAdapter::NewScorerOrNull(
    std::string_view context, std::string_view second_context) const {
  (void)second_context;
  std::vector<std::string_view> words;
  size_t start = 0;
  while (start <= context.size()) {
    size_t end = context.find(' ', start);
    if (end == std::string_view::npos) end = context.size();
    if (end > start) words.push_back(context.substr(start, end - start));
    start = end + 1;
  }
  // The scored word takes one place of the n-gram, so order 3 keeps 2 context words. Order 0, a
  // model with nothing loaded, would wrap without the test.
  const size_t keep = model_->order() > 0 ? model_->order() - 1 : 0;
  const size_t first = words.size() > keep ? words.size() - keep : 0;
  std::vector<uint16_t> ids;
  ids.reserve(words.size() - first);
  for (size_t i = first; i < words.size(); ++i) ids.push_back(model_->lexicon().TermId(words[i]));
  return std::unique_ptr<LanguageModelScorerInterface>(new LoudsLmScorer(this, std::move(ids)));
}

bool LoudsLmAdapter::ContainsTerm(std::string_view term) const {
  if (reserved::IsReservedTerm(term)) return true;
  float value = 0;
  return model_->lexicon().TerminalValue(model_->lexicon().FindNode(term), &value);
}

LoudsLmScorer::LoudsLmScorer(const LoudsLmAdapter* adapter, std::vector<uint16_t> context_ids)
    : adapter_(adapter), context_ids_(std::move(context_ids)) {}

float LoudsLmScorer::DecodedTermsLogProb(const std::vector<std::string_view>& decoded_terms) {
  (void)decoded_terms;
  return kNegativeInfinity;
}

// Collects ids from the newest word backwards, since the length limit and an unknown word both
// drop the older end, then reverses them. Context a b with term c and length 3 gathers c, b, a and
// returns a b c.
void LoudsLmScorer::BuildNgram(const std::vector<std::string_view>& terms, size_t max_length,
                               bool allow_unknown_last, std::vector<uint16_t>* ids) const {
  ids->clear();
  bool cut = false;
  for (size_t i = terms.size(); i-- > 0 && ids->size() < max_length;) {
    const uint16_t id = model().lexicon().TermId(terms[i]);
    if (id == reserved::kUnknownTermId && !(allow_unknown_last && i + 1 == terms.size())) {
      // An unknown word cuts the n-gram: nothing before it takes part.
      cut = true;
      break;
    }
    ids->push_back(id);
  }
  for (size_t i = context_ids_.size(); !cut && i-- > 0 && ids->size() < max_length;) {
    if (context_ids_[i] == reserved::kUnknownTermId) break;
    ids->push_back(context_ids_[i]);
  }
  std::reverse(ids->begin(), ids->end());
}

float LoudsLmScorer::TermsLogProb(const std::vector<std::string_view>& terms) {
  const uint32_t order = model().order();
  std::vector<uint16_t> ngram;
  BuildNgram(terms, order, /*allow_unknown_last=*/true, &ngram);
  if (ngram.empty()) return kNegativeInfinity;

  const LoudsLm::NgramTrie& trie = model().trie();
  const size_t available = context_ids_.size() + terms.size();
  float sum = 0.0f;
  if (!model().has_backoffs()) {
    // Every order the n-gram falls short of costs one default backoff.
    const size_t longest = std::min<size_t>(order, available);
    // For order 4, context a zzz b and term c, longest is 4 but the unknown zzz leaves b c, so two
    // default backoffs are charged before the search.
    sum = static_cast<float>(longest - ngram.size()) * model().params().default_backoff();
  }
  size_t begin = 0;  // the n-gram is ngram[begin..]
  // Tries the longest n-gram first and drops the oldest id after a miss. If a b d and b d are
  // missing, the score is Backoff(a b) + Backoff(b) + the unigram of d: with -0.1, -0.2 and -4.0
  // that is -4.3 before quantization.
  while (ngram.size() - begin >= 2) {
    const size_t length = ngram.size() - begin;
    float log_prob = 0;
    if (model().NgramLogProb(trie.FindNode(ngram.data() + begin, length), &log_prob)) {
      return sum + log_prob;
    }
    sum += model().Backoff(ngram.data() + begin, length - 1);
    ++begin;
  }

  const uint16_t id = ngram[begin];
  // A negative sum shows that backing off has cost something; a word reached at no cost pays no
  // case penalty.
  if (sum < 0.0f) {
    const std::string text = terms.empty() ? model().lexicon().Word(id) : std::string(terms.back());
    if (UniLib::ToLower(text) != text) {
      sum += model().params().non_lowercase_backoff_penalty();
    }
  }
  if (id != reserved::kUnknownTermId) {
    float log_prob = 0;
    if (model().UnigramLogProb(id, &log_prob)) return sum + log_prob;
    return kNegativeInfinity;
  }
  // A word without an n-gram term id still scores through its lexicon value.
  float value = 0;
  // The unknown id no longer tells which word it was, so the spelling is looked up: a lexicon
  // value of -6.0 after a backoff of -0.3 scores -6.3.
  if (!terms.empty() &&
      model().lexicon().TerminalValue(model().lexicon().FindNode(terms.back()), &value)) {
    return value + sum;
  }
  return kNegativeInfinity;
}

void LoudsLmScorer::NextTermLogProbs(const std::vector<std::string_view>& terms, int limit,
                                     std::vector<std::pair<std::string, float>>* out) {
  out->clear();
  const LoudsLm::NgramTrie& trie = model().trie();
  const LoudsLexicon& lexicon = model().lexicon();
  // The list never holds more entries than the model has term ids, so a
  // larger limit is cut to that before any room is reserved for it.
  const size_t vocabulary = static_cast<size_t>(trie.Children(0).count);
  // A zero or negative limit becomes 0 rather than a huge size_t.
  const size_t wanted = limit > 0 ? std::min(static_cast<size_t>(limit), vocabulary) : 0;

  std::map<std::string, float> words;  // ordered by the words' bytes
  std::vector<uint16_t> predicted;     // term ids that came from n-grams
  const uint32_t order = model().order();
  std::vector<uint16_t> context;
  // One place is left for the predicted word; order is at least 1 in a loaded model, so the
  // subtraction does not wrap.
  BuildNgram(terms, order - 1, /*allow_unknown_last=*/false, &context);
  if (!context.empty()) {
    float sum = 0.0f;
    if (!model().has_backoffs()) {
      const size_t longest = std::min<size_t>(order - 1, context_ids_.size() + terms.size());
      sum = static_cast<float>(longest - context.size()) * model().params().default_backoff();
    }
    gtl::TopN<ScoredId, BetterScore> best(wanted);
    std::vector<uint16_t> kept;
    // Goes from the longest context to the last word alone, so that predictions of longer contexts
    // enter first.
    for (size_t begin = 0; begin < context.size(); ++begin) {
      const size_t length = context.size() - begin;
      const int32_t node = trie.FindNode(context.data() + begin, length);
      if (node >= 0) {
        kept.clear();
        // A snapshot of the listed ids that longer contexts supplied, so that a shorter one does
        // not add them again; sorted for the binary search below.
        for (const ScoredId& entry : best) kept.push_back(entry.first);
        std::sort(kept.begin(), kept.end());
        const LoudsChildren children = trie.Children(node);
        for (int32_t i = 0; i < children.count; ++i) {
          const int32_t child = children.first + i;
          const uint16_t term_id = trie.label(child);
          if (std::binary_search(kept.begin(), kept.end(), term_id)) continue;
          // Holds back improbable words after two or more context words. With threshold -2.8, a
          // word at unigram -3.0 is skipped here but can still enter through the last context word
          // alone.
          if (length >= 2) {
            float unigram = 0;
            if (!model().UnigramLogProb(term_id, &unigram) ||
                !(unigram >= model().params().prediction_unigram_threshold())) {
              continue;
            }
          }
          // Only an n-gram that the model stores is a prediction; a node
          // that merely leads to longer n-grams has no value of its own.
          float log_prob = 0;
          if (!model().NgramLogProb(child, &log_prob)) continue;
          best.push(ScoredId(term_id, sum + log_prob));
        }
      }
      // Runs whether or not the context was found; entries from shorter contexts then include the
      // cost of getting there.
      sum += model().Backoff(context.data() + begin, length);
    }
    for (const ScoredId& entry : best.Extract()) {
      // Recorded before the filter below, so the cache cannot bring back a term id that is skipped
      // here.
      predicted.push_back(entry.first);
      std::string word = lexicon.Word(entry.first);
      if (word.empty() || reserved::IsReservedTerm(word)) continue;
      auto it = words.find(word);
      // When two term ids yield the same word, the higher score stays.
      if (it != words.end() && it->second >= entry.second) continue;
      words[word] = entry.second;
    }
  }
  if (model().params().use_unigram_cache()) {
    std::sort(predicted.begin(), predicted.end());
    for (const ScoredId& entry : model().unigram_cache()) {
      // The cache is ordered best first, so stopping here leaves out its weakest entries.
      if (words.size() >= wanted) break;
      if (std::binary_search(predicted.begin(), predicted.end(), entry.first)) continue;
      std::string word = lexicon.Word(entry.first);
      if (word.empty() || reserved::IsReservedTerm(word)) continue;
      const float score = entry.second - kUnigramCachePenalty;
      auto it = words.find(word);
      if (it != words.end() && it->second >= score) continue;
      words[word] = score;
    }
  }
  out->reserve(words.size());
  for (auto& entry : words) out->emplace_back(entry.first, entry.second);
}

}  // namespace lm
}  // namespace decoder
}  // namespace keyboard
