// A sub state decoder: one way of turning token paths into word states
// (dictionary words, best-first words and completions, confident words,
// completions of the word being typed). The state decoder owns several and
// hands each the shared context it decodes into.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_STATE_DECODER_BASE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_STATE_DECODER_BASE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/decoder/decoding_state.h"
#include "quorra/engine/hmm/internal/decoder/token_edge.h"
#include "quorra/engine/hmm/lib/lattice/lattice.h"

namespace quorra {
namespace engine {
namespace hmm {

class GenerationModelInterface;
class LatticeBestPathFromStartRecorder;
class LatticeBestPathToEndRecorder;
class SeparatorManager;
class TokenBuilder;
class TokenDictionaryManager;
class TokenSelectionTable;
class ViterbiDecoder;

// The state lattice: states grouped by end vertex, each list bounded.
using StateLattice = lib::lattice::Lattice<DecodingState, lib::lattice::ScoredEdgeComparator, true>;

// Per end vertex of the state lattice, the runs of token-edge indices of the
// states' words, last edge first (as the input path store of token edges).
using StatePathStore = std::vector<std::vector<int16_t>>;

// What the state decoder shares with its sub decoders; every pointer is
// borrowed and outlives the sub decoders.
struct StateDecoderContext {
  const TokenLattice* token_lattice = nullptr;
  const SeparatorManager* separators = nullptr;
  TokenSelectionTable* selection_table = nullptr;
  ViterbiDecoder* viterbi_decoder = nullptr;
  LatticeBestPathFromStartRecorder* from_start_recorder = nullptr;
  LatticeBestPathToEndRecorder* state_to_end_recorder = nullptr;
  LatticeBestPathToEndRecorder* second_to_end_recorder = nullptr;
  // Set after construction (the token builder needs the state decoder);
  // sub decoders read it when they use it.
  TokenBuilder* token_builder = nullptr;
  TokenDictionaryManager* token_dictionary_manager = nullptr;
  GenerationModelInterface* conversion_model = nullptr;
  GenerationModelInterface* prediction_model = nullptr;
  StateLattice* state_lattice = nullptr;
  StatePathStore* path_store = nullptr;

  // From the decoder setting.
  int32_t max_changed_tokens = 0;
  int32_t state_best_count = 0;
  int32_t int_31 = -1;            // completions kept (-1: all)
  float float_21 = 0.0f;          // bonus of paths with a marked source token
  float word_penalty = 0.0f;
  float token_path_beam_width = 0.0f;
  bool words_start_at_separators = false;
  bool flag_43 = false;
  bool flag_56 = false;
  bool flag_60 = false;
  bool flag_12 = false;
};

// Appends `entries` (last token edge first) to the path store of `end`;
// false, with nothing stored, when the run's offset (24 bits) or length
// (8 bits) does not fit. `path` receives offset | length << 24.
inline bool AppendStatePath(StatePathStore* store, int end, const std::vector<int16_t>& entries,
                            uint32_t* path) {
  if (end < 0 || end > lib::lattice::kMaxVertex) return false;
  if (entries.size() > 255) return false;
  if (static_cast<int>(store->size()) <= end) store->resize(end + 1);
  std::vector<int16_t>& run = (*store)[end];
  if (run.size() > (1u << 24) - 1) return false;
  *path = static_cast<uint32_t>(run.size()) | static_cast<uint32_t>(entries.size()) << 24;
  run.insert(run.end(), entries.begin(), entries.end());
  return true;
}
inline uint32_t StatePathOffset(uint32_t path) { return path & 0xffffff; }
inline int StatePathLength(uint32_t path) { return static_cast<int>(path >> 24); }

class StateDecoderBase : public StateInfoProviderInterface {
 public:
  explicit StateDecoderBase(const StateDecoderContext* context) : context_(context) {}
  ~StateDecoderBase() override = default;
  StateDecoderBase(const StateDecoderBase&) = delete;
  StateDecoderBase& operator=(const StateDecoderBase&) = delete;

  // Makes the states that end at `vertex`.
  virtual void DecodeVertex(int vertex) = 0;
  // Incremental decoding from `from`; `first_changed` receives the first
  // vertex whose states changed (0x7fff: none).
  virtual void Decode(int from, int* first_changed) = 0;
  // Forgets what the decoder keeps at and after `vertex`.
  virtual void Truncate(int vertex) = 0;
  // Borrowed; null detaches.
  virtual void SetGenerationModel(GenerationModelInterface* model) = 0;
  virtual void SetTokenDictionaryManager(TokenDictionaryManager* /*manager*/) {}

 protected:
  const StateDecoderContext* context() const { return context_; }

 private:
  const StateDecoderContext* context_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_STATE_DECODER_BASE_H_
