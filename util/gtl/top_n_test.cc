/*
 * Checks the bounded best-N list gtl::TopN against a full sort, against short push sequences
 * worked out by hand, and, for PushAll(), against a second list filled one element at a time.
 * Several tests cross the point where a push first exceeds the limit, because storage order and
 * the answer of Refuses() depend on whether that has happened. Elements with equal scores carry
 * distinct ids, so a test can tell which of them was kept.
 */
#include "util/gtl/top_n.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace {

// Compares by score only, higher first, so that ties are visible by id.
struct Scored {
  float score;
  int id;
};
struct HigherScore {
  bool operator()(const Scored& a, const Scored& b) const { return a.score > b.score; }
};

// The reference answer: a full descending sort cut to `limit`. The min() keeps resize() from
// padding a short input with zeros, so {4, 9} with limit 3 gives {9, 4}.
std::vector<int> Sorted(std::vector<int> v, size_t limit) {
  std::sort(v.begin(), v.end(), std::greater<int>());
  v.resize(std::min(v.size(), limit));
  return v;
}

TEST(TopNTest, KeepsTheBestOfAnyInput) {
  std::mt19937 rng(5);
  for (size_t limit : {0, 1, 2, 3, 7, 50}) {
    // The counts fall below, at and above the limits; 100 draws from 40 possible values are
    // certain to repeat some.
    for (size_t count : {0, 1, 5, 8, 100}) {
      std::vector<int> input(count);
      for (int& x : input) x = static_cast<int>(rng() % 40);  // with repeats
      gtl::TopN<int> top(limit);
      for (int x : input) top.push(x);
      EXPECT_EQ(top.size(), std::min(count, limit));
      // No iteration order is assumed here, so the copy is sorted before it is compared. Extract()
      // gets no such help and must return best first.
      std::vector<int> kept(top.begin(), top.end());
      std::sort(kept.begin(), kept.end(), std::greater<int>());
      EXPECT_EQ(kept, Sorted(input, limit)) << "limit " << limit << " count " << count;
      EXPECT_EQ(top.Extract(), Sorted(input, limit));
      EXPECT_TRUE(top.empty());
    }
  }
}

TEST(TopNTest, AnEqualElementDoesNotDisplaceAKeptOne) {
  gtl::TopN<Scored, HigherScore> top(2);
  top.push({5, 1});
  top.push({3, 2});
  Scored dropped{0, 0};
  EXPECT_TRUE(top.push({3, 3}, &dropped));  // overflow: one of the 3s goes
  // Only the score is checked: either id 2 or id 3 may be the one that goes.
  EXPECT_EQ(dropped.score, 3);
  EXPECT_TRUE(top.push({3, 4}, &dropped));  // full: equal is refused
  EXPECT_EQ(dropped.id, 4);
  EXPECT_TRUE(top.push({4, 5}, &dropped));  // strictly better: replaces a 3
  EXPECT_EQ(dropped.score, 3);
  std::vector<Scored> best = top.Extract();
  ASSERT_EQ(best.size(), 2u);
  EXPECT_EQ(best[0].id, 1);
  EXPECT_EQ(best[1].id, 5);
}

TEST(TopNTest, PushReportsWhetherAnythingFellOut) {
  gtl::TopN<int> top(2);
  int dropped = -1;
  EXPECT_FALSE(top.push(1, &dropped));
  EXPECT_FALSE(top.push(2, &dropped));
  // While there is room nothing falls out, and the output argument keeps its old value.
  EXPECT_EQ(dropped, -1);
  // 0 ranks below the kept 2 and 1, so the pushed value itself comes back as the dropped one.
  EXPECT_TRUE(top.push(0, &dropped));
  EXPECT_EQ(dropped, 0);
  gtl::TopN<int> none(0);
  EXPECT_TRUE(none.push(9, &dropped));
  EXPECT_EQ(dropped, 9);
  EXPECT_TRUE(none.empty());
}

TEST(TopNTest, StorageNeverMoves) {
  gtl::TopN<int> top(4);
  top.push(1);
  // Remembers the slot, not its element: the value there may change, but a reallocation during the
  // next 100 pushes would change the address.
  const int* first = &top[0];
  for (int i = 0; i < 100; ++i) top.push(i);
  EXPECT_EQ(&top[0], first);
  top.Sort();
  EXPECT_EQ(&top[0], first);
  EXPECT_EQ(std::vector<int>(top.begin(), top.end()), (std::vector<int>{99, 98, 97, 96}));
}

TEST(TopNTest, PeekAndPopTheWorstBeforeAndAfterOverflow) {
  gtl::TopN<int> top(3);
  top.push(5);
  top.push(2);
  top.push(8);
  EXPECT_EQ(top.peek_bottom(), 2);  // not yet a heap
  top.pop_bottom();
  EXPECT_EQ(top.size(), 2u);
  EXPECT_EQ(top.peek_bottom(), 5);
  top.push(1);
  top.push(9);  // overflows: 1 falls out
  EXPECT_EQ(top.peek_bottom(), 5);
  // The list held {9, 8, 5}. Removing 5 makes room again in a list that has already overflowed, so
  // 7 is taken and the following 6 falls out.
  top.pop_bottom();
  EXPECT_EQ(top.size(), 2u);
  top.push(7);
  top.push(6);  // overflows again
  EXPECT_EQ(top.Extract(), (std::vector<int>{9, 8, 7}));
}

TEST(TopNTest, SortedListKeepsAcceptingPushes) {
  gtl::TopN<int, std::less<int>> smallest(3);
  // std::less makes smaller values better, so the fourth push overflows and drops 9.
  for (int x : {9, 4, 7, 1}) smallest.push(x);
  smallest.Sort();
  EXPECT_EQ(std::vector<int>(smallest.begin(), smallest.end()), (std::vector<int>{1, 4, 7}));
  // 0 displaces 7, then 8 is refused, which leaves {0, 1, 4}.
  smallest.push(0);
  smallest.push(8);
  std::vector<int> copy;
  smallest.ExtractNondestructive(&copy);
  EXPECT_EQ(copy, (std::vector<int>{0, 1, 4}));
  EXPECT_EQ(smallest.size(), 3u);
}

TEST(TopNTest, RefusesOnlyWhatWouldLeaveTheListUnchanged) {
  gtl::TopN<int> top(2);
  top.push(5);
  top.push(3);
  EXPECT_FALSE(top.Refuses(1));  // full but not yet overflowed: 1 would reorder it
  top.push(1);
  EXPECT_TRUE(top.Refuses(1));
  EXPECT_TRUE(top.Refuses(3));  // equal to the worst
  EXPECT_FALSE(top.Refuses(4));
  // This displaces 3, so the worst kept value, and with it the bar for refusal, rises to 4.
  top.push(4);
  EXPECT_TRUE(top.Refuses(4));
  EXPECT_FALSE(top.Refuses(6));
  EXPECT_TRUE(gtl::TopN<int>(0).Refuses(9));
}

// Scores with many ties (ids tell tied elements apart) and NaN, which the
// comparator ranks below everything.
struct NanLowest {
  bool operator()(const Scored& a, const Scored& b) const {
    // Testing `a` first also makes two NaNs equivalent. With a bare `>`, NaN would tie with both 1
    // and 2 although 2 beats 1, which is not the strict weak ordering that sorting and heaps need.
    if (std::isnan(a.score)) return false;
    if (std::isnan(b.score)) return true;
    return a.score > b.score;
  }
};

// The ids in storage order (every pushed id is distinct).
std::vector<int> Storage(const gtl::TopN<Scored, NanLowest>& top) {
  std::vector<int> out;
  for (const Scored& s : top) out.push_back(s.id);
  return out;
}

TEST(TopNTest, PushAllIsPushingOneByOne) {
  std::mt19937 rng(11);
  for (size_t limit : {0, 1, 2, 5, 16}) {
    for (size_t count : {0, 1, 5, 6, 17, 200}) {
      for (size_t already : {0, 3}) {
        std::vector<Scored> input(count);
        for (size_t i = 0; i < count; ++i) {
          const int r = static_cast<int>(rng() % 9);
          // r runs from 0 to 8: 8 becomes NaN, and the integer division maps the rest in pairs to
          // scores 0 to 3.
          input[i] = {r == 8 ? std::nanf("") : static_cast<float>(r / 2), static_cast<int>(i)};
        }
        gtl::TopN<Scored, NanLowest> one(limit), all(limit);
        // Three earlier elements make PushAll() start from a partly filled list, or from an
        // overflowed one when the limit is below 3.
        for (size_t i = 0; i < already; ++i) {
          one.push({1.0f, -1 - static_cast<int>(i)});
          all.push({1.0f, -1 - static_cast<int>(i)});
        }
        for (const Scored& s : input) one.push(s);
        all.PushAll(input.begin(), input.end());
        const std::string where = "limit " + std::to_string(limit) + " count " +
                                  std::to_string(count) + " already " + std::to_string(already);
        EXPECT_EQ(Storage(all), Storage(one)) << where;
        // Both lists go on the same way (both heaped, or both not yet).
        for (int k = 0; k < 4; ++k) {
          const Scored next = {static_cast<float>(k), 1000 + k};
          one.push(next);
          all.push(next);
        }
        EXPECT_EQ(Storage(all), Storage(one)) << where;
      }
    }
  }
}

TEST(TopNDeathTest, PeekingAnEmptyListIsFatal) {
  gtl::TopN<int> top(3);
  EXPECT_DEATH(top.peek_bottom(), "Check failed: !empty\\(\\) ");
}

}  // namespace
