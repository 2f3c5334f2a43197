// Pruners of the best-first dictionary state decoder.
//
// BFSPathPruner drops partial matches whose score falls more than a beam
// width below the best path seen into the same vertex. A path-based state
// pruner judges a whole word path by its length and its edits.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_BFS_STATE_PRUNERS_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_BFS_STATE_PRUNERS_H_

#include "quorra/engine/hmm/internal/storage/generation_model_interface.h"
#include "quorra/engine/hmm/lib/lattice/lattice_best_path_from_start_recorder.h"

namespace quorra {
namespace engine {
namespace hmm {

class BFSPathPruner : public BFSTruncatablePrunerInterface {
 public:
  explicit BFSPathPruner(float threshold) : threshold_(threshold) {}

  // True when best[origin] + score + threshold < best[end]; otherwise the
  // path is recorded.
  bool ShouldPrune(int origin, int end, float score) override;
  // Forgets the vertices from `vertex` on (the walk that owns the pruner
  // truncates it with itself).
  void Truncate(int vertex) override { best_.Truncate(vertex); }

 private:
  float threshold_;
  LatticeBestPathFromStartRecorder best_;
};

class PathBasedStatePrunerInterface {
 public:
  virtual ~PathBasedStatePrunerInterface() = default;
  // `path_length`: the input edges under the word's tokens; `edit_count`:
  // their corrections.
  virtual bool ShouldPrune(int path_length, int edit_count) const = 0;
};

// Allows no edit in a one-letter word, two in words longer than four
// letters, one otherwise.
class LatinPathBasedStatePruner : public PathBasedStatePrunerInterface {
 public:
  static constexpr const char* kName = "LatinPathBasedStatePruner";
  bool ShouldPrune(int path_length, int edit_count) const override;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_BFS_STATE_PRUNERS_H_
