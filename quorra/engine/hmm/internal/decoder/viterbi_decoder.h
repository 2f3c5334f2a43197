// The engine's Viterbi search over decoding states: the library decoder,
// and optionally a second, independent one beside it for the exact words
// of the states that ask for it (its paths come first, marked as its own).
//
//   ViterbiDecoder decoder;
//   decoder.SetSetting(options, &delegate, secondary_best_paths);
//   decoder.Forward(from, to, state);
//   decoder.Finalize(last);
//   decoder.ResetAndGetBestPaths(last, &paths);
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_VITERBI_DECODER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_VITERBI_DECODER_H_

#include <memory>
#include <vector>

#include "quorra/engine/hmm/internal/decoder/decoding_state.h"
#include "quorra/engine/lib/viterbi/viterbi_decoder.h"

namespace quorra {
namespace engine {
namespace hmm {

using StateViterbiDecoder = lib::viterbi::ViterbiDecoder<DecodingState>;
using StateViterbiDelegate = lib::viterbi::ViterbiDecoderDelegate<DecodingState>;
using ScoredStatePath = lib::viterbi::ScoredPath<DecodingState>;

class ViterbiDecoder : public StateViterbiDecoder {
 public:
  ViterbiDecoder() = default;

  void Initialize(const lib::viterbi::ViterbiDecoderOptions& options,
                  StateViterbiDelegate* delegate) override;
  void OnDelegateChanged() override;
  void Truncate(int vertex) override;
  // The secondary decoder sees only states with a clean path and
  // the exact flag.
  void Forward(int from, int to, const DecodingState& state) override;
  void Finalize(int vertex) override;
  void ResetAndGetBestPaths(int vertex, std::vector<ScoredStatePath>* out) override;
  void GetBestPaths(int vertex, std::vector<ScoredStatePath>* out) override;
  bool HasStates(int vertex) override;

  // Initializes the primary; a non-zero `secondary_best_paths` keeps a
  // secondary decoder with that many best paths, 0 removes it.
  void SetSetting(const lib::viterbi::ViterbiDecoderOptions& options,
                  StateViterbiDelegate* delegate, int secondary_best_paths);

  bool has_secondary() const { return secondary_ != nullptr; }

 private:
  std::unique_ptr<StateViterbiDecoder> secondary_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_VITERBI_DECODER_H_
