// One edge of the input lattice: what the user typed (or what a gesture or
// bulk input produced) between two input vertices, with its scores.
#ifndef QUORRA_ENGINE_HMM_LIB_LATTICE_INPUT_EDGE_H_
#define QUORRA_ENGINE_HMM_LIB_LATTICE_INPUT_EDGE_H_

#include <cstdint>
#include <string>

#include "quorra/engine/hmm/lib/lattice/lattice.h"

namespace quorra {
namespace engine {
namespace hmm {

struct InputEdge {
  int16_t start_vertex = 0;
  int16_t end_vertex = 0;
  float score = 0.0f;
  // The input's second value for keys, the score again for single edges, a
  // sequence's total score on the end edges of bulk input.
  float secondary_score = 0.0f;
  // This edge's input is the confident (best) choice at its position.
  bool confident = false;
  // The mode of Append, the type of AddInputEdge, 1 for token edges and 0
  // for end edges of bulk input.
  int32_t input_type = 0;
  std::string input_string;
  std::string confident_string;
  int32_t token_id = -1;
  int32_t language = 26;  // UNKNOWN_LANGUAGE unless bulk input gives one

  // Input edges carry no token category.
  int32_t category() const { return -1; }
};

// One scored alternative of a key or an edge, as the application passes it.
struct ScoredInput {
  std::string input;
  float score = 0.0f;
  float secondary_score = 0.0f;
};

// A range of input vertices.
struct VertexRange {
  int start = 0;
  int end = 0;
};

using InputLattice = lib::lattice::Lattice<InputEdge, lib::lattice::ScoredEdgeComparator, true>;

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_LIB_LATTICE_INPUT_EDGE_H_
