// The token decoder builds the token lattice from the input lattice: each
// token edge covers a path of input edges and carries one token of the
// token dictionaries with a score. This base holds what every token
// decoder shares: the token lattice, the input path store, expansion of
// tokens, the filter, the recorders and the corrector. Decoders are made
// by class name:
//
//   TokenDecoderBase* decoder = CreateTokenDecoder(
//       setting.token_decoder().token_decoder_name(), &input_lattice, &separators,
//       &second_recorder, &score_recorder, setting.token_decoder());   // null if unknown
//   decoder->SetSelectionTable(&table);
//   decoder->SetSetting(setting);
//   decoder->SetTokenDictionary(&source_manager);
//   decoder->Decode(v);
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_TOKEN_DECODER_BASE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_TOKEN_DECODER_BASE_H_

#include <memory>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/corrector/auto_corrector.h"
#include "quorra/engine/hmm/internal/decoder/least_initial_filter.h"
#include "quorra/engine/hmm/internal/decoder/separator_manager.h"
#include "quorra/engine/hmm/internal/decoder/token_edge.h"
#include "quorra/engine/hmm/internal/decoder/token_selection_table.h"
#include "quorra/engine/hmm/internal/storage/token_dictionary_interface.h"
#include "quorra/engine/hmm/internal/storage/token_expander_interface.h"
#include "quorra/engine/hmm/lib/lattice/lattice_best_path_to_end_recorder.h"
#include "quorra/engine/hmm/proto/setting.pb.h"
#include "util/registration/registerer.h"

namespace quorra {
namespace engine {
namespace hmm {

class TokenExpanderManager;

class TokenDecoderBase : public LatticePathIteratorFactory {
 public:
  // Bits of the token word that the token decoders own.
  static constexpr uint32_t kExpandedBit = 1u << 25;
  static constexpr uint32_t kBulkStartBit = 1u << 26;

  TokenDecoderBase(InputLattice* input, SeparatorManager* separators,
                   LatticeBestPathToEndRecorder* second_score_recorder,
                   LatticeBestPathToEndRecorder* score_recorder,
                   const proto::TokenDecoderSetting& setting);
  ~TokenDecoderBase() override;
  TokenDecoderBase(const TokenDecoderBase&) = delete;
  TokenDecoderBase& operator=(const TokenDecoderBase&) = delete;

  InputPath GetInputPath(const TokenEdge& edge) const override;
  // Rebuilds the token lattice from `start_vertex` to the end of the input;
  // returns `start_vertex`.
  virtual int Decode(int start_vertex) = 0;
  // Forgets everything at and after `vertex`.
  virtual void Truncate(int vertex);
  // Borrowed; without one Decode adds nothing.
  virtual void SetTokenDictionary(TokenDictionaryInterface* dictionary) = 0;
  virtual void SetSelectionTable(TokenSelectionTable* table) = 0;

  void SetSetting(const proto::DecoderSetting& setting);
  // The target token dictionaries, handed on to the corrector.
  void SetTargetTokenDictionaryManager(TokenDictionaryInterface* target);
  void SetTokenExpanderManager(TokenExpanderManager* manager);
  // Takes ownership of an expander iterator (null: none).
  void SetTokenExpanderIterator(TokenExpanderInterface::Iterator* iterator);

  const TokenLattice& token_lattice() const { return token_lattice_; }
  TokenLattice* mutable_token_lattice() { return &token_lattice_; }
  const InputPathStore& input_paths() const { return input_paths_; }
  const AutoCorrector* corrector() const { return corrector_.get(); }

 protected:
  void AddTokenEdge(const TokenEdge& edge);
  // Feeds the recorders an edge that the lattice took.
  void RecordTokenEdge(const TokenEdge& edge);
  bool ExpandTokenEdge(const TokenEdge& edge, std::vector<TokenEdge>* out);
  // AddTokenEdge for each edge in order (those the filter keeps, if there
  // is one); the edges may be moved from.
  void FlushTokenEdges(std::vector<TokenEdge>* edges);
  // Runs the corrector, if any, at `v`.
  void CorrectAt(int v);

  InputLattice* const input_;
  InputPathStore input_paths_;
  SeparatorManager* const separators_;
  TokenLattice token_lattice_;
  TokenDictionaryInterface* dictionary_ = nullptr;
  TokenDictionaryInterface* target_ = nullptr;
  std::unique_ptr<AutoCorrector> corrector_;
  LatticeBestPathToEndRecorder* const second_score_recorder_;
  LatticeBestPathToEndRecorder* const score_recorder_;
  bool record_scores_ = false;
  TokenExpanderInterface::Iterator* expander_ = nullptr;
  std::unique_ptr<TokenEdgeFilter> filter_;
  bool expand_marked_tokens_ = false;
};

using TokenDecoderRegisterer =
    ClassRegisterer<TokenDecoderBase, InputLattice*, SeparatorManager*,
                    LatticeBestPathToEndRecorder*, LatticeBestPathToEndRecorder*,
                    const proto::TokenDecoderSetting&>;

// The decoder registered under `name`, or null (with an ERROR line) when no
// class has that name.
TokenDecoderBase* CreateTokenDecoder(const std::string& name, InputLattice* input,
                                     SeparatorManager* separators,
                                     LatticeBestPathToEndRecorder* second_score_recorder,
                                     LatticeBestPathToEndRecorder* score_recorder,
                                     const proto::TokenDecoderSetting& setting);

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_TOKEN_DECODER_BASE_H_
