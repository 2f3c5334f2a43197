#include "quorra/engine/hmm/internal/decoder/state_compatible_filter.h"

#include <algorithm>
#include <vector>

namespace quorra {
namespace engine {
namespace hmm {
namespace {

bool ReadValue(const DecodingState& state, std::string* value) {
  value->clear();
  return state.provider != nullptr && state.provider->GetValue(state, value);
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

const std::string& StateCompatibleFilter::SelectedText(int start, int end) {
  // A text put together under another selection is stale.
  if (selection_->generation() != generation_) {
    texts_.clear();
    generation_ = selection_->generation();
  }
  auto found = texts_.find({start, end});
  if (found != texts_.end()) return found->second;
  std::string& text = texts_[{start, end}];
  std::vector<const DecodingState*> segments;
  if (!selection_->GetSegmentsBetween({start, end}, &segments)) return text;
  std::string value;
  for (const DecodingState* segment : segments) {
    if (!ReadValue(*segment, &value)) {
      text.clear();
      break;
    }
    text += value;
  }
  return text;
}

bool StateCompatibleFilter::IsCompatible(const DecodingState& state) {
  const int start = state.start_vertex;
  const int end = state.end_vertex;
  const int last = selection_->GetSelectedRange().end;
  if (start == last) return true;
  if (start > last || !selection_->IsSelectable(start, end)) return false;
  const std::string& text = SelectedText(start, std::min(end, last));
  if (text.empty()) return false;
  std::string value;
  if (!ReadValue(state, &value) || !StartsWith(value, text)) return false;
  if (value.size() == text.size()) return end <= last;
  return true;
}

std::string StateCompatibleFilter::GetRemainingString(const DecodingState& state) {
  std::string value;
  if (!ReadValue(state, &value)) return std::string();
  const int start = state.start_vertex;
  const int last = selection_->GetSelectedRange().end;
  if (last <= start) return value;
  const std::string& text = SelectedText(start, std::min<int>(state.end_vertex, last));
  if (!text.empty() && StartsWith(value, text)) return value.substr(text.size());
  return std::string();
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
