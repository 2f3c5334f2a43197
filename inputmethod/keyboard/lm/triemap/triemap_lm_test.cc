/*
 * Exercises the count store through its public calls: learning, capping, scoring, pruning, saving
 * and validation. Contents flattens a store into a map from id paths to counts, so that whole
 * stores can be compared at once. SaveStore and Reload carry a store through bytes and back, and
 * Reload returns a store only if it validates. Several tests finish with Validate, which shows
 * that the updates before it left a store that can be loaded.
 */
#include "inputmethod/keyboard/lm/triemap/triemap_lm.h"

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "inputmethod/keyboard/lm/triemap/error_codes.h"
#include "inputmethod/keyboard/lm/triemap/triemap_test_util.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace lm {
namespace triemap {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using Ids = std::vector<int32_t>;

constexpr int kError = 6;
constexpr int32_t a = 4, b = 5, c = 6, d = 7;

// Every stored n-gram as ids -> count, found by walking from each unigram.
std::map<Ids, int32_t> Contents(const TrieMapLm& store) {
  std::map<Ids, int32_t> contents;
  for (const auto& unigram : store.GetUnigrams()) {
    // Threshold 0 lets every time stamp through, so nothing is skipped for its age.
    for (const TrieMapLm::Ngram& ngram : store.GetNgramsStartingWith(unigram.first, 0)) {
      contents[ngram.ids] = ngram.count;
    }
  }
  return contents;
}

std::vector<uint8_t> SaveStore(TrieMapLm* store, bool compact) {
  return SavedBytes([&](AtomicFileWriter* w) { return store->Save(w, compact); });
}

// Takes a pointer because the store works inside these bytes: the caller's vector has to stay
// alive and unchanged in size while the store is used.
std::unique_ptr<TrieMapLm> Reload(std::vector<uint8_t>* bytes, int32_t max_term_id) {
  size_t position = 0;
  std::unique_ptr<TrieMapLm> store = TrieMapLm::Read(bytes->data(), bytes->size(), &position);
  // Validate also recounts the totals, which a store fresh from Read does not have yet.
  if (store == nullptr || !store->Validate(max_term_id, 13000)) return nullptr;
  return store;
}

TEST(TrieMapLmTest, IncrementCreatesEverySuffixAndItsContexts) {
  TrieMapLm store;
  // Three suffixes are updated, (c), (b c) and (a b c), and the contexts b, a and (a b) are
  // created on the way. That makes six entries, three of them unigrams.
  EXPECT_EQ(1, store.IncrementNgram(c, {a, b}, 1, 0, 77));
  EXPECT_EQ((std::map<Ids, int32_t>{{{a}, 1},
                                    {{a, b}, 1},
                                    {{a, b, c}, 1},
                                    {{b}, 1},
                                    {{b, c}, 1},
                                    {{c}, 1}}),
            Contents(store));
  EXPECT_EQ(6, store.CountEntries());
  EXPECT_EQ(6, store.entry_count());
  EXPECT_EQ(3, store.total_unigram_count());
  EXPECT_EQ(77u, store.GetNgramsStartingWith(a, 0)[0].timestamp);

  // Contexts rise to the sum of their continuations; they never fall.
  EXPECT_EQ(2, store.IncrementNgram(d, {b}, 2, 0, 78));
  EXPECT_EQ(3, store.GetCount({b}));  // 1 + 2 from the unigram suffix
  // (b c) goes from 1 to 3, and with (b d) = 2 the sum for b is 5.
  EXPECT_EQ(3, store.IncrementNgram(c, {b}, 2, 0, 79));
  EXPECT_EQ(5, store.GetCount({b}));
  EXPECT_EQ(3, store.GetCount({b, c}));
  EXPECT_EQ(2, store.GetCount({b, d}));
}

TEST(TrieMapLmTest, NegativeIncrementRemovesWhatDropsToZero) {
  TrieMapLm store;
  store.IncrementNgram(c, {a, b}, 3, 0, 1);
  store.IncrementNgram(d, {b}, 3, 0, 1);
  // b started at 3 and was raised to the sum of (b c) = 3 and (b d) = 3.
  EXPECT_EQ(6, store.GetCount({b}));
  // (b c) and c go from 3 to 0 or below and are removed; the context b and
  // the trigram, which is no suffix of (b c), stay.
  EXPECT_EQ(0, store.IncrementNgram(c, {b}, -5, 0, 2));
  EXPECT_EQ(0, store.GetCount({b, c}));
  EXPECT_EQ(0, store.GetCount({c}));
  EXPECT_EQ(6, store.GetCount({b}));
  EXPECT_EQ(3, store.GetCount({a, b, c}));
  // b drops to 1 below its continuation (b d) = 3: b's subtree goes before
  // b is written again.
  EXPECT_EQ(1, store.IncrementNgram(b, {}, -5, 0, 3));
  EXPECT_EQ(0, store.GetCount({b, d}));
  EXPECT_EQ(3, store.GetCount({d}));
  // What remains at the top level is a = 3, b = 1 and d = 3. The running total must have lost both
  // c and the old count of b.
  EXPECT_EQ(3 + 1 + 3, store.total_unigram_count());
  EXPECT_EQ(store.CountEntries(), store.entry_count());
  EXPECT_TRUE(store.Validate(d, 13000));
}

TEST(TrieMapLmTest, CapStopsCountsAndKeepsContinuationsBelowTheirParent) {
  TrieMapLm store;
  // The returned counts are 1, 2, 3, 3, 3: from the fourth call on, the sum 4 exceeds the cap of
  // 3.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(std::min(i + 1, 3), store.IncrementNgram(a, {}, 1, 3, 1));
  // (a b) reaches 10 without a cap, then a capped increment of a
  // (its unigram) holds a at 3: its continuation must come down too, or the
  // store would be refused when loaded.
  store.IncrementNgram(b, {a}, 10, 0, 1);
  EXPECT_EQ(10, store.GetCount({a}));
  store.IncrementNgram(c, {a, b}, 10, 0, 1);
  // The new count would be 11, so the cap sets a to 3. The clamp then goes down two levels,
  // through (a b) to (a b c).
  EXPECT_EQ(3, store.IncrementNgram(a, {}, 1, 3, 2));
  EXPECT_EQ(3, store.GetCount({a}));
  EXPECT_EQ(3, store.GetCount({a, b}));
  EXPECT_EQ(3, store.GetCount({a, b, c}));
  EXPECT_TRUE(store.Validate(d, 13000));
}

TEST(TrieMapLmTest, SetNgramRaisesSuffixesAndClampsContinuations) {
  TrieMapLm store;
  // Creates a with count 7 as the context, then sets the suffix b to 7 because it was absent.
  store.SetNgram({a, b}, 7, 5);
  EXPECT_EQ(7, store.GetCount({a, b}));
  EXPECT_EQ(7, store.GetCount({a}));
  EXPECT_EQ(7, store.GetCount({b}));
  store.SetNgram({b}, 9, 6);
  // a rises from 7 to 8, the sum of its continuations, while b keeps 9 because that is already
  // above 8.
  store.SetNgram({a, b}, 8, 7);
  EXPECT_EQ(9, store.GetCount({b}));  // never lowered by a longer n-gram
  EXPECT_EQ(8, store.GetCount({a}));
  // Lowering an n-gram below its continuations lowers them too.
  store.SetNgram({a, b, c}, 8, 8);
  store.SetNgram({a}, 2, 9);
  EXPECT_EQ(2, store.GetCount({a}));
  EXPECT_EQ(2, store.GetCount({a, b}));
  EXPECT_EQ(2, store.GetCount({a, b, c}));
  EXPECT_TRUE(store.Validate(d, 13000));
  // A count of 0 is stored and does not remove the entry. (a b c) is clamped to 0 with it.
  store.SetNgram({a, b}, 0, 10);
  EXPECT_EQ(0, store.GetCount({a, b, c}));
  EXPECT_TRUE(store.Validate(d, 13000));
}

TEST(TrieMapLmTest, CountsSaturate) {
  TrieMapLm store;
  store.IncrementNgram(b, {a}, TrieMapLm::kMaxCount - 1, 0, 1);
  // The continuations of a now add up to twice kMaxCount - 1. The sum is formed in 64 bits and cut
  // to kMaxCount when a is written.
  store.IncrementNgram(c, {a}, TrieMapLm::kMaxCount - 1, 0, 1);
  EXPECT_EQ(TrieMapLm::kMaxCount, store.GetCount({a}));
  EXPECT_EQ(TrieMapLm::kMaxCount, store.IncrementNgram(b, {a}, 1000, 0, 1));
  store.SetNgram({d}, std::numeric_limits<int32_t>::max(), 1);
  EXPECT_EQ(TrieMapLm::kMaxCount, store.GetCount({d}));
  EXPECT_TRUE(store.Validate(d, 13000));
  // a, b and d stand at kMaxCount and c at kMaxCount - 1. The total is kept in 64 bits and is not
  // limited to kMaxCount.
  EXPECT_EQ(4 * int64_t{TrieMapLm::kMaxCount} - 1, store.total_unigram_count());
}

TEST(TrieMapLmTest, Scores) {
  TrieMapLm store;
  store.IncrementNgram(a, {}, 5, 0, 1);
  store.IncrementNgram(b, {}, 15, 0, 1);
  int order = -1;
  // The unigram total is 20, below the default minimum of 10000, so the minimum is the
  // denominator.
  EXPECT_FLOAT_EQ(std::log(5.0 / 10000), store.TermsLogProb({a}, &order));
  EXPECT_EQ(1, order);
  store.set_min_denominator(10);
  // With the minimum at 10 the real total of 5 + 15 = 20 takes over.
  EXPECT_FLOAT_EQ(std::log(5.0 / 20), store.TermsLogProb({a}, &order));

  store.IncrementNgram(c, {a}, 2, 0, 1);  // (a c) = 2; a stays 5
  // An absent trigram backs off to the bigram (minimum 100 for order 2).
  EXPECT_FLOAT_EQ(std::log(2.0 / 100) - 1.0f, store.TermsLogProb({b, a, c}, &order));
  EXPECT_EQ(2, order);
  store.set_ngram_min_denominator(1);
  // A minimum of 1 lets the context count through: (a c) = 2 over a = 5.
  EXPECT_FLOAT_EQ(std::log(2.0 / 5), store.TermsLogProb({a, c}, &order));
  // Neither (a d) nor d is stored at this point, so no suffix is left to score.
  EXPECT_EQ(-std::numeric_limits<float>::infinity(), store.TermsLogProb({a, d}, &order));
  EXPECT_EQ(0, order);

  // Predictions after (b a): from the context a (order 2), backed off once.
  store.IncrementNgram(d, {b, a}, 1, 0, 1);
  const std::map<int32_t, float> next = store.NextTermLogProbs({b, a});
  ASSERT_EQ(2u, next.size());
  // From the context a alone, d would score log(1/5) - 1, which is lower, so the value from (b a)
  // is kept. c is known only after a and carries the backoff.
  EXPECT_FLOAT_EQ(std::log(1.0 / 1), next.at(d));  // (b a d) = 1 after (b a) = 1
  EXPECT_FLOAT_EQ(std::log(2.0 / 5) - 1.0f, next.at(c));
}

TEST(TrieMapLmTest, DeathOnNonPositiveMinimumDenominator) {
  TrieMapLm store;
  // The statement runs in a child process, so the fatal check does not end the test program.
  EXPECT_DEATH(store.set_min_denominator(0), "Check failed: min_denominator > 0 ");
  EXPECT_DEATH(store.set_ngram_min_denominator(-1), "Check failed: min_denominator > 0 ");
}

TEST(TrieMapLmTest, RemovalAndPruning) {
  TrieMapLm store;
  store.IncrementNgram(c, {a, b}, 1, 0, 10);
  store.IncrementNgram(a, {b}, 4, 0, 20);  // raising b keeps b's time stamp
  // Makes b = 6 and gives it time 20. Without this call b would still carry time 10 and would not
  // pass the threshold of 20 below.
  store.IncrementNgram(b, {}, 1, 0, 20);
  store.IncrementNgram(d, {}, 2, 0, 5);
  EXPECT_EQ(a, store.NextUnigramAfter(2, 0));
  EXPECT_EQ(b, store.NextUnigramAfter(a, 0));
  EXPECT_EQ(b, store.NextUnigramAfter(a, 20));
  EXPECT_EQ(c, store.NextUnigramAfter(b, 0));
  EXPECT_EQ(d, store.NextUnigramAfter(c, 0));
  // Above b there are c with time 10 and d with time 5, both older than 11.
  EXPECT_EQ(-1, store.NextUnigramAfter(b, 11));
  EXPECT_EQ(-1, store.NextUnigramAfter(d, 0));

  // b's n-grams from time 20 on: (b) and (b a); (b c) is older.
  std::vector<Ids> paths;
  for (const auto& ngram : store.GetNgramsStartingWith(b, 20)) paths.push_back(ngram.ids);
  EXPECT_THAT(paths, UnorderedElementsAre(Ids{b}, Ids{b, a}));
  EXPECT_TRUE(store.GetNgramsStartingWith(d, 6).empty());

  // Every n-gram holding c goes, wherever c stands.
  store.RemoveTerms({c});
  EXPECT_EQ((std::map<Ids, int32_t>{{{a}, 5}, {{a, b}, 1}, {{b}, 6}, {{b, a}, 4}, {{d}, 2}}),
            Contents(store));
  // RemoveTerms bypasses the running count, so this checks the recount at its end.
  EXPECT_EQ(store.CountEntries(), store.entry_count());

  EXPECT_THAT(store.PruneByTimestamp(10), ElementsAre(d));
  EXPECT_EQ(0, store.GetCount({d}));
  EXPECT_EQ(1, store.GetCount({a, b}));  // time 10 is not below 10
  // By count: a (5) goes with (a b); below b, (b a) = 4 goes.
  EXPECT_THAT(store.PruneByCount(6), ElementsAre(a));
  EXPECT_EQ((std::map<Ids, int32_t>{{{b}, 6}}), Contents(store));
  EXPECT_EQ(6, store.total_unigram_count());
  EXPECT_EQ(1, store.entry_count());
}

TEST(TrieMapLmTest, SavedStoreReadsBack) {
  for (bool compact : {false, true}) {
    SCOPED_TRACE(compact ? "compact" : "plain");
    TrieMapLm store;
    // Term ids run from 4 to 40 and context ids from 4 to 14, so 40 is the tightest largest id
    // that Reload can accept.
    for (int i = 0; i < 200; ++i) store.IncrementNgram(4 + i % 37, {4 + i % 11, 4 + i % 5}, 1, 0, i);
    // Removing a term before saving makes sure that its n-grams do not come back from the file,
    // plain or compact.
    store.RemoveTerms({9});
    std::vector<uint8_t> bytes = SaveStore(&store, compact);
    std::unique_ptr<TrieMapLm> read = Reload(&bytes, 40);
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(Contents(store), Contents(*read));
    EXPECT_EQ(store.total_unigram_count(), read->total_unigram_count());
    // The checksum belongs to the bytes that were written. In the compact case these come from a
    // rebuilt copy, not from the map of `store`.
    EXPECT_EQ(store.GetSavedChecksum(), read->ComputeChecksum());
    EXPECT_EQ(store.CountEntries(), read->entry_count());
  }
}

TEST(TrieMapLmTest, ValidationFailures) {
  struct Case {
    const char* name;
    void (*build)(TrieMap* map);
    int32_t code;
    const char* log;
  };
  const uint64_t kCount = uint64_t{1} << 32;
  // Static, so that the lambdas can use it without a capture. A lambda with captures would not
  // convert to the function pointer in Case.
  static const uint64_t count5 = 5 * kCount;
  const Case cases[] = {
      {"term id above the lexicon's", [](TrieMap* map) { map->Put(41, count5, 0); },
       kErrorStoreInvalidTermId, "Invalid termid 41"},
      {"continuation above its parent",
       [](TrieMap* map) {
         map->Put(a, count5, 0);
         map->Put(b, 6 * (uint64_t{1} << 32), map->GetNextLevelBitmapEntryIndex(a, 0));
       },
       kErrorStoreInvalidCount, "Invalid count 6"},
      {"too deep",
       [](TrieMap* map) {
         int32_t level = 0;
         // Builds entries on eleven levels. The one at depth 10 has a next level, and that is
         // where validation stops.
         for (int depth = 0; depth < 11; ++depth) {
           map->Put(a, count5, level);
           level = map->GetNextLevelBitmapEntryIndex(a, level);
         }
       },
       kErrorStoreTooDeep, "Exceeded max depth."},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    TrieMap map;
    // Writes to a bare TrieMap, because the store's own updates would keep such contents from
    // arising.
    cs.build(&map);
    std::vector<uint8_t> bytes = SavedBytes([&](AtomicFileWriter* w) { return map.Save(w); });
    ErrorCodeCapture errors;
    testing_util::ScopedLogCapture log;
    size_t position = 0;
    std::unique_ptr<TrieMapLm> store = TrieMapLm::Read(bytes.data(), bytes.size(), &position);
    // Read only checks that the block fits; bad contents are found by Validate.
    ASSERT_NE(nullptr, store);
    EXPECT_FALSE(store->Validate(40, 13000));
    EXPECT_TRUE(store->has_error());
    EXPECT_TRUE(errors.Has(cs.code));
    // Exactly one line: the recursion hands the failure up without logging it again.
    EXPECT_EQ(1, log.Count(kError, cs.log));
  }
  // A child of a zero-count parent is not compared with it.
  TrieMap map;
  map.Put(a, 0, 0);
  // A count of 6 below a parent of 0 would fail if the two were compared, as in the case of 6
  // below 5 above.
  map.Put(b, 6 * kCount, map.GetNextLevelBitmapEntryIndex(a, 0));
  std::vector<uint8_t> bytes = SavedBytes([&](AtomicFileWriter* w) { return map.Save(w); });
  EXPECT_NE(nullptr, Reload(&bytes, 40));
}

TEST(TrieMapLmTest, ReadRefusesABlockThatDoesNotFit) {
  testing_util::ScopedLogCapture log;
  // A length of 4,294,967,295 with one byte behind it. Adding the 4 length bytes in 32 bits would
  // wrap to 3 and seem to fit.
  std::vector<uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  size_t position = 0;
  EXPECT_EQ(nullptr, TrieMapLm::Read(bytes.data(), bytes.size(), &position));
  EXPECT_EQ(1, log.Count(kError, "Cannot read TrieMapLm, buffer too small."));
}

TEST(TrieMapLmTest, AReadStoreGrowsBeyondItsMapLimit) {
  TrieMapLm store;
  store.IncrementNgram(a, {}, 1, 0, 1);
  std::vector<uint8_t> bytes = SaveStore(&store, false);
  std::unique_ptr<TrieMapLm> read = Reload(&bytes, 20000);
  ASSERT_NE(nullptr, read);
  // Term ids reach 15003 and context ids 13003, within the 20000 given to Validate. This many
  // updates need more room than a read map may grow by, so the store has to rebuild it on the way.
  for (int i = 0; i < 60000; ++i) {
    read->IncrementNgram(4 + (i * 7) % 15000, {4 + i % 13000}, 1, 0, i);
    ASSERT_FALSE(read->has_error()) << i;
  }
  int64_t total = 0;
  for (const auto& unigram : read->GetUnigrams()) total += unigram.second;
  // Compares the running total with a fresh sum, which would differ if a rebuild lost or repeated
  // an entry.
  EXPECT_EQ(total, read->total_unigram_count());
  EXPECT_TRUE(read->Validate(20000, 13000));
}

TEST(TrieMapLmTest, TheStoreStopsGrowingAtTheEntryLimitOfLoading) {
  TrieMapLm store;
  int32_t id = 4;
  // Bigrams of fresh pairs: three new entries each.
  while (store.entry_count() + 3 <= TrieMapLm::kMaxEntries) {
    store.IncrementNgram(id + 1, {id}, 1, 0, 1);
    id += 2;
  }
  const int64_t full = store.entry_count();
  testing_util::ScopedLogCapture log;
  // The term was never stored, so the refused update returns a count of 0.
  EXPECT_EQ(0, store.IncrementNgram(id + 1, {id}, 1, 0, 1));
  EXPECT_EQ(full, store.entry_count());
  EXPECT_EQ(1, log.Count(5, "N-gram store is full"));
  // Known n-grams still count.
  EXPECT_EQ(2, store.IncrementNgram(5, {}, 1, 0, 1));
  std::vector<uint8_t> bytes = SaveStore(&store, false);
  // The largest id in use is id - 1, so id + 2 leaves the term ids in range and lets the entry
  // limit decide.
  EXPECT_NE(nullptr, Reload(&bytes, id + 2));
}

}  // namespace
}  // namespace triemap
}  // namespace lm
}  // namespace keyboard
