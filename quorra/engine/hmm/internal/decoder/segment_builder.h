// The segments that the composition and the candidates' read-out show: one
// state of the state lattice (a word with its tokens), or raw input that no
// state covers yet.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_SEGMENT_BUILDER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_SEGMENT_BUILDER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/decoder/decoding_state.h"
#include "quorra/engine/hmm/internal/decoder/token_builder.h"
#include "quorra/engine/hmm/lib/lattice/input_edge.h"

namespace quorra {
namespace engine {
namespace hmm {

class SelectedSegmentLattice;

struct Segment {
  std::vector<Token> tokens;
  // None for raw input.
  const DecodingState* state = nullptr;
  int32_t start_vertex = 0;
  int32_t end_vertex = 0;
  // The selection holds the state.
  bool converted = false;
  bool convertible = false;
  std::string converted_string;
  bool targeted = false;
};

// Makes segments over the current selection; both borrowed.
class SegmentBuilder {
 public:
  SegmentBuilder(const SelectedSegmentLattice* selection, TokenBuilder* token_builder)
      : selection_(selection), token_builder_(token_builder) {}

  // A word: its range, text and tokens, converted when it is selected.
  Segment FromState(const DecodingState& state) const;
  // Raw input: one token over the range.
  Segment FromRange(const VertexRange& range) const;

 private:
  const SelectedSegmentLattice* selection_;
  TokenBuilder* token_builder_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_SEGMENT_BUILDER_H_
