// The token decoder that searches the token dictionary forward, vertex by
// vertex: every input edge ending at a vertex is fed to the dictionary's
// best-first cursor, which then lists the tokens whose paths end there.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_BFS_TOKEN_DECODER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_BFS_TOKEN_DECODER_H_

#include <cstdint>
#include <utility>
#include <vector>

#include "quorra/engine/hmm/internal/decoder/token_decoder_base.h"

namespace quorra {
namespace engine {
namespace hmm {

class BFSTokenDecoder : public TokenDecoderBase, public BFSPrunerInterface {
 public:
  BFSTokenDecoder(InputLattice* input, SeparatorManager* separators,
                  LatticeBestPathToEndRecorder* second_score_recorder,
                  LatticeBestPathToEndRecorder* score_recorder,
                  const proto::TokenDecoderSetting& setting);
  ~BFSTokenDecoder() override;

  int Decode(int start_vertex) override;
  void Truncate(int vertex) override;
  void SetTokenDictionary(TokenDictionaryInterface* dictionary) override;
  void SetSelectionTable(TokenSelectionTable* table) override { table_ = table; }

  // Prunes nothing, which is why the cursor gets no pruner (a call per
  // state it extends saved): final, so no decoder below changes it.
  bool ShouldPrune(int, int, float) final { return false; }

 protected:
  void Seed(int v);
  void Search(int v);

  TokenDictionaryBFSIterator* iterator_ = nullptr;
  const proto::TokenDecoderSetting setting_;
  TokenSelectionTable* table_ = nullptr;

 private:
  struct PathSummary {
    int start = 0;
    float score = 0.0f;
    float second_score = 0.0f;
    bool all_best = true;
    bool has_bulk = false;
    bool bulk_start = false;
    uint32_t offset = 0;
    uint8_t length = 0;
  };
  // False when the cursor's path does not name live input edges ending at v.
  // With `store` false the path's entries are left out of the input paths
  // (the summary's offset and length are then 0 and the entry count).
  bool BuildSummary(uint64_t node, int v, PathSummary* summary, bool store = true);
  // Lists the tokens ending at v and adds their edges.
  void SearchPlain(int v);
  // The same when no expansion, selection table or filter applies and no
  // edge ends at v yet: the edges go to the lattice without their texts and
  // input paths, which a second pass then reads for the edges kept. False,
  // with the lattice as it was, when the plain way must be taken instead.
  bool SearchKept(int v);
  // A result whose edge waits for its texts and input path.
  struct Pending {
    uint64_t node;
    uint32_t ordinal;  // its place among the vertex's results
  };
  std::vector<Pending> pending_;
  std::vector<std::pair<uint32_t, int>> kept_;  // (ordinal, edge index)

  std::vector<std::pair<int32_t, int32_t>> path_;
  std::vector<int16_t> entries_;
  std::vector<TokenEdge> collected_;
  std::vector<TokenEdge> expanded_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_BFS_TOKEN_DECODER_H_
