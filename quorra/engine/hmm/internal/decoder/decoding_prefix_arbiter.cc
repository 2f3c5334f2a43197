/*
 * Tests a packed pair of token counts against a ratio; the lazy variant first requires the path to
 * stand at one given vertex.
 */
#include "quorra/engine/hmm/internal/decoder/decoding_prefix_arbiter.h"

namespace quorra {
namespace engine {
namespace hmm {

bool NormalDecodingPrefixArbiter::Passes(uint32_t counts) const {
  const float tokens = static_cast<float>(counts & 0xffff);
  const float best = static_cast<float>(counts >> 16);
  return tokens * ratio_ < best;
}

bool NormalDecodingPrefixArbiter::Check(int /*vertex*/, uint32_t counts) { return Passes(counts); }

uint32_t NormalDecodingPrefixArbiter::Start(const BFSInputEdge& edge) {
  const auto edges = token_lattice_->Edges(static_cast<int>(edge.end));
  const int tag = edge.tag;
  if (tag >= 0 && tag < edges.size() && (edges[tag].flags & TokenEdge::kAllBest) != 0) {
    // Added to a count word, this raises both halves at once: two all-best tokens and one other
    // give 0x20003, three tokens of which two are best.
    return 0x10001;
  }
  return 1;
}

bool LazyDecodingPrefixArbiter::Check(int vertex, uint32_t counts) {
  int last = token_lattice()->vertex_count() - 1;
  if (one_early_) --last;
  return vertex == last && Passes(counts);
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
