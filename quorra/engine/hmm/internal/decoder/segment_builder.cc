#include "quorra/engine/hmm/internal/decoder/segment_builder.h"

#include "quorra/engine/hmm/internal/decoder/selected_segment_lattice.h"

namespace quorra {
namespace engine {
namespace hmm {

Segment SegmentBuilder::FromState(const DecodingState& state) const {
  Segment segment;
  segment.state = &state;
  segment.start_vertex = state.start_vertex;
  segment.end_vertex = state.end_vertex;
  segment.convertible = true;
  if (state.provider != nullptr && !state.provider->GetValue(state, &segment.converted_string)) {
    segment.converted_string.clear();
  }
  segment.converted = selection_ != nullptr && selection_->IsSelected(state);
  if (token_builder_ != nullptr) token_builder_->BuildTokens(state, &segment.tokens);
  return segment;
}

Segment SegmentBuilder::FromRange(const VertexRange& range) const {
  Segment segment;
  segment.start_vertex = range.start;
  segment.end_vertex = range.end;
  segment.tokens.resize(1);
  if (token_builder_ != nullptr) {
    token_builder_->BuildFromRange(range, &segment.tokens[0]);
  } else {
    segment.tokens[0].start_vertex = range.start;
    segment.tokens[0].end_vertex = range.end;
  }
  return segment;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
