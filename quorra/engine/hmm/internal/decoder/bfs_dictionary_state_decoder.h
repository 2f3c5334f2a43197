// Finds words by a best-first walk of the generation model fed the token
// lattice vertex by vertex. Besides the words the input spells whole (type
// 2) it yields the words the input has only begun (completions, type 4),
// of which a bounded number per vertex is kept.
//
//   BFSDictionaryStateDecoder decoder(&context, sub_setting);
//   decoder.SetGenerationModel(model);
//   decoder.DecodeVertex(a);   // states ending at a
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_BFS_DICTIONARY_STATE_DECODER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_BFS_DICTIONARY_STATE_DECODER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/decoder/bfs_state_pruners.h"
#include "quorra/engine/hmm/internal/decoder/decoding_prefix_arbiter.h"
#include "quorra/engine/hmm/internal/decoder/state_decoder_base.h"
#include "quorra/engine/hmm/internal/storage/generation_model_interface.h"
#include "quorra/engine/hmm/proto/setting.pb.h"

namespace quorra {
namespace engine {
namespace hmm {

// Bits of DecodingState::second_flags set by the best-first decoders.
constexpr uint8_t kStateWordFlag1 = DecodingState::kSecondWordFlag1;
constexpr uint8_t kStateCleanPath = DecodingState::kSecondCleanPath;
constexpr uint8_t kStateMarkedToken = DecodingState::kSecondMarkedToken;

// What a best-first match's token path tells about a word.
struct TokenPathInfo {
  int start = 0;
  float score = 0.0f;
  bool marked = false;     // a source token with the initial bit
  bool corrected = false;  // an edge made by the corrector
  bool rejected = false;   // an unsure edge that the selections reject
  int path_length = 0;     // input edges under the tokens
  int edit_count = 0;
  bool pruned = false;
  // The token-edge indices, last edge first.
  std::vector<int16_t> entries;
};

// Reads the token path of `match_id`, which ends at `end`, from the walk;
// false (logged) when the walk has no such path or it does not chain
// through the token lattice.
bool ReadTokenPathInfo(GenerationModelInterface::BFSIterator* iterator, uint64_t match_id,
                       const TokenLattice& lattice, TokenSelectionTable* selections, int end,
                       TokenPathInfo* info);

// The key (0) or value (1) walk of `model` with the options of `setting`;
// null for another kind.
GenerationModelInterface::BFSIterator* CreateStateBFSIterator(
    GenerationModelInterface* model, const proto::SubStateDecoderSetting& setting);

// The two flag bytes of a state made from `word` over `path`.
uint8_t WordStateFlags(const WordInfo& word, const TokenPathInfo& path);
uint8_t WordStateSecondFlags(const WordInfo& word, const TokenPathInfo& path);

class BFSDictionaryStateDecoder : public StateDecoderBase, public BFSPrunerFactoryInterface {
 public:
  BFSDictionaryStateDecoder(const StateDecoderContext* context,
                            const proto::SubStateDecoderSetting& setting);
  ~BFSDictionaryStateDecoder() override;

  bool GetValue(const DecodingState& state, std::string* value) const override;
  bool GetFingerprint(const DecodingState& state, uint16_t* fingerprint) const override;
  int GetDictionaryIndex(const DecodingState& state) const override;
  // 2 for words the input spells whole, 4 for completions.
  int GetStateType(const DecodingState& state) const override;

  void DecodeVertex(int vertex) override;
  void Decode(int from, int* first_changed) override;
  void Truncate(int vertex) override;
  void SetGenerationModel(GenerationModelInterface* model) override;
  void SetTokenDictionaryManager(TokenDictionaryManager* manager) override { manager_ = manager; }

  // A BFSPathPruner when the token path beam width is set, else null.
  BFSPrunerInterface* CreatePruner() override;

  // int_31 * 2 as the decoder holds it: completions kept per vertex,
  // negative for all; saturated at the int range.
  int completion_limit() const { return completion_limit_; }
  bool has_prefix_arbiter() const { return prefix_arbiter_ != nullptr; }
  bool has_path_pruner() const { return path_pruner_ != nullptr; }

 private:
  void ReleaseIterator();
  void FeedTokens(int vertex);
  void EmitStates(int vertex);

  const proto::SubStateDecoderSetting setting_;
  const int completion_limit_;
  const bool words_start_at_separators_;
  GenerationModelInterface* model_ = nullptr;
  GenerationModelInterface::BFSIterator* iterator_ = nullptr;
  TokenDictionaryManager* manager_ = nullptr;
  std::unique_ptr<NormalDecodingPrefixArbiter> prefix_arbiter_;
  std::unique_ptr<PathBasedStatePrunerInterface> path_pruner_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_BFS_DICTIONARY_STATE_DECODER_H_
