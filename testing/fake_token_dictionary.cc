/*
 * Keeps tokens in a plain list and searches it by brute force through two kinds of iterator. The
 * depth-first one narrows the keys by pushing text in reverse order, one stack frame for each
 * successful extension. The best-first one collects edges through Extend, then Start works out
 * every result for one vertex and the getters read the current one. Both read the dictionary's own
 * entries, so the dictionary must outlive them.
 */
#include "testing/fake_token_dictionary.h"

#include <algorithm>
#include <functional>

#include "quorra/engine/hmm/internal/storage/token_text_util.h"

namespace testing_util {

using quorra::engine::hmm::BFSPrunerInterface;
using quorra::engine::hmm::TokenBFSInputEdge;
using quorra::engine::hmm::TokenDictionaryBFSIterator;
using quorra::engine::hmm::TokenDictionaryIterator;
using quorra::engine::hmm::TokenInfo;

void FakeTokenDictionary::Add(const std::string& key, const std::string& text, uint32_t id,
                              float score, int language) {
  Entry e;
  e.key = key;
  e.token.text = text;
  e.token.id = id;
  e.token.language = static_cast<int16_t>(language);
  e.score = score;
  entries_.push_back(e);
}

// Looks up by id alone and fills in only the text; among entries sharing an id, the first added
// wins.
bool FakeTokenDictionary::FillTokenString(TokenInfo* token) {
  for (const Entry& e : entries_) {
    if (e.token.id == token->id) {
      token->text = e.token.text;
      return true;
    }
  }
  return false;
}

bool FakeTokenDictionary::GetTokenString(const TokenInfo& token, std::string* out) {
  TokenInfo copy = token;
  if (!FillTokenString(&copy)) return false;
  *out = copy.text;
  return true;
}

namespace {

// Depth-first over reversed keys: the cursor is the text pushed so far.
class FakeIterator : public TokenDictionaryIterator {
 public:
  explicit FakeIterator(const std::vector<FakeTokenDictionary::Entry>* entries)
      : entries_(entries) {}
  // For the key "ab", pushing "b" succeeds with no match yet, and pushing "a" next makes "ba", the
  // reversed key, which matches. A failed extension leaves the stack as it was, so it needs no
  // Pop.
  bool ExtendSource(int, int, absl::string_view text) override {
    const std::string prefix = Top() + std::string(text);
    bool any = false;
    for (const auto& e : *entries_) {
      const std::string reversed = quorra::engine::hmm::ReverseUtf8(e.key);
      if (reversed.compare(0, prefix.size(), prefix) == 0) any = true;
    }
    if (!any) return false;
    Frame f;
    f.prefix = prefix;
    for (size_t i = 0; i < entries_->size(); ++i) {
      // Indices rather than pointers, so they stay right if the entry list grows.
      if (quorra::engine::hmm::ReverseUtf8((*entries_)[i].key) == prefix) f.matches.push_back(i);
    }
    stack_.push_back(f);
    return true;
  }
  bool ExtendTarget(int, int, absl::string_view) override { return false; }
  bool Seek() override { return false; }
  // Uncovers the frame below with its match index where Next had left it.
  bool Pop() override {
    if (stack_.empty()) return false;
    stack_.pop_back();
    return true;
  }
  int GetDepth() override { return static_cast<int>(stack_.size()); }
  bool GetToken(TokenInfo* out) override {
    if (IsEnd() || out == nullptr) return false;
    *out = (*entries_)[stack_.back().matches[stack_.back().index]].token;
    return true;
  }
  float GetScore() override {
    return IsEnd() ? 0.0f : (*entries_)[stack_.back().matches[stack_.back().index]].score;
  }
  // Also true when the text so far only begins some key, since such a frame has no matches.
  bool IsEnd() override {
    return stack_.empty() || stack_.back().index >= stack_.back().matches.size();
  }
  void Next() override {
    if (!IsEnd()) ++stack_.back().index;
  }
  void Reset() override { stack_.clear(); }

 private:
  struct Frame {
    std::string prefix;
    std::vector<size_t> matches;
    size_t index = 0;
  };
  std::string Top() const { return stack_.empty() ? std::string() : stack_.back().prefix; }

  const std::vector<FakeTokenDictionary::Entry>* entries_;
  std::vector<Frame> stack_;
};

}  // namespace

// Brute force: at Start(v), every path of fed edges ending at v whose
// texts spell a key becomes a result.
class FakeBFSIterator : public TokenDictionaryBFSIterator {
 public:
  explicit FakeBFSIterator(FakeTokenDictionary* dictionary) : dictionary_(dictionary) {
    ++dictionary_->live_bfs_;
  }
  ~FakeBFSIterator() override { --dictionary_->live_bfs_; }

  // Copies the text, so the caller's buffer is not needed afterwards. Results point into the edge
  // list, which can move when it grows, so call Start again after adding edges before reading any
  // result.
  void Extend(const TokenBFSInputEdge& edge) override {
    Edge e;
    e.start = static_cast<int>(edge.start);
    e.end = static_cast<int>(edge.end);
    e.score = edge.score;
    e.text.assign(edge.text == nullptr ? "" : edge.text, edge.text_length);
    e.tag = edge.tag;
    e.may_start = edge.may_start;
    e.may_continue = edge.may_continue;
    e.extendable = edge.extendable;
    edges_.push_back(e);
  }
  // Walks backwards from the vertex, putting each earlier edge's text in front. With edges 0 to 1
  // "a" and 1 to 2 "b" and the key "ab", Start(2) takes "b", then "a", and stores one result whose
  // score is the sum of both edges.
  void Start(int vertex) override {
    results_.clear();
    index_ = 0;
    std::vector<const Edge*> path;  // latest first
    std::function<void(int, const std::string&, float)> walk = [&](int v, const std::string& text,
                                                                   float score) {
      for (const Edge& e : edges_) {
        if (e.end != v) continue;
        // The last edge on the path is the later one in the input: it must allow something before
        // it, and the earlier edge must allow being extended.
        if (!path.empty() && (!path.back()->may_continue || !e.extendable)) continue;
        path.push_back(&e);
        const std::string spelled = e.text + text;
        const float sum = score + e.score;
        // The pruner sees the score summed so far; a pruned edge yields no result and is not
        // walked past.
        const bool pruned =
            pruner_ != nullptr && pruner_->ShouldPrune(e.start, vertex, sum);
        if (!pruned) {
          // Only an edge that may start a token can be the first of a result, though the walk may
          // still pass through others.
          if (e.may_start && !spelled.empty()) {
            for (size_t i = 0; i < dictionary_->entries_.size(); ++i) {
              // Entries with the same key each give a result, all with the same path and score.
              if (dictionary_->entries_[i].key == spelled) results_.push_back({path, i, sum});
            }
          }
          // A spelling of 32 bytes or more can still match above but is not lengthened.
          if (spelled.size() < 32) walk(e.start, spelled, sum);
        }
        path.pop_back();
      }
    };
    walk(vertex, std::string(), 0.0f);
  }
  void Truncate(int vertex) override {
    edges_.erase(std::remove_if(edges_.begin(), edges_.end(),
                                [vertex](const Edge& e) { return e.end >= vertex; }),
                 edges_.end());
    // Erasing shifts the edges that the results point to, so the results have to go too; the
    // iterator is then done until the next Start.
    results_.clear();
  }
  bool GetNodeId(uint64_t* out) override {
    if (IsDone()) return false;
    // Results of one path share a node.
    *out = PathKey(results_[index_]);
    return true;
  }
  // Lists the end vertex and tag of each edge from the latest to the earliest, the order in which
  // the walk found them.
  bool GetInputPath(uint64_t node, std::vector<std::pair<int32_t, int32_t>>* out) override {
    const Result* r = Find(node);
    if (r == nullptr) return false;
    out->clear();
    for (const Edge* e : r->path) out->emplace_back(e->end, e->tag);
    return true;
  }
  bool GetInputRange(uint64_t node, int32_t range[2]) override {
    const Result* r = Find(node);
    if (r == nullptr) return false;
    // The path is stored latest first, so its back holds the start of the range and its front the
    // end.
    range[0] = r->path.back()->start;
    range[1] = r->path.front()->end;
    return true;
  }
  // Adds to the caller's sum instead of replacing it, so the sum must be initialized.
  bool GetInputScore(uint64_t node, float* sum) override {
    const Result* r = Find(node);
    if (r == nullptr) return false;
    *sum += r->score;
    return true;
  }
  bool GetToken(TokenInfo* out) override {
    if (IsDone() || out == nullptr) return false;
    // Makes the result at this position fail while the iterator is not done, and Next can still
    // move past it.
    if (static_cast<int>(index_) == dictionary_->failing_result_) return false;
    *out = dictionary_->entries_[results_[index_].entry].token;
    return true;
  }
  bool GetTokenId(TokenInfo* out) override {
    if (!GetToken(out)) return false;
    out->text.clear();
    return true;
  }
  bool TokenIdsApart() const override { return dictionary_->ids_apart_; }
  // The entry's own score; the edges' sum comes from GetInputScore.
  float GetScore() override {
    return IsDone() ? 0.0f : dictionary_->entries_[results_[index_].entry].score;
  }
  void Next() override {
    if (!IsDone()) ++index_;
  }
  bool IsDone() override { return index_ >= results_.size(); }
  // Pruning happens inside Start, so a pruner set later does not change results already found. The
  // pointer is not owned, and null turns pruning off.
  void SetPruner(BFSPrunerInterface* pruner) override { pruner_ = pruner; }

 private:
  struct Edge {
    int start, end;
    float score;
    std::string text;
    int tag;
    bool may_start, may_continue, extendable;
  };
  struct Result {
    std::vector<const Edge*> path;
    size_t entry;
    float score;
  };
  // Mixes the positions of the path's edges in the edge list, not the entry, so the key depends on
  // the path alone.
  uint64_t PathKey(const Result& r) const {
    uint64_t key = 1469598103934665603ull;
    for (const Edge* e : r.path) key = (key ^ static_cast<uint64_t>(e - edges_.data())) * 1099511628211ull;
    return key;
  }
  // Searches only the current results. The first hit will do, because results sharing a path
  // differ only in their entry.
  const Result* Find(uint64_t node) const {
    for (const Result& r : results_) {
      if (PathKey(r) == node) return &r;
    }
    return nullptr;
  }

  FakeTokenDictionary* dictionary_;
  std::vector<Edge> edges_;
  std::vector<Result> results_;
  size_t index_ = 0;
  BFSPrunerInterface* pruner_ = nullptr;
};

// The dictionary keeps no pointer to the new iterator, so deleting it is left to the caller.
TokenDictionaryIterator* FakeTokenDictionary::CreateIterator() { return new FakeIterator(&entries_); }

TokenDictionaryBFSIterator* FakeTokenDictionary::CreateBFSIterator() {
  return new FakeBFSIterator(this);
}

}  // namespace testing_util
