// The best-first walk of an input lattice shared by the tries' BFS
// iterators. A concrete iterator supplies the node moves of its trie and the
// result checks through the hooks below; T is its node (a unit index, or a
// search position).
//
// Each vertex keeps a bounded list of partial matches (the highest-scored
// ones) and the texts of the edges that end there. A state refers to the
// state it came from by (vertex, position), which is why every edge ending
// at a vertex must be added before any edge starting there.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_BFS_TRIE_ITERATOR_BASE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_BFS_TRIE_ITERATOR_BASE_H_

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "quorra/engine/hmm/internal/storage/trie_interface.h"
#include "util/gtl/top_n.h"

namespace quorra {
namespace engine {
namespace hmm {

// One partial match at a vertex.
template <typename T>
struct BFSState {
  T node{};
  float score = 0.0f;
  uint32_t arbiter_value = 0;
  int16_t origin = 0;
  // The state this one came from; -1, -1 for the first state of a path.
  int16_t previous_vertex = -1;
  int16_t previous_position = -1;
  // Position of the state's last edge in its vertex's input list.
  int16_t input_index = 0;
  // Key bytes consumed.
  uint16_t depth = 0;
  int16_t weight_sum = 0;
  uint8_t edge_count = 0;
  uint8_t extendable = 0;
  // (end vertex, input index) of the last edge whose text was consumed;
  // (0, -1) when the last edge was passed without consuming. Vertices and
  // input indexes live in 16 bits.
  int16_t last_consuming_vertex = 0;
  int16_t last_consuming_index = -1;
  // The same for the last edge of any kind.
  int16_t last_vertex = 0;
  int16_t last_index = -1;
};

template <typename T>
class BFSTrieIteratorBase : public TrieInterface::BFSIterator {
 public:
  using State = BFSState<T>;

  // Vertices and list positions live in 16 bits; 0x7fff means none.
  static constexpr uint32_t kMaxVertex = 0x7fff;
  static constexpr int32_t kMaxListLimit = 0x7fff;
  static constexpr int32_t kDefaultListLimit = 1000;
  // Lists shorter than this are scanned whole.
  static constexpr size_t kMinOrderedCount = 64;

  explicit BFSTrieIteratorBase(const TrieInterface::BFSIteratorOptions& options)
      : pass_empty_edges_(options.pass_empty_edges),
        pass_repeated_edges_(options.pass_repeated_edges),
        min_weight_(options.min_weight),
        type_(options.type) {}

  void AddEdge(const BFSInputEdge& edge) override;
  void CloseVertex(uint32_t vertex) override {
    if (vertex >= kMaxVertex) return;
    if (closed_.size() <= vertex) closed_.resize(vertex + 1, false);
    closed_[vertex] = true;
  }
  void Truncate(uint32_t vertex_count) override;
  bool Seek(uint32_t vertex) override;
  void Next() override;
  bool IsDone() override { return current_position_ < 0; }
  bool GetPath(uint32_t result_id, std::vector<std::pair<uint32_t, int32_t>>* path) override;
  bool GetOrigin(uint32_t result_id, int32_t out[2]) override;
  bool GetScore(uint32_t result_id, float* score) override;
  bool GetResultId(uint32_t* id) override {
    if (IsDone()) return false;
    if (id != nullptr) *id = MakeResultId(current_vertex_, current_position_);
    return true;
  }
  bool GetNodeId(int* node_id) override { return !IsDone() && GetResultNodeId(node_id); }
  bool GetValue(MemoryChunk* value) override { return !IsDone() && GetResultValue(value); }
  bool GetValueIndex(int* index) override { return !IsDone() && GetResultValueIndex(index); }
  bool GetKey(std::string* key) override { return !IsDone() && GetResultKey(key); }
  bool IsExactMatch() override { return !IsDone() && IsResultExactMatch(); }
  void SetPruner(BFSPrunerInterface* pruner) override { pruner_ = pruner; }
  void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) override { arbiter_ = arbiter; }

  // The limit of the per-vertex lists created from now on, clamped to
  // 0..32767 (positions are kept in 16 bits).
  virtual void SetListLimit(int limit) {
    list_limit_ = std::max(0, std::min(limit, kMaxListLimit));
  }

 protected:
  struct InputEntry {
    std::string text;
    int16_t tag;
  };

  // Moves `state`'s node along `text` (the edge from `start_vertex`, the
  // state at `position` there).
  virtual bool ExtendNode(const char* text, int length, const State& state,
                          uint32_t start_vertex, int position, T* node) = 0;
  // Walks `text` from the root.
  virtual bool StartNode(const char* text, int length, T* node) = 0;
  // Called with an edge's text before ExtendNode moves states along it.
  virtual void BeginExtension(const char* /*text*/, int /*length*/) {}
  // Whether the state yields a result; prepares its first one. The verdict
  // is 0 for an exact iterator; for a prefix iterator 1 when the state's
  // weight is enough and the arbiter accepts it (or there is none).
  virtual bool CheckResult(const State& state, int verdict, int vertex, int position) = 0;
  virtual void AdvanceResult() = 0;
  virtual bool IsResultDone() = 0;
  virtual bool GetResultNodeId(int* node_id) = 0;
  virtual bool GetResultValue(MemoryChunk* value) = 0;
  virtual bool GetResultValueIndex(int* index) = 0;
  virtual bool GetResultKey(std::string* key) = 0;
  virtual bool IsResultExactMatch() = 0;

  bool is_prefix() const { return type_ == 1; }
  static uint32_t MakeResultId(int vertex, int position) {
    return static_cast<uint32_t>(position) << 16 | static_cast<uint32_t>(vertex);
  }

  // The state at (vertex, position), or null when there is none.
  const State* StateAt(int vertex, int position) const {
    if (vertex < 0 || position < 0 || static_cast<size_t>(vertex) >= states_.size()) {
      return nullptr;
    }
    const StateList* list = states_[vertex].get();
    if (list == nullptr || static_cast<size_t>(position) >= list->size()) return nullptr;
    return &(*list)[position];
  }
  // The text of the input entry (vertex, index), or null.
  const std::string* InputText(int vertex, int index) const {
    if (vertex < 0 || index < 0 || static_cast<size_t>(vertex) >= inputs_.size() ||
        static_cast<size_t>(index) >= inputs_[vertex].size()) {
      return nullptr;
    }
    return &inputs_[vertex][index].text;
  }

  // The `depth` bytes that the state's path consumed, collected backwards
  // from the texts of the consuming edges. False on a broken chain.
  bool ReconstructText(const State& state, std::string* text) const;

 private:
  struct ScoreGreater {
    // A total order: NaN counts as the lowest score.
    static float Key(float f) { return std::isnan(f) ? -std::numeric_limits<float>::infinity() : f; }
    bool operator()(const State& a, const State& b) const { return Key(a.score) > Key(b.score); }
  };
  using StateList = gtl::TopN<State, ScoreGreater>;

  bool IsClosed(uint32_t vertex) const { return vertex < closed_.size() && closed_[vertex]; }
  // Edge texts are a few bytes: a loop beats a call.
  static bool SameBytes(const char* a, const char* b, int length) {
    for (int i = 0; i < length; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  // Scans the current vertex's states from `position` for the first result.
  void ScanFrom(int position);
  // A state derived from `from` (at start, position p) across `edge`.
  State Derive(const State& from, const BFSInputEdge& edge, int p, int input_index,
               uint32_t arbiter_value) const;

  int32_t current_vertex_ = -1;
  int32_t current_position_ = -1;
  const bool pass_empty_edges_;
  const bool pass_repeated_edges_;
  const int32_t min_weight_;
  const int32_t type_;
  std::vector<std::unique_ptr<StateList>> states_;
  // A vertex's state positions by score, best first, with the scores (NaN
  // as -inf), made when an edge first extends its states; an edge ending at
  // the vertex makes it stale.
  struct ScoreOrder {
    bool valid = false;
    std::vector<float> scores;
    std::vector<uint16_t> positions;
  };
  const ScoreOrder& OrderOf(uint32_t vertex);
  std::vector<ScoreOrder> orders_;
  // The positions an edge's extension visits, as bits.
  std::vector<uint64_t> visit_bits_;
  std::vector<std::pair<float, uint16_t>> order_scratch_;
  std::vector<std::vector<InputEntry>> inputs_;
  BFSPrunerInterface* pruner_ = nullptr;
  BFSPrefixArbiterInterface* arbiter_ = nullptr;
  std::vector<bool> closed_;
  int32_t list_limit_ = kDefaultListLimit;
  // Reused by GetPath and ReconstructText, which run once per result.
  std::vector<std::pair<uint32_t, int32_t>> path_scratch_;
  mutable std::string text_scratch_;
};

// Definitions of the template members.

template <typename T>
typename BFSTrieIteratorBase<T>::State BFSTrieIteratorBase<T>::Derive(
    const State& from, const BFSInputEdge& edge, int p, int input_index,
    uint32_t arbiter_value) const {
  State s = from;
  s.score = from.score + edge.score;
  s.arbiter_value = arbiter_value;
  s.previous_vertex = static_cast<int16_t>(edge.start);
  s.previous_position = static_cast<int16_t>(p);
  s.input_index = static_cast<int16_t>(input_index);
  // Sums saturate instead of wrapping in their 16 and 8 bits.
  const int64_t weight = static_cast<int64_t>(from.weight_sum) + edge.weight;
  s.weight_sum = static_cast<int16_t>(std::max<int64_t>(
      std::numeric_limits<int16_t>::min(),
      std::min<int64_t>(weight, std::numeric_limits<int16_t>::max())));
  s.edge_count = static_cast<uint8_t>(std::min(255, from.edge_count + 1));
  s.last_consuming_vertex = 0;
  s.last_consuming_index = -1;
  s.last_vertex = static_cast<int16_t>(edge.end);
  s.last_index = static_cast<int16_t>(input_index);
  return s;
}

template <typename T>
void BFSTrieIteratorBase<T>::AddEdge(const BFSInputEdge& edge) {
  // Vertices live in 16 bits, and an edge must move forward: a loop would
  // push into the very list that is being extended.
  if (edge.start >= kMaxVertex || edge.end >= kMaxVertex || edge.end <= edge.start) return;
  if (edge.text_length < 0 || (edge.text_length > 0 && edge.text == nullptr)) return;
  if (edge.text_length > std::numeric_limits<uint16_t>::max()) return;
  const int length = edge.text_length;
  const bool empty = length == 0;

  if (states_.size() <= edge.end) {
    states_.resize(edge.end + 1);
    inputs_.resize(edge.end + 1);
    orders_.resize(edge.end + 1);
  }
  orders_[edge.end].valid = false;
  if (states_[edge.end] == nullptr) states_[edge.end].reset(new StateList(list_limit_));
  std::vector<InputEntry>& inputs = inputs_[edge.end];
  // Input indexes live in 16 bits too.
  if (inputs.size() >= static_cast<size_t>(kMaxListLimit)) return;
  inputs.push_back(InputEntry{std::string(empty ? "" : edge.text, length),
                              static_cast<int16_t>(edge.tag)});
  const int c = static_cast<int>(inputs.size()) - 1;
  StateList& to = *states_[edge.end];
  bool pushed = false;

  // Extension of the states at the start vertex.
  if (!IsClosed(edge.start) && (empty || edge.may_continue) && edge.start < states_.size() &&
      states_[edge.start] != nullptr) {
    const StateList& from = *states_[edge.start];
    if (!empty) BeginExtension(edge.text, length);
    // `to` is another list (edges move forward): pushing into it leaves
    // `from` as it is.
    const size_t count = from.size();
    State probe;
    // A state whose push the full list refuses is skipped below, and
    // refusal only spreads as the list fills: the states that a full list
    // does not refuse yet are a run of the best ones. Without a pruner or an
    // arbiter to ask first, only that run is visited (in list order).
    bool visit_all = true;
    if (count >= kMinOrderedCount && pruner_ == nullptr && !(is_prefix() && arbiter_ != nullptr)) {
      const ScoreOrder& order = OrderOf(edge.start);
      probe.score = order.scores.back() + edge.score;
      if (to.Refuses(probe)) {
        const auto cut = std::partition_point(order.scores.begin(), order.scores.end(),
                                              [&](float score) {
                                                probe.score = score + edge.score;
                                                return !to.Refuses(probe);
                                              });
        const size_t run = static_cast<size_t>(cut - order.scores.begin());
        if (run * 4 < count * 3) {
          visit_all = false;
          visit_bits_.assign((count + 63) / 64, 0);
          for (size_t i = 0; i < run; ++i) {
            const uint16_t p = order.positions[i];
            visit_bits_[p >> 6] |= uint64_t{1} << (p & 63);
          }
        }
      }
    }
    size_t word = 0;
    uint64_t bits = visit_all ? 0 : (visit_bits_.empty() ? 0 : visit_bits_[0]);
    for (size_t p = 0; p < count; ++p) {
      if (!visit_all) {
        while (bits == 0 && ++word < visit_bits_.size()) bits = visit_bits_[word];
        if (bits == 0) break;
        p = word * 64 + static_cast<size_t>(__builtin_ctzll(bits));
        bits &= bits - 1;
      }
      const State& s = from[p];
      if (!empty && !s.extendable) continue;
      if (pruner_ != nullptr && pruner_->ShouldPrune(s.origin, edge.end, s.score + edge.score)) {
        continue;
      }
      const uint32_t arbiter_value =
          is_prefix() && arbiter_ != nullptr ? arbiter_->Extend(s.arbiter_value, edge) : 0;
      // Every state derived here has this score. A state that the full list
      // refuses changes nothing: the trie walk is skipped.
      probe.score = s.score + edge.score;
      if (to.Refuses(probe)) continue;
      T node{};
      if (!empty && s.depth + length <= std::numeric_limits<uint16_t>::max() &&
          ExtendNode(edge.text, length, s, edge.start, static_cast<int>(p), &node)) {
        State next = Derive(s, edge, static_cast<int>(p), c, arbiter_value);
        next.node = node;
        next.depth = static_cast<uint16_t>(s.depth + length);
        next.extendable = edge.extendable;
        next.last_consuming_vertex = static_cast<int16_t>(edge.end);
        next.last_consuming_index = static_cast<int16_t>(c);
        to.push(next);
        pushed = true;
      }
      if (pass_empty_edges_ && empty) {
        to.push(Derive(s, edge, static_cast<int>(p), c, arbiter_value));
        pushed = true;
      }
      if (pass_repeated_edges_ && !empty) {
        const std::string* last = InputText(s.last_vertex, s.last_index);
        if (last != nullptr && last->size() == static_cast<size_t>(length) &&
            SameBytes(last->data(), edge.text, length)) {
          to.push(Derive(s, edge, static_cast<int>(p), c, arbiter_value));
          pushed = true;
        }
      }
    }
  }

  // A new match starting with this edge.
  T node{};
  if (edge.may_start && (!empty || (edge.start == 0 && pass_empty_edges_)) &&
      (pruner_ == nullptr || !pruner_->ShouldPrune(edge.start, edge.end, edge.score)) &&
      StartNode(empty ? "" : edge.text, length, &node)) {
    State s;
    s.node = node;
    s.score = edge.score;
    s.arbiter_value = is_prefix() && arbiter_ != nullptr ? arbiter_->Start(edge) : 0;
    s.origin = static_cast<int16_t>(edge.start);
    s.input_index = static_cast<int16_t>(c);
    s.depth = static_cast<uint16_t>(length);
    s.weight_sum = static_cast<int16_t>(std::max<int32_t>(
        std::numeric_limits<int16_t>::min(),
        std::min<int32_t>(edge.weight, std::numeric_limits<int16_t>::max())));
    s.edge_count = 1;
    s.extendable = edge.extendable;
    s.last_consuming_vertex = s.last_vertex = static_cast<int16_t>(edge.end);
    s.last_consuming_index = s.last_index = static_cast<int16_t>(c);
    to.push(s);
    pushed = true;
  }

  if (!pushed) inputs.pop_back();
}

template <typename T>
const typename BFSTrieIteratorBase<T>::ScoreOrder& BFSTrieIteratorBase<T>::OrderOf(
    uint32_t vertex) {
  ScoreOrder& order = orders_[vertex];
  if (order.valid) return order;
  const StateList& list = *states_[vertex];
  std::vector<std::pair<float, uint16_t>>& pairs = order_scratch_;
  pairs.clear();
  for (size_t p = 0; p < list.size(); ++p) {
    pairs.emplace_back(ScoreGreater::Key(list[p].score), static_cast<uint16_t>(p));
  }
  std::sort(pairs.begin(), pairs.end(),
            [](const std::pair<float, uint16_t>& a, const std::pair<float, uint16_t>& b) {
              return a.first > b.first;
            });
  order.scores.resize(pairs.size());
  order.positions.resize(pairs.size());
  for (size_t i = 0; i < pairs.size(); ++i) {
    order.scores[i] = pairs[i].first;
    order.positions[i] = pairs[i].second;
  }
  order.valid = true;
  return order;
}

template <typename T>
void BFSTrieIteratorBase<T>::Truncate(uint32_t vertex_count) {
  if (states_.size() > vertex_count) {
    states_.resize(vertex_count);
    inputs_.resize(vertex_count);
    orders_.resize(vertex_count);
  }
  if (closed_.size() > vertex_count) closed_.resize(vertex_count);
  if (current_vertex_ >= 0 && static_cast<uint32_t>(current_vertex_) >= vertex_count) {
    current_vertex_ = -1;
    current_position_ = -1;
  }
}

template <typename T>
bool BFSTrieIteratorBase<T>::Seek(uint32_t vertex) {
  current_vertex_ = -1;
  current_position_ = -1;
  if (vertex >= states_.size() || states_[vertex] == nullptr || states_[vertex]->empty()) {
    return false;
  }
  current_vertex_ = static_cast<int32_t>(vertex);
  ScanFrom(0);
  return !IsDone();
}

template <typename T>
void BFSTrieIteratorBase<T>::Next() {
  if (IsDone()) return;
  AdvanceResult();
  if (IsResultDone()) ScanFrom(current_position_ + 1);
}

template <typename T>
void BFSTrieIteratorBase<T>::ScanFrom(int position) {
  const StateList& list = *states_[current_vertex_];
  for (int p = position; static_cast<size_t>(p) < list.size(); ++p) {
    const State& s = list[p];
    int verdict = 0;
    if (is_prefix() && s.weight_sum >= min_weight_) {
      verdict = arbiter_ == nullptr ? 1
                                    : arbiter_->Accept(s.origin, current_vertex_,
                                                       MakeResultId(current_vertex_, p),
                                                       s.arbiter_value);
    }
    if (CheckResult(s, verdict, current_vertex_, p)) {
      current_position_ = p;
      return;
    }
  }
  current_vertex_ = -1;
  current_position_ = -1;
}

template <typename T>
bool BFSTrieIteratorBase<T>::GetPath(uint32_t result_id,
                                     std::vector<std::pair<uint32_t, int32_t>>* path) {
  int vertex = static_cast<int>(result_id & 0xFFFF);
  const State* s = StateAt(vertex, static_cast<int>(result_id >> 16));
  if (s == nullptr) return false;
  // Written in place: a failed call leaves *path unspecified.
  std::vector<std::pair<uint32_t, int32_t>>& edges = path != nullptr ? *path : path_scratch_;
  edges.clear();
  for (;;) {
    int32_t tag = 0;
    if (static_cast<size_t>(s->input_index) < inputs_[vertex].size() && s->input_index >= 0) {
      tag = inputs_[vertex][s->input_index].tag;
    }
    edges.emplace_back(static_cast<uint32_t>(vertex), tag);
    if (s->previous_vertex < 0) break;
    // Each step goes back to an earlier vertex, so the walk ends.
    if (s->previous_vertex >= vertex) return false;
    vertex = s->previous_vertex;
    s = StateAt(vertex, s->previous_position);
    if (s == nullptr) return false;
  }
  return true;
}

template <typename T>
bool BFSTrieIteratorBase<T>::GetOrigin(uint32_t result_id, int32_t out[2]) {
  const int vertex = static_cast<int>(result_id & 0xFFFF);
  const State* s = StateAt(vertex, static_cast<int>(result_id >> 16));
  if (s == nullptr) return false;
  if (out != nullptr) {
    out[0] = s->origin;
    out[1] = vertex;
  }
  return true;
}

template <typename T>
bool BFSTrieIteratorBase<T>::GetScore(uint32_t result_id, float* score) {
  const State* s = StateAt(static_cast<int>(result_id & 0xFFFF), static_cast<int>(result_id >> 16));
  if (s == nullptr) return false;
  if (score != nullptr) *score = s->score;
  return true;
}

template <typename T>
bool BFSTrieIteratorBase<T>::ReconstructText(const State& state, std::string* text) const {
  std::string& out = text_scratch_;
  // Every byte is written below before the text is handed out.
  out.resize(state.depth);
  size_t remaining = state.depth;
  const State* s = &state;
  // A chain has at most one state per vertex.
  for (uint32_t steps = 0; remaining > 0; ++steps) {
    if (steps > kMaxVertex) return false;
    const std::string* piece = InputText(s->last_consuming_vertex, s->last_consuming_index);
    const size_t length = piece == nullptr ? 0 : piece->size();
    if (length >= remaining) {
      std::memcpy(&out[0], piece->data() + (length - remaining), remaining);
      break;
    }
    if (length > 0) std::memcpy(&out[remaining - length], piece->data(), length);
    remaining -= length;
    if (s->previous_vertex < 0) return false;
    s = StateAt(s->previous_vertex, s->previous_position);
    if (s == nullptr) return false;
  }
  if (text != nullptr) text->assign(out);
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_BFS_TRIE_ITERATOR_BASE_H_
