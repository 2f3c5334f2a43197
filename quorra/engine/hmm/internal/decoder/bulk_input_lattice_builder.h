// Merges the ranked token sequences of one gesture into a prefix trie whose
// nodes are lattice vertices after a start vertex, so that equal leading
// tokens share edges; every sequence ends with an edge to one final vertex
// that carries the sequence's scores. The edges themselves are made by the
// delegate (the input decoder).
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_BULK_INPUT_LATTICE_BUILDER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_BULK_INPUT_LATTICE_BUILDER_H_

#include <string>
#include <utility>
#include <vector>

namespace quorra {
namespace engine {
namespace hmm {

// One gesture result: tokens (text, language id) with two scores.
struct ScoredTokenSequence {
  std::vector<std::pair<std::string, int>> tokens;
  float score = 0.0f;
  float total_score = 0.0f;
};

class BulkInputLatticeBuilderDelegate {
 public:
  // How one sequence ends: its end node, scores and confident flag.
  struct EndRecord {
    int end_node = 0;
    float score = 0.0f;
    float total_score = 0.0f;
    bool confident = false;
  };

  virtual ~BulkInputLatticeBuilderDelegate() = default;
  // The edge from node `parent` to the new node `node` reading `token`.
  virtual void AddTokenEdge(const std::pair<std::string, int>& token, bool confident, int parent,
                            int node) = 0;
  // The edges from each record's end node to one new final vertex; the
  // first `kept_nodes` nodes were there before.
  virtual void AddEndEdges(const std::vector<EndRecord>& records, int kept_nodes) = 0;
  // Cuts the lattice to the first `kept_nodes` nodes.
  virtual void Truncate(int kept_nodes) = 0;
};

class BulkInputLatticeBuilder {
 public:
  explicit BulkInputLatticeBuilder(BulkInputLatticeBuilderDelegate* delegate);

  void set_incremental(bool incremental) { incremental_ = incremental; }
  void set_best_only(bool best_only) { best_only_ = best_only; }

  // The trie back to the root alone.
  void Reset();
  // Adds the sequences; false (nothing changed) when their tokens exceed
  // `capacity`.
  bool Append(const std::vector<ScoredTokenSequence>& sequences, int capacity);

  int node_count() const { return static_cast<int>(nodes_.size()); }

 private:
  struct Node {
    std::string text;
    int language = 26;
    std::vector<int> children;
    int parent = -1;
    bool confident = false;
  };

  // Drops the tail of the previous bulk input; the nodes kept.
  int Prune();

  BulkInputLatticeBuilderDelegate* delegate_;
  std::vector<Node> nodes_;
  std::vector<int> end_nodes_;
  bool incremental_ = false;
  bool best_only_ = false;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_BULK_INPUT_LATTICE_BUILDER_H_
