// A generic, lattice-shaped beam search. Vertices are numbered from 0 (the
// start); the caller announces one arc at a time (an element of type T from
// vertex `from` to vertex `to`), and the decoder extends every surviving
// path that ends at `from` by it into the beams of `to`. Scoring is the
// delegate's.
//
//   ViterbiDecoder<State> decoder;
//   decoder.Initialize(options, &delegate);
//   decoder.Truncate(v);                                  // re-decode from v
//   for (each arc, in increasing `from`) decoder.Forward(from, to, state);
//   decoder.Finalize(last);
//   decoder.ResetAndGetBestPaths(last, &paths);           // best first
//
// Elements are borrowed: they must stay alive and unmoved until the decoder
// is truncated below them or initialized again.
#ifndef QUORRA_ENGINE_LIB_VITERBI_VITERBI_DECODER_H_
#define QUORRA_ENGINE_LIB_VITERBI_VITERBI_DECODER_H_

#include <cstdint>
#include <memory>
#include <vector>

namespace quorra {
namespace engine {
namespace lib {
namespace viterbi {

struct ViterbiDecoderOptions {
  // Survivors per recombination group and paths GetBestPaths returns; 0 (or
  // less) leaves the decoder without an implementation.
  int32_t num_best_paths = 0;
  // Added to the score of every arc.
  float step_penalty = 0.0f;
  // Beams are pruned to scores above (best - beam_width); 0 or less: never.
  float beam_width = 0.0f;
  // Pruning never takes a beam below num_best_paths nodes.
  bool keep_best_paths_on_prune = false;
};

// One survivor: the element that reached it and the node it extended.
template <typename T>
struct PathNode {
  const T* state = nullptr;  // null in the initial node
  const PathNode* previous = nullptr;
  float score = 0.0f;
  uint64_t key = 0;  // the delegate's state key; 0 when not keyed
};

template <typename T>
struct ScoredPath {
  float score = 0.0f;
  int32_t from_secondary = 0;
  // From the first element after the start vertex to the last.
  std::vector<const T*> states;
};

// What the delegate sees for one candidate arc: `node` is the node being
// built (its state the new element, its previous the node extended).
template <typename T>
struct TransitionContext {
  int32_t order = 1;
  PathNode<T>* node = nullptr;
  uint64_t source_key = 0;
};

template <typename T>
class ViterbiDecoderDelegate {
 public:
  virtual ~ViterbiDecoderDelegate() = default;
  // In keyed mode `out_key` receives the successor's state key; else null.
  virtual float ScoreTransition(const TransitionContext<T>& context, uint64_t* out_key) = 0;
  // The kept-list limit of the normal beam of `vertex`.
  virtual int32_t GetBeamSize(int vertex) = 0;
  virtual bool IsValidTransition(const TransitionContext<T>& context) = 0;
  virtual uint64_t GetInitialStateKey() = 0;
  virtual bool UsesStateKeys() = 0;
  virtual int32_t GetOrder() = 0;
  // True sends the arc into the alternate beam of `to`.
  virtual bool UsesAlternateBeam(const T& element, int to) = 0;
};

template <typename T>
class ViterbiDecoderImpl;

template <typename T>
class ViterbiDecoder {
 public:
  ViterbiDecoder();
  virtual ~ViterbiDecoder();
  ViterbiDecoder(const ViterbiDecoder&) = delete;
  ViterbiDecoder& operator=(const ViterbiDecoder&) = delete;

  // Discards everything; without best paths (or a delegate) the decoder has
  // no implementation and every operation does nothing.
  virtual void Initialize(const ViterbiDecoderOptions& options, ViterbiDecoderDelegate<T>* delegate);
  // Re-reads the order and the keying from the delegate.
  virtual void OnDelegateChanged();
  // Returns the vertices from `vertex` on to their empty state.
  virtual void Truncate(int vertex);
  // Extends the paths ending at `from` by `element` into `to`; an invalid
  // range is logged and ignored.
  virtual void Forward(int from, int to, const T& element);
  // Finalizes the beams of vertices 1 .. vertex.
  virtual void Finalize(int vertex);
  virtual void ResetAndGetBestPaths(int vertex, std::vector<ScoredPath<T>>* out);
  // Appends the best paths ending at `vertex`, best first.
  virtual void GetBestPaths(int vertex, std::vector<ScoredPath<T>>* out);
  // Whether a finalized beam of `vertex` (never 0) holds paths.
  virtual bool HasStates(int vertex);

  bool has_implementation() const { return impl_ != nullptr; }

 private:
  std::unique_ptr<ViterbiDecoderImpl<T>> impl_;
};

}  // namespace viterbi
}  // namespace lib
}  // namespace engine
}  // namespace quorra

#include "quorra/engine/lib/viterbi/viterbi_decoder_impl.h"

#endif  // QUORRA_ENGINE_LIB_VITERBI_VITERBI_DECODER_H_
