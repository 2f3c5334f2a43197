// A backward depth-first walk over the paths of a lattice that end at one
// vertex. An arbiter decides which edge may extend the current path and
// tells when the path matches; a delegate receives the matches.
//
//   LatticePathMatcher<InputLattice, TokenDictionaryIterator*> matcher(&lattice, &delegate,
//                                                                      &arbiter);
//   matcher.Match(v);   // OnBegin, OnMatch per match, OnEnd
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_LATTICE_PATH_MATCHER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_LATTICE_PATH_MATCHER_H_

#include <utility>
#include <vector>

namespace quorra {
namespace engine {
namespace hmm {

template <typename Edge, typename Result>
class LatticeTraverseArbiter {
 public:
  virtual ~LatticeTraverseArbiter() = default;
  // True, with the match in `out`, when the current path matches.
  virtual bool IsMatched(Result* out) = 0;
  // Whether `edge` may extend the current path (and extends it).
  virtual bool Accept(const Edge& edge) = 0;
  // Undoes the last accepted edge.
  virtual void Pop() = 0;
  virtual void Reset() = 0;
};

template <typename LatticeT, typename Result>
class LatticePathMatcher {
 public:
  using Edge = typename LatticeT::edge_type;
  // (end vertex, index in its edge list); the bottom is the latest edge.
  using Stack = std::vector<std::pair<int, int>>;

  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual void OnBegin() {}
    // False ends the walk.
    virtual bool OnMatch(Result match, const Stack& stack) = 0;
    virtual void OnEnd() {}
  };

  LatticePathMatcher(const LatticeT* lattice, Delegate* delegate,
                     LatticeTraverseArbiter<Edge, Result>* arbiter)
      : lattice_(lattice), delegate_(delegate), arbiter_(arbiter) {}

  void Match(int v) {
    if (v < 0 || v >= lattice_->vertex_count()) return;
    delegate_->OnBegin();
    stack_.clear();
    arbiter_->Reset();
    if (PushFirstAccepted(v, 0)) {
      while (!stack_.empty()) {
        Result match;
        if (arbiter_->IsMatched(&match) && !delegate_->OnMatch(match, stack_)) break;
        if (PushFirstAccepted(TopStart(), 0)) continue;
        // Back up to the next sibling that the arbiter accepts.
        bool pushed = false;
        while (!stack_.empty() && !pushed) {
          const std::pair<int, int> top = stack_.back();
          stack_.pop_back();
          arbiter_->Pop();
          pushed = PushFirstAccepted(top.first, top.second + 1);
        }
      }
    }
    delegate_->OnEnd();
  }

 private:
  int TopStart() const {
    const std::pair<int, int>& top = stack_.back();
    return lattice_->Edges(top.first)[top.second].start_vertex;
  }

  bool PushFirstAccepted(int vertex, int from) {
    const auto edges = lattice_->Edges(vertex);
    for (int i = from; i < edges.size(); ++i) {
      if (arbiter_->Accept(edges[i])) {
        stack_.emplace_back(vertex, i);
        return true;
      }
    }
    return false;
  }

  const LatticeT* lattice_;
  Delegate* delegate_;
  LatticeTraverseArbiter<Edge, Result>* arbiter_;
  Stack stack_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_LATTICE_PATH_MATCHER_H_
