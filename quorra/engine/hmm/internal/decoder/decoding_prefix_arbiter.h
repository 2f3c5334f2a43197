// The prefix arbiters of the best-first dictionary state decoder: they carry
// token counts along the paths of a prefix walk and decide which partial
// matches are offered as completions.
//
// A count word holds, in its low half, the number of tokens of the path and,
// in its high half, the number of those whose input was all best. A prefix
// is accepted when tokens * ratio < best tokens.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_DECODING_PREFIX_ARBITER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_DECODING_PREFIX_ARBITER_H_

#include <cstdint>

#include "quorra/engine/hmm/internal/decoder/token_edge.h"
#include "quorra/engine/hmm/internal/storage/trie_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class NormalDecodingPrefixArbiter : public BFSPrefixArbiterInterface {
 public:
  // Input edges are read back from `token_lattice` by their end vertex and
  // tag (the edge's index in its end vertex's list).
  NormalDecodingPrefixArbiter(const TokenLattice* token_lattice, float ratio)
      : token_lattice_(token_lattice), ratio_(ratio) {}

  virtual bool Check(int vertex, uint32_t counts);
  uint32_t Add(uint32_t counts, const BFSInputEdge& edge) { return counts + Start(edge); }

  bool Accept(int /*origin*/, int vertex, uint32_t /*result_id*/, uint32_t counts) override {
    return Check(vertex, counts);
  }
  uint32_t Extend(uint32_t counts, const BFSInputEdge& edge) override { return Add(counts, edge); }
  // 0x10001 for a token whose input was all best, else 1.
  uint32_t Start(const BFSInputEdge& edge) override;

 protected:
  bool Passes(uint32_t counts) const;
  const TokenLattice* token_lattice() const { return token_lattice_; }

 private:
  const TokenLattice* token_lattice_;
  float ratio_;
};

// The same test, made only at the token lattice's last vertex (one before
// it with `one_early`): prefixes elsewhere are never offered.
class LazyDecodingPrefixArbiter : public NormalDecodingPrefixArbiter {
 public:
  LazyDecodingPrefixArbiter(const TokenLattice* token_lattice, float ratio, bool one_early)
      : NormalDecodingPrefixArbiter(token_lattice, ratio), one_early_(one_early) {}

  bool Check(int vertex, uint32_t counts) override;

 private:
  bool one_early_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_DECODING_PREFIX_ARBITER_H_
