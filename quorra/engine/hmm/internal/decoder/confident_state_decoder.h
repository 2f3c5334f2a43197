// Follows the input typed with certainty (token edges whose input was all
// best) and makes, per vertex, at most one confident state (type 7): the
// best dictionary word from the last word separator to the vertex, or, when
// allowed, a literal state of the typed tokens themselves.
//
// Confident states carry synthetic entry ids, (serial + 1) << 14 | the
// dictionary index (0x3fff for a literal); the word's own entry id is kept
// per vertex for its lookups.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_CONFIDENT_STATE_DECODER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_CONFIDENT_STATE_DECODER_H_

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/decoder/state_decoder_base.h"
#include "quorra/engine/hmm/internal/storage/generation_model_interface.h"
#include "quorra/engine/hmm/proto/setting.pb.h"

namespace quorra {
namespace engine {
namespace hmm {

class ConfidentStateDecoder : public StateDecoderBase {
 public:
  static constexpr int kLiteralIndex = 0x3fff;
  static constexpr float kLiteralDictionaryScore = -80.0f;

  ConfidentStateDecoder(const StateDecoderContext* context,
                        const proto::SubStateDecoderSetting& setting);
  ~ConfidentStateDecoder() override;

  bool GetValue(const DecodingState& state, std::string* value) const override;
  bool GetFingerprint(const DecodingState& state, uint16_t* fingerprint) const override;
  // -1 for a literal state.
  int GetDictionaryIndex(const DecodingState& state) const override;
  int GetStateType(const DecodingState& /*state*/) const override { return 7; }

  void DecodeVertex(int vertex) override { DecodeAt(vertex, false); }
  void Decode(int from, int* first_changed) override;
  // Forgets the vertices from max(vertex, 1) on, then (resuming at
  // confident ends) decodes again, in place, the vertices after the last
  // confident one that is kept.
  void Truncate(int vertex) override;
  // After a new model, decoding must start again at vertex 0 or 1.
  void SetGenerationModel(GenerationModelInterface* model) override;

 private:
  // What a vertex keeps between decodes.
  struct VertexInfo {
    int chosen_edge = -1;  // the literal choice: an edge ending here
    float chosen_score = 0.0f;
    int marks = 0;          // initial-marked source tokens on the choice
    uint64_t state_id = 0;  // the confident state made here (0: none)
    uint64_t word_entry = 0;
    bool has_word = false;
  };

  // `kept`: the vertex's record before the truncation that re-decodes it.
  void DecodeAt(int vertex, bool incremental, const VertexInfo* kept = nullptr);
  void DropFrom(int vertex);
  VertexInfo& At(int vertex);
  const VertexInfo* Find(int vertex) const;
  bool IsOneTokenWord(const TokenEdge& edge) const;
  bool OneTokenValue(const TokenEdge& edge, std::string* value) const;
  bool LiteralValue(const DecodingState& state, std::string* value) const;
  uint64_t NextEntryId(int index);
  void ReleaseIterators();
  // Adds the state, or (incremental) overwrites the confident state at its
  // end vertex; false when nothing was placed.
  bool Place(const DecodingState& state, bool incremental);

  const proto::SubStateDecoderSetting setting_;
  GenerationModelInterface* model_ = nullptr;
  GenerationModelInterface::BFSIterator* iterator_ = nullptr;
  mutable GenerationModelInterface::TokenIterator* token_iterator_ = nullptr;
  std::vector<VertexInfo> vertices_;
  std::deque<int> confident_vertices_{0};
  uint64_t serial_ = 0;
  bool model_reset_ = false;
  bool unknown_kind_ = false;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_CONFIDENT_STATE_DECODER_H_
