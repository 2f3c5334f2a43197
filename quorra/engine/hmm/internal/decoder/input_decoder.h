// Turns what the user types into the input lattice: every key adds a vertex
// after the current last one with one edge per scored alternative; edges
// may also span several vertices (handwriting, bulk input of gestures).
//
//   InputDecoder decoder;
//   decoder.SetSetting(setting);
//   int last = decoder.Append({{"a", -0.1f, 0}, {"s", -2.3f, 0}}, 0);   // 1
//   decoder.Truncate(0);
//
// Vertices stay within the setting's input capacity (at most 0x7ffe): input
// that would end beyond it is refused.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_INPUT_DECODER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_INPUT_DECODER_H_

#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/decoder/bulk_input_lattice_builder.h"
#include "quorra/engine/hmm/lib/lattice/input_edge.h"
#include "quorra/engine/hmm/proto/setting.pb.h"

namespace quorra {
namespace engine {
namespace hmm {

class InputDecoder {
 public:
  InputDecoder();
  InputDecoder(const InputDecoder&) = delete;
  InputDecoder& operator=(const InputDecoder&) = delete;

  // Empties the lattice and ends any bulk input, then takes the edge limit,
  // the capacity and the bulk-input flags from the setting.
  void SetSetting(const proto::DecoderSetting& setting);

  // One edge per input from the largest vertex to the next one; returns the
  // new largest vertex, or -1 when that would pass the capacity.
  int Append(const std::vector<ScoredInput>& inputs, int mode);
  // The edge (start, end) with end at the largest vertex or the next one;
  // returns the largest vertex after it, or -1 (with an ERROR line) when the
  // range is invalid.
  int AddInputEdge(int start, int end, const ScoredInput& input, int type, bool confident,
                   const std::string* confident_string);
  // Adds gesture results from range->start, which must be the largest
  // vertex or the start of the open bulk input, with range->end the largest
  // vertex. On success `range` covers the bulk input and `first_changed`
  // (when given) is the first vertex whose edges changed.
  bool BulkInput(const std::vector<ScoredTokenSequence>& sequences, VertexRange* range,
                 int* first_changed);

  // Keeps the first `vertex_count` vertices; ends any bulk input.
  void Truncate(int vertex_count);
  // After a selection of `range` ending at the largest vertex, drops the
  // edges inside it that no longer lead to the largest vertex.
  bool Prune(const VertexRange& range);
  // Closes an open bulk input: the next one starts a trie of its own.
  void EndBulkInput();

  const InputLattice& lattice() const { return lattice_; }
  InputLattice* mutable_lattice() { return &lattice_; }
  int largest_vertex() const { return lattice_.largest_vertex(); }
  int vertex_count() const { return lattice_.vertex_count(); }
  int capacity() const { return capacity_; }
  int bulk_start() const { return bulk_start_; }

 private:
  // Makes the bulk builder's edges in this decoder's lattice (a member of
  // its own, since its Truncate counts trie nodes, not vertices).
  class BulkDelegate : public BulkInputLatticeBuilderDelegate {
   public:
    explicit BulkDelegate(InputDecoder* decoder) : decoder_(decoder) {}
    void AddTokenEdge(const std::pair<std::string, int>& token, bool confident, int parent,
                      int node) override;
    void AddEndEdges(const std::vector<EndRecord>& records, int kept_nodes) override;
    void Truncate(int kept_nodes) override;

   private:
    InputDecoder* decoder_;
  };

  // Adds an edge unless it passes the capacity; the largest vertex after
  // it, or -1 (logged).
  int AddEdgeWithinCapacity(const InputEdge& edge);
  // Logs the refusal of (start, end) and returns -1.
  int Refuse(int start, int end) const;

  InputLattice lattice_;
  BulkDelegate bulk_delegate_;
  BulkInputLatticeBuilder bulk_builder_;
  int bulk_start_ = -1;
  int capacity_ = 0;
  int first_changed_ = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_INPUT_DECODER_H_
