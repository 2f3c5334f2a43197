// One edge of the token lattice: a token of a token dictionary over a path
// of input edges, and the store of those paths.
//
// A path is kept as the indices of its input edges within their end
// vertex's edge list, last edge first, in the path store of the token's end
// vertex: entry 0 is an edge of list `end_vertex`, entry k + 1 an edge of
// the list of entry k's start vertex. Offsets have 24 bits and lengths 8, so
// a run that does not fit is refused (and its token edge dropped).
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_TOKEN_EDGE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_TOKEN_EDGE_H_

#include <cstdint>
#include <vector>

#include "quorra/engine/hmm/internal/storage/token_dictionary_interface.h"
#include "quorra/engine/hmm/lib/lattice/input_edge.h"
#include "quorra/engine/hmm/lib/lattice/lattice.h"

namespace quorra {
namespace engine {
namespace hmm {

struct TokenEdge {
  static constexpr uint8_t kAllBest = 1 << 0;    // every input edge was confident
  static constexpr uint8_t kCorrected = 1 << 1;  // made by the corrector

  int16_t start_vertex = 0;
  int16_t end_vertex = 0;
  float score = 0.0f;
  TokenInfo token;         // after expansion
  TokenInfo source_token;  // as the dictionary matched it
  uint32_t input_path_offset = 0;  // 24 bits
  uint8_t input_path_length = 0;
  float second_score = 0.0f;
  int16_t correction_count = 0;
  uint8_t flags = 0;
};

using TokenLattice = lib::lattice::Lattice<TokenEdge, lib::lattice::ScoredEdgeComparator, true>;

// Per end vertex of the input lattice, the runs of input-edge indices.
using InputPathStore = std::vector<std::vector<int16_t>>;

constexpr uint32_t kMaxInputPathOffset = (1u << 24) - 1;
constexpr int kMaxInputPathLength = 255;

// Appends `entries` (latest edge first) to the store of `end`; false, with
// nothing stored, when the run's offset or length does not fit.
inline bool AppendInputPath(InputPathStore* store, int end, const std::vector<int16_t>& entries,
                            uint32_t* offset, uint8_t* length) {
  if (end < 0 || end > lib::lattice::kMaxVertex) return false;
  if (entries.size() > static_cast<size_t>(kMaxInputPathLength)) return false;
  if (static_cast<int>(store->size()) <= end) store->resize(end + 1);
  std::vector<int16_t>& run = (*store)[end];
  if (run.size() > kMaxInputPathOffset) return false;
  *offset = static_cast<uint32_t>(run.size());
  *length = static_cast<uint8_t>(entries.size());
  run.insert(run.end(), entries.begin(), entries.end());
  return true;
}

// The input edges of one token edge, latest first.
class InputPath {
 public:
  InputPath() = default;
  InputPath(const InputPathStore* store, const InputLattice* lattice, int end, uint32_t offset,
            int length)
      : store_(store), lattice_(lattice), end_(end), offset_(offset), length_(length) {}

  // The edges, latest first; false (with `out` cut where the path broke)
  // when an entry names no live edge.
  bool GetEdges(std::vector<const InputEdge*>* out) const {
    out->clear();
    if (store_ == nullptr || lattice_ == nullptr) return length_ == 0;
    if (end_ < 0 || end_ >= static_cast<int>(store_->size())) return length_ == 0;
    const std::vector<int16_t>& run = (*store_)[end_];
    if (offset_ + static_cast<size_t>(length_) > run.size()) return false;
    int vertex = end_;
    for (int k = 0; k < length_; ++k) {
      const auto edges = lattice_->Edges(vertex);
      const int index = run[offset_ + k];
      if (index < 0 || index >= edges.size()) return false;
      out->push_back(&edges[index]);
      vertex = edges[index].start_vertex;
    }
    return true;
  }
  int end_vertex() const { return end_; }
  int length() const { return length_; }
  const InputLattice* lattice() const { return lattice_; }

 private:
  const InputPathStore* store_ = nullptr;
  const InputLattice* lattice_ = nullptr;
  int end_ = 0;
  uint32_t offset_ = 0;
  int length_ = 0;
};

// What gives the input path of a token edge (the token decoders).
class LatticePathIteratorFactory {
 public:
  virtual ~LatticePathIteratorFactory() = default;
  virtual InputPath GetInputPath(const TokenEdge& edge) const = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_TOKEN_EDGE_H_
