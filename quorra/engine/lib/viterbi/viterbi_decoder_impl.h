// The implementation behind ViterbiDecoder<T>; include viterbi_decoder.h.
#ifndef QUORRA_ENGINE_LIB_VITERBI_VITERBI_DECODER_IMPL_H_
#define QUORRA_ENGINE_LIB_VITERBI_VITERBI_DECODER_IMPL_H_

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "base/logging.h"
#include "quorra/engine/lib/viterbi/viterbi_decoder.h"
#include "util/gtl/top_n.h"

namespace quorra {
namespace engine {
namespace lib {
namespace viterbi {

namespace viterbi_internal {

// Vertices are 16-bit in every lattice the decoder serves.
constexpr int kMaxVertex = 0x7ffe;
// List limits as the setting may give them: negative keeps nothing.
inline size_t ClampLimit(int limit) {
  // A negative limit becomes 0 before the cast; cast directly it would wrap to a huge size_t.
  // Larger values are cut to 0x7fff, so 40000 becomes 32767.
  if (limit < 0) return 0;
  return static_cast<size_t>(std::min(limit, 0x7fff));
}

// Ranks NaN below every number and two NaNs as equal. With a plain `a > b`, NaN would seem equal
// to every score at once, which is not the strict weak ordering the sorts below depend on.
inline bool ScoreBetter(float a, float b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a > b;
}

template <typename T>
struct NodeBetter {
  bool operator()(const PathNode<T>& a, const PathNode<T>& b) const {
    return ScoreBetter(a.score, b.score);
  }
};

// Same order as for whole nodes, but through pointers, so GetBestPaths can rank nodes without
// copying them out of the beams.
template <typename T>
struct NodePointerBetter {
  bool operator()(const PathNode<T>* a, const PathNode<T>* b) const {
    return ScoreBetter(a->score, b->score);
  }
};

// Compares the last `length` states of two paths, walking back from the
// nodes themselves; a node without state ends the walk as equal. The order
// of states is that of their addresses.
template <typename T>
int CompareHistory(const PathNode<T>* a, const PathNode<T>* b, int length) {
  // std::less gives a total order even for pointers into different arrays, where the built-in `<`
  // promises none.
  std::less<const T*> less;
  for (int i = 0; i < length; ++i) {
    if (a == nullptr || b == nullptr || a->state == nullptr || b->state == nullptr) return 0;
    if (a->state != b->state) return less(a->state, b->state) ? -1 : 1;
    a = a->previous;
    b = b->previous;
  }
  // A length of 0 or less also ends here, so all nodes then count as having the same history.
  return 0;
}

}  // namespace viterbi_internal

// Keeps two beams per vertex. Forward extends the finalized normal beam of one vertex into a beam
// of a later one, Finalize prunes and orders what is left open, and GetBestPaths follows the
// `previous` pointers back. Those pointers lead into `kept` lists of lower vertices, so a list
// must not change once it has been expanded; the `sorted` flag guards this. Alternate beams are
// never expanded, so their nodes only end paths.
template <typename T>
class ViterbiDecoderImpl {
 public:
  using Node = PathNode<T>;
  using NodeList = gtl::TopN<Node, viterbi_internal::NodeBetter<T>>;

  // Nodes arrive in groups. `pending` holds the best of the group now being pushed and `kept` the
  // best of all closed groups, so one group can fill at most `pending_limit` places. `sorted`
  // means finalized: the beam takes no more nodes.
  struct VertexBeam {
    VertexBeam(size_t pending_limit, size_t kept_limit) : pending(pending_limit), kept(kept_limit) {}
    bool sorted = false;
    NodeList pending;
    NodeList kept;
  };

  // The options are copied, but the delegate is only pointed to and must outlive this object. It
  // is already called from here. Seed() runs while `keyed_` is still false; if the delegate uses
  // keys, OnDelegateChanged() then seeds vertex 0 again with the proper key.
  ViterbiDecoderImpl(const ViterbiDecoderOptions& options, ViterbiDecoderDelegate<T>* delegate)
      : options_(options),
        num_best_paths_(viterbi_internal::ClampLimit(options.num_best_paths)),
        min_beam_size_(options.keep_best_paths_on_prune ? num_best_paths_ : 0),
        delegate_(delegate) {
    Seed();
    OnDelegateChanged();
  }

  // Reads the order and the mode again. An order below 1 counts as 1, which gives a history of 0
  // states. When the mode flips, the initial node is rebuilt, since its key depends on the mode.
  void OnDelegateChanged() {
    order_ = std::max(1, delegate_->GetOrder());
    history_length_ = order_ - 1;
    const bool keyed = delegate_->UsesStateKeys();
    if (keyed != keyed_) {
      keyed_ = keyed;
      if (!normal_.empty()) {
        ClearBeam(normal_[0].get());
        SeedInitialNode();
      }
    }
  }

  // Empties the beams from `vertex` on and reopens them for arcs. Vertex 0 is left alone because
  // it holds the initial node, so 0 and 1 have the same effect. With vertices up to 5 in use,
  // Truncate(3) clears 3 to 5 and leaves 2 as the largest. Nodes point only to lower vertices, so
  // no remaining node refers to a cleared one.
  void Truncate(int vertex) {
    const int first = std::max(vertex, 1);
    const int last = std::min(largest_vertex_, static_cast<int>(normal_.size()) - 1);
    for (int i = first; i <= last; ++i) {
      ClearBeam(normal_[i].get());
      ClearBeam(alternate_[i].get());
    }
    largest_vertex_ = std::min(largest_vertex_, std::max(vertex - 1, 0));
  }

  // Extends all paths at `from` by `element`, whose address is stored, so it must stay in place
  // while the paths are used. The first call that leaves a vertex finalizes its normal beam; arcs
  // into that vertex must therefore come before arcs out of it.
  void Forward(int from, int to, const T& element) {
    if (from >= to || from < 0 || to > viterbi_internal::kMaxVertex) {
      LOG(ERROR) << "Invalid vertex range: " << from << ", " << to;
      return;
    }
    Grow(to);
    VertexBeam* source = normal_[from].get();
    if (!source->sorted) {
      if (options_.beam_width > 0) Prune(source, BestScore(source) - options_.beam_width);
      FinalizeByHistory(source);
    }
    // An empty source is not marked as sorted and can still receive arcs later. Expand also relies
    // on at least one node being there.
    if (source->kept.empty()) return;
    Expand(source, to, element);
    largest_vertex_ = std::max(largest_vertex_, to);
  }

  // Closes the beams of vertices 1 to `vertex` that are still open. Vertex 0 was finalized when it
  // was seeded.
  void Finalize(int vertex) {
    const int last = std::min(vertex, largest_vertex_);
    for (int i = 1; i <= last; ++i) {
      // With nothing in the normal beam to measure by, the alternate beam is
      // pruned by its own best only.
      float threshold = std::numeric_limits<float>::lowest();
      VertexBeam* normal = normal_[i].get();
      if (!normal->sorted) {
        if (options_.beam_width > 0) {
          threshold = BestScore(normal) - options_.beam_width;
          Prune(normal, threshold);
        }
        FinalizeBeam(normal);
      }
      VertexBeam* alternate = alternate_[i].get();
      if (!alternate->sorted) {
        if (options_.beam_width > 0) {
          // The stricter of the two limits counts. With a width of 3, a normal best of -1 and an
          // alternate best of -5, the limits are -4 and -8, so -4 applies and even the best
          // alternate node falls below it.
          Prune(alternate, std::max(BestScore(alternate) - options_.beam_width, threshold));
        }
        FinalizeBeam(alternate);
      }
    }
  }

  // Appends the best paths to `out`, whatever it already holds. Beams that are not finalized are
  // passed over, so Finalize has to come first.
  void GetBestPaths(int vertex, std::vector<ScoredPath<T>>* out) {
    if (out == nullptr || vertex <= 0 || vertex > largest_vertex_) return;
    const VertexBeam* normal = normal_[vertex].get();
    const VertexBeam* alternate = alternate_[vertex].get();
    const size_t a = normal->sorted ? std::min(normal->kept.size(), num_best_paths_) : 0;
    const size_t b = alternate->sorted ? alternate->kept.size() : 0;
    const size_t n = std::min(num_best_paths_, a + b);
    if (n == 0) return;
    // The kept lists are ordered by history or key, not by score, so the best nodes of both beams
    // must be picked out again.
    gtl::TopN<const Node*, viterbi_internal::NodePointerBetter<T>> best(n);
    for (const VertexBeam* beam : {normal, alternate}) {
      if (!beam->sorted) continue;
      for (const Node& node : beam->kept) best.push(&node);
    }
    for (const Node* node : best.Extract()) {
      ScoredPath<T> path;
      path.score = node->score;
      // The initial node has no state and ends the walk, which collects the states last to first;
      // hence the reversal below.
      for (const Node* p = node; p != nullptr && p->state != nullptr; p = p->previous) {
        path.states.push_back(p->state);
      }
      std::reverse(path.states.begin(), path.states.end());
      out->push_back(std::move(path));
    }
  }

  // Looks at the kept lists alone: a node still pending after a single Forward is not seen until
  // Finalize or a later group moves it over.
  bool HasStates(int vertex) const {
    if (vertex <= 0 || vertex > largest_vertex_) return false;
    return !normal_[vertex]->kept.empty() || !alternate_[vertex]->kept.empty();
  }

 private:
  void Seed() {
    normal_.reserve(127);
    alternate_.reserve(127);
    // The initial node is the sole node of vertex 0, so one place is enough. The alternate beam
    // there stays empty and keeps both vectors indexed by vertex.
    normal_.emplace_back(new VertexBeam(1, 1));
    alternate_.emplace_back(new VertexBeam(num_best_paths_, num_best_paths_));
    SeedInitialNode();
  }

  void SeedInitialNode() {
    Node initial;
    initial.key = keyed_ ? delegate_->GetInitialStateKey() : 0;
    Push(normal_[0].get(), initial, true);
    FinalizeByHistory(normal_[0].get());
  }

  // Makes beams for all vertices up to `to`, including those no arc reaches. The delegate is asked
  // for a beam size once per vertex, at creation; Truncate empties a beam but does not replace it.
  void Grow(int to) {
    if (to < static_cast<int>(normal_.size())) return;
    if (static_cast<size_t>(to) >= normal_.capacity()) {
      normal_.reserve(to + 127);
      alternate_.reserve(to + 127);
    }
    for (int i = static_cast<int>(normal_.size()); i <= to; ++i) {
      normal_.emplace_back(
          new VertexBeam(num_best_paths_, viterbi_internal::ClampLimit(delegate_->GetBeamSize(i))));
      alternate_.emplace_back(new VertexBeam(num_best_paths_, num_best_paths_));
    }
  }

  static void ClearBeam(VertexBeam* beam) {
    beam->pending.Reset();
    beam->kept.Reset();
    beam->sorted = false;
  }

  // Closes the current group. It must run before anything reads or trims `kept`, or the last group
  // would be missed.
  static void Merge(VertexBeam* beam) {
    for (const Node& node : beam->pending) beam->kept.push(node);
    beam->pending.Reset();
  }

  // Pushes `node`; a new group first moves the previous group's survivors
  // into the kept list.
  static void Push(VertexBeam* beam, const Node& node, bool new_group) {
    if (new_group) Merge(beam);
    beam->pending.push(node);
  }

  // Returns the lowest float for an empty beam. NaN scores never compare greater and so never
  // become the best.
  static float BestScore(VertexBeam* beam) {
    Merge(beam);
    float best = std::numeric_limits<float>::lowest();
    for (const Node& node : beam->kept) {
      if (node.score > best) best = node.score;
    }
    return best;
  }

  // Drops the lowest nodes below `threshold` (NaN counts as below), down to
  // the minimum beam size.
  void Prune(VertexBeam* beam, float threshold) {
    Merge(beam);
    // The negated `>=` is what makes NaN count as below the threshold.
    while (beam->kept.size() > min_beam_size_ && !(beam->kept.peek_bottom().score >= threshold)) {
      beam->kept.pop_bottom();
    }
  }

  void FinalizeBeam(VertexBeam* beam) {
    if (keyed_) {
      FinalizeByKey(beam);
    } else {
      FinalizeByHistory(beam);
    }
  }

  // Puts nodes with the same history side by side, best first within each run. Since the
  // comparison starts at the latest state, nodes that share only a shorter history are neighbours
  // too, which lets Expand find its groups by comparing neighbours. An empty beam stays open.
  void FinalizeByHistory(VertexBeam* beam) {
    Merge(beam);
    if (beam->kept.empty()) return;
    beam->kept.Sort();
    const int length = history_length_;
    std::stable_sort(beam->kept.begin(), beam->kept.end(), [length](const Node& a, const Node& b) {
      const int c = viterbi_internal::CompareHistory(&a, &b, length);
      if (c != 0) return c < 0;
      return viterbi_internal::ScoreBetter(a.score, b.score);
    });
    beam->sorted = true;
  }

  // The counterpart for state keys: equal keys become neighbours, with the best score first.
  void FinalizeByKey(VertexBeam* beam) {
    Merge(beam);
    if (beam->kept.empty()) return;
    beam->kept.Sort();
    std::stable_sort(beam->kept.begin(), beam->kept.end(), [](const Node& a, const Node& b) {
      if (a.key != b.key) return a.key < b.key;
      return viterbi_internal::ScoreBetter(a.score, b.score);
    });
    beam->sorted = true;
  }

  // Pushes one new node per source node with a valid transition. Neighbours with the same key or
  // history share one answer from the delegate, unless just one best path is wanted, when each
  // source is asked about separately.
  void Expand(VertexBeam* source, int to, const T& element) {
    VertexBeam* target = delegate_->UsesAlternateBeam(element, to) ? alternate_[to].get()
                                                                   : normal_[to].get();
    if (target->sorted) return;
    auto it = source->kept.begin();
    const auto end = source->kept.end();
    Node node;
    node.state = &element;
    node.previous = &*it;
    TransitionContext<T> context;
    context.order = order_;
    // The context points at the local node, so the later changes of `node.previous` reach the
    // delegate without setting the context again.
    context.node = &node;
    context.source_key = keyed_ ? it->key : 0;

    // The source for which `valid` and `transition` were last worked out; the answer is reused
    // while later sources match it.
    const Node* computed_for = &*it;
    bool valid = delegate_->IsValidTransition(context);
    float transition = 0.0f;
    uint64_t successor_key = 0;
    bool pushed = false;
    uint64_t pushed_key = 0;
    // The last source pushed in history mode. With order 3, sources whose latest state differs
    // open separate groups. With order 2 the compared length is 0, so all sources of one element
    // form one group: of five nodes, only the best two survive when two paths are wanted.
    const Node* group_source = nullptr;
    if (valid) {
      transition = delegate_->ScoreTransition(context, keyed_ ? &node.key : nullptr);
      successor_key = node.key;
      node.score = it->score + transition + options_.step_penalty;
      Push(target, node, true);
      pushed = true;
      pushed_key = node.key;
      group_source = &*it;
    }
    for (++it; it != end; ++it) {
      const Node* s = &*it;
      node.previous = s;
      node.key = 0;
      if (keyed_) {
        if (num_best_paths_ == 1 || s->key != computed_for->key) {
          context.source_key = s->key;
          computed_for = s;
          valid = delegate_->IsValidTransition(context);
          if (valid) {
            transition = delegate_->ScoreTransition(context, &node.key);
            successor_key = node.key;
          }
        } else {
          // The delegate is not called for a matching source, so the key it gave for the first one
          // is carried over.
          node.key = successor_key;
        }
        if (!valid) continue;
        node.score = transition + s->score + options_.step_penalty;
        const bool new_group = node.key != (pushed ? pushed_key : 0);
        Push(target, node, new_group);
        pushed = true;
        pushed_key = node.key;
      } else {
        if (num_best_paths_ == 1 ||
            viterbi_internal::CompareHistory(s, computed_for, history_length_) != 0) {
          computed_for = s;
          valid = delegate_->IsValidTransition(context);
          if (valid) transition = delegate_->ScoreTransition(context, nullptr);
        }
        if (!valid) continue;
        node.score = transition + s->score + options_.step_penalty;
        // The new node's history is this element and the source's last
        // order - 2 states.
        const bool new_group =
            group_source == nullptr ||
            viterbi_internal::CompareHistory(s, group_source, history_length_ - 1) != 0;
        Push(target, node, new_group);
        group_source = s;
      }
    }
  }

  const ViterbiDecoderOptions options_;
  const size_t num_best_paths_;
  // Pruning never goes below this many nodes. It is initialized from `num_best_paths_`, which must
  // stay declared before it.
  const size_t min_beam_size_;
  ViterbiDecoderDelegate<T>* const delegate_;
  int order_ = 1;
  // Order minus one: the number of latest states that decide how the next transition scores.
  int history_length_ = 0;
  bool keyed_ = false;
  std::vector<std::unique_ptr<VertexBeam>> normal_;
  std::vector<std::unique_ptr<VertexBeam>> alternate_;
  // The highest vertex a Forward with a nonempty source has led to. Beams may exist above it, but
  // they are empty.
  int largest_vertex_ = 0;
};

template <typename T>
ViterbiDecoder<T>::ViterbiDecoder() = default;

template <typename T>
ViterbiDecoder<T>::~ViterbiDecoder() = default;

// Drops any earlier decoder with its paths first. Without a positive path count or a delegate
// there is no implementation, and the other methods then do nothing or return false.
template <typename T>
void ViterbiDecoder<T>::Initialize(const ViterbiDecoderOptions& options,
                                   ViterbiDecoderDelegate<T>* delegate) {
  impl_.reset();
  if (options.num_best_paths <= 0 || delegate == nullptr) return;
  impl_.reset(new ViterbiDecoderImpl<T>(options, delegate));
}

template <typename T>
void ViterbiDecoder<T>::OnDelegateChanged() {
  if (impl_ != nullptr) impl_->OnDelegateChanged();
}

template <typename T>
void ViterbiDecoder<T>::Truncate(int vertex) {
  if (impl_ != nullptr) impl_->Truncate(vertex);
}

template <typename T>
void ViterbiDecoder<T>::Forward(int from, int to, const T& element) {
  if (impl_ != nullptr) impl_->Forward(from, to, element);
}

template <typename T>
void ViterbiDecoder<T>::Finalize(int vertex) {
  if (impl_ != nullptr) impl_->Finalize(vertex);
}

// Clears `out` even when there is no implementation, so old results never remain.
template <typename T>
void ViterbiDecoder<T>::ResetAndGetBestPaths(int vertex, std::vector<ScoredPath<T>>* out) {
  if (out == nullptr) return;
  out->clear();
  GetBestPaths(vertex, out);
}

template <typename T>
void ViterbiDecoder<T>::GetBestPaths(int vertex, std::vector<ScoredPath<T>>* out) {
  if (impl_ != nullptr) impl_->GetBestPaths(vertex, out);
}

template <typename T>
bool ViterbiDecoder<T>::HasStates(int vertex) {
  return impl_ != nullptr && impl_->HasStates(vertex);
}

}  // namespace viterbi
}  // namespace lib
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_LIB_VITERBI_VITERBI_DECODER_IMPL_H_
