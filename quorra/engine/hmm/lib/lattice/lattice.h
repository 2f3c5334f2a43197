// A lattice of scored edges between integer vertices (0 is the start). Each
// end vertex keeps a bounded list of its best edges; per vertex the lattice
// also records from which vertices it is reachable and the smallest start of
// any edge ending there.
//
//   Lattice<InputEdge> lattice(32);
//   lattice.AddEdge(edge);                    // false when refused
//   for (const InputEdge& e : lattice.Edges(v)) ...
//   if (lattice.IsReachable(0, v)) ...
//
// Vertices are 16-bit: 0x7fff stands for "no vertex", so the largest usable
// vertex is 0x7ffe. Edges must be added in order of their end vertex (every
// edge into a vertex before any edge out of it) for reachability to be the
// closure of the edges.
#ifndef QUORRA_ENGINE_HMM_LIB_LATTICE_LATTICE_H_
#define QUORRA_ENGINE_HMM_LIB_LATTICE_LATTICE_H_

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "util/gtl/top_n.h"

namespace quorra {
namespace engine {
namespace lib {
namespace lattice {

constexpr int kNoVertex = 0x7fff;
constexpr int kMaxVertex = 0x7ffe;

// Orders edges by score, higher first. A NaN score ranks below every other.
struct ScoredEdgeComparator {
  template <typename Edge>
  bool operator()(const Edge& a, const Edge& b) const {
    return ScoreBetter(a.score, b.score);
  }
  static bool ScoreBetter(float a, float b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a > b;
  }
};

// The edge limit per vertex as a list can hold it: edge indices are 16-bit,
// so -1 (unbounded) and anything larger become 0x7fff; other negative
// values keep nothing.
inline int ClampEdgeLimit(int limit) {
  if (limit == -1 || limit > 0x7fff) return 0x7fff;
  return limit < 0 ? 0 : limit;
}

// Reachable-from sets, one bit per vertex.
class VertexBitSet {
 public:
  bool Test(int i) const {
    const size_t w = static_cast<size_t>(i) >> 6;
    return i >= 0 && w < words_.size() && ((words_[w] >> (i & 63)) & 1) != 0;
  }
  void Set(int i) {
    const size_t w = static_cast<size_t>(i) >> 6;
    if (w >= words_.size()) words_.resize(w + 1, 0);
    words_[w] |= uint64_t{1} << (i & 63);
  }
  void UnionWith(const VertexBitSet& other) {
    if (other.words_.size() > words_.size()) words_.resize(other.words_.size(), 0);
    for (size_t i = 0; i < other.words_.size(); ++i) words_[i] |= other.words_[i];
  }
  void Clear() { words_.clear(); }

 private:
  std::vector<uint64_t> words_;
};

template <typename Edge, typename Compare = ScoredEdgeComparator, bool kTrackReachability = true>
class Lattice {
 public:
  using edge_type = Edge;
  using EdgeList = gtl::TopN<Edge, Compare>;

  // A view of the kept edges of one vertex, in list order.
  class EdgeRange {
   public:
    EdgeRange() = default;
    explicit EdgeRange(const EdgeList* list) : list_(list) {}
    const Edge* begin() const { return size() == 0 ? nullptr : &(*list_)[0]; }
    const Edge* end() const { return begin() + size(); }
    int size() const { return list_ == nullptr ? 0 : static_cast<int>(list_->size()); }
    bool empty() const { return size() == 0; }
    const Edge& operator[](int i) const { return (*list_)[i]; }

   private:
    const EdgeList* list_ = nullptr;
  };

  explicit Lattice(int limit = 0) : limit_(ClampEdgeLimit(limit)) {}
  Lattice(const Lattice&) = delete;
  Lattice& operator=(const Lattice&) = delete;

  // Empties the lattice and sets the edge limit of lists made from now on.
  void SetCapacity(int limit) {
    Truncate(0);
    limit_ = ClampEdgeLimit(limit);
  }
  int capacity() const { return limit_; }

  // Whether AddEdge takes the edge: 0 <= start < end <= kMaxVertex.
  static bool Valid(const Edge& edge) {
    return edge.start_vertex >= 0 && edge.start_vertex < edge.end_vertex &&
           edge.end_vertex <= kMaxVertex;
  }

  // Refuses (false) an edge whose start is negative or not below its end,
  // or whose end is beyond the largest usable vertex. An accepted edge may
  // still fall out of (or push another out of) its full list.
  bool AddEdge(const Edge& edge) {
    if (!Valid(edge)) return false;
    Track(edge);
    lists_[edge.end_vertex]->push(edge);
    return true;
  }

  // AddEdge for each edge of [first, last) in order, moving from them; the
  // kept edges of a list that was empty move into it once (TopN::PushAll)
  // when all the edges end at one vertex.
  template <typename RandomIt>
  void AddEdges(RandomIt first, RandomIt last) {
    if (first == last) return;
    const int end = first->end_vertex;
    for (RandomIt it = first; it != last; ++it) {
      if (it->end_vertex != end || !Valid(*it)) {
        for (; first != last; ++first) AddEdge(*first);
        return;
      }
    }
    for (RandomIt it = first; it != last; ++it) Track(*it);
    lists_[end]->PushAll(first, last);
  }

  // One more than the largest end vertex added (0 when empty).
  int vertex_count() const { return vertex_count_; }
  // vertex_count() - 1, or 0 when empty.
  int largest_vertex() const { return vertex_count_ > 0 ? vertex_count_ - 1 : 0; }
  bool empty() const { return vertex_count_ == 0; }

  EdgeRange Edges(int v) const {
    if (v < 0 || v >= static_cast<int>(lists_.size())) return EdgeRange();
    return EdgeRange(lists_[v].get());
  }
  int EdgeCount(int v) const { return Edges(v).size(); }
  // An edge for changing fields other than its vertices and score; null when
  // out of range.
  Edge* MutableEdge(int v, int i) {
    if (i < 0 || i >= EdgeCount(v)) return nullptr;
    return &(*lists_[v])[i];
  }

  // Changes the score of one kept edge; its list is rebuilt so that it
  // stays ordered (positions in the list may change), in its own storage:
  // pointers to kept edges stay valid.
  bool SetEdgeScore(int v, int i, float score) {
    if (i < 0 || i >= EdgeCount(v)) return false;
    std::vector<Edge> kept(lists_[v]->begin(), lists_[v]->end());
    kept[i].score = score;
    Refill(v, &kept);
    return true;
  }

  bool IsReachable(int from, int to) const {
    if (to < 0 || to >= static_cast<int>(reachable_from_.size()) || to < from) return false;
    if (from == to) return true;
    return reachable_from_[to].Test(from);
  }
  bool IsDirectPredecessor(int from, int to) const {
    return to >= 0 && to < static_cast<int>(predecessors_.size()) && predecessors_[to].Test(from);
  }
  // The smallest start of an edge ending at `v`, kNoVertex when none.
  int SmallestStart(int v) const {
    if (v < 0 || v >= static_cast<int>(smallest_start_.size())) return kNoVertex;
    return smallest_start_[v];
  }
  // Entries in the reachability table (vertices that ever had an edge in).
  int reachability_size() const { return static_cast<int>(reachable_from_.size()); }

  // Drops every edge list from `vertex_count` on and cuts the reachability
  // tables to that many vertices.
  void Truncate(int vertex_count) {
    if (vertex_count < 0) vertex_count = 0;
    if (vertex_count >= vertex_count_ && vertex_count >= static_cast<int>(lists_.size())) return;
    if (static_cast<int>(lists_.size()) > vertex_count) lists_.resize(vertex_count);
    if (static_cast<int>(reachable_from_.size()) > vertex_count) {
      reachable_from_.resize(vertex_count);
      predecessors_.resize(vertex_count);
      smallest_start_.resize(vertex_count);
    }
    if (vertex_count_ > vertex_count) vertex_count_ = vertex_count;
  }

  // Hands the kept edges of `v` to `reorder(begin, end)` (random-access
  // iterators) to be put in another order in place. Their storage stays, so
  // pointers to kept edges stay valid (though they may then see another
  // edge); the list is no longer a heap afterwards, so later additions
  // still evict its lowest score.
  template <typename Reorder>
  void ReorderEdges(int v, Reorder reorder) {
    if (v < 0 || v >= static_cast<int>(lists_.size()) || lists_[v] == nullptr) return;
    std::vector<Edge> kept(lists_[v]->begin(), lists_[v]->end());
    reorder(kept.begin(), kept.end());
    Refill(v, &kept);
  }

  // Drops the edges of one vertex (the vertex count stays).
  void ClearEdges(int v) {
    if (v >= 0 && v < static_cast<int>(lists_.size())) lists_[v].reset();
  }
  // Forgets the reachability of one vertex.
  void ClearReachability(int v) {
    if (v < 0 || v >= static_cast<int>(reachable_from_.size())) return;
    reachable_from_[v].Clear();
    predecessors_[v].Clear();
    smallest_start_[v] = kNoVertex;
  }

 private:
  // What adding a valid edge records besides its list entry: the list
  // (made when missing), the vertex count and reachability.
  void Track(const Edge& edge) {
    const int start = edge.start_vertex;
    const int end = edge.end_vertex;
    if (static_cast<int>(lists_.size()) <= end) lists_.resize(end + 1);
    if (lists_[end] == nullptr) lists_[end].reset(new EdgeList(limit_));
    if (end >= vertex_count_) vertex_count_ = end + 1;
    if (kTrackReachability) {
      if (static_cast<int>(reachable_from_.size()) <= end) {
        reachable_from_.resize(end + 1);
        predecessors_.resize(end + 1);
        smallest_start_.resize(end + 1, kNoVertex);
      }
      smallest_start_[end] = std::min<int>(smallest_start_[end], start);
      if (!predecessors_[end].Test(start)) {
        reachable_from_[end].UnionWith(reachable_from_[start]);
        reachable_from_[end].Set(start);
        predecessors_[end].Set(start);
      }
    }
  }

  // Puts `kept` (no more than the limit) back into the list of `v` in its
  // order, where the list keeps its edges; a list filled within its limit
  // is in insertion order, not a heap.
  void Refill(int v, std::vector<Edge>* kept) {
    lists_[v]->Reset();
    for (Edge& e : *kept) lists_[v]->push(std::move(e));
  }

  int limit_;
  int vertex_count_ = 0;
  std::vector<std::unique_ptr<EdgeList>> lists_;
  std::vector<VertexBitSet> reachable_from_;
  std::vector<VertexBitSet> predecessors_;
  std::vector<int16_t> smallest_start_;
};

}  // namespace lattice
}  // namespace lib
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_LIB_LATTICE_LATTICE_H_
