// Whether a state agrees with the text the user has already selected, and
// what of its text lies beyond that selection.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_STATE_COMPATIBLE_FILTER_INTERFACE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_STATE_COMPATIBLE_FILTER_INTERFACE_H_

#include <string>

#include "quorra/engine/hmm/internal/decoder/decoding_state.h"

namespace quorra {
namespace engine {
namespace hmm {

class StateCompatibleFilterInterface {
 public:
  virtual ~StateCompatibleFilterInterface() = default;
  virtual bool IsCompatible(const DecodingState& state) = 0;
  virtual std::string GetRemainingString(const DecodingState& state) = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_STATE_COMPATIBLE_FILTER_INTERFACE_H_
