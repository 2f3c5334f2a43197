// Scores the arcs of the state lattice for the engine's Viterbi search: a
// state's own scores combined with a language model's score of its word in
// its history, by interpolation (mode 0) or by the model alone (mode 1).
//
//   NGramViterbiDecoderDelegate delegate;
//   delegate.SetSetting(decoder_setting);
//   delegate.SetLanguageModel(model);      // borrowed; null for none
//   viterbi.SetSetting(options, &delegate, secondary);
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_NGRAM_VITERBI_DECODER_DELEGATE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_NGRAM_VITERBI_DECODER_DELEGATE_H_

#include <cstdint>
#include <limits>
#include <vector>

#include "quorra/engine/hmm/internal/decoder/decoding_state.h"
#include "quorra/engine/hmm/proto/setting.pb.h"
#include "quorra/engine/lib/viterbi/viterbi_decoder.h"

namespace quorra {
namespace engine {
namespace hmm {

class LanguageModelReaderBase;

class NGramViterbiDecoderDelegate : public lib::viterbi::ViterbiDecoderDelegate<DecodingState> {
 public:
  NGramViterbiDecoderDelegate() = default;
  NGramViterbiDecoderDelegate(const NGramViterbiDecoderDelegate&) = delete;
  NGramViterbiDecoderDelegate& operator=(const NGramViterbiDecoderDelegate&) = delete;

  // The combining mode, the beam size and the interpolation weight (kept
  // within [1e-4, 0.9999]).
  void SetSetting(const proto::DecoderSetting& setting);
  // Borrowed; the caller keeps it alive while it is set. A model of order
  // below 1 counts as none.
  void SetLanguageModel(const LanguageModelReaderBase* model);

  float ScoreTransition(const lib::viterbi::TransitionContext<DecodingState>& context,
                        uint64_t* out_key) override;
  int32_t GetBeamSize(int vertex) override;
  bool IsValidTransition(const lib::viterbi::TransitionContext<DecodingState>& context) override;
  uint64_t GetInitialStateKey() override;
  bool UsesStateKeys() override;
  int32_t GetOrder() override;
  bool UsesAlternateBeam(const DecodingState& state, int to) override;

  int combining_mode() const { return combining_mode_; }
  float weight() const { return weight_; }
  float log_weight() const { return log_weight_; }
  float log_one_minus_weight() const { return log_one_minus_weight_; }
  const LanguageModelReaderBase* language_model() const { return language_model_; }

 private:
  // Mode 1: the dictionary score stands in for the model's unknown-word
  // score.
  void UpdateCorrection();

  int combining_mode_ = 0;
  float weight_ = 0.0f;
  float log_weight_ = -std::numeric_limits<float>::infinity();
  float log_one_minus_weight_ = 0.0f;
  int32_t beam_size_ = 0;
  const LanguageModelReaderBase* language_model_ = nullptr;
  std::vector<const DecodingState*> history_;
  std::vector<int> history_ids_;
  int order_ = 1;
  int default_word_id_ = -1;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_NGRAM_VITERBI_DECODER_DELEGATE_H_
