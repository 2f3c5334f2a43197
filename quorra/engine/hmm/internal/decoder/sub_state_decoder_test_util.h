// Test fixture of the sub state decoders: a hand-built token lattice with
// the state lattice, path store and recorders the state decoder shares, over
// an in-memory generation model.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_SUB_STATE_DECODER_TEST_UTIL_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_SUB_STATE_DECODER_TEST_UTIL_H_

#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/decoder/separator_manager.h"
#include "quorra/engine/hmm/internal/decoder/state_decoder_base.h"
#include "quorra/engine/hmm/internal/decoder/token_selection_table.h"
#include "quorra/engine/hmm/lib/lattice/lattice_best_path_from_start_recorder.h"
#include "quorra/engine/hmm/lib/lattice/lattice_best_path_to_end_recorder.h"
#include "testing/fake_generation_model.h"

namespace quorra {
namespace engine {
namespace hmm {

struct SubStateDecoderHarness {
  TokenLattice tokens{64};
  SeparatorManager separators;
  TokenSelectionTable selections{&tokens};
  LatticeBestPathFromStartRecorder from_start;
  LatticeBestPathToEndRecorder to_end;
  StateLattice states{64};
  StatePathStore paths;
  testing_util::FakeGenerationModel model;
  StateDecoderContext context;

  SubStateDecoderHarness() {
    to_end.SetCapacity(64);
    context.token_lattice = &tokens;
    context.separators = &separators;
    context.selection_table = &selections;
    context.from_start_recorder = &from_start;
    context.state_to_end_recorder = &to_end;
    context.state_lattice = &states;
    context.path_store = &paths;
    context.conversion_model = &model;
    context.prediction_model = &model;
  }

  // A token edge whose output and source token are `text` with `id`; the
  // index of the edge in its end vertex's list.
  int AddToken(int start, int end, const std::string& text, float score,
               uint8_t flags = TokenEdge::kAllBest, uint32_t id = 1, int path_length = 1,
               int edits = 0) {
    TokenEdge edge;
    edge.start_vertex = static_cast<int16_t>(start);
    edge.end_vertex = static_cast<int16_t>(end);
    edge.score = score;
    edge.token.text = text;
    edge.token.id = id;
    edge.source_token = edge.token;
    edge.input_path_length = static_cast<uint8_t>(path_length);
    edge.correction_count = static_cast<int16_t>(edits);
    edge.flags = flags;
    const int index = tokens.EdgeCount(end);
    tokens.AddEdge(edge);
    return index;
  }

  // The states at `vertex` whose value the decoder renders, in list order.
  std::vector<std::string> Values(int vertex) const {
    std::vector<std::string> out;
    for (const DecodingState& s : states.Edges(vertex)) {
      std::string v;
      out.push_back(s.provider->GetValue(s, &v) ? v : "?");
    }
    return out;
  }

  // The texts of a state's token edges, in input order ("" when its run
  // does not chain).
  std::string PathText(const DecodingState& state) const {
    const std::vector<int16_t>& run = paths.at(state.end_vertex);
    std::string text;
    int vertex = state.end_vertex;
    for (int i = 0; i < StatePathLength(state.path); ++i) {
      const auto edges = tokens.Edges(vertex);
      const int index = run.at(StatePathOffset(state.path) + i);
      if (index < 0 || index >= edges.size()) return "";
      text = edges[index].token.text + text;
      vertex = edges[index].start_vertex;
    }
    return vertex == state.start_vertex ? text : "";
  }
};

inline WordInfo Info(float dictionary_score, uint32_t flags = 0, float base = 0.0f) {
  WordInfo info;
  info.dictionary_score = dictionary_score;
  info.flags = flags;
  info.base_score = base;
  info.starts_at_boundary = false;
  return info;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_SUB_STATE_DECODER_TEST_UTIL_H_
