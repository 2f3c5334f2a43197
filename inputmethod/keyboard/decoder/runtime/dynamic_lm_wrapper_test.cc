/*
 * Drives the model registry through its public calls, against files in a scratch directory that
 * belongs to one test. The fixture's helpers build the request messages, so a test names only a
 * path, words and numbers. Most tests open a name, increment n-grams and read them back through
 * counts, statistics or paged iteration; saving is checked by looking at the file or by loading it
 * into a second registry. Names that were not opened must give neutral answers and, where checked,
 * a logged error. The last test runs writers and readers together on one shared model.
 */
#include "inputmethod/keyboard/decoder/runtime/dynamic_lm_wrapper.h"

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/lm/dynamic/dynamic_lm_test_util.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

using lm::Descriptor;
using lm::Exists;
using lm::ScratchDir;

// The level at which the captured log is searched for the wrapper's messages about names that are
// not registered.
constexpr int kError = 6;

// GoogleTest builds a new fixture for each test, so neither models nor files carry over from one
// test to the next.
class DynamicLmWrapperTest : public ::testing::Test {
 protected:
  // The context is set even when it is "", which stands for a plain unigram. With the default
  // max_count of 0 the count is not capped: an increment of 5 on a new word gives 5 in the Pruning
  // test.
  DynamicLmIncrementNgramResponse Increment(const std::string& path, const std::string& term,
                                            const std::string& context, int32_t increment,
                                            int64_t timestamp = 1, int32_t max_count = 0) {
    DynamicLmIncrementNgramRequest request;
    *request.mutable_descriptor() = Descriptor(path);
    request.mutable_ngram()->set_term(term);
    request.mutable_ngram()->set_context(context);
    request.mutable_ngram()->set_timestamp(timestamp);
    request.set_increment(increment);
    request.set_max_count(max_count);
    return wrapper_.IncrementNgram(request);
  }
  // Returns -1 unless the response holds exactly one n-gram. This keeps two cases apart: an open
  // model answers 0 for an n-gram it does not know, while a name that is not registered gives no
  // n-gram at all and so -1.
  int32_t Count(const std::string& path, const std::string& term, const std::string& context) {
    DynamicLmGetNgramRequest request;
    *request.mutable_descriptor() = Descriptor(path);
    request.set_term(term);
    request.set_context(context);
    const DynamicLmGetNgramResponse response = wrapper_.GetNgram(request);
    return response.ngrams_size() == 1 ? response.ngrams(0).count() : -1;
  }
  // Every page of an iteration: term -> its n-grams as "context|term=count".
  std::map<std::string, std::vector<std::string>> Pages(const std::string& path,
                                                        int64_t min_timestamp = 0) {
    std::map<std::string, std::vector<std::string>> pages;
    DynamicLmIterateRequest request;
    *request.mutable_descriptor() = Descriptor(path);
    request.set_min_timestamp(min_timestamp);
    // The bound only stops a cursor that fails to advance from hanging the test; normally the
    // empty term ends the loop.
    for (int guard = 0; guard < 100000; ++guard) {
      const DynamicLmIterateResponse response = wrapper_.Iterate(request);
      // The term must be present even on the last response, because an empty term is the end mark.
      EXPECT_TRUE(response.has_term());
      if (response.term().empty()) {
        EXPECT_EQ(0, response.ngrams_size());
        break;
      }
      // Has to run before the next line, since operator[] creates the entry and the count would
      // then be 1.
      EXPECT_EQ(0u, pages.count(response.term())) << "visited twice: " << response.term();
      std::vector<std::string>& page = pages[response.term()];
      for (const Ngram& ngram : response.ngrams()) {
        // "-" marks a context field that is absent, so it cannot be mistaken for one that is
        // present but empty.
        page.push_back((ngram.has_context() ? ngram.context() : "-") + "|" + ngram.term() + "=" +
                       std::to_string(ngram.count()));
      }
      // The word just visited is the cursor for the next page; without it the same request would
      // be sent again.
      request.set_last_term(response.term());
    }
    return pages;
  }

  // Declaration order matters here: path_ is initialized from dir_, and since members are
  // destroyed in reverse, the wrapper goes before the directory.
  ScratchDir dir_;
  const std::string path_ = dir_.File("user.dict");
  DynamicLmWrapper wrapper_;
};

TEST_F(DynamicLmWrapperTest, OpenIncrementFlushReopen) {
  EXPECT_TRUE(wrapper_.Open(Descriptor(path_)));
  EXPECT_EQ(1, Increment(path_, "hello", "", 1).unigram_count());
  EXPECT_EQ(1, Increment(path_, "world", "hello", 1, 5).unigram_count());
  // The step before did not change "hello": its count of 1 already covered the single "hello
  // world". So this increment takes it from 1 to 2.
  EXPECT_EQ(2, Increment(path_, "hello", "", 1).unigram_count());
  EXPECT_FALSE(Exists(path_));  // nothing is written before a flush
  wrapper_.Flush(Descriptor(path_));
  EXPECT_TRUE(Exists(path_));

  // Opening again keeps the registered model; the file is not read.
  lm::WriteBytes(path_, {1, 2, 3});
  EXPECT_TRUE(wrapper_.Open(Descriptor(path_)));
  EXPECT_EQ(2, Count(path_, "hello", ""));
  wrapper_.Flush(Descriptor(path_));  // clean: the file stays as it is
  EXPECT_EQ(std::vector<uint8_t>({1, 2, 3}), lm::ReadBytes(path_));

  wrapper_.Close(Descriptor(path_));
  wrapper_.Close(Descriptor(path_));  // unknown now: nothing happens
  // Capture starts after the two Close calls, so the one message counted below comes from the
  // lookup.
  testing_util::ScopedLogCapture log;
  EXPECT_EQ(-1, Count(path_, "hello", ""));
  EXPECT_EQ(1, log.Count(kError, "Can't find dynamic lm for " + path_));
  // The damaged file gives an empty model and is kept aside.
  EXPECT_TRUE(wrapper_.Open(Descriptor(path_)));
  EXPECT_EQ(0, Count(path_, "hello", ""));
  EXPECT_TRUE(Exists(path_ + ".corrupt"));
}

TEST_F(DynamicLmWrapperTest, StatsAndNgrams) {
  wrapper_.Open(Descriptor(path_));
  // An unregistered name gives a message with num_terms unset, which differs from an open, empty
  // model that reports 0.
  EXPECT_FALSE(wrapper_.GetStats(Descriptor(dir_.File("other"))).has_num_terms());
  // Context words must be known to count as context.
  Increment(path_, "a", "", 1, 6);
  Increment(path_, "b", "a", 2, 7);    // b = 2, (a b) = 2, a raised to 2
  Increment(path_, "c", "a b", 1, 8);  // c, (b c), (a b c) = 1
  const DynamicLmStats stats = wrapper_.GetStats(Descriptor(path_));
  EXPECT_EQ(3, stats.num_terms());
  // The six are a, b, (a b), c, (b c) and (a b c). The unigram total below is a 2 + b 2 + c 1 = 5.
  EXPECT_EQ(6, stats.num_ngrams());
  EXPECT_EQ(5, stats.total_unigram_count());

  // Unknown words and n-grams count 0, with the request's own fields.
  DynamicLmGetNgramRequest request;
  *request.mutable_descriptor() = Descriptor(path_);
  request.set_term("zzz");
  request.set_context("a");
  DynamicLmGetNgramResponse response = wrapper_.GetNgram(request);
  ASSERT_EQ(1, response.ngrams_size());
  EXPECT_EQ("zzz", response.ngrams(0).term());
  EXPECT_EQ("a", response.ngrams(0).context());
  EXPECT_EQ(0, response.ngrams(0).count());
  // The missing timestamp is what tells this placeholder from an n-gram the model really stores.
  EXPECT_FALSE(response.ngrams(0).has_timestamp());

  // A prefix listing splits each n-gram into context and term.
  request.set_prefix_term("a");
  response = wrapper_.GetNgram(request);
  std::map<std::string, std::pair<std::string, int32_t>> listed;  // term -> context, count
  for (const Ngram& ngram : response.ngrams()) {
    listed[ngram.term()] = {ngram.has_context() ? ngram.context() : "-", ngram.count()};
    EXPECT_TRUE(ngram.has_timestamp());
  }
  // The request still carries term "zzz" and context "a", yet the prefix alone decides the
  // listing. (b c) is absent because it starts with b, so each term occurs once and can serve as
  // the map key.
  EXPECT_EQ((std::map<std::string, std::pair<std::string, int32_t>>{
                {"a", {"-", 2}}, {"b", {"a", 2}}, {"c", {"a b", 1}}}),
            listed);
}

TEST_F(DynamicLmWrapperTest, SetAndNegativeIncrements) {
  wrapper_.Open(Descriptor(path_));
  DynamicLmSetNgramRequest set;
  *set.mutable_descriptor() = Descriptor(path_);
  set.mutable_ngram()->set_term("y");
  set.mutable_ngram()->set_context("x");
  set.mutable_ngram()->set_count(3);
  set.mutable_ngram()->set_timestamp(int64_t{1} << 33 | 9);  // only the low 32 bits count
  wrapper_.SetNgram(set);
  EXPECT_EQ(3, Count(path_, "y", "x"));
  DynamicLmGetNgramRequest listing;
  *listing.mutable_descriptor() = Descriptor(path_);
  listing.set_prefix_term("x");
  // The time set above is 2^33 + 9 = 8589934601; dropping the bits above the low 32 leaves 9.
  EXPECT_EQ(9, wrapper_.GetNgram(listing).ngrams(1).timestamp());

  // -5 on a count of 3 removes the n-gram; the word's unigram goes too.
  EXPECT_EQ(0, Increment(path_, "y", "x", -5).unigram_count());
  EXPECT_EQ(0, Count(path_, "y", "x"));
  EXPECT_EQ(0, Count(path_, "y", ""));
  EXPECT_EQ(3, Increment(path_, "x", "", 5, 1, 3).unigram_count());  // capped
}

TEST_F(DynamicLmWrapperTest, Pruning) {
  wrapper_.Open(Descriptor(path_));
  Increment(path_, "old", "", 1, 10);
  Increment(path_, "rare", "", 1, 30);
  Increment(path_, "often", "", 5, 30);
  DynamicLmPruneRequest prune;
  *prune.mutable_descriptor() = Descriptor(path_);
  wrapper_.PruneIfNeeded(prune);  // asks for nothing
  EXPECT_EQ(3, wrapper_.GetStats(Descriptor(path_)).num_terms());
  prune.set_min_timestamp(-5);  // negative: no pruning by time
  wrapper_.PruneIfNeeded(prune);
  EXPECT_EQ(3, wrapper_.GetStats(Descriptor(path_)).num_terms());
  prune.set_min_timestamp(20);
  prune.set_min_count(2);
  // Both limits apply: "old" goes for its time, 10 < 20, and "rare" for its count, 1 < 2. "often",
  // with count 5 and time 30, passes both.
  wrapper_.PruneIfNeeded(prune);
  EXPECT_EQ(1, wrapper_.GetStats(Descriptor(path_)).num_terms());
  EXPECT_EQ(5, Count(path_, "often", ""));

  // To size: the limit of the default parameters, 10000 words.
  prune.Clear();
  *prune.mutable_descriptor() = Descriptor(path_);
  // The cleared request has no time or count limit left, so size alone decides. "often" plus 10004
  // new words makes 10005, and five must go. "often" stays with count 5 against their 2, although
  // its time 30 is older than their 40.
  prune.set_prune_to_size(true);
  for (int i = 0; i < 10004; ++i) Increment(path_, "w" + std::to_string(i), "", 2, 40);
  wrapper_.PruneIfNeeded(prune);
  EXPECT_EQ(10000, wrapper_.GetStats(Descriptor(path_)).num_terms());
  EXPECT_EQ(5, Count(path_, "often", ""));

  testing_util::ScopedLogCapture log;
  *prune.mutable_descriptor() = Descriptor(dir_.File("other"));
  wrapper_.PruneIfNeeded(prune);
  EXPECT_EQ(1, log.Count(kError, "No dynamic lm to prune for " + dir_.File("other")));
}

TEST_F(DynamicLmWrapperTest, IterationVisitsEveryWordOnce) {
  wrapper_.Open(Descriptor(path_));
  EXPECT_TRUE(Pages(path_).empty());
  Increment(path_, "a", "", 1, 10);
  Increment(path_, "b", "a", 1, 10);
  Increment(path_, "c", "b", 1, 20);
  Increment(path_, "d", "", 1, 5);
  // A word's page holds its unigram and the n-grams that begin with it, so (a b) is listed under
  // a, not under b.
  EXPECT_EQ((std::map<std::string, std::vector<std::string>>{
                {"a", {"-|a=1", "a|b=1"}},
                {"b", {"-|b=1", "b|c=1"}},
                {"c", {"-|c=1"}},
                {"d", {"-|d=1"}}}),
            Pages(path_));
  // From time 11 on only c (time 20) is visited; from 10 on, below b the
  // n-gram (b c) of time 20 passes, and d (time 5) is skipped.
  EXPECT_EQ((std::map<std::string, std::vector<std::string>>{{"c", {"-|c=1"}}}),
            Pages(path_, 11));
  const auto recent = Pages(path_, 10);
  // The time limit is inclusive: a and b, at exactly 10, stay in along with c. At 11, b drops out
  // with its whole page, although (b c) has time 20.
  EXPECT_EQ(3u, recent.size());
  EXPECT_EQ((std::vector<std::string>{"-|b=1", "b|c=1"}), recent.at("b"));

  testing_util::ScopedLogCapture log;
  DynamicLmIterateRequest request;
  *request.mutable_descriptor() = Descriptor(dir_.File("other"));
  const DynamicLmIterateResponse response = wrapper_.Iterate(request);
  // An unregistered name looks like a finished iteration, so a paging caller stops at the first
  // response.
  EXPECT_TRUE(response.has_term());
  EXPECT_EQ("", response.term());
  EXPECT_EQ(0, response.ngrams_size());
}

TEST_F(DynamicLmWrapperTest, ClearSavesAnEmptyModel) {
  // An unknown name: created, saved and registered.
  wrapper_.Clear(Descriptor(path_));
  // No Flush was called, so Clear itself must have written the file.
  EXPECT_TRUE(Exists(path_));
  EXPECT_EQ(0, wrapper_.GetStats(Descriptor(path_)).num_terms());
  Increment(path_, "w", "", 1);
  wrapper_.Flush(Descriptor(path_));
  wrapper_.Clear(Descriptor(path_));
  EXPECT_EQ(0, Count(path_, "w", ""));
  // A second registry has to read the file, whereas wrapper_ would answer from the model it holds
  // in memory.
  DynamicLmWrapper other;
  other.Open(Descriptor(path_));
  EXPECT_EQ(0, other.GetStats(Descriptor(path_)).num_terms());
  // Without this check a damaged file would pass too, as it also loads as an empty model; the copy
  // kept aside would give it away.
  EXPECT_FALSE(Exists(path_ + ".corrupt"));

  testing_util::ScopedLogCapture log;
  wrapper_.Flush(Descriptor(dir_.File("other")));
  EXPECT_EQ(1, log.Count(kError, "Can't find dynamic lm for " + dir_.File("other")));
  Increment(dir_.File("other"), "w", "", 1);
  // The text without a path matches both messages, one from Flush and one from Increment, which
  // does not register an unknown name.
  EXPECT_EQ(2, log.Count(kError, "Can't find dynamic lm for "));
}

TEST_F(DynamicLmWrapperTest, ConcurrentUse) {
  const int kThreads = 6;
  const int kIncrements = 300;
  const std::string shared = dir_.File("shared");
  wrapper_.Open(Descriptor(shared));
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads run. The references
    // stay valid because the threads are joined before the test returns.
    writers.emplace_back([this, t, &shared] {
      const std::string own = dir_.File("own" + std::to_string(t));
      wrapper_.Open(Descriptor(own));
      for (int i = 0; i < kIncrements; ++i) {
        Increment(shared, "w" + std::to_string(i % 50), "", 1, i);
        Increment(own, "v" + std::to_string(i % 20), "", 1, i);
        // True at i = 99, 199 and 299. The last of these follows the thread's final increment, so
        // its own file ends up complete.
        if (i % 100 == 99) {
          wrapper_.Flush(Descriptor(shared));
          wrapper_.Flush(Descriptor(own));
        }
      }
    });
  }
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([this, &shared, &stop] {
      while (!stop.load()) {
        wrapper_.GetStats(Descriptor(shared));
        // Each page is a separate call that takes the lock anew, so words can be added between
        // pages. The cursor must still visit no word twice.
        Pages(shared);
        Count(shared, "w1", "w2");
      }
    });
  }
  for (std::thread& t : writers) t.join();
  // Set only after the writers are joined, so the readers overlap with all the writing.
  stop = true;
  for (std::thread& t : readers) t.join();

  for (int i = 0; i < 50; ++i) {
    // Each thread hits each of the 50 words 300 / 50 = 6 times, so six threads make 36; a lost
    // update would show as less.
    EXPECT_EQ(kThreads * kIncrements / 50, Count(shared, "w" + std::to_string(i), ""));
  }
  EXPECT_EQ(kThreads * kIncrements, wrapper_.GetStats(Descriptor(shared)).total_unigram_count());
  for (int t = 0; t < kThreads; ++t) {
    const std::string own = dir_.File("own" + std::to_string(t));
    EXPECT_EQ(kIncrements, wrapper_.GetStats(Descriptor(own)).total_unigram_count());
    // Every saved file loads.
    DynamicLmWrapper reader;
    reader.Open(Descriptor(own));
    // i % 20 gives 20 different words. A file that failed to load would give an empty model and 0
    // terms here.
    EXPECT_EQ(20, reader.GetStats(Descriptor(own)).num_terms());
  }
}

}  // namespace
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
