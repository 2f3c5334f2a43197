#include "quorra/engine/hmm/internal/decoder/input_decoder.h"

#include <algorithm>

#include "base/logging.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr float kNoScore = -10000.0f;

}  // namespace

InputDecoder::InputDecoder() : bulk_delegate_(this), bulk_builder_(&bulk_delegate_) {}

void InputDecoder::SetSetting(const proto::DecoderSetting& setting) {
  Truncate(0);
  lattice_.SetCapacity(setting.input_lattice_max_edges_per_vertex());
  capacity_ = std::min(std::max(setting.input_capacity(), 0), lib::lattice::kMaxVertex);
  bool best_only = false;
  for (const auto& sub : setting.sub_state_decoder()) {
    if (sub.decoder_type() == proto::SubStateDecoderSetting::CONFIDENT_STATE_DECODER) {
      best_only = true;
    }
  }
  bulk_builder_.set_incremental(setting.incremental_bulk_input());
  bulk_builder_.set_best_only(best_only);
}

int InputDecoder::Refuse(int start, int end) const {
  LOG(ERROR) << "Invalid input edge start_vertex: " << start << " end_vertex: " << end
             << " largest: " << lattice_.largest_vertex();
  return -1;
}

int InputDecoder::AddEdgeWithinCapacity(const InputEdge& edge) {
  if (edge.end_vertex > capacity_) return Refuse(edge.start_vertex, edge.end_vertex);
  lattice_.AddEdge(edge);
  return lattice_.largest_vertex();
}

void InputDecoder::EndBulkInput() {
  bulk_builder_.Reset();
  bulk_start_ = -1;
}

int InputDecoder::Append(const std::vector<ScoredInput>& inputs, int mode) {
  EndBulkInput();
  const int from = lattice_.largest_vertex();
  if (inputs.empty()) return from;
  if (from + 1 > capacity_) return Refuse(from, from + 1);
  float best = kNoScore;
  for (const ScoredInput& in : inputs) {
    if (in.score > best) best = in.score;
  }
  const ScoredInput* best_input = nullptr;
  for (const ScoredInput& in : inputs) {
    if (in.score > kNoScore && in.score == best) {
      best_input = &in;
      break;
    }
  }
  for (const ScoredInput& in : inputs) {
    InputEdge edge;
    edge.start_vertex = static_cast<int16_t>(from);
    edge.end_vertex = static_cast<int16_t>(from + 1);
    edge.score = in.score;
    edge.secondary_score = in.secondary_score;
    edge.confident = in.score == best;
    if (edge.confident) {
      edge.confident_string = in.input;
    } else if (best_input != nullptr) {
      edge.confident_string = best_input->input;
    }
    edge.input_type = mode;
    edge.input_string = in.input;
    lattice_.AddEdge(edge);
  }
  return lattice_.largest_vertex();
}

int InputDecoder::AddInputEdge(int start, int end, const ScoredInput& input, int type,
                               bool confident, const std::string* confident_string) {
  EndBulkInput();
  const int largest = lattice_.largest_vertex();
  if (start < 0 || start >= end || (end != largest && end != largest + 1) || end > capacity_) {
    return Refuse(start, end);
  }
  InputEdge edge;
  edge.start_vertex = static_cast<int16_t>(start);
  edge.end_vertex = static_cast<int16_t>(end);
  edge.score = input.score;
  edge.secondary_score = input.score;
  edge.confident = confident;
  if (confident) {
    edge.confident_string = input.input;
  } else if (confident_string != nullptr) {
    edge.confident_string = *confident_string;
  }
  edge.input_type = type;
  edge.input_string = input.input;
  lattice_.AddEdge(edge);
  return lattice_.largest_vertex();
}

bool InputDecoder::BulkInput(const std::vector<ScoredTokenSequence>& sequences,
                             VertexRange* range, int* first_changed) {
  if (range == nullptr) return false;
  const int largest = lattice_.largest_vertex();
  if (range->end != largest) return false;
  const bool open = bulk_start_ >= 0 && range->start == bulk_start_;
  if (range->start != largest && !open) return false;
  if (!open) {
    EndBulkInput();
    bulk_start_ = range->start;
  }
  if (!bulk_builder_.Append(sequences, capacity_ - largest - 1)) return false;
  range->start = bulk_start_;
  range->end = lattice_.largest_vertex();
  if (first_changed != nullptr) *first_changed = first_changed_;
  return true;
}

void InputDecoder::Truncate(int vertex_count) {
  EndBulkInput();
  if (vertex_count < lattice_.vertex_count()) lattice_.Truncate(vertex_count);
}

bool InputDecoder::Prune(const VertexRange& range) {
  const int largest = lattice_.largest_vertex();
  if (range.end != largest) return false;
  const int edge_end = std::min(largest, range.end + 1);
  for (int v = range.start + 1; v < edge_end; ++v) {
    if (!lattice_.IsReachable(v, largest)) lattice_.ClearEdges(v);
  }
  const int last = lattice_.reachability_size() - 1;
  const int reach_end = std::min(range.end + 1, last);
  for (int v = range.start + 1; v < reach_end; ++v) {
    if (!lattice_.IsReachable(v, last)) lattice_.ClearReachability(v);
  }
  return true;
}

void InputDecoder::BulkDelegate::AddTokenEdge(const std::pair<std::string, int>& token,
                                              bool confident, int parent, int node) {
  const int base = decoder_->bulk_start_;
  InputEdge edge;
  edge.start_vertex = static_cast<int16_t>(base + parent);
  edge.end_vertex = static_cast<int16_t>(std::min(base + node, lib::lattice::kNoVertex));
  edge.confident = confident;
  edge.input_type = 1;
  edge.input_string = token.first;
  edge.confident_string = token.first;
  edge.language = token.second;
  decoder_->AddEdgeWithinCapacity(edge);
}

void InputDecoder::BulkDelegate::AddEndEdges(const std::vector<EndRecord>& records,
                                             int kept_nodes) {
  const int base = decoder_->bulk_start_;
  decoder_->first_changed_ = base + kept_nodes;
  const int final_vertex = decoder_->lattice_.largest_vertex() + 1;
  for (const EndRecord& r : records) {
    InputEdge edge;
    edge.start_vertex = static_cast<int16_t>(base + r.end_node);
    edge.end_vertex = static_cast<int16_t>(std::min(final_vertex, lib::lattice::kNoVertex));
    edge.score = r.score;
    edge.secondary_score = r.total_score;
    edge.confident = r.confident;
    edge.input_type = 0;
    decoder_->AddEdgeWithinCapacity(edge);
  }
}

void InputDecoder::BulkDelegate::Truncate(int kept_nodes) {
  const int count = decoder_->bulk_start_ + kept_nodes;
  if (count < decoder_->lattice_.vertex_count()) decoder_->lattice_.Truncate(count);
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
