#include "quorra/engine/hmm/internal/decoder/viterbi_decoder.h"

namespace quorra {
namespace engine {
namespace hmm {

void ViterbiDecoder::Initialize(const lib::viterbi::ViterbiDecoderOptions& options,
                                StateViterbiDelegate* delegate) {
  SetSetting(options, delegate, 0);
}

void ViterbiDecoder::SetSetting(const lib::viterbi::ViterbiDecoderOptions& options,
                                StateViterbiDelegate* delegate, int secondary_best_paths) {
  StateViterbiDecoder::Initialize(options, delegate);
  if (secondary_best_paths == 0) {
    secondary_.reset();
    return;
  }
  if (secondary_ == nullptr) secondary_.reset(new StateViterbiDecoder());
  lib::viterbi::ViterbiDecoderOptions secondary_options = options;
  secondary_options.num_best_paths = secondary_best_paths;
  secondary_->Initialize(secondary_options, delegate);
}

void ViterbiDecoder::OnDelegateChanged() {
  if (secondary_ != nullptr) secondary_->OnDelegateChanged();
  StateViterbiDecoder::OnDelegateChanged();
}

void ViterbiDecoder::Truncate(int vertex) {
  if (secondary_ != nullptr) secondary_->Truncate(vertex);
  StateViterbiDecoder::Truncate(vertex);
}

void ViterbiDecoder::Forward(int from, int to, const DecodingState& state) {
  StateViterbiDecoder::Forward(from, to, state);
  if (secondary_ != nullptr && (state.second_flags & DecodingState::kSecondCleanPath) != 0 &&
      (state.flags & DecodingState::kExact) != 0) {
    secondary_->Forward(from, to, state);
  }
}

void ViterbiDecoder::Finalize(int vertex) {
  StateViterbiDecoder::Finalize(vertex);
  if (secondary_ != nullptr) secondary_->Finalize(vertex);
}

void ViterbiDecoder::ResetAndGetBestPaths(int vertex, std::vector<ScoredStatePath>* out) {
  if (out == nullptr) return;
  out->clear();
  GetBestPaths(vertex, out);
}

void ViterbiDecoder::GetBestPaths(int vertex, std::vector<ScoredStatePath>* out) {
  if (out == nullptr) return;
  if (secondary_ != nullptr) {
    const size_t first = out->size();
    secondary_->GetBestPaths(vertex, out);
    for (size_t i = first; i < out->size(); ++i) (*out)[i].from_secondary = 1;
  }
  StateViterbiDecoder::GetBestPaths(vertex, out);
}

bool ViterbiDecoder::HasStates(int vertex) { return StateViterbiDecoder::HasStates(vertex); }

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
