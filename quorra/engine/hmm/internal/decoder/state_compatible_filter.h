// Whether a state agrees with the text the user has already selected: a
// state that starts inside the selection must spell the selected text of
// its range and, where it equals it, end inside the selection too.
//
//   StateCompatibleFilter filter(&selection);
//   if (filter.IsCompatible(state)) shown = filter.GetRemainingString(state);
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_STATE_COMPATIBLE_FILTER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_STATE_COMPATIBLE_FILTER_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "quorra/engine/hmm/internal/decoder/selected_segment_lattice.h"
#include "quorra/engine/hmm/internal/decoder/state_compatible_filter_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class StateCompatibleFilter : public StateCompatibleFilterInterface {
 public:
  // Borrowed; outlives the filter.
  explicit StateCompatibleFilter(const SelectedSegmentLattice* selection)
      : selection_(selection) {}
  StateCompatibleFilter(const StateCompatibleFilter&) = delete;
  StateCompatibleFilter& operator=(const StateCompatibleFilter&) = delete;

  bool IsCompatible(const DecodingState& state) override;
  // The state's text after the selected text it begins with: all of it for
  // a state that starts at or after the selection's end, empty when it
  // does not begin with the selected text.
  std::string GetRemainingString(const DecodingState& state) override;
  // Forgets the selected texts it has put together.
  void Clear() { texts_.clear(); }

 private:
  // The selected segments' text between two vertices, empty when a value
  // cannot be read; cached while the selection stays as it is.
  const std::string& SelectedText(int start, int end);

  const SelectedSegmentLattice* selection_;
  uint64_t generation_ = 0;
  std::map<std::pair<int, int>, std::string> texts_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_STATE_COMPATIBLE_FILTER_H_
