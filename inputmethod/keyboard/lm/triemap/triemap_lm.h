// The n-gram count store of the personal language model.
//
// Every n-gram of term ids has a count and a 32-bit time stamp in one
// TrieMap: the top level holds the unigrams keyed by term id, the next level
// of an n-gram its continuations. An entry's value holds the time stamp in
// bits 0 to 31 and the count (0 to 16,777,215) in bits 32 to 55. Counts turn
// into log-probabilities with a fixed backoff.
//
// Every update keeps the store loadable: a child's count never exceeds its
// parent's, counts saturate at kMaxCount, and the store refuses to grow past
// the entry limit that loading enforces.
//
// Not synchronised: the owner serialises updates against every other call;
// the const functions may run on several threads at once.
#ifndef INPUTMETHOD_KEYBOARD_LM_TRIEMAP_TRIEMAP_LM_H_
#define INPUTMETHOD_KEYBOARD_LM_TRIEMAP_TRIEMAP_LM_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "bytebuffer/trie_map.h"

class AtomicFileWriter;

namespace keyboard {
namespace lm {
namespace triemap {

class TrieMapLm {
 public:
  static constexpr int32_t kMaxCount = 0xFFFFFF;
  // Most n-grams a store may hold: loading refuses more.
  static constexpr int64_t kMaxEntries = 1000000;
  // N-grams are at most this long (deeper levels fail validation).
  static constexpr int kMaxOrder = 10;
  static constexpr int32_t kDefaultMinDenominator = 10000;
  static constexpr int32_t kDefaultNgramMinDenominator = 100;
  static constexpr float kDefaultBackoff = -1.0f;
  // Below this much room to grow, the map is rebuilt into a new one before
  // the next update (a map read back from a file may grow by only 1 MiB).
  static constexpr int64_t kMinHeadroom = 128 * 1024;

  // One stored n-gram with its full id path.
  struct Ngram {
    std::vector<int32_t> ids;
    int32_t count;
    uint32_t timestamp;
  };

  TrieMapLm();
  // A store over a saved block at `*position` of `bytes`: a u32 big-endian
  // length n, then n bytes of trie map, used in place (they must outlive
  // the store and may be written). Advances `*position` past the block.
  // Null, with an ERROR line, when the block does not fit. Validate must
  // succeed before the store is used.
  static std::unique_ptr<TrieMapLm> Read(uint8_t* bytes, size_t size, size_t* position);

  // Both must be positive (fatal check).
  void set_min_denominator(int32_t min_denominator);
  void set_ngram_min_denominator(int32_t min_denominator);
  int32_t min_denominator() const { return min_denominator_; }
  int32_t ngram_min_denominator() const { return ngram_min_denominator_; }
  float backoff() const { return backoff_; }

  // The count of the n-gram `ids`; 0 when absent.
  int32_t GetCount(const std::vector<int32_t>& ids) const;
  // Backoff log-probability of the last id after the others; -infinity (and
  // *order 0) when not even its unigram is stored.
  float TermsLogProb(const std::vector<int32_t>& ids, int* order) const;
  // Log-probabilities of every stored continuation of each suffix of
  // `context` (longest first, backoff added per step), the best per term.
  std::map<int32_t, float> NextTermLogProbs(const std::vector<int32_t>& context) const;

  // Adds `delta` to the n-gram (context, term_id) and to each of its
  // shorter suffixes, capping counts at `cap` when it is positive; a count
  // that drops to 0 or below removes the entry with its continuations.
  // Returns the term's unigram count afterwards.
  int32_t IncrementNgram(int32_t term_id, const std::vector<int32_t>& context, int32_t delta,
                         int32_t cap, uint32_t timestamp);
  // Stores `count` (saturated at kMaxCount) for the n-gram and raises its
  // contexts and lower-order suffixes to stay consistent with it.
  void SetNgram(const std::vector<int32_t>& ids, int32_t count, uint32_t timestamp);
  // Removes every n-gram holding one of the ids; returns the new total
  // unigram count.
  int32_t RemoveTerms(const std::vector<int32_t>& ids);
  // Remove entries whose time stamp (unsigned) or count is below the
  // threshold, with their continuations; return the removed unigrams' ids.
  std::vector<int32_t> PruneByTimestamp(uint32_t threshold);
  std::vector<int32_t> PruneByCount(int32_t threshold);

  // The smallest unigram id above `term_id` whose time stamp is at least
  // `threshold`; -1 when there is none.
  int32_t NextUnigramAfter(int32_t term_id, uint32_t threshold) const;
  // The unigram `term_id` and every n-gram below it, depth first, whose time
  // stamp is at least `threshold` (a skipped entry takes its continuations).
  std::vector<Ngram> GetNgramsStartingWith(int32_t term_id, uint32_t threshold) const;
  // (term id, count) of every unigram, in map order.
  std::vector<std::pair<int32_t, int32_t>> GetUnigrams() const;
  // Stored n-grams of all orders.
  int32_t CountEntries() const;
  int32_t total_unigram_count() const;

  bool Save(AtomicFileWriter* file, bool compact);
  uint32_t ComputeChecksum() const;
  uint32_t GetSavedChecksum() const { return saved_checksum_; }
  // Checks a read store: term ids in [0, max_term_id], counts within their
  // parents', bounded depth and size. A failure sets the error flag.
  bool Validate(int32_t max_term_id, int32_t max_vocabulary);

  // The error flag or the map's.
  bool has_error() const { return error_ || map_->has_error(); }
  const TrieMap& map() const { return *map_; }
  int64_t entry_count() const { return entry_count_; }
  // Whether an update of an n-gram of `n` ids fits the entry limit (logs a
  // WARNING when not).
  bool HasRoomFor(size_t n) const;

 private:
  explicit TrieMapLm(std::unique_ptr<TrieMap> map);

  // The lookup of the path `ids[0, n)`: the last id's result, and in
  // *level the level that holds it.
  bool FindPath(const int32_t* ids, size_t n, int32_t* level, TrieMap::Result* result) const;
  float Probability(int64_t count, int64_t denominator, int order) const;
  float ConditionalLogProb(const std::vector<int32_t>& ids, size_t start) const;
  int64_t SumOfCounts(int32_t level) const;
  int64_t CountSubtree(int32_t level) const;

  // Writes (count, time stamp) for `key` at `level`, keeping the entry
  // count and the unigram total up to date.
  bool PutEntry(int32_t level, int32_t key, int64_t count, uint32_t timestamp);
  // Removes `key` and everything below it.
  void RemoveEntry(int32_t level, int32_t key);
  // Lowers every count below `level` to at most `limit`.
  void ClampSubtree(int32_t level, int64_t limit);
  // Raises each entry on the path `ids[0, n)` (the last excepted) to the sum
  // of its continuations' counts where that is larger.
  void RaiseContexts(const int32_t* ids, size_t n);
  void UpdateSuffix(const int32_t* ids, size_t n, int32_t delta, int32_t cap,
                    uint32_t timestamp);
  void SetNgramAt(const int32_t* ids, size_t n, int64_t count, uint32_t timestamp);
  // Walks every level, recounting the entries and the unigram total.
  void Recount();
  void EnsureHeadroom();

  bool RemoveTermsAt(int32_t level, int depth, const std::vector<int32_t>& sorted_ids,
                     int64_t* entries);
  template <typename Below>
  void PruneAt(int32_t level, int depth, Below below, std::vector<int32_t>* removed);
  bool ValidateLevel(int32_t level, int depth, int64_t parent_count, int32_t max_term_id,
                     int64_t* entries);
  void CollectNgrams(int32_t level, uint32_t threshold, std::vector<int32_t>* path,
                     std::vector<Ngram>* out) const;

  std::unique_ptr<TrieMap> map_;
  int32_t min_denominator_ = kDefaultMinDenominator;
  int32_t ngram_min_denominator_ = kDefaultNgramMinDenominator;
  float backoff_ = kDefaultBackoff;
  int64_t total_unigram_count_ = 0;
  int64_t entry_count_ = 0;
  bool error_ = false;
  uint32_t saved_checksum_ = 0;
};

}  // namespace triemap
}  // namespace lm
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_LM_TRIEMAP_TRIEMAP_LM_H_
