// The static language model of a language: a read-only region of a file (or
// of memory) holding a LOUDS-encoded n-gram model, read in place.
//
// Layout (little-endian; every piece starts on a multiple of 8 bytes from
// the region start; vectors and bit vectors in marisa-trie's own layout):
//   1. u32 magic 0xEFA31CB9, 4 padding bytes
//   2. vector of bytes: the serialized LoudsLmParams (empty: the defaults)
//   3. lexicon byte trie: louds bits, labels, terminal bits, u8 values,
//      u8 explicit-terminals flag + 7 padding bytes
//   4. lexicon vocabulary: term-id flags, prefix flags, u8 prefix values,
//      u8 has-prefix flag + 7, f32 quantizer maximum + 4, u32 term-id
//      limit + 4
//   5. n-gram trie of u16 term ids, laid out as 3
//   6. u32 order + 4 padding bytes
//   7. only with LoudsLmParams.has_backoffs: backoff flags, u8 backoffs
// Bytes after the last piece are ignored.
//
// In the n-gram trie the root's children are the unigrams of every term id
// from 0 upward, so term id t is node t + 1; unigram values and unigram
// backoffs are indexed by the term id. Values are quantized magnitudes: a
// byte q stands for the log-probability -(q * max / 255).
//
// Every region is untrusted: Map() checks every piece and count before the
// model is used, and fails with one ERROR line on the first mismatch.
#ifndef INPUTMETHOD_KEYBOARD_LM_LOUDS_LOUDS_LM_H_
#define INPUTMETHOD_KEYBOARD_LM_LOUDS_LOUDS_LM_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "inputmethod/keyboard/lm/louds/louds_lexicon.h"
#include "inputmethod/keyboard/lm/louds/louds_trie.h"
#include "inputmethod/keyboard/lm/louds/marisa_pieces.h"
#include "inputmethod/keyboard/lm/louds/proto/louds-lm.pb.h"
#include "nlp/common/internal/quantizer.h"
#include "util/memory/scoped_mmap.h"

namespace keyboard {
namespace lm {
namespace louds {

inline constexpr uint32_t kLoudsLmMagic = 0xEFA31CB9;
inline constexpr int32_t kLoudsLmFormatVersion = 86736212;
// Entries of the top-unigram cache.
inline constexpr size_t kUnigramCacheSize = 10;

class LoudsLm {
 public:
  using NgramTrie = LoudsTrie<unsigned short, unsigned char, std::vector<unsigned short>>;
  // (term id, log-probability), best first.
  using UnigramCache = std::vector<std::pair<uint16_t, float>>;

  // Default parameters, order 0, nothing loaded.
  LoudsLm();
  LoudsLm(const LoudsLm&) = delete;
  LoudsLm& operator=(const LoudsLm&) = delete;
  ~LoudsLm();

  // Maps [offset, offset + length) of the file read-only and reads it.
  bool MapFromFile(const std::string& path, int32_t offset, int32_t length);
  // Reads a region already in memory, which must outlive the model (when it
  // is not aligned to 8 bytes the model reads from its own aligned copy).
  bool Map(const void* data, uint32_t length);

  const LoudsLmParams& params() const { return params_; }
  uint32_t order() const { return order_; }
  const LoudsLexicon& lexicon() const { return lexicon_; }
  const NgramTrie& trie() const { return trie_; }
  const EqualSizeBinQuantizer& quantizer() const { return *quantizer_; }
  bool has_backoffs() const { return params_.has_backoffs(); }
  const MappedBitVector& backoff_flags() const { return backoff_flags_; }
  const MappedVector<uint8_t>& backoff_values() const { return backoff_values_; }
  const UnigramCache& unigram_cache() const { return unigram_cache_; }

  // The unigram log-probability of a term id; false when the model has no
  // unigram for it.
  bool UnigramLogProb(uint32_t term_id, float* log_prob) const;
  // The log-probability of the n-gram at a node of depth 2 or more; false
  // when the node is not terminal.
  bool NgramLogProb(int32_t node, float* log_prob) const;
  // The backoff weight of the context `ids` (oldest first): default_backoff
  // when the model has no backoffs, 0 when the context has none.
  float Backoff(const uint16_t* ids, size_t count) const;

 private:
  bool MapRegion(const uint8_t* data, size_t length);
  bool CheckParams();
  void BuildUnigramCache();

  // Members are destroyed bottom-up: the pieces go before the storage they
  // point into, the parameters last.
  LoudsLmParams params_;
  // The region's storage when it was mapped from a file or copied for
  // alignment.
  ScopedMmap mmap_;
  std::unique_ptr<uint64_t[]> aligned_copy_;
  uint32_t order_ = 0;
  // The root's children: the unigrams, one per term id from 0.
  uint32_t num_unigrams_ = 0;
  LoudsLexicon lexicon_;
  NgramTrie trie_;
  std::unique_ptr<EqualSizeBinQuantizer> quantizer_;
  MappedBitVector backoff_flags_;
  MappedVector<uint8_t> backoff_values_;
  UnigramCache unigram_cache_;
};

}  // namespace louds
}  // namespace lm
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_LM_LOUDS_LOUDS_LM_H_
