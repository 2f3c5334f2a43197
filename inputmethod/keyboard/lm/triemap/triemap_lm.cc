/*
 * Keeps n-gram counts and time stamps in a trie map and turns them into backoff scores.
 * IncrementNgram and SetNgram check the entry limit and the room to grow, then walk down from
 * level 0 and write through PutEntry. PutEntry and RemoveEntry keep the entry count and the
 * unigram total in step, while RemoveTerms and the prune methods change the map directly and end
 * in Recount. Level indices belong to the current map, so a rebuild has to come before an update
 * looks up its first level. A store from Read has zero totals until Validate recounts them.
 */
#include "inputmethod/keyboard/lm/triemap/triemap_lm.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>

#include "base/byte_reader.h"
#include "base/logging.h"
#include "inputmethod/keyboard/lm/triemap/error_codes.h"

namespace keyboard {
namespace lm {
namespace triemap {

namespace {

// Walks never end early on a sound store: damage is bounded by the map's own
// structural checks and by the entry and depth limits of validation.
constexpr int32_t kWalkLimit = std::numeric_limits<int32_t>::max();

// The mask keeps 24 bits, so bits 56 to 63 of a value are ignored. For 0x0000000500000007 the
// count is 5 and the time stamp 7.
int64_t CountOf(uint64_t value) { return static_cast<int64_t>((value >> 32) & 0xFFFFFF); }
uint32_t TimestampOf(uint64_t value) { return static_cast<uint32_t>(value); }
// Expects a count already within 0 to kMaxCount: a larger one would spill into bits 56 and up,
// where CountOf drops it. PutEntry saturates before it packs.
uint64_t Pack(int64_t count, uint32_t timestamp) {
  return (static_cast<uint64_t>(count) << 32) | timestamp;
}
int64_t Saturate(int64_t count) {
  return std::min<int64_t>(std::max<int64_t>(count, 0), TrieMapLm::kMaxCount);
}
// Bounds from above only, which is enough for sums of counts. 128 unigrams at kMaxCount still fit
// an int32_t, 129 do not.
int32_t ToInt32(int64_t value) {
  return static_cast<int32_t>(
      std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

// A copy of what the iterator showed, so it can be used after the iterator is gone and the level
// has changed.
struct Child {
  int32_t key;
  uint64_t value;
  int32_t next_level;
};

// The entries of one level, listed before the caller changes the level.
std::vector<Child> ListLevel(const TrieMap& map, int32_t level) {
  std::vector<Child> children;
  for (TrieMap::Iterator it(&map, level); !it.Done(); it.Next()) {
    children.push_back({it.key(), it.value(), it.next_level()});
  }
  return children;
}

// Calls visit(iterator, depth) for every entry of every level, depth first,
// down to the deepest order a model can have.
template <typename Visit>
void ForEachEntry(const TrieMap* map, Visit visit) {
  // An explicit stack of (level, depth) replaces recursion. It starts at level 0 with depth 0, the
  // unigrams, and Recount relies on that depth to tell them apart.
  std::vector<std::pair<int32_t, int>> pending = {{0, 0}};
  while (!pending.empty()) {
    const auto [level, depth] = pending.back();
    pending.pop_back();
    if (depth > TrieMapLm::kMaxOrder) continue;
    for (TrieMap::Iterator it(map, level); !it.Done(); it.Next()) {
      visit(it, depth);
      // A negative next level means the entry has no continuations.
      if (it.next_level() >= 0) pending.emplace_back(it.next_level(), depth + 1);
    }
  }
}

}  // namespace

TrieMapLm::TrieMapLm() : map_(new TrieMap()) { map_->set_iteration_limit(kWalkLimit); }

TrieMapLm::TrieMapLm(std::unique_ptr<TrieMap> map) : map_(std::move(map)) {
  map_->set_iteration_limit(kWalkLimit);
}

std::unique_ptr<TrieMapLm> TrieMapLm::Read(uint8_t* bytes, size_t size, size_t* position) {
  uint32_t length;
  // The sum is formed in 64 bits: a length near 4 GiB must not wrap.
  if (!LoadU32BE(bytes, size, *position, &length) ||
      static_cast<uint64_t>(*position) + 4 + length > size) {
    LOG(ERROR) << "Cannot read TrieMapLm, buffer too small.";
    return nullptr;
  }
  // The map starts right after the 4 length bytes. *position moves only on this path, so a
  // caller's position is unchanged after a refusal.
  std::unique_ptr<TrieMap> map(new TrieMap(bytes + *position + 4, length));
  *position += 4 + static_cast<size_t>(length);
  return std::unique_ptr<TrieMapLm>(new TrieMapLm(std::move(map)));
}

void TrieMapLm::set_min_denominator(int32_t min_denominator) {
  CHECK(min_denominator > 0);
  min_denominator_ = min_denominator;
}

void TrieMapLm::set_ngram_min_denominator(int32_t min_denominator) {
  CHECK(min_denominator > 0);
  ngram_min_denominator_ = min_denominator;
}

// ---------------------------------------------------------------------------
// Lookups and scores.

bool TrieMapLm::FindPath(const int32_t* ids, size_t n, int32_t* level,
                         TrieMap::Result* result) const {
  // Each step looks up one id in the level that the previous step's result points to. *level is
  // written only when the loop completes, so callers may read it only after a true return. An
  // empty path returns false and leaves *result untouched.
  int32_t current = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) {
      current = result->mNextLevelBitmapEntryIndex;
      if (current < 0) return false;
    }
    *result = map_->Get(ids[i], current);
    if (!result->mIsValid) return false;
  }
  *level = current;
  return n > 0;
}

// An empty id list also gives 0, since FindPath fails for it. The cast cannot overflow because a
// count has 24 bits.
int32_t TrieMapLm::GetCount(const std::vector<int32_t>& ids) const {
  int32_t level;
  TrieMap::Result found;
  if (!FindPath(ids.data(), ids.size(), &level, &found)) return 0;
  return static_cast<int32_t>(CountOf(found.mValue));
}

// The minimum denominator keeps scores low while little has been learned. A count of 5 out of 20
// gives log(5/10000) with the default unigram minimum, and log(5/20) once the minimum is 10. A
// count of 0 gives -infinity, which callers treat like an absent entry.
float TrieMapLm::Probability(int64_t count, int64_t denominator, int order) const {
  const int64_t minimum = order == 1 ? min_denominator_ : ngram_min_denominator_;
  return static_cast<float>(
      std::log(static_cast<double>(count) / static_cast<double>(std::max(denominator, minimum))));
}

// Scores the last id given ids[start, n-1) without any backoff. The denominator is the count of
// that context, or the unigram total when the context is empty. `start` must be below ids.size(),
// or `length` would be 0 and the path length would wrap.
float TrieMapLm::ConditionalLogProb(const std::vector<int32_t>& ids, size_t start) const {
  const float kAbsent = -std::numeric_limits<float>::infinity();
  const size_t n = ids.size();
  const size_t length = n - start;
  if (length == 1) {
    const TrieMap::Result found = map_->Get(ids[n - 1], 0);
    if (!found.mIsValid) return kAbsent;
    return Probability(CountOf(found.mValue), total_unigram_count_, 1);
  }
  int32_t level;
  TrieMap::Result context;
  // The context may be stored as the end of an n-gram without having continuations, so its next
  // level is checked as well.
  if (!FindPath(ids.data() + start, length - 1, &level, &context) ||
      context.mNextLevelBitmapEntryIndex < 0) {
    return kAbsent;
  }
  const TrieMap::Result found = map_->Get(ids[n - 1], context.mNextLevelBitmapEntryIndex);
  if (!found.mIsValid) return kAbsent;
  return Probability(CountOf(found.mValue), CountOf(context.mValue), static_cast<int>(length));
}

// Tries the longest suffix first and adds one backoff for each id dropped from the front. For (b a
// c) with only (a c) stored, the result is the score of (a c) plus one backoff, with *order 2.
float TrieMapLm::TermsLogProb(const std::vector<int32_t>& ids, int* order) const {
  float sum = 0;
  for (size_t start = 0; start < ids.size(); ++start) {
    const float p = ConditionalLogProb(ids, start);
    // False for -infinity, so an absent n-gram and one stored with count 0 both fall through to
    // the next shorter suffix.
    if (p >= -FLT_MAX) {
      *order = static_cast<int>(ids.size() - start);
      return p + sum;
    }
    sum += backoff_;
  }
  *order = 0;
  return -std::numeric_limits<float>::infinity();
}

std::map<int32_t, float> TrieMapLm::NextTermLogProbs(const std::vector<int32_t>& context) const {
  std::map<int32_t, float> result;
  const size_t n = context.size();
  float sum = 0;
  // The backoff is added in the loop header so that the `continue` for an unknown suffix is
  // charged for it too.
  for (size_t start = 0; start < n; ++start, sum += backoff_) {
    int32_t level;
    TrieMap::Result found;
    if (!FindPath(context.data() + start, n - start, &level, &found) ||
        found.mNextLevelBitmapEntryIndex < 0) {
      continue;
    }
    const int64_t denominator = CountOf(found.mValue);
    // The context has n - start ids and the predicted term adds one, which selects the matching
    // minimum in Probability.
    const int order = static_cast<int>(n - start + 1);
    for (TrieMap::Iterator it(map_.get(), found.mNextLevelBitmapEntryIndex); !it.Done();
         it.Next()) {
      const float x = Probability(CountOf(it.value()), denominator, order) + sum;
      auto inserted = result.emplace(it.key(), x);
      // A term can follow several suffixes. The higher score wins even when it comes from a
      // shorter context, where TermsLogProb would stop at the longest.
      if (!inserted.second && inserted.first->second < x) inserted.first->second = x;
    }
  }
  return result;
}

// ---------------------------------------------------------------------------
// Entry bookkeeping.

int64_t TrieMapLm::SumOfCounts(int32_t level) const {
  int64_t sum = 0;
  // Lets callers pass a lookup's next level unchecked: an entry without continuations sums to 0.
  if (level < 0) return sum;
  for (TrieMap::Iterator it(map_.get(), level); !it.Done(); it.Next()) sum += CountOf(it.value());
  return sum;
}

// Counts the entries at `level` and below it. RemoveEntry needs this number to correct
// entry_count_ for everything that leaves with one key.
int64_t TrieMapLm::CountSubtree(int32_t level) const {
  int64_t count = 0;
  std::vector<std::pair<int32_t, int>> pending = {{level, 0}};
  while (!pending.empty()) {
    const auto [current, depth] = pending.back();
    pending.pop_back();
    if (current < 0 || depth > kMaxOrder) continue;
    for (TrieMap::Iterator it(map_.get(), current); !it.Done(); it.Next()) {
      ++count;
      if (it.next_level() >= 0) pending.emplace_back(it.next_level(), depth + 1);
    }
  }
  return count;
}

// The old entry is read before the write, because afterwards a new key could not be told from an
// overwritten one. Only a new key raises entry_count_. At level 0 the total moves by the
// difference: overwriting 3 with 10 adds 7. A failed Put changes neither number.
bool TrieMapLm::PutEntry(int32_t level, int32_t key, int64_t count, uint32_t timestamp) {
  count = Saturate(count);
  const TrieMap::Result old = map_->Get(key, level);
  if (!map_->Put(key, Pack(count, timestamp), level)) return false;
  if (!old.mIsValid) ++entry_count_;
  if (level == 0) total_unigram_count_ += count - (old.mIsValid ? CountOf(old.mValue) : 0);
  return true;
}

void TrieMapLm::RemoveEntry(int32_t level, int32_t key) {
  const TrieMap::Result old = map_->Get(key, level);
  if (!old.mIsValid) return;
  // The subtree has to be counted while it can still be reached, before Remove. The 1 stands for
  // the entry itself.
  const int64_t removed =
      1 + (old.mNextLevelBitmapEntryIndex >= 0 ? CountSubtree(old.mNextLevelBitmapEntryIndex) : 0);
  if (!map_->Remove(key, level)) return;
  entry_count_ -= removed;
  if (level == 0) total_unigram_count_ -= CountOf(old.mValue);
}

// Stops at a child that is within the limit, since its own continuations are no larger than it.
// Time stamps stay as they were. With limit 3, a chain of 10 and 10 becomes 3 and 3.
void TrieMapLm::ClampSubtree(int32_t level, int64_t limit) {
  // Depth is bounded by the order of the stored n-grams.
  for (const Child& child : ListLevel(*map_, level)) {
    if (CountOf(child.value) <= limit) continue;
    PutEntry(level, child.key, limit, TimestampOf(child.value));
    if (child.next_level >= 0) ClampSubtree(child.next_level, limit);
  }
}

void TrieMapLm::RaiseContexts(const int32_t* ids, size_t n) {
  // Runs from the deepest context up to the unigram, so that a raised context is part of the sum
  // taken for its own parent. In the other order the parent would be compared with the old value.
  // With n = 1 there is no context and the loop does nothing.
  for (size_t i = n - 1; i-- > 0;) {
    int32_t level;
    TrieMap::Result context;
    if (!FindPath(ids, i + 1, &level, &context)) continue;
    const int64_t sum = SumOfCounts(context.mNextLevelBitmapEntryIndex);
    if (sum > CountOf(context.mValue)) {
      // The context keeps its own time stamp, so being raised does not make it look recently used
      // to PruneByTimestamp. PutEntry caps the sum at kMaxCount.
      PutEntry(level, ids[i], sum, TimestampOf(context.mValue));
    }
  }
}

bool TrieMapLm::HasRoomFor(size_t n) const {
  // An update creates at most one entry per id of each suffix.
  const int64_t most = static_cast<int64_t>(n) * static_cast<int64_t>(n + 1) / 2;
  // For 3 ids the bound is 3 + 2 + 1 = 6 entries. It does not look at which of them already exist,
  // so close to the limit a long n-gram can be refused while a single unigram still fits.
  if (entry_count_ + most <= kMaxEntries) return true;
  LOG(WARNING) << "N-gram store is full: not adding n-grams.";
  return false;
}

void TrieMapLm::EnsureHeadroom() {
  const BufferWithExtendableBuffer& buffer = map_->buffer();
  // With growth limited to 1 MiB, the rebuild starts once more than 917,504 bytes of it are used.
  if (int64_t{buffer.max_additional_size()} - buffer.used_additional_size() >= kMinHeadroom) {
    return;
  }
  // If the rebuild fails, the old map stays in use and the update goes on with the room that is
  // left.
  std::unique_ptr<TrieMap> copy = map_->Compact();
  if (copy == nullptr) {
    LOG(WARNING) << "Cannot rebuild the n-gram store's trie.";
    return;
  }
  // The copy is a new map, so the walk limit set by the constructor has to be set again.
  copy->set_iteration_limit(kWalkLimit);
  map_ = std::move(copy);
}

// Needed after changes that bypass PutEntry and RemoveEntry, and after loading, when both members
// are still 0.
void TrieMapLm::Recount() {
  int64_t entries = 0;
  int64_t total = 0;
  ForEachEntry(map_.get(), [&](const TrieMap::Iterator& it, int depth) {
    ++entries;
    if (depth == 0) total += CountOf(it.value());
  });
  entry_count_ = entries;
  total_unigram_count_ = total;
}

int32_t TrieMapLm::total_unigram_count() const { return ToInt32(total_unigram_count_); }

// ---------------------------------------------------------------------------
// Learning.

void TrieMapLm::UpdateSuffix(const int32_t* ids, size_t n, int32_t delta, int32_t cap,
                             uint32_t timestamp) {
  // Walks to the level of the last id, creating missing contexts only when counts grow. A
  // decrement of an n-gram whose context is unknown has nothing to lower and returns.
  int32_t level = 0;
  for (size_t i = 0; i + 1 < n; ++i) {
    const TrieMap::Result context = map_->Get(ids[i], level);
    if (!context.mIsValid) {
      if (delta <= 0) return;
      if (!PutEntry(level, ids[i], delta, timestamp)) return;
    }
    // The map's getter gives a level to write into even for an entry that had none. A decrement
    // uses the level found by the lookup instead, so it does not create empty levels.
    const int32_t next = delta > 0 ? map_->GetNextLevelBitmapEntryIndex(ids[i], level)
                                   : context.mNextLevelBitmapEntryIndex;
    if (next < 0) return;
    level = next;
  }
  const int32_t last = ids[n - 1];
  const TrieMap::Result entry = map_->Get(last, level);
  const int64_t old_count = entry.mIsValid ? CountOf(entry.mValue) : 0;
  // Formed in 64 bits, so a large delta on a high count cannot overflow before Saturate.
  const int64_t new_count = old_count + delta;
  int64_t count;
  // A cap matters only when it is below the new count. With old count 10, delta 1 and cap 3, the
  // sum 11 is replaced by 3; with cap 20 it stays 11.
  if (cap <= 0 || cap >= new_count) {
    if (new_count <= 0) {
      RemoveEntry(level, last);
      return;
    }
    count = new_count;
  } else {
    count = cap;
  }
  count = Saturate(count);
  // A decrement that leaves less than the continuations add up to drops them all. If b falls from
  // 6 to 1 while (b d) is 3, b is removed with its subtree and then written again with count 1.
  if (delta < 0 && entry.mIsValid && SumOfCounts(entry.mNextLevelBitmapEntryIndex) > count) {
    RemoveEntry(level, last);
  }
  if (!PutEntry(level, last, count, timestamp)) return;
  if (count < old_count) {
    // A cap below the old count: the continuations must not stay above it,
    // or the store would no longer load.
    const TrieMap::Result written = map_->Get(last, level);
    if (written.mNextLevelBitmapEntryIndex >= 0) {
      ClampSubtree(written.mNextLevelBitmapEntryIndex, count);
    }
  }
  // New counts may exceed what the contexts hold. Decrements skip this, so contexts keep their
  // counts when a continuation shrinks.
  if (delta > 0 && n > 1) RaiseContexts(ids, n);
}

int32_t TrieMapLm::IncrementNgram(int32_t term_id, const std::vector<int32_t>& context,
                                  int32_t delta, int32_t cap, uint32_t timestamp) {
  std::vector<int32_t> ngram(context);
  ngram.push_back(term_id);
  if (ngram.size() > static_cast<size_t>(kMaxOrder)) {
    // Keeps the last kMaxOrder ids, the ones nearest to the term. Twelve ids lose their first two.
    ngram.erase(ngram.begin(), ngram.end() - kMaxOrder);
  }
  // Only growth is refused. Decrements go on when the store is full, or it could not be emptied
  // this way.
  if (delta > 0 && !HasRoomFor(ngram.size())) return GetCount({term_id});
  // Even a decrement may re-insert an entry or move a value into a block.
  EnsureHeadroom();
  // Goes from the unigram suffix to the full n-gram. For (a b c) the updates are (c), (b c) and (a
  // b c).
  for (size_t start = ngram.size(); start-- > 0;) {
    UpdateSuffix(ngram.data() + start, ngram.size() - start, delta, cap, timestamp);
  }
  return GetCount({term_id});
}

void TrieMapLm::SetNgramAt(const int32_t* ids, size_t n, int64_t count, uint32_t timestamp) {
  int32_t level = 0;
  for (size_t i = 0; i + 1 < n; ++i) {
    // A missing context starts with the n-gram's own count, the least that keeps the child within
    // its parent.
    if (!map_->Get(ids[i], level).mIsValid && !PutEntry(level, ids[i], count, timestamp)) return;
    level = map_->GetNextLevelBitmapEntryIndex(ids[i], level);
    if (level < 0) return;
  }
  const int32_t last = ids[n - 1];
  const TrieMap::Result old = map_->Get(last, level);
  if (!PutEntry(level, last, count, timestamp)) return;
  // Lowering an entry below its old count can leave continuations above it, which ValidateLevel
  // would refuse.
  if (old.mIsValid && count < CountOf(old.mValue) && old.mNextLevelBitmapEntryIndex >= 0) {
    ClampSubtree(old.mNextLevelBitmapEntryIndex, count);
  }
  RaiseContexts(ids, n);
  if (n >= 2) {
    int32_t suffix_level;
    TrieMap::Result suffix;
    const int64_t suffix_count =
        FindPath(ids + 1, n - 1, &suffix_level, &suffix) ? CountOf(suffix.mValue) : 0;
    // Drops the first id and repeats, but only while the shorter n-gram has a smaller count.
    // Setting (a b) to 8 leaves b alone when it is already 9.
    if (suffix_count < count) SetNgramAt(ids + 1, n - 1, count, timestamp);
  }
}

void TrieMapLm::SetNgram(const std::vector<int32_t>& ids, int32_t count, uint32_t timestamp) {
  if (ids.empty()) return;
  std::vector<int32_t> ngram(ids);
  if (ngram.size() > static_cast<size_t>(kMaxOrder)) {
    ngram.erase(ngram.begin(), ngram.end() - kMaxOrder);
  }
  if (!HasRoomFor(ngram.size())) return;
  EnsureHeadroom();
  SetNgramAt(ngram.data(), ngram.size(), Saturate(count), timestamp);
}

// ---------------------------------------------------------------------------
// Removal and pruning.

bool TrieMapLm::RemoveTermsAt(int32_t level, int depth, const std::vector<int32_t>& sorted_ids,
                              int64_t* entries) {
  // Listed up front because Remove below changes the level being walked. `entries` is shared by
  // the whole recursion, so the limit applies to the walk and not to one level.
  const std::vector<Child> children = ListLevel(*map_, level);
  *entries += static_cast<int64_t>(children.size());
  if (*entries > kMaxEntries) {
    RecordDynamicLmError(kErrorRemovalTooManyEntries);
    error_ = true;
    return false;
  }
  for (const Child& child : children) {
    if (std::binary_search(sorted_ids.begin(), sorted_ids.end(), child.key)) {
      // Takes the whole subtree along, so there is no need to descend. The totals are stale from
      // here until RemoveTerms calls Recount.
      map_->Remove(child.key, level);
      continue;
    }
    if (child.next_level < 0) continue;
    if (depth + 1 > kMaxOrder) {
      RecordDynamicLmError(kErrorRemovalTooDeep);
      error_ = true;
      return false;
    }
    if (!RemoveTermsAt(child.next_level, depth + 1, sorted_ids, entries)) return false;
  }
  return true;
}

int32_t TrieMapLm::RemoveTerms(const std::vector<int32_t>& ids) {
  std::vector<int32_t> sorted(ids);
  std::sort(sorted.begin(), sorted.end());
  int64_t entries = 0;
  // Sorting above is required by the binary search. If the walk stops at a limit, what was removed
  // so far stays removed, and Recount brings the totals in line with it.
  RemoveTermsAt(0, 0, sorted, &entries);
  Recount();
  return total_unigram_count();
}

template <typename Below>
void TrieMapLm::PruneAt(int32_t level, int depth, Below below, std::vector<int32_t>* removed) {
  for (const Child& child : ListLevel(*map_, level)) {
    // An entry below the threshold goes with its continuations, whatever their own values are. A
    // surviving entry's continuations are tested one by one.
    if (below(child.value)) {
      map_->Remove(child.key, level);
      // Only unigrams are reported. An n-gram removed further down leaves its term in the store.
      if (depth == 0 && child.key >= 0) removed->push_back(child.key);
      continue;
    }
    if (child.next_level >= 0 && depth < kMaxOrder) {
      PruneAt(child.next_level, depth + 1, below, removed);
    }
  }
}

std::vector<int32_t> TrieMapLm::PruneByTimestamp(uint32_t threshold) {
  std::vector<int32_t> removed;
  PruneAt(0, 0, [threshold](uint64_t value) { return TimestampOf(value) < threshold; }, &removed);
  Recount();
  return removed;
}

std::vector<int32_t> TrieMapLm::PruneByCount(int32_t threshold) {
  std::vector<int32_t> removed;
  PruneAt(0, 0, [threshold](uint64_t value) { return CountOf(value) < threshold; }, &removed);
  Recount();
  return removed;
}

// ---------------------------------------------------------------------------
// Paging and statistics.

int32_t TrieMapLm::NextUnigramAfter(int32_t term_id, uint32_t threshold) const {
  int32_t best = -1;
  for (TrieMap::Iterator it(map_.get(), 0); !it.Done(); it.Next()) {
    const int32_t key = it.key();
    if (key > term_id && key >= 0 && TimestampOf(it.value()) >= threshold &&
        (best < 0 || key < best)) {
      best = key;
    }
  }
  return best;
}

// `path` holds the ids that lead to the current level. Each entry is pushed, copied out with the
// full path, and popped again, so the caller gets its path back unchanged.
void TrieMapLm::CollectNgrams(int32_t level, uint32_t threshold, std::vector<int32_t>* path,
                              std::vector<Ngram>* out) const {
  for (TrieMap::Iterator it(map_.get(), level); !it.Done(); it.Next()) {
    if (TimestampOf(it.value()) < threshold) continue;
    path->push_back(it.key());
    out->push_back({*path, static_cast<int32_t>(CountOf(it.value())), TimestampOf(it.value())});
    if (it.next_level() >= 0 && path->size() <= static_cast<size_t>(kMaxOrder)) {
      CollectNgrams(it.next_level(), threshold, path, out);
    }
    path->pop_back();
  }
}

std::vector<TrieMapLm::Ngram> TrieMapLm::GetNgramsStartingWith(int32_t term_id,
                                                               uint32_t threshold) const {
  // The unigram is tested here because CollectNgrams starts one level below it. When it is too old
  // the result is empty, even if newer continuations exist.
  std::vector<Ngram> out;
  const TrieMap::Result unigram = map_->Get(term_id, 0);
  if (!unigram.mIsValid || TimestampOf(unigram.mValue) < threshold) return out;
  std::vector<int32_t> path = {term_id};
  out.push_back({path, static_cast<int32_t>(CountOf(unigram.mValue)),
                 TimestampOf(unigram.mValue)});
  if (unigram.mNextLevelBitmapEntryIndex >= 0) {
    CollectNgrams(unigram.mNextLevelBitmapEntryIndex, threshold, &path, &out);
  }
  return out;
}

std::vector<std::pair<int32_t, int32_t>> TrieMapLm::GetUnigrams() const {
  std::vector<std::pair<int32_t, int32_t>> unigrams;
  for (TrieMap::Iterator it(map_.get(), 0); !it.Done(); it.Next()) {
    if (it.key() >= 0) unigrams.emplace_back(it.key(), static_cast<int32_t>(CountOf(it.value())));
  }
  return unigrams;
}

int32_t TrieMapLm::CountEntries() const {
  int64_t count = 0;
  ForEachEntry(map_.get(), [&](const TrieMap::Iterator& it, int) {
    if (it.key() >= 0) ++count;
  });
  return ToInt32(count);
}

// ---------------------------------------------------------------------------
// Saving and validation.

bool TrieMapLm::Save(AtomicFileWriter* file, bool compact) {
  // The checksum is taken before writing and is kept even if the write fails.
  if (!compact) {
    saved_checksum_ = ComputeChecksum();
    return map_->Save(file);
  }
  // The compacted copy is only written out; the store goes on with its current map. The saved
  // checksum is therefore that of the copy, which is what a reader of the file will compute.
  std::unique_ptr<TrieMap> copy = map_->Compact();
  if (copy == nullptr) return false;
  saved_checksum_ = copy->buffer().ComputeChecksum();
  return copy->Save(file);
}

uint32_t TrieMapLm::ComputeChecksum() const { return map_->buffer().ComputeChecksum(); }

bool TrieMapLm::ValidateLevel(int32_t level, int depth, int64_t parent_count, int32_t max_term_id,
                              int64_t* entries) {
  int64_t in_level = 0;
  TrieMap::Iterator it(map_.get(), level);
  for (; !it.Done(); it.Next()) {
    // Counts across the whole recursion and stops at the first entry over the limit, which also
    // bounds the work spent on a damaged map.
    if (++*entries > kMaxEntries) {
      LOG(ERROR) << "Exceeded max entries: " << kMaxEntries;
      RecordDynamicLmError(kErrorStoreTooManyEntries);
      return false;
    }
    ++in_level;
    const int32_t key = it.key();
    if (key < 0 || key > max_term_id) {
      LOG(ERROR) << "Invalid termid " << key;
      RecordDynamicLmError(kErrorStoreInvalidTermId);
      return false;
    }
    const int64_t count = CountOf(it.value());
    // A parent count of 0 switches the comparison off. The top level passes 0 because it has no
    // parent, and continuations of a zero-count entry are exempt too.
    if (parent_count > 0 && count > parent_count) {
      LOG(ERROR) << "Invalid count " << count;
      RecordDynamicLmError(kErrorStoreInvalidCount);
      return false;
    }
    if (it.next_level() >= 0) {
      // The top level is depth 1, so an entry at depth 10 may exist but must not have
      // continuations.
      if (depth >= kMaxOrder) {
        RecordDynamicLmError(kErrorStoreTooDeep);
        LOG(ERROR) << "Exceeded max depth.";
        return false;
      }
      if (!ValidateLevel(it.next_level(), depth + 1, count, max_term_id, entries)) return false;
    }
  }
  // A walk cut short or an error raised by the map would mean that part of the level was not
  // checked.
  return !it.truncated() && !map_->has_error() && in_level <= max_term_id;
}

bool TrieMapLm::Validate(int32_t max_term_id, int32_t max_vocabulary) {
  // The bound on walks is structural (see kWalkLimit); the vocabulary only
  // bounds the term ids, through the lexicon's largest id.
  (void)max_vocabulary;
  map_->set_iteration_limit(kWalkLimit);
  int64_t entries = 0;
  if (map_->has_error() || !ValidateLevel(0, 1, 0, max_term_id, &entries)) {
    error_ = true;
    return false;
  }
  // Gives a read store its real totals, on which unigram scores and the entry limit depend.
  Recount();
  return true;
}

}  // namespace triemap
}  // namespace lm
}  // namespace keyboard
