/*
 * Keeps dictionaries of words in plain vectors and answers lookups and walks over them by linear
 * scan, so that decoder code can run without real dictionary data. The words are put in first;
 * lookups then find one by entry id, and the create methods hand out iterators that match either
 * keys or values. The depth-first iterator grows a text piece by piece and lists the words
 * matching it, while the best-first one collects edges and searches them when a vertex is sought.
 * Both point into the model's own word storage, so the model has to outlive them, and adding words
 * while one stands on results can move those words.
 */
#include "testing/fake_generation_model.h"

#include <algorithm>
#include <functional>

namespace testing_util {

using quorra::engine::hmm::BFSInputEdge;
using quorra::engine::hmm::BFSPrefixArbiterInterface;
using quorra::engine::hmm::BFSPrunerFactoryInterface;
using quorra::engine::hmm::BFSPrunerInterface;
using quorra::engine::hmm::DictionaryInterface;
using quorra::engine::hmm::WordInfo;

namespace {

// A 32-bit FNV-1a hash with its high half folded into the low half, so that both halves affect the
// 16 bits kept. Reading the bytes as unsigned char keeps UTF-8 bytes above 127 from being
// sign-extended before the xor.
uint16_t Hash16(const std::string& s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return static_cast<uint16_t>(h ^ (h >> 16));
}

bool BeginsWith(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// A category of -1 on either side is a wildcard; otherwise the two must be equal.
bool CategoryMatches(int a, int b) { return a == -1 || b == -1 || a == b; }

}  // namespace

// Dictionary 0 thus exists from the start, and further ones get indexes from 1.
FakeGenerationModel::FakeGenerationModel() { AddDictionary("fake"); }

int FakeGenerationModel::AddDictionary(const std::string& data_id, int category) {
  Dictionary d;
  d.data_id = data_id;
  d.category = category;
  dictionaries_.push_back(d);
  return static_cast<int>(dictionaries_.size()) - 1;
}

// The dictionary must already exist, since at() throws for an unknown index. The fingerprint is
// taken from the value alone, so words with different keys and the same value share it.
uint64_t FakeGenerationModel::Add(const std::string& key, const std::string& value,
                                  const WordInfo& info, int dictionary,
                                  const std::vector<int>& tokens) {
  Word w;
  w.key = key;
  w.value = value;
  w.tokens = tokens;
  w.info = info;
  w.fingerprint = Hash16(value);
  // An entry id of all ones means that the caller chose none. The made id holds the dictionary's
  // low byte below the serial: serial 5 in dictionary 1 gives 5 << 8 | 1 = 1281. An id given by
  // the caller is kept as it is and not checked for duplicates.
  if (w.info.entry_id == ~static_cast<uint64_t>(0)) {
    w.info.entry_id = static_cast<uint64_t>(dictionary & 0xff) | next_serial_++ << 8;
  }
  dictionaries_.at(dictionary).words.push_back(w);
  return w.info.entry_id;
}

// Searches in dictionary order, so when two words carry the same id the first one wins. The
// pointer holds only until the word vectors change.
const FakeGenerationModel::Word* FakeGenerationModel::Find(uint64_t entry) const {
  for (const Dictionary& d : dictionaries_) {
    for (const Word& w : d.words) {
      if (w.info.entry_id == entry) return &w;
    }
  }
  return nullptr;
}

// An unknown entry returns false and leaves the output untouched, as in the other lookups here.
bool FakeGenerationModel::GetTokens(uint64_t entry, std::vector<int>* tokens) {
  const Word* w = Find(entry);
  if (w == nullptr) return false;
  *tokens = w->tokens;
  return true;
}

bool FakeGenerationModel::GetValue(uint64_t entry, std::string* value) {
  const Word* w = Find(entry);
  if (w == nullptr) return false;
  *value = w->value;
  return true;
}

bool FakeGenerationModel::GetFingerprint(uint64_t entry, uint16_t* fingerprint) {
  const Word* w = Find(entry);
  if (w == nullptr) return false;
  *fingerprint = w->fingerprint;
  return true;
}

bool FakeGenerationModel::GetDataId(int index, std::string* id) {
  if (index < 0 || index >= GetDictionaryCount()) return false;
  *id = dictionaries_[index].data_id;
  return true;
}

int FakeGenerationModel::GetDictionaryIndex(const std::string& data_id) {
  for (size_t i = 0; i < dictionaries_.size(); ++i) {
    if (dictionaries_[i].data_id == data_id) return static_cast<int>(i);
  }
  return -1;
}

// One walk for the token and word iterators: per dictionary a stack of the
// texts fed to it, and a common depth.
class FakeDepthFirstIterator : public quorra::engine::hmm::GenerationModelInterface::TokenIterator,
                               public quorra::engine::hmm::GenerationModelInterface::WordIterator {
 public:
  // `by_value`: match values instead of keys; `prefix`: yield every word
  // that begins with the text rather than those that equal it.
  FakeDepthFirstIterator(FakeGenerationModel* model, bool by_value, bool prefix)
      : model_(model), by_value_(by_value), prefix_(prefix),
        stacks_(model->dictionaries_.size()) {
    // The model counts its live iterators; the destructor takes this one off again.
    ++model_->live_iterators_;
  }
  ~FakeDepthFirstIterator() override { --model_->live_iterators_; }

  // Narrows the walk by one piece of text. It succeeds if at least one dictionary still has a word
  // beginning with the longer text; on failure nothing was pushed, so the depth and the current
  // words stay as they were.
  bool Extend(int category, const char* bytes, int length) override {
    if (bytes == nullptr || length < 0) return false;
    const std::string piece(bytes, length);
    bool any = false;
    for (size_t d = 0; d < stacks_.size(); ++d) {
      std::vector<std::string>& stack = stacks_[d];
      // A dictionary takes part only while its stack is as high as the common depth. With "cat" in
      // one and "dog" in another, feeding "c" leaves the second at height 0 and depth 1 skips it,
      // until a Pop to depth 0 lets it join again.
      if (static_cast<int>(stack.size()) != depth_) continue;
      if (!CategoryMatches(category, model_->dictionaries_[d].category)) continue;
      const std::string text = (stack.empty() ? std::string() : stack.back()) + piece;
      bool found = false;
      for (const auto& w : model_->dictionaries_[d].words) {
        if (BeginsWith(Text(w), text)) found = true;
      }
      if (!found) continue;
      stack.push_back(text);
      any = true;
    }
    if (!any) return false;
    ++depth_;
    // Runs after the depth has grown, because it picks the dictionaries whose stacks reach the new
    // depth.
    Collect();
    return true;
  }
  bool Extend(const char* bytes, int length) override { return Extend(-1, bytes, length); }

  bool Pop() override {
    if (depth_ == 0) return false;
    --depth_;
    for (auto& stack : stacks_) {
      // Dictionaries that dropped out earlier have shorter stacks and must keep them, so only
      // stacks above the new depth lose their top.
      if (static_cast<int>(stack.size()) > depth_) stack.pop_back();
    }
    // The words of the shorter text are not collected again: after a Pop the iterator is at its
    // end until the next successful Extend.
    words_.clear();
    position_ = 0;
    return true;
  }
  bool GetTokens(std::vector<int>* tokens) override {
    // Tokens are served only when walking by key; a walk by value refuses even on a valid word.
    if (IsEnd() || by_value_) return false;
    *tokens = words_[position_]->tokens;
    return true;
  }
  bool GetValue(std::string* value) override {
    if (IsEnd()) return false;
    *value = words_[position_]->value;
    return true;
  }
  bool GetWordInfo(WordInfo* info) override {
    if (IsEnd()) return false;
    *info = words_[position_]->info;
    // Reflects the kind of walk, not the word: a prefix walk reports false even where the text
    // equals the whole key.
    info->exact = !prefix_;
    return true;
  }
  bool IsEnd() override { return position_ >= words_.size(); }
  void Next() override {
    if (!IsEnd()) ++position_;
  }
  void Reset() override {
    for (auto& stack : stacks_) stack.clear();
    depth_ = 0;
    words_.clear();
    position_ = 0;
  }

 private:
  const std::string& Text(const FakeGenerationModel::Word& w) const {
    return by_value_ ? w.value : w.key;
  }
  // Lists the words at the current depth in dictionary order, then in the order they were added.
  // Extend calls it with a depth of at least 1, so each stack it reads has a top.
  void Collect() {
    words_.clear();
    position_ = 0;
    for (size_t d = 0; d < stacks_.size(); ++d) {
      if (static_cast<int>(stacks_[d].size()) != depth_) continue;
      const std::string& text = stacks_[d].back();
      for (const auto& w : model_->dictionaries_[d].words) {
        if (prefix_ ? BeginsWith(Text(w), text) : Text(w) == text) {
          words_.push_back(&w);
        }
      }
    }
  }

  FakeGenerationModel* model_;
  bool by_value_;
  bool prefix_;
  // One stack per dictionary present at construction, each entry holding the whole text so far
  // rather than the last piece; dictionaries added later are not walked.
  std::vector<std::vector<std::string>> stacks_;
  int depth_ = 0;
  std::vector<const FakeGenerationModel::Word*> words_;
  size_t position_ = 0;
};

quorra::engine::hmm::GenerationModelInterface::TokenIterator*
FakeGenerationModel::CreateTokenIterator(int type) {
  // Type 0 matches whole keys and type 1 their beginnings; other types get no iterator.
  if (type != 0 && type != 1) return nullptr;
  return new FakeDepthFirstIterator(this, false, type == 1);
}

quorra::engine::hmm::GenerationModelInterface::WordIterator*
FakeGenerationModel::CreateWordIterator(bool prefix_match) {
  return new FakeDepthFirstIterator(this, true, prefix_match);
}

// Brute force: at Seek(v) every path of added edges that ends at v and whose
// text spells a key (or the beginning of one) becomes one word per key.
class FakeBFSIterator : public quorra::engine::hmm::GenerationModelInterface::BFSIterator {
 public:
  FakeBFSIterator(FakeGenerationModel* model, bool by_value,
                  const DictionaryInterface::BFSIteratorOptions& options)
      : model_(model), by_value_(by_value), options_(options),
        pruners_(model->dictionaries_.size(), nullptr) {
    ++model_->live_iterators_;
  }
  ~FakeBFSIterator() override {
    // Pruners made by the factory belong to this iterator; the arbiter is only borrowed and must
    // outlive its use.
    for (BFSPrunerInterface* p : pruners_) delete p;
    --model_->live_iterators_;
  }

  void AddEdge(int category, const BFSInputEdge& edge) override {
    Edge e;
    e.category = category;
    e.edge = edge;
    e.text.assign(edge.text == nullptr ? "" : edge.text, std::max(0, edge.text_length));
    // The text was copied above, so the caller's buffer may go away. The length stays in the edge
    // because the search still reads it.
    e.edge.text = nullptr;
    edges_.push_back(e);
    // An edge ending at or before the sought vertex could form new paths to it, so the results are
    // dropped and the next Seek searches afresh.
    if (sought_ >= static_cast<int>(edge.end)) Drop();
  }
  // Seeking the current vertex again only rewinds, keeping the results and their match ids and not
  // asking the pruners a second time. Any other vertex replaces the results, and ids from the
  // earlier one no longer resolve.
  void Seek(int vertex) override {
    if (vertex == sought_) {
      position_ = 0;
      return;
    }
    Drop();
    sought_ = vertex;
    for (size_t d = 0; d < model_->dictionaries_.size(); ++d) SeekDictionary(d, vertex);
  }
  void Truncate(int vertex) override {
    edges_.erase(std::remove_if(edges_.begin(), edges_.end(),
                                [vertex](const Edge& e) {
                                  // Edges ending at the vertex itself go too: Truncate(3) keeps
                                  // those ending at 2 or earlier.
                                  return static_cast<int>(e.edge.end) >= vertex;
                                }),
                 edges_.end());
    for (BFSPrunerInterface* p : pruners_) {
      // Empty slots and pruners without truncation support both come out of the cast as null and
      // are passed over.
      auto* truncatable = dynamic_cast<quorra::engine::hmm::BFSTruncatablePrunerInterface*>(p);
      if (truncatable != nullptr) truncatable->Truncate(vertex);
    }
    if (sought_ >= vertex) Drop();
  }
  bool GetPath(uint64_t match_id, std::vector<std::pair<uint32_t, int32_t>>* path) override {
    const Result* r = FindResult(match_id);
    if (r == nullptr) return false;
    path->clear();
    // The path is given from its last edge back to its first: edges 0-2 and 2-3 yield the ends 3,
    // then 2, each with its edge's tag.
    for (auto it = r->edges.rbegin(); it != r->edges.rend(); ++it) {
      path->emplace_back(edges_[*it].edge.end, edges_[*it].edge.tag);
    }
    return true;
  }
  bool GetScore(uint64_t match_id, float* score) override {
    const Result* r = FindResult(match_id);
    if (r == nullptr) return false;
    *score = r->score;
    return true;
  }
  bool GetValue(std::string* value) override {
    if (IsEnd()) return false;
    *value = results_[position_].word->value;
    return true;
  }
  bool GetWordInfo(WordInfo* info) override {
    if (IsEnd()) return false;
    const Result& r = results_[position_];
    *info = r.word->info;
    info->exact = r.exact;
    info->exact_score = r.score;
    // This is the id that GetPath and GetScore expect, as the entry id cannot tell apart two paths
    // to the same word.
    info->second_entry_id = r.match_id;
    return true;
  }
  bool IsEnd() override { return position_ >= results_.size(); }
  void Next() override {
    if (!IsEnd()) ++position_;
  }
  void SetPrunerFactory(BFSPrunerFactoryInterface* factory) override {
    if (factory == nullptr) return;
    for (auto& slot : pruners_) {
      BFSPrunerInterface* p = factory->CreatePruner();
      // When the factory makes no pruner, the slot keeps the one it had.
      if (p == nullptr) continue;
      delete slot;
      slot = p;
    }
  }
  void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) override { arbiter_ = arbiter; }

 private:
  struct Edge {
    int category = -1;
    BFSInputEdge edge;
    std::string text;
  };
  struct Result {
    uint64_t match_id = 0;
    const FakeGenerationModel::Word* word = nullptr;
    // Indexes into edges_, not pointers, so growth of that vector does not disturb them.
    std::vector<int> edges;  // first edge first
    float score = 0.0f;
    bool exact = false;
  };

  void Drop() {
    results_.clear();
    position_ = 0;
    sought_ = -1;
  }

  const Result* FindResult(uint64_t match_id) const {
    for (const Result& r : results_) {
      if (r.match_id == match_id) return &r;
    }
    return nullptr;
  }

  const std::string& Text(const FakeGenerationModel::Word& w) const {
    return by_value_ ? w.value : w.key;
  }

  // Finds the matches of one dictionary ending at the vertex, ranks them and appends those the
  // arbiter accepts. Ranking is per dictionary, so the combined results are not sorted by score
  // across dictionaries.
  void SeekDictionary(size_t d, int vertex) {
    const FakeGenerationModel::Dictionary& dict = model_->dictionaries_[d];
    BFSPrunerInterface* pruner = pruners_[d];
    // Paths grow forwards from each start edge; a path is kept while its
    // text begins some key.
    std::vector<Result> found;
    std::vector<int> path;
    // Extends the current path depth first. It reports matches before looking at extendable, so an
    // edge that may not be extended can still end a word.
    std::function<void(int, const std::string&, float, int32_t)> grow =
        [&](int origin, const std::string& text, float score, int32_t weight) {
          const Edge& last = edges_[path.back()];
          // The weight is the sum over the path and is tested only here, so a light beginning can
          // still be made up for by later edges.
          if (static_cast<int>(last.edge.end) == vertex && weight >= options_.min_weight) {
            for (const auto& w : dict.words) {
              const bool exact = Text(w) == text;
              if (!exact && !(options_.type == 1 && BeginsWith(Text(w), text))) continue;
              Result r;
              r.word = &w;
              r.edges = path;
              r.score = score;
              r.exact = exact;
              found.push_back(r);
            }
          }
          // An edge without text does not stop the path even when it is not extendable.
          if (!last.edge.extendable && last.edge.text_length > 0) return;
          for (size_t k = 0; k < edges_.size(); ++k) {
            const Edge& next = edges_[k];
            if (next.edge.start != last.edge.end || !next.edge.may_continue) continue;
            if (static_cast<int>(next.edge.end) > vertex) continue;
            if (!CategoryMatches(next.category, dict.category)) continue;
            if (next.text.empty() && !options_.pass_empty_edges) continue;
            const std::string longer = text + next.text;
            if (!Begins(dict, longer)) continue;
            const float s = score + next.edge.score;
            // Asked only for paths that still begin some word, with the score summed so far. Edges
            // 0-1 at -1 and 1-2 at -0.5 lead to questions for (0, 1, -1) and then (0, 2, -1.5).
            if (pruner != nullptr && pruner->ShouldPrune(origin, next.edge.end, s)) continue;
            path.push_back(static_cast<int>(k));
            grow(origin, longer, s, weight + next.edge.weight);
            // Restores the path for the next sibling edge, since all levels of the recursion share
            // one vector.
            path.pop_back();
          }
        };
    for (size_t k = 0; k < edges_.size(); ++k) {
      const Edge& first = edges_[k];
      if (!first.edge.may_start || static_cast<int>(first.edge.end) > vertex) continue;
      if (!CategoryMatches(first.category, dict.category)) continue;
      if (first.text.empty() && !options_.pass_empty_edges) continue;
      if (!Begins(dict, first.text)) continue;
      const int origin = static_cast<int>(first.edge.start);
      if (pruner != nullptr && pruner->ShouldPrune(origin, first.edge.end, first.edge.score)) {
        continue;
      }
      path.assign(1, static_cast<int>(k));
      grow(origin, first.text, first.edge.score, first.edge.weight);
    }
    // Best score first; equal scores keep the order in which they were found, which makes the ids
    // repeatable.
    std::stable_sort(found.begin(), found.end(),
                     [](const Result& a, const Result& b) { return a.score > b.score; });
    uint32_t position = 0;
    for (Result& r : found) {
      // Rank in the high half, vertex in the low: the second result at vertex 3 gets 1 << 16 | 3 =
      // 65539. In dictionary 2 its match id is 65539 << 8 | 2 = 16777986. A rejected result still
      // uses up its rank, so ids may have gaps.
      const uint32_t result_id = position++ << 16 | (static_cast<uint32_t>(vertex) & 0xffff);
      r.match_id = static_cast<uint64_t>(d & 0xff) | static_cast<uint64_t>(result_id) << 8;
      if (arbiter_ != nullptr) {
        // Folds the path into one value from its first edge to its last. The edges passed here
        // have a null text, cleared when they were added.
        uint32_t value = arbiter_->Start(edges_[r.edges.front()].edge);
        for (size_t i = 1; i < r.edges.size(); ++i) {
          value = arbiter_->Extend(value, edges_[r.edges[i]].edge);
        }
        const int origin = static_cast<int>(edges_[r.edges.front()].edge.start);
        if (!arbiter_->Accept(origin, vertex, result_id, value)) continue;
      }
      results_.push_back(r);
    }
  }

  // Also false for a dictionary without words, whatever the text, so no path starts there.
  bool Begins(const FakeGenerationModel::Dictionary& dict, const std::string& text) const {
    for (const auto& w : dict.words) {
      if (BeginsWith(Text(w), text)) return true;
    }
    return false;
  }

  FakeGenerationModel* model_;
  bool by_value_;
  DictionaryInterface::BFSIteratorOptions options_;
  std::vector<BFSPrunerInterface*> pruners_;
  BFSPrefixArbiterInterface* arbiter_ = nullptr;
  std::vector<Edge> edges_;
  std::vector<Result> results_;
  size_t position_ = 0;
  // The vertex the results belong to, or -1 when there are none to reuse.
  int sought_ = -1;
};

quorra::engine::hmm::GenerationModelInterface::BFSIterator*
FakeGenerationModel::CreateBFSKeyIterator(const DictionaryInterface::BFSIteratorOptions& options) {
  return new FakeBFSIterator(this, false, options);
}

quorra::engine::hmm::GenerationModelInterface::BFSIterator*
FakeGenerationModel::CreateBFSValueIterator(
    const DictionaryInterface::BFSIteratorOptions& options) {
  return new FakeBFSIterator(this, true, options);
}

}  // namespace testing_util
