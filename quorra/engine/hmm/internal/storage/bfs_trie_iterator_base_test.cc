/*
 * Drives BFSTrieIteratorBase over small hand-made or random lattices and checks which trie keys
 * match along the paths. A fake iterator supplies the trie side from a sorted key list, while the
 * base class keeps the states at each vertex, their scores and their back pointers. The tests add
 * edges, Seek to a vertex, and walk its results with Next, mostly through helpers that gather and
 * sort them. Expected values are written out by hand, computed by a brute-force model, or taken
 * from a second iterator fed the same edges.
 */
#include "quorra/engine/hmm/internal/storage/bfs_trie_iterator_base.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/bfs_test_doubles.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using Options = TrieInterface::BFSIteratorOptions;
using ::testing::ElementsAre;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

// A best-first iterator over a sorted key list: a node is the index of a
// key prefix. Prefix results list every key under the state's text, which
// is rebuilt from the lattice and checked against the node's text.
class FakeBFSIterator : public BFSTrieIteratorBase<unsigned int> {
 public:
  // Copying the keys into a set sorts them and drops duplicates. A node is an index into
  // prefixes_, so the prefixes must be complete before the first lookup and must not change
  // afterwards.
  FakeBFSIterator(const std::vector<std::string>& keys, const Options& options)
      : BFSTrieIteratorBase(options), keys_(keys.begin(), keys.end()) {
    std::set<std::string> prefixes;
    for (const std::string& key : keys_) {
      // The bound is inclusive, so both the empty prefix and the whole key go in: "ab" gives "",
      // "a" and "ab". The empty prefix sorts first and so becomes node 0, the root.
      for (size_t i = 0; i <= key.size(); ++i) prefixes.insert(key.substr(0, i));
    }
    // The set's sorted order is kept, which the binary search in Lookup depends on.
    prefixes_.assign(prefixes.begin(), prefixes.end());
  }
  // Cleared by CheckResult on the first mismatch and never set again, so one check at the end of a
  // test covers every prefix state visited before it.
  bool rebuilt_ok = true;

 protected:
  // Joins the node's text and the edge's text and looks up the whole. From "a", the edge "b" finds
  // "ab", while "x" fails because no key begins with "ax". An empty edge text would find the same
  // node again.
  bool ExtendNode(const char* text, int length, const State& state, uint32_t, int,
                  unsigned int* node) override {
    return Lookup(prefixes_[state.node] + std::string(text, length), node);
  }
  // An empty text finds the root, which is how an empty edge at vertex 0 can begin a state.
  bool StartNode(const char* text, int length, unsigned int* node) override {
    return Lookup(std::string(text, length), node);
  }
  // Fills results_ for one state. With a verdict of 1 in prefix mode, the node "b" lists "b", "ba"
  // and "bb"; in all other cases it gives "b" alone, and only if that is a key. A return of false
  // means the state has nothing to show.
  bool CheckResult(const State& state, int verdict, int, int) override {
    // The buffer and index are shared by all states, so what the previous state left has to go
    // first.
    results_.clear();
    index_ = 0;
    text_ = prefixes_[state.node];
    if (is_prefix() && verdict == 1) {
      std::string rebuilt;
      // A mismatch is only recorded, and the keys are still listed from the node's own text, so a
      // broken rebuild shows up in rebuilt_ok and not as missing results.
      if (!ReconstructText(state, &rebuilt) || rebuilt != text_) rebuilt_ok = false;
      for (const std::string& key : keys_) {
        // A key shorter than text_ compares as a shorter string and so never counts as lying under
        // it.
        if (key.compare(0, text_.size(), text_) == 0) results_.push_back(key);
      }
    } else if (keys_.count(text_) != 0) {
      results_.push_back(text_);
    }
    return !results_.empty();
  }
  void AdvanceResult() override { ++index_; }
  bool IsResultDone() override { return index_ >= results_.size(); }
  // The id is the key's position in the sorted key set, not the trie node's index. The find cannot
  // miss, since every entry of results_ was taken from keys_.
  bool GetResultNodeId(int* node_id) override {
    if (IsResultDone()) return false;
    *node_id = static_cast<int>(std::distance(keys_.begin(), keys_.find(results_[index_])));
    return true;
  }
  bool GetResultValue(MemoryChunk*) override { return false; }
  bool GetResultValueIndex(int* index) override {
    *index = 0;
    return !IsResultDone();
  }
  bool GetResultKey(std::string* key) override {
    if (IsResultDone()) return false;
    *key = results_[index_];
    return true;
  }
  // Under a prefix state at most one result is exact: the key that equals the state's text, which
  // sorts before its extensions.
  bool IsResultExactMatch() override { return !IsResultDone() && results_[index_] == text_; }

 private:
  // Binary search for the exact text. On a miss, *node is left untouched.
  bool Lookup(const std::string& text, unsigned int* node) const {
    auto it = std::lower_bound(prefixes_.begin(), prefixes_.end(), text);
    if (it == prefixes_.end() || *it != text) return false;
    *node = static_cast<unsigned int>(it - prefixes_.begin());
    return true;
  }

  std::set<std::string> keys_;
  std::vector<std::string> prefixes_;
  std::vector<std::string> results_;
  size_t index_ = 0;
  std::string text_;
};

// Builds an edge whose text pointer outlives the argument, which is often a temporary made from a
// literal. The text is interned in a static set that is never destroyed; set elements do not move
// on later inserts, so pointers handed out earlier stay valid.
BFSInputEdge Edge(uint32_t start, uint32_t end, const std::string& text, float score = 0.0f,
                  int32_t tag = 0) {
  static std::set<std::string>* texts = new std::set<std::string>;
  BFSInputEdge edge;
  edge.start = start;
  edge.end = end;
  edge.text = texts->insert(text).first->c_str();
  edge.text_length = static_cast<int32_t>(text.size());
  edge.score = score;
  edge.tag = tag;
  return edge;
}

struct Result {
  std::string key;
  float score;
  // The vertex at which the match began, taken from the first half of GetOrigin.
  int origin;
  bool exact;
  // The exact flag takes no part in the order, so results that differ only in it may come out
  // either way round.
  bool operator<(const Result& o) const {
    return std::tie(key, score, origin) < std::tie(o.key, o.score, o.origin);
  }
};

// Collects the results at a vertex sorted by key, then score, then origin, so expectations need
// not know the iterator's own order. Duplicates are kept, and the iterator is left at its end.
std::vector<Result> ResultsAt(FakeBFSIterator* it, uint32_t vertex) {
  std::vector<Result> out;
  for (it->Seek(vertex); !it->IsDone(); it->Next()) {
    uint32_t id = 0;
    Result r;
    int32_t origin[2];
    // The id names the current result, so it must be read before Next; score and origin are then
    // looked up through it.
    EXPECT_TRUE(it->GetResultId(&id));
    EXPECT_TRUE(it->GetKey(&r.key));
    EXPECT_TRUE(it->GetScore(id, &r.score));
    EXPECT_TRUE(it->GetOrigin(id, origin));
    EXPECT_EQ(origin[1], static_cast<int32_t>(vertex));
    r.origin = origin[0];
    r.exact = it->IsExactMatch();
    out.push_back(r);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> KeysAt(FakeBFSIterator* it, uint32_t vertex) {
  std::vector<std::string> keys;
  for (const Result& r : ResultsAt(it, vertex)) keys.push_back(r.key);
  return keys;
}

// In these tests type 0 yields whole keys only, and type 1 also lists the keys that continue a
// state's text.
Options MakeOptions(int type, bool pass_empty = false, bool pass_repeated = false) {
  Options options;
  options.type = type;
  options.pass_empty_edges = pass_empty;
  options.pass_repeated_edges = pass_repeated;
  return options;
}

const std::vector<std::string> kKeys = {"a", "ab", "abc", "b", "ba", "bb", "c"};

// Scores add up along a path: "ab" is -1.0 + -0.5 = -1.5 and "bb" is -2.0 + -0.5 = -2.5. The lone
// "b" at vertex 2 began at vertex 1, hence its origin of 1.
TEST(BFSTrieIteratorBaseTest, AlternativesAlongALattice) {
  FakeBFSIterator it(kKeys, MakeOptions(0));
  it.AddEdge(Edge(0, 1, "a", -1.0f, 10));
  it.AddEdge(Edge(0, 1, "b", -2.0f, 11));
  it.AddEdge(Edge(1, 2, "b", -0.5f, 20));
  it.AddEdge(Edge(1, 2, "x", -0.5f, 21));
  it.AddEdge(Edge(2, 3, "c", -0.25f, 30));
  EXPECT_THAT(KeysAt(&it, 1), ElementsAre("a", "b"));
  // "ab", "bb" and the new start "b" at 1; "x" leads nowhere.
  std::vector<Result> at2 = ResultsAt(&it, 2);
  ASSERT_EQ(at2.size(), 3u);
  EXPECT_EQ(at2[0].key, "ab");
  EXPECT_FLOAT_EQ(at2[0].score, -1.5f);
  EXPECT_EQ(at2[0].origin, 0);
  EXPECT_EQ(at2[1].key, "b");
  EXPECT_EQ(at2[1].origin, 1);
  EXPECT_EQ(at2[2].key, "bb");
  EXPECT_FLOAT_EQ(at2[2].score, -2.5f);
  // Only "ab" can take the "c"; "bbc" and "bc" begin no key. The other result is a new start at
  // vertex 2.
  EXPECT_THAT(KeysAt(&it, 3), ElementsAre("abc", "c"));

  // The path of "abc", last edge first, with the edges' tags.
  for (it.Seek(3); !it.IsDone(); it.Next()) {
    std::string key;
    ASSERT_TRUE(it.GetKey(&key));
    if (key != "abc") continue;
    uint32_t id = 0;
    ASSERT_TRUE(it.GetResultId(&id));
    // The dummy entry shows that GetPath replaces the vector's content and does not append to it.
    std::vector<std::pair<uint32_t, int32_t>> path = {{99, 99}};
    ASSERT_TRUE(it.GetPath(id, &path));
    // Each pair holds the end vertex of an edge and its tag.
    EXPECT_THAT(path, ElementsAre(Pair(3u, 30), Pair(2u, 20), Pair(1u, 10)));
  }
}

TEST(BFSTrieIteratorBaseTest, ResultIdsAndInvalidIds) {
  FakeBFSIterator it(kKeys, MakeOptions(0));
  it.AddEdge(Edge(0, 5, "a"));
  it.AddEdge(Edge(0, 5, "b"));
  ASSERT_TRUE(it.Seek(5));
  uint32_t id = 0;
  ASSERT_TRUE(it.GetResultId(&id));
  // An id packs the position in the vertex's list into the high 16 bits and the vertex into the
  // low 16. The second result at vertex 5 is therefore 65536 + 5 = 65541.
  EXPECT_EQ(id, 0u << 16 | 5u);
  it.Next();
  ASSERT_TRUE(it.GetResultId(&id));
  EXPECT_EQ(id, 1u << 16 | 5u);
  it.Next();
  EXPECT_TRUE(it.IsDone());
  EXPECT_FALSE(it.GetResultId(&id));
  std::string key;
  EXPECT_FALSE(it.GetKey(&key));

  float score;
  int32_t origin[2];
  std::vector<std::pair<uint32_t, int32_t>> path;
  // In turn: a position just past the two results, a vertex without states below the filled one, a
  // vertex beyond it, and both halves at their maximum.
  for (uint32_t bad : {2u << 16 | 5u, 0u << 16 | 4u, 0u << 16 | 6u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(it.GetScore(bad, &score)) << bad;
    EXPECT_FALSE(it.GetOrigin(bad, origin)) << bad;
    EXPECT_FALSE(it.GetPath(bad, &path)) << bad;
  }
  // Vertices without states.
  EXPECT_FALSE(it.Seek(3));
  EXPECT_TRUE(it.IsDone());
  EXPECT_FALSE(it.Seek(1000));
}

TEST(BFSTrieIteratorBaseTest, EmptyAndRepeatedEdges) {
  struct Case {
    const char* name;
    bool pass_empty;
    bool pass_repeated;
    std::vector<BFSInputEdge> edges;
    uint32_t vertex;
    // Expected keys in sorted order with duplicates, as KeysAt returns them.
    std::vector<std::string> keys;
  };
  // Duplicates are distinct states. With an empty edge passed at 0, "a" at vertex 2 comes once
  // from the carried root and once as a new start at 1. With a repeated "b", vertex 2 holds the
  // carried "b", the extended "bb" and a newly started "b".
  const Case cases[] = {
      {"empty edge at 0 starts only when passed", false, false, {Edge(0, 1, "")}, 1, {}},
      // The root is no key; a later edge shows that the state exists.
      {"empty edge at 0 passed", true, false, {Edge(0, 1, ""), Edge(1, 2, "a")}, 2, {"a", "a"}},
      {"empty edge elsewhere never starts", true, false,
       {Edge(0, 1, "a"), Edge(1, 2, "")}, 2, {"a"}},
      // "b" at 3 always starts anew.
      {"empty edge not passed drops the states", false, false,
       {Edge(0, 1, "a"), Edge(1, 2, ""), Edge(2, 3, "b")}, 3, {"b"}},
      {"empty edge carries states", true, false,
       {Edge(0, 1, "a"), Edge(1, 2, ""), Edge(2, 3, "b")}, 3, {"ab", "b"}},
      {"repeated edge not passed", false, false, {Edge(0, 1, "b"), Edge(1, 2, "b")}, 2,
       {"b", "bb"}},
      {"repeated edge gives the carried and the extended state", false, true,
       {Edge(0, 1, "b"), Edge(1, 2, "b")}, 2, {"b", "b", "bb"}},
      {"a different text is no repetition", false, true, {Edge(0, 1, "b"), Edge(1, 2, "a")}, 2,
       {"a", "ba"}},
  };
  for (const Case& c : cases) {
    FakeBFSIterator it(kKeys, MakeOptions(0, c.pass_empty, c.pass_repeated));
    for (const BFSInputEdge& e : c.edges) it.AddEdge(e);
    EXPECT_EQ(KeysAt(&it, c.vertex), c.keys) << c.name;
  }
}

TEST(BFSTrieIteratorBaseTest, EdgeFlags) {
  FakeBFSIterator it(kKeys, MakeOptions(0));
  BFSInputEdge a = Edge(0, 1, "a");
  // The flag affects what may follow the edge, not the match it completes.
  a.extendable = false;
  it.AddEdge(a);
  BFSInputEdge b = Edge(0, 1, "b");
  it.AddEdge(b);
  it.AddEdge(Edge(1, 2, "b"));
  // "ab" needs an extendable "a"; "b" at 1 starts anew.
  EXPECT_THAT(KeysAt(&it, 2), ElementsAre("b", "bb"));

  FakeBFSIterator it2(kKeys, MakeOptions(0));
  it2.AddEdge(Edge(0, 1, "a"));
  BFSInputEdge no_start = Edge(1, 2, "b");
  // The edge may still extend "a" to "ab", but must not add a "b" of its own.
  no_start.may_start = false;
  it2.AddEdge(no_start);
  BFSInputEdge no_continue = Edge(1, 2, "a");
  no_continue.may_continue = false;
  it2.AddEdge(no_continue);
  EXPECT_THAT(KeysAt(&it2, 2), ElementsAre("a", "ab"));
}

TEST(BFSTrieIteratorBaseTest, ClosedVerticesAndTruncate) {
  FakeBFSIterator it(kKeys, MakeOptions(0));
  it.AddEdge(Edge(0, 1, "a"));
  // Closing stops the states at vertex 1 from being extended, so "ab" is not formed, yet an edge
  // leaving the vertex may still start a match there.
  it.CloseVertex(1);
  it.AddEdge(Edge(1, 2, "b"));
  EXPECT_THAT(KeysAt(&it, 2), ElementsAre("b"));

  it.AddEdge(Edge(2, 3, "a"));
  // Leaves the iterator standing on vertex 3, so that the truncation has a live position to end.
  ASSERT_TRUE(it.Seek(3));
  // Drops the lists from vertex 2 upwards; vertex 1 keeps its results.
  it.Truncate(2);
  EXPECT_TRUE(it.IsDone());
  EXPECT_FALSE(it.Seek(3));
  EXPECT_FALSE(it.Seek(2));
  EXPECT_THAT(KeysAt(&it, 1), ElementsAre("a"));
  // Vertex 1 is still closed; after a truncation below it, it is open again.
  it.Truncate(1);
  // Truncating at 1 removed that vertex's list as well, so both edges are added again. This time
  // "ab" forms, since the closing is gone too.
  it.AddEdge(Edge(0, 1, "a"));
  it.AddEdge(Edge(1, 2, "b"));
  EXPECT_THAT(KeysAt(&it, 2), ElementsAre("ab", "b"));
}

// Edges that would break the 16-bit vertices or loop back are ignored.
TEST(BFSTrieIteratorBaseTest, RefusedEdges) {
  // Both passing options are on, so an accepted self-loop with an empty or repeated text would
  // also carry states back into its own list.
  FakeBFSIterator it(kKeys, MakeOptions(0, true, true));
  it.AddEdge(Edge(0, 1, "a"));
  it.AddEdge(Edge(1, 1, "b"));  // self-loop: would push into the list it walks
  it.AddEdge(Edge(1, 1, ""));
  it.AddEdge(Edge(2, 1, "b"));
  BFSInputEdge negative = Edge(0, 1, "b");
  negative.text_length = -1;
  it.AddEdge(negative);
  it.AddEdge(Edge(0, 0x7fff, "a"));
  it.AddEdge(Edge(0x7fff, 0x8000, "a"));
  // Cut to 16 bits, 0x10001 would be vertex 1, and the check below would then see a second "a".
  it.AddEdge(Edge(0, 0x10001, "a"));
  EXPECT_THAT(KeysAt(&it, 1), ElementsAre("a"));
  EXPECT_FALSE(it.Seek(0x7fff));
  EXPECT_FALSE(it.Seek(0x10001));
}

TEST(BFSTrieIteratorBaseTest, FullListsKeepTheBest) {
  FakeBFSIterator it(kKeys, MakeOptions(0));
  // Scores 1 to 1000 exactly fill a list of the default size, which leaves 1.0 as the lowest score
  // kept.
  for (int i = 1; i <= 1000; ++i) it.AddEdge(Edge(0, 1, "a", static_cast<float>(i)));
  it.AddEdge(Edge(0, 1, "b", 0.5f));     // the lowest of all: dropped
  it.AddEdge(Edge(0, 1, "b", 1.0f));     // not higher than the lowest kept: dropped
  it.AddEdge(Edge(0, 1, "c", 5000.0f));  // replaces the lowest
  std::vector<Result> results = ResultsAt(&it, 1);
  ASSERT_EQ(results.size(), 1000u);
  EXPECT_EQ(std::count_if(results.begin(), results.end(),
                          [](const Result& r) { return r.key == "b"; }),
            0);
  EXPECT_EQ(results.back().key, "c");
  // Sorting puts the lowest-scored "a" in front. It is 2.0 because "c" took the place of 1.0.
  EXPECT_FLOAT_EQ(results.front().score, 2.0f);

  // Limits are clamped to what 16-bit positions can name.
  FakeBFSIterator none(kKeys, MakeOptions(0));
  // A negative limit acts as zero: the list keeps nothing and Seek finds no result.
  none.SetListLimit(-5);
  none.AddEdge(Edge(0, 1, "a"));
  EXPECT_FALSE(none.Seek(1));
  FakeBFSIterator big(kKeys, MakeOptions(0));
  // The loop adds five edges more than 0x7fff, so the count shows the clamped limit and not the
  // number of edges.
  big.SetListLimit(1 << 20);
  for (int i = 0; i < 0x7fff + 5; ++i) big.AddEdge(Edge(0, 1, "a", static_cast<float>(i % 7)));
  int count = 0;
  for (big.Seek(1); !big.IsDone(); big.Next()) ++count;
  EXPECT_EQ(count, 0x7fff);
}

// Small lists overflow at every vertex: what each keeps is the best of
// everything derived from what the earlier lists kept (scores are distinct),
// and every kept path leads back through kept states.
TEST(BFSTrieIteratorBaseTest, OverflowingListsKeepTheBestOfAllDerivations) {
  // All strings of "a" and "b" up to length five, 62 in total. Every non-empty prefix is itself a
  // key, so each state gives exactly one result and the results can be compared with the model's
  // states one for one.
  std::vector<std::string> keys;
  for (int length = 1; length <= 5; ++length) {
    for (int bits = 0; bits < 1 << length; ++bits) {
      std::string key;
      // Bit 0 is the first letter: length 2 with bits 1 gives "ba".
      for (int i = 0; i < length; ++i) key += (bits >> i & 1) ? 'b' : 'a';
      keys.push_back(key);
    }
  }
  std::set<std::string> prefixes(keys.begin(), keys.end());
  struct Match {
    std::string text;
    float score;
    int origin;
    std::vector<std::pair<uint32_t, int32_t>> path;  // last edge first
  };
  const std::vector<std::string> texts = {"a", "b", "c", "ab", "ba"};
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> score(-4.0f, 0.0f);
  for (int limit : {1, 2, 3, 6}) {
    for (int round = 0; round < 20; ++round) {
      FakeBFSIterator it(keys, MakeOptions(0));
      it.SetListLimit(limit);
      // Lists for vertices 0 to 6. The one for vertex 0 stays empty, as no edge ends there.
      std::vector<std::vector<Match>> kept(7);
      int32_t tag = 0;
      for (uint32_t v = 1; v < kept.size(); ++v) {
        std::vector<Match> derived;
        // Edges come from the two vertices before v. The guard keeps the unsigned subtraction from
        // wrapping at v = 1.
        for (uint32_t start = v >= 2 ? v - 2 : 0; start < v; ++start) {
          for (int n = 0; n < 4; ++n) {
            // The edge is built once and used by both the iterator and the model. The order in
            // which the arguments draw from rng is unspecified, so a second construction could not
            // be relied on to match.
            const BFSInputEdge edge =
                Edge(start, v, texts[rng() % texts.size()], score(rng), ++tag);
            it.AddEdge(edge);
            const std::string text(edge.text, edge.text_length);
            for (const Match& m : kept[start]) {
              if (prefixes.count(m.text + text) == 0) continue;
              Match next{m.text + text, m.score + edge.score, m.origin, m.path};
              // Inserting at the front gives the order that GetPath reports, last edge first.
              next.path.insert(next.path.begin(), {v, edge.tag});
              derived.push_back(next);
            }
            if (prefixes.count(text) != 0) {
              derived.push_back({text, edge.score, static_cast<int>(start), {{v, edge.tag}}});
            }
          }
        }
        std::sort(derived.begin(), derived.end(),
                  [](const Match& a, const Match& b) { return a.score > b.score; });
        // The cut must happen before later vertices are derived, because a state dropped here may
        // not be extended by the model either.
        if (derived.size() > static_cast<size_t>(limit)) derived.resize(limit);
        kept[v] = derived;

        std::vector<Match> expected = derived, actual;
        for (it.Seek(v); !it.IsDone(); it.Next()) {
          Match m;
          uint32_t id = 0;
          int32_t origin[2];
          ASSERT_TRUE(it.GetKey(&m.text));
          ASSERT_TRUE(it.GetResultId(&id));
          ASSERT_TRUE(it.GetScore(id, &m.score));
          ASSERT_TRUE(it.GetOrigin(id, origin));
          ASSERT_TRUE(it.GetPath(id, &m.path));
          m.origin = origin[0];
          actual.push_back(m);
        }
        const auto by_score = [](const Match& a, const Match& b) { return a.score > b.score; };
        std::sort(actual.begin(), actual.end(), by_score);
        ASSERT_EQ(actual.size(), expected.size()) << "limit " << limit << " vertex " << v;
        for (size_t i = 0; i < actual.size(); ++i) {
          EXPECT_EQ(actual[i].text, expected[i].text);
          // Exact equality of floats holds only if both sides add the edge scores in the same
          // order, from the first edge on.
          EXPECT_EQ(actual[i].score, expected[i].score);
          EXPECT_EQ(actual[i].origin, expected[i].origin);
          EXPECT_EQ(actual[i].path, expected[i].path);
        }
      }
    }
  }
}

// Prunes nothing; with it set the iterator reads every state of a list.
class NoPruner : public BFSPrunerInterface {
 public:
  bool ShouldPrune(int, int, float) override { return false; }
};

// Two iterators take identical edges; the one with a pruner serves as the reference for the other.
TEST(BFSTrieIteratorBaseTest, PassingOverRefusedStatesKeepsTheSameLists) {
  // Long lists over a three-letter alphabet, with tied and NaN scores: an
  // iterator that passes over the states a full list refuses ends with the
  // same results in the same order, ids and paths as one that reads them all.
  std::vector<std::string> keys;
  // All strings of "a", "b" and "c" up to length six, 1092 in total. The base-3 digits of n give
  // the letters, lowest digit first: n = 5 at length 2 gives "cb".
  for (int length = 1; length <= 6; ++length) {
    int count = 1;
    for (int i = 0; i < length; ++i) count *= 3;
    for (int n = 0; n < count; ++n) {
      std::string key;
      for (int i = 0, m = n; i < length; ++i, m /= 3) key += static_cast<char>('a' + m % 3);
      keys.push_back(key);
    }
  }
  const std::vector<std::string> texts = {"a", "b", "c", "ab", "ca"};
  // Vertex 2 is offered up to 12 * 12 + 12 + 4 = 160 states even without repeats, which already
  // overflows the two smaller limits; longer paths fill the largest.
  for (int limit : {64, 100, 300}) {
    for (bool repeated : {false, true}) {
      NoPruner none;
      FakeBFSIterator skipping(keys, MakeOptions(0, false, repeated));
      FakeBFSIterator reading(keys, MakeOptions(0, false, repeated));
      reading.SetPruner(&none);
      skipping.SetListLimit(limit);
      reading.SetListLimit(limit);
      std::mt19937 rng(static_cast<uint32_t>(limit) + repeated);
      int32_t tag = 0;
      const auto add = [&](uint32_t start, uint32_t end) {
        // One draw decides everything about the edge. Scores are the 13 multiples of -0.25 down to
        // -3, so ties are frequent and sums of them stay exact; roughly one edge in 97 gets NaN
        // instead.
        const uint32_t r = rng();
        float score = -0.25f * static_cast<float>(r % 13);
        if (r % 97 == 0) score = std::numeric_limits<float>::quiet_NaN();
        const BFSInputEdge edge = Edge(start, end, texts[(r >> 8) % texts.size()], score, ++tag);
        skipping.AddEdge(edge);
        reading.AddEdge(edge);
      };
      // Compares the two iterators without sorting, since the order of the results is part of what
      // must agree. A failed ASSERT leaves only this lambda, and the test goes on.
      const auto same_at = [&](uint32_t v) {
        std::vector<std::tuple<uint32_t, std::string, uint32_t, int32_t>> a, b;
        for (auto* it : {&skipping, &reading}) {
          auto& out = it == &skipping ? a : b;
          for (it->Seek(v); !it->IsDone(); it->Next()) {
            uint32_t id = 0;
            std::string key;
            float score = 0.0f;
            std::vector<std::pair<uint32_t, int32_t>> path;
            ASSERT_TRUE(it->GetResultId(&id));
            ASSERT_TRUE(it->GetKey(&key));
            ASSERT_TRUE(it->GetScore(id, &score));
            ASSERT_TRUE(it->GetPath(id, &path));
            uint32_t bits = 0;
            // Scores are compared as bits because NaN is not equal to itself, so identical lists
            // holding one would otherwise differ.
            std::memcpy(&bits, &score, sizeof(bits));
            // The path runs last edge first, so its back is the edge that started the match; that
            // edge's tag stands for the path.
            out.emplace_back(id, key, bits, path.back().second);
          }
        }
        // Two empty lists would compare equal and prove nothing.
        ASSERT_FALSE(a.empty()) << "vertex " << v;
        EXPECT_EQ(a, b) << "limit " << limit << " vertex " << v;
      };
      for (uint32_t v = 1; v <= 7; ++v) {
        for (int n = 0; n < 12; ++n) add(v - 1, v);
        if (v >= 2) {
          for (int n = 0; n < 4; ++n) add(v - 2, v);
        }
        same_at(v);
      }
      // An edge ending at a vertex that later edges already left: its list
      // changes, and edges leaving it afterwards read the new list.
      add(2, 3);
      // Vertex 8 has had no edges so far, so its list derives only from the new list at 3 and from
      // fresh starts there.
      for (int n = 0; n < 12; ++n) add(3, 8);
      same_at(3);
      same_at(8);
    }
  }
}

TEST(BFSTrieIteratorBaseTest, PrefixResultsRebuildTheText) {
  FakeBFSIterator it(kKeys, MakeOptions(1, true, true));
  it.AddEdge(Edge(0, 1, "a", -1.0f));
  it.AddEdge(Edge(1, 2, "", -0.5f));
  it.AddEdge(Edge(2, 3, "b", -0.5f));
  it.AddEdge(Edge(3, 4, "b", 0.0f));  // repeated: carries "ab"
  std::vector<Result> at3 = ResultsAt(&it, 3);
  // "ab" and "abc" under "ab"; "b", "ba", "bb" under the new start "b".
  std::vector<std::string> keys;
  // An equals sign marks a result that is the state's whole text and not a continuation of it.
  for (const Result& r : at3) keys.push_back(r.key + (r.exact ? "=" : ""));
  EXPECT_THAT(keys, ElementsAre("ab=", "abc", "b=", "ba", "bb"));
  // Four states meet here: carried "ab" gives "ab" and "abc", carried "b" and newly started "b"
  // give "b", "ba" and "bb" each, and extended "bb" gives itself. That makes nine results.
  EXPECT_THAT(KeysAt(&it, 4), UnorderedElementsAre("ab", "abc", "b", "b", "ba", "ba", "bb", "bb",
                                                   "bb"));
  // The paths include an empty edge and a carried repetition, neither of which may add text when
  // the state's text is rebuilt.
  EXPECT_TRUE(it.rebuilt_ok);
}

TEST(BFSTrieIteratorBaseTest, PrunerAndArbiter) {
  testing_util::FloorPruner pruner(-1.5f);
  FakeBFSIterator it(kKeys, MakeOptions(0));
  it.SetPruner(&pruner);
  it.AddEdge(Edge(0, 1, "a", -1.0f));
  it.AddEdge(Edge(0, 1, "b", -2.0f));  // pruned at the start
  it.AddEdge(Edge(1, 2, "b", -1.0f));  // "ab" would score -2: pruned; "b" starts at -1
  EXPECT_THAT(KeysAt(&it, 1), ElementsAre("a"));
  EXPECT_THAT(KeysAt(&it, 2), ElementsAre("b"));
  // Each call holds origin, end vertex and total score. The extension to "ab" reports origin 0
  // although its last edge leaves 1, and it is asked about before the new start. No call appears
  // for "bb", since the pruned "b" left no state to extend.
  EXPECT_THAT(pruner.calls, ElementsAre(std::make_tuple(0, 1, -1.0f), std::make_tuple(0, 1, -2.0f),
                                        std::make_tuple(0, 2, -2.0f),
                                        std::make_tuple(1, 2, -1.0f)));

  // The arbiter's value counts the edges of the path; only paths of two
  // edges are accepted.
  testing_util::EdgeCountArbiter arbiter(2);
  Options options = MakeOptions(1);
  FakeBFSIterator prefix(kKeys, options);
  prefix.SetPrefixArbiter(&arbiter);
  prefix.AddEdge(Edge(0, 1, "a"));
  prefix.AddEdge(Edge(1, 2, "b"));
  // "b" alone is refused as a prefix but is still an exact key.
  EXPECT_THAT(KeysAt(&prefix, 2), ElementsAre("ab", "abc", "b"));
  // Both edges start a match, and only "a" to "ab" extends one.
  EXPECT_EQ(arbiter.starts, 2);
  EXPECT_EQ(arbiter.extends, 1);

  // Without enough weight a prefix state falls back to its exact key.
  options.min_weight = 5;
  FakeBFSIterator heavy(kKeys, options);
  heavy.AddEdge(Edge(0, 1, "a"));
  // With the prefix accepted, "ab" and "abc" would be listed as well.
  EXPECT_THAT(KeysAt(&heavy, 1), ElementsAre("a"));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
