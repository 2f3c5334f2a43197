// Turns the token lattice into the state lattice: one DecodingState per
// word that a token path spells, made by the sub state decoders that the
// decoder setting lists, and kept in order per end vertex.
//
//   StateDecoder decoder(&tokens, &conversion, &prediction, &separators, &viterbi,
//                        &selections, &from_start, &state_to_end, &second_to_end);
//   decoder.SetSetting(setting);
//   decoder.SetGenerationModel(&conversion);
//   decoder.Decode(from);
//   decoder.DecodeIncremental(from, &first_changed);
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_STATE_DECODER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_STATE_DECODER_H_

#include <memory>
#include <vector>

#include "quorra/engine/hmm/internal/decoder/decoding_state.h"
#include "quorra/engine/hmm/internal/decoder/state_decoder_base.h"
#include "quorra/engine/hmm/internal/decoder/token_edge.h"
#include "quorra/engine/hmm/proto/setting.pb.h"

namespace quorra {
namespace engine {
namespace hmm {

class StateDecoder {
 public:
  // All borrowed; they outlive the decoder.
  StateDecoder(const TokenLattice* token_lattice, GenerationModelInterface* conversion_model,
               GenerationModelInterface* prediction_model, const SeparatorManager* separators,
               ViterbiDecoder* viterbi_decoder, TokenSelectionTable* selection_table,
               LatticeBestPathFromStartRecorder* from_start_recorder,
               LatticeBestPathToEndRecorder* state_to_end_recorder,
               LatticeBestPathToEndRecorder* second_to_end_recorder);
  ~StateDecoder();
  StateDecoder(const StateDecoder&) = delete;
  StateDecoder& operator=(const StateDecoder&) = delete;

  // Empties the state lattice and rebuilds the sub decoders.
  void SetSetting(const proto::DecoderSetting& setting);
  // Both borrowed; handed to every sub decoder.
  void SetGenerationModel(GenerationModelInterface* model);
  void SetTokenDictionaryManager(TokenDictionaryManager* manager);
  void SetTokenBuilder(TokenBuilder* builder) { context_.token_builder = builder; }

  // Re-decodes every vertex from `from` on.
  void Decode(int from);
  // Lets the sub decoders that work incrementally decode from `from`;
  // `first_changed` receives the first vertex whose states changed
  // (0x7fff: none).
  void DecodeIncremental(int from, int* first_changed);
  // Drops the states ending at `vertex` and after; the state lattice then
  // ends at its last vertex with states.
  void Truncate(int vertex);
  // The same, and the sub decoders forget what they keep from there.
  void Reset(int vertex);

  // The token edges of the state's word, first edge first; false when its
  // path names no live edges.
  bool GetTokenEdges(const DecodingState& state, std::vector<const TokenEdge*>* edges) const;

  // Puts the `count` best states of `vertex` first (confident states before
  // the others, then by estimate); 0 or a count not below the vertex's
  // state count leaves the vertex as it is.
  static void SelectBest(StateLattice* lattice, int vertex, int count);

  const StateLattice& state_lattice() const { return state_lattice_; }
  StateLattice* mutable_state_lattice() { return &state_lattice_; }
  const StatePathStore& path_store() const { return path_store_; }
  StateDecoderContext* context() { return &context_; }
  const std::vector<std::unique_ptr<StateDecoderBase>>& sub_decoders() const {
    return sub_decoders_;
  }

 private:
  // Null (with an ERROR line) for a type it does not know.
  std::unique_ptr<StateDecoderBase> CreateSubDecoder(const proto::SubStateDecoderSetting& setting);
  void SelectBestFrom(int from);

  StateLattice state_lattice_;
  StatePathStore path_store_;
  StateDecoderContext context_;
  std::vector<std::unique_ptr<StateDecoderBase>> sub_decoders_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_STATE_DECODER_H_
