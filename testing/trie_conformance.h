// A typed test suite that any TrieInterface implementation must pass:
// lookups, depth-first iterators, and best-first iteration over a small
// lattice with alternatives, empty and repeated edges, closed vertices,
// truncation, a pruner and a prefix arbiter.
//
// A trie joins by describing how to make one:
//
//   struct MyTrieTraits {
//     // A loaded trie holding `entries` (distinct non-empty keys; each value
//     // handed out as 4 bytes in host order, or a record whose first 4 bytes
//     // are the value).
//     static std::unique_ptr<quorra::engine::hmm::TrieInterface> Make(
//         const std::map<std::string, int32_t>& entries);
//     // A trie that is not loaded.
//     static std::unique_ptr<quorra::engine::hmm::TrieInterface> MakeUnloaded();
//     static constexpr bool kPrefixIterator = true;     // CreateIterator(1)
//     static constexpr bool kPrefixBFSIterator = true;  // BFS type 1
//     // Optional, true when absent: GetKey(node id) answers; best-first
//     // iterators exist (type 0).
//     static constexpr bool kGetKey = true;
//     static constexpr bool kBFSIterator = true;
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(MyTrie, TrieConformanceTest,
//                                  ::testing::Types<MyTrieTraits>);
#ifndef TESTING_TRIE_CONFORMANCE_H_
#define TESTING_TRIE_CONFORMANCE_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/storage/trie_interface.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "testing/bfs_test_doubles.h"

namespace testing_util {

namespace trie_conformance_internal {

using quorra::engine::MemoryChunk;
using quorra::engine::hmm::BFSInputEdge;
using quorra::engine::hmm::TrieInterface;

// The optional traits flags.
template <typename T, typename = void>
struct GivesKeys : std::true_type {};
// Chosen only when T declares kGetKey, since void_t otherwise fails to form and the primary
// template's true stands. A traits type can thus leave the flag out, and one that sets it to false
// switches the check off. HasBFS works the same way with kBFSIterator.
template <typename T>
struct GivesKeys<T, std::void_t<decltype(T::kGetKey)>> : std::bool_constant<T::kGetKey> {};
template <typename T, typename = void>
struct HasBFS : std::true_type {};
template <typename T>
struct HasBFS<T, std::void_t<decltype(T::kBFSIterator)>> : std::bool_constant<T::kBFSIterator> {};

// The keys cover the shapes a trie can get wrong: keys that are prefixes of others (a, ab, abc), a
// gap ("bcd" without "bc"), a negative value, a two-byte character and a long unbranched tail. The
// map orders strings by unsigned bytes, so "\xc3\xa9" comes after "zz"; the prefix tests rely on
// that order. The tests hard-code results from this table, so a new key can change what they must
// expect.
inline const std::map<std::string, int32_t>& Entries() {
  static const auto* entries = new std::map<std::string, int32_t>{
      {"a", 1},   {"ab", 2},  {"abc", 3},         {"abd", -4}, {"b", 5},
      {"ba", 6},  {"bcd", 7}, {"\xc3\xa9", 8},    {"zz", 9},   {std::string(40, 'q'), 10},
  };
  return *entries;
}

// Looks at the first four bytes only, so a longer record passes too. A shorter or null chunk gives
// false and leaves *value as it was.
inline bool ValueOf(const MemoryChunk& chunk, int32_t* value) {
  if (chunk.size() < 4 || chunk.data() == nullptr) return false;
  std::memcpy(value, chunk.data(), 4);
  return true;
}

// Keys and values that a depth-first iterator yields from its position on.
inline std::vector<std::pair<std::string, int32_t>> Drain(TrieInterface::Iterator* it) {
  std::vector<std::pair<std::string, int32_t>> out;
  // The iterator must already be positioned by Extend. The loop runs it to its end, yet the text
  // pushed so far stays, and the tests go on extending from it.
  for (; !it->IsEnd(); it->Next()) {
    std::string key;
    MemoryChunk value;
    int32_t v = 0;
    int node = -1, index = -1;
    EXPECT_TRUE(it->GetKey(&key));
    EXPECT_TRUE(it->GetValue(&value));
    EXPECT_TRUE(ValueOf(value, &v));
    EXPECT_TRUE(it->GetNodeId(&node));
    EXPECT_TRUE(it->GetValueIndex(&index));
    // Each key in Entries has a single value, so the index is 0 at every stop.
    EXPECT_EQ(index, 0);
    out.emplace_back(key, v);
    // Ends the test when a faulty iterator never reports its end; the oversized list then fails
    // the caller's comparison.
    if (out.size() > 1000) break;
  }
  return out;
}

// The expected answer to a prefix walk, in the map's byte order: Under("ab") gives ab, abc and
// abd, and Under("") gives every entry. A key shorter than the prefix compares unequal and is left
// out.
inline std::vector<std::pair<std::string, int32_t>> Under(const std::string& prefix) {
  std::vector<std::pair<std::string, int32_t>> out;
  for (const auto& e : Entries()) {
    if (e.first.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
  }
  return out;
}

// One lattice edge from vertex `start` to vertex `end`. It owns its text, which the BFSInputEdge
// made from it only points to.
struct EdgeSpec {
  uint32_t start;
  uint32_t end;
  std::string text;
  float score;
  int32_t tag;
};

// The returned edge borrows wanted.text. In AddEdge(MakeEdge({...})) the temporary EdgeSpec lives
// until the end of that statement, so an iterator must take what it needs from the text during
// AddEdge and not keep the pointer.
inline BFSInputEdge MakeEdge(const EdgeSpec& wanted) {
  BFSInputEdge edge;
  edge.start = wanted.start;
  edge.end = wanted.end;
  edge.text = wanted.text.data();
  edge.text_length = static_cast<int32_t>(wanted.text.size());
  edge.score = wanted.score;
  edge.tag = wanted.tag;
  return edge;
}

// One match as the tests compare it: its key, the vertex where it began, and whether the path
// spells the whole key (exact) or only a prefix of it. Ordering goes by key, then origin, then
// inexact before exact.
struct BFSResult {
  std::string key;
  int origin;
  bool exact;
  bool operator<(const BFSResult& o) const {
    return key != o.key ? key < o.key : origin != o.origin ? origin < o.origin : exact < o.exact;
  }
  bool operator==(const BFSResult& o) const {
    return key == o.key && origin == o.origin && exact == o.exact;
  }
};

// Every result at the vertex, sorted; each result's node id, value and
// score are checked against the trie and the states' id.
inline std::vector<BFSResult> BFSResults(TrieInterface* trie, TrieInterface::BFSIterator* it,
                                         uint32_t vertex) {
  // Sorting at the end means that the tests do not check the order in which results come out.
  // Duplicates are kept, so a result yielded twice makes ElementsAre fail.
  std::vector<BFSResult> out;
  for (it->Seek(vertex); !it->IsDone(); it->Next()) {
    BFSResult r;
    uint32_t id = 0;
    int32_t origin[2] = {-1, -1};
    int node = -1, found = -2;
    MemoryChunk value;
    int32_t v = 0;
    float score = 0;
    EXPECT_TRUE(it->GetResultId(&id));
    // The low 16 bits of a result id carry the vertex it ends at.
    EXPECT_EQ(id & 0xFFFF, vertex);
    EXPECT_TRUE(it->GetKey(&r.key));
    EXPECT_TRUE(it->GetNodeId(&node));
    EXPECT_TRUE(trie->Find(r.key.data(), static_cast<int>(r.key.size()), &found));
    // The node reached along the lattice must be the one Find gives for the same key, also when
    // the key is a completion of a prefix.
    EXPECT_EQ(node, found) << r.key;
    EXPECT_TRUE(it->GetValue(&value));
    EXPECT_TRUE(ValueOf(value, &v));
    EXPECT_EQ(v, Entries().at(r.key));
    EXPECT_TRUE(it->GetScore(id, &score));
    EXPECT_TRUE(it->GetOrigin(id, origin));
    // The origin pair is (start vertex, end vertex); "b" matched from 1 to 2 gives {1, 2}.
    EXPECT_EQ(origin[1], static_cast<int32_t>(vertex));
    r.origin = origin[0];
    r.exact = it->IsExactMatch();
    out.push_back(r);
    if (out.size() > 1000) break;
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace trie_conformance_internal

// Each test gets a freshly made trie. A fatal failure in SetUp skips the test body, so the bodies
// use trie_ without a null check. Iterators are locals of the bodies and so are destroyed before
// the trie they came from.
template <typename Traits>
class TrieConformanceTest : public ::testing::Test {
 protected:
  using TrieInterface = quorra::engine::hmm::TrieInterface;
  void SetUp() override {
    trie_ = Traits::Make(trie_conformance_internal::Entries());
    ASSERT_NE(trie_, nullptr);
  }
  // Type 0 asks for exact matches, type 1 for prefix matches as well. A null from the trie comes
  // back as a null pointer, which is how the tests see that a type is not supported.
  std::unique_ptr<TrieInterface::BFSIterator> NewBFS(int type, bool pass_empty = false,
                                                     bool pass_repeated = false,
                                                     int min_weight = 0) {
    TrieInterface::BFSIteratorOptions options;
    options.type = type;
    options.pass_empty_edges = pass_empty;
    options.pass_repeated_edges = pass_repeated;
    options.min_weight = min_weight;
    return std::unique_ptr<TrieInterface::BFSIterator>(trie_->CreateBFSIterator(options));
  }
  std::unique_ptr<TrieInterface> trie_;
};

TYPED_TEST_SUITE_P(TrieConformanceTest);

TYPED_TEST_P(TrieConformanceTest, Lookups) {
  using namespace trie_conformance_internal;
  TrieInterface* trie = this->trie_.get();
  EXPECT_EQ(trie->GetKeyCount(), Entries().size());
  // Collects the node ids, so that two keys sharing one would leave the set smaller than the
  // table.
  std::set<int> nodes;
  for (const auto& e : Entries()) {
    int node = -1;
    ASSERT_TRUE(trie->Find(e.first.data(), static_cast<int>(e.first.size()), &node)) << e.first;
    EXPECT_GE(node, 0);
    nodes.insert(node);
    std::string key;
    if (GivesKeys<TypeParam>::value) {
      EXPECT_TRUE(trie->GetKey(node, &key));
      EXPECT_EQ(key, e.first);
    }
    MemoryChunk value;
    int32_t v = 0;
    EXPECT_TRUE(trie->GetValue(node, 0, &value));
    // A null output is allowed and turns the call into a test of whether the value exists.
    EXPECT_TRUE(trie->GetValue(node, 0, nullptr));
    EXPECT_TRUE(ValueOf(value, &v));
    EXPECT_EQ(v, e.second) << e.first;
    EXPECT_TRUE(trie->IsValidKey(e.first.data(), static_cast<int>(e.first.size())));
  }
  EXPECT_EQ(nodes.size(), Entries().size()) << "node ids are distinct";
  // Near misses: the empty key, one byte past a key ("abcd", "zzz"), inner nodes without a value
  // ("bc"), half of a two-byte character, and the start of the long tail ("q"). The null node
  // pointer must be accepted.
  for (const std::string absent : {"", "abcd", "bc", "c", "\xc3", "zzz", "q"}) {
    EXPECT_FALSE(trie->Find(absent.data(), static_cast<int>(absent.size()), nullptr)) << absent;
  }
  std::string key;
  // Node ids below and far above the valid range must be refused, not used as an index. These hold
  // for tries without GetKey as well.
  EXPECT_FALSE(trie->GetKey(-1, &key));
  EXPECT_FALSE(trie->GetValue(-1, 0, nullptr));
  EXPECT_FALSE(trie->GetKey(1 << 30, &key));
  EXPECT_EQ(trie->CreateIterator(7), nullptr);

  // A trie that holds no data must answer every call with failure, zero or null. Write gets a null
  // persister here, so it has to refuse before using it.
  auto unloaded = TypeParam::MakeUnloaded();
  EXPECT_EQ(unloaded->GetKeyCount(), 0u);
  EXPECT_EQ(unloaded->GetSerializedSize(), 0u);
  EXPECT_FALSE(unloaded->Find("a", 1, nullptr));
  EXPECT_FALSE(unloaded->GetKey(0, &key));
  EXPECT_EQ(unloaded->CreateIterator(0), nullptr);
  EXPECT_EQ(unloaded->CreateBFSIterator(TrieInterface::BFSIteratorOptions()), nullptr);
  EXPECT_FALSE(unloaded->Write(nullptr));
}

TYPED_TEST_P(TrieConformanceTest, ExactIterator) {
  using namespace trie_conformance_internal;
  std::unique_ptr<TrieInterface::Iterator> it(this->trie_->CreateIterator(0));
  ASSERT_NE(it, nullptr);
  // Nothing has been pushed yet: the empty text is not a key, and there is nothing to pop.
  EXPECT_TRUE(it->IsEnd());
  EXPECT_FALSE(it->Pop());
  ASSERT_TRUE(it->Extend("a", 1));
  EXPECT_EQ(Drain(it.get()), (std::vector<std::pair<std::string, int32_t>>{{"a", 1}}));
  // Drain left the iterator at its end, but the pushed "a" remains, so this reaches "ab".
  ASSERT_TRUE(it->Extend("b", 1));
  EXPECT_EQ(it->GetDepth(), 2);
  std::string key;
  ASSERT_TRUE(it->GetKey(&key));
  EXPECT_EQ(key, "ab");
  // A failed extension keeps the text: "ab" + "x" fails, "ab" + "c" works.
  EXPECT_FALSE(it->Extend("x", 1));
  EXPECT_TRUE(it->IsEnd());
  EXPECT_EQ(it->GetDepth(), 2);
  ASSERT_TRUE(it->Extend("c", 1));
  ASSERT_TRUE(it->GetKey(&key));
  EXPECT_EQ(key, "abc");
  // A node without a key of its own: "bc" of "bcd".
  it->Reset();
  EXPECT_EQ(it->GetDepth(), 0);
  ASSERT_TRUE(it->Extend("bc", 2));
  EXPECT_TRUE(it->IsEnd());
  ASSERT_TRUE(it->Extend("d", 1));
  EXPECT_FALSE(it->IsEnd());
  // Pop leaves the iterator at its end until the next extension.
  EXPECT_TRUE(it->Pop());
  EXPECT_TRUE(it->IsEnd());
  EXPECT_FALSE(it->GetKey(&key));
  // Pop undoes one Extend call, not one byte. The text was pushed as "bc" and "d", so the second
  // pop empties it and the third finds nothing.
  EXPECT_TRUE(it->Pop());
  EXPECT_FALSE(it->Pop());
  ASSERT_TRUE(it->Extend("\xc3\xa9", 2));
  EXPECT_FALSE(it->IsEnd());
}

TYPED_TEST_P(TrieConformanceTest, PrefixIterator) {
  using namespace trie_conformance_internal;
  // An implementation without prefix iteration must say so with null, not hand out an iterator of
  // another kind.
  if (!TypeParam::kPrefixIterator) {
    EXPECT_EQ(this->trie_->CreateIterator(1), nullptr);
    return;
  }
  std::unique_ptr<TrieInterface::Iterator> it(this->trie_->CreateIterator(1));
  ASSERT_NE(it, nullptr);
  // Byte order, a key before its extensions.
  ASSERT_TRUE(it->Extend("", 0));
  EXPECT_EQ(Drain(it.get()), Under(""));
  // Even the empty extension counts as a push, so it can be popped.
  ASSERT_TRUE(it->Pop());
  // Includes prefixes that are not keys themselves: "bc", half of a character, and the first byte
  // of the 40-byte key.
  for (const std::string prefix : {"a", "ab", "b", "bc", "\xc3", "q"}) {
    it->Reset();
    ASSERT_TRUE(it->Extend(prefix.data(), static_cast<int>(prefix.size()))) << prefix;
    EXPECT_EQ(Drain(it.get()), Under(prefix)) << prefix;
  }
  it->Reset();
  ASSERT_TRUE(it->Extend("a", 1));
  ASSERT_TRUE(it->Extend("b", 1));
  EXPECT_EQ(Drain(it.get()), Under("ab"));
  EXPECT_TRUE(it->Pop());
  EXPECT_TRUE(it->IsEnd());
  EXPECT_FALSE(it->Extend("x", 1));
  // After the pop and the failed "x" the text is still "a". An empty extension settles on it
  // again, so the walk yields a, ab, abc and abd.
  ASSERT_TRUE(it->Extend("", 0));
  EXPECT_EQ(Drain(it.get()), Under("a"));
}

TYPED_TEST_P(TrieConformanceTest, BestFirstExact) {
  using namespace trie_conformance_internal;
  if (!HasBFS<TypeParam>::value) {
    EXPECT_EQ(this->NewBFS(0), nullptr);
    return;
  }
  TrieInterface* trie = this->trie_.get();
  auto it = this->NewBFS(0);
  ASSERT_NE(it, nullptr);
  // Alternatives "a"/"b", then "b"/"c", then "c"/"d".
  const EdgeSpec edges[] = {{0, 1, "a", -1.0f, 1}, {0, 1, "b", -2.0f, 2},
                            {1, 2, "b", -0.5f, 3}, {1, 2, "c", -0.5f, 4},
                            {2, 3, "c", -0.1f, 5}, {2, 3, "d", -0.2f, 6}};
  // Edges go in by rising start vertex, so whatever ends at a vertex is present before an edge
  // leaves it.
  for (const EdgeSpec& e : edges) it->AddEdge(MakeEdge(e));
  EXPECT_THAT(BFSResults(trie, it.get(), 1),
              ::testing::ElementsAre(BFSResult{"a", 0, true}, BFSResult{"b", 0, true}));
  // "ab" joins both steps, while "b" is a fresh match begun at vertex 1. The path "bc" gives no
  // result here, as it is no key, but must be remembered for "bcd" at vertex 3.
  EXPECT_THAT(BFSResults(trie, it.get(), 2),
              ::testing::ElementsAre(BFSResult{"ab", 0, true}, BFSResult{"b", 1, true}));
  EXPECT_THAT(BFSResults(trie, it.get(), 3),
              ::testing::ElementsAre(BFSResult{"abc", 0, true}, BFSResult{"abd", 0, true},
                                     BFSResult{"bcd", 0, true}));
  // The path of "bcd", last edge first.
  for (it->Seek(3); !it->IsDone(); it->Next()) {
    std::string key;
    ASSERT_TRUE(it->GetKey(&key));
    if (key != "bcd") continue;
    uint32_t id = 0;
    ASSERT_TRUE(it->GetResultId(&id));
    std::vector<std::pair<uint32_t, int32_t>> path;
    // Each pair is an edge's end vertex and its tag. "b" (tag 2), "c" (tag 4) and "d" (tag 6) thus
    // come back as (3, 6), (2, 4), (1, 2).
    ASSERT_TRUE(it->GetPath(id, &path));
    EXPECT_THAT(path, ::testing::ElementsAre(::testing::Pair(3u, 6), ::testing::Pair(2u, 4),
                                             ::testing::Pair(1u, 2)));
    float score = 0;
    ASSERT_TRUE(it->GetScore(id, &score));
    // The sum of the edge scores: -2.0 - 0.5 - 0.2.
    EXPECT_FLOAT_EQ(score, -2.7f);
  }
  // No match can end at vertex 0, and vertex 9 was never reached. A failed Seek leaves the
  // iterator done, with no key to give.
  EXPECT_FALSE(it->Seek(0));
  EXPECT_FALSE(it->Seek(9));
  EXPECT_TRUE(it->IsDone());
  std::string key;
  EXPECT_FALSE(it->GetKey(&key));

  // Truncation drops the later vertices; the lattice then grows again.
  it->Truncate(2);
  // Truncate(2) keeps vertices 0 and 1. The new edge then extends the surviving "b" to "ba", and
  // the old "ab" at vertex 2 must not reappear.
  EXPECT_FALSE(it->Seek(2));
  it->AddEdge(MakeEdge({1, 2, "a", 0.0f, 7}));
  EXPECT_THAT(BFSResults(trie, it.get(), 2),
              ::testing::ElementsAre(BFSResult{"a", 1, true}, BFSResult{"ba", 0, true}));

  // A closed vertex is not extended, but a new match may start there.
  auto closed = this->NewBFS(0);
  closed->AddEdge(MakeEdge({0, 1, "a", 0.0f, 0}));
  closed->CloseVertex(1);
  closed->AddEdge(MakeEdge({1, 2, "b", 0.0f, 0}));
  // Were vertex 1 still open, "ab" from 0 would be listed too.
  EXPECT_THAT(BFSResults(trie, closed.get(), 2), ::testing::ElementsAre(BFSResult{"b", 1, true}));
}

TYPED_TEST_P(TrieConformanceTest, BestFirstEmptyAndRepeatedEdges) {
  using namespace trie_conformance_internal;
  if (!HasBFS<TypeParam>::value) {
    EXPECT_EQ(this->NewBFS(0), nullptr);
    return;
  }
  TrieInterface* trie = this->trie_.get();
  // An empty edge at 0 starts a match when passed; one elsewhere carries the
  // states across unchanged.
  auto it = this->NewBFS(0, true, true);
  // After this edge a match with origin 0 is waiting at vertex 1, so the "a" that follows is found
  // twice, from 0 and from 1. The empty edge from 2 to 3 starts none, which is why no "b" at
  // vertex 4 has origin 2.
  it->AddEdge(MakeEdge({0, 1, "", 0.0f, 0}));
  it->AddEdge(MakeEdge({1, 2, "a", 0.0f, 0}));
  it->AddEdge(MakeEdge({2, 3, "", 0.0f, 0}));
  it->AddEdge(MakeEdge({3, 4, "b", 0.0f, 0}));
  it->AddEdge(MakeEdge({4, 5, "b", 0.0f, 0}));  // repeated: "ab" carried, "abb" absent
  EXPECT_THAT(BFSResults(trie, it.get(), 2),
              ::testing::ElementsAre(BFSResult{"a", 0, true}, BFSResult{"a", 1, true}));
  EXPECT_THAT(BFSResults(trie, it.get(), 4),
              ::testing::ElementsAre(BFSResult{"ab", 0, true}, BFSResult{"ab", 1, true},
                                     BFSResult{"b", 3, true}));
  // The second "b" carries "ab" (from 0 and 1) and "b" (from 3) over unchanged, and also begins a
  // new "b" at 4.
  EXPECT_THAT(BFSResults(trie, it.get(), 5),
              ::testing::ElementsAre(BFSResult{"ab", 0, true}, BFSResult{"ab", 1, true},
                                     BFSResult{"b", 3, true}, BFSResult{"b", 4, true}));

  // With both options off, an empty edge produces nothing: vertices 1 and 3 stay without results,
  // the "a" at vertex 2 is lost at the gap, and only the "b" begun at 3 is found.
  auto plain = this->NewBFS(0);
  plain->AddEdge(MakeEdge({0, 1, "", 0.0f, 0}));
  plain->AddEdge(MakeEdge({1, 2, "a", 0.0f, 0}));
  plain->AddEdge(MakeEdge({2, 3, "", 0.0f, 0}));
  plain->AddEdge(MakeEdge({3, 4, "b", 0.0f, 0}));
  EXPECT_FALSE(plain->Seek(1));
  EXPECT_FALSE(plain->Seek(3));
  EXPECT_THAT(BFSResults(trie, plain.get(), 4), ::testing::ElementsAre(BFSResult{"b", 3, true}));

  // Self-loops and backward edges are refused.
  auto loops = this->NewBFS(0, true, true);
  loops->AddEdge(MakeEdge({0, 1, "a", 0.0f, 0}));
  loops->AddEdge(MakeEdge({1, 1, "b", 0.0f, 0}));
  loops->AddEdge(MakeEdge({1, 1, "", 0.0f, 0}));
  loops->AddEdge(MakeEdge({2, 1, "b", 0.0f, 0}));
  // Had the loop "b" at vertex 1 been taken, "ab" or another "b" would show up here.
  EXPECT_THAT(BFSResults(trie, loops.get(), 1), ::testing::ElementsAre(BFSResult{"a", 0, true}));
}

TYPED_TEST_P(TrieConformanceTest, BestFirstPrefix) {
  using namespace trie_conformance_internal;
  if (!HasBFS<TypeParam>::value) {
    EXPECT_EQ(this->NewBFS(0), nullptr);
    return;
  }
  TrieInterface* trie = this->trie_.get();
  // Type 1 is optional even for a trie that has type 0, and then must give null.
  if (!TypeParam::kPrefixBFSIterator) {
    EXPECT_EQ(this->NewBFS(1), nullptr);
    return;
  }
  auto it = this->NewBFS(1);
  ASSERT_NE(it, nullptr);
  it->AddEdge(MakeEdge({0, 1, "a", 0.0f, 0}));
  it->AddEdge(MakeEdge({1, 2, "b", 0.0f, 0}));
  // The path "ab" from 0 gives itself and its completions abc and abd; the path "b" from 1 gives
  // itself, ba and bcd. Only a key spelled in full is marked exact.
  EXPECT_THAT(BFSResults(trie, it.get(), 2),
              ::testing::ElementsAre(BFSResult{"ab", 0, true}, BFSResult{"abc", 0, false},
                                     BFSResult{"abd", 0, false}, BFSResult{"b", 1, true},
                                     BFSResult{"ba", 1, false}, BFSResult{"bcd", 1, false}));

  // The arbiter accepts paths of two edges; the others give their exact key.
  EdgeCountArbiter arbiter(2);
  // The iterator is handed a plain pointer to the arbiter, which is declared first so that it is
  // destroyed last.
  auto judged = this->NewBFS(1);
  judged->SetPrefixArbiter(&arbiter);
  judged->AddEdge(MakeEdge({0, 1, "a", 0.0f, 0}));
  judged->AddEdge(MakeEdge({1, 2, "b", 0.0f, 0}));
  // "b" from 1 is a path of one edge, so ba and bcd, present above, are missing here.
  EXPECT_THAT(BFSResults(trie, judged.get(), 2),
              ::testing::ElementsAre(BFSResult{"ab", 0, true}, BFSResult{"abc", 0, false},
                                     BFSResult{"abd", 0, false}, BFSResult{"b", 1, true}));
  EXPECT_FALSE(arbiter.accepts.empty());

  // Too little weight: exact keys only.
  auto heavy = this->NewBFS(1, false, false, 1);
  // The minimum weight is 1 here instead of 0, and this edge does not reach it, so the completions
  // ba and bcd are held back.
  heavy->AddEdge(MakeEdge({0, 1, "b", 0.0f, 0}));
  EXPECT_THAT(BFSResults(trie, heavy.get(), 1), ::testing::ElementsAre(BFSResult{"b", 0, true}));
}

TYPED_TEST_P(TrieConformanceTest, BestFirstPruner) {
  using namespace trie_conformance_internal;
  if (!HasBFS<TypeParam>::value) {
    EXPECT_EQ(this->NewBFS(0), nullptr);
    return;
  }
  TrieInterface* trie = this->trie_.get();
  FloorPruner pruner(-1.5f);
  auto it = this->NewBFS(0);
  it->SetPruner(&pruner);
  it->AddEdge(MakeEdge({0, 1, "a", -1.0f, 0}));
  it->AddEdge(MakeEdge({0, 1, "b", -2.0f, 0}));
  it->AddEdge(MakeEdge({1, 2, "b", -1.0f, 0}));
  // With the floor at -1.5, "a" at -1.0 stays and "b" at -2.0 goes.
  EXPECT_THAT(BFSResults(trie, it.get(), 1), ::testing::ElementsAre(BFSResult{"a", 0, true}));
  // The floor applies to the whole path: "ab" adds up to -2.0 and is dropped, while "b" begun at 1
  // has only -1.0 and stays.
  EXPECT_THAT(BFSResults(trie, it.get(), 2), ::testing::ElementsAre(BFSResult{"b", 1, true}));
  // Without a pruner, low scores pass again: "ba" from 1 ends at -1.0 - 5.0 = -6.0 and is still
  // reported.
  it->SetPruner(nullptr);
  it->AddEdge(MakeEdge({2, 3, "a", -5.0f, 0}));
  EXPECT_THAT(BFSResults(trie, it.get(), 3),
              ::testing::ElementsAre(BFSResult{"a", 2, true}, BFSResult{"ba", 1, true}));
}

// Every TYPED_TEST_P of the suite has to be listed here; googletest stops with an error when one
// is left out.
REGISTER_TYPED_TEST_SUITE_P(TrieConformanceTest, Lookups, ExactIterator, PrefixIterator,
                            BestFirstExact, BestFirstEmptyAndRepeatedEdges, BestFirstPrefix,
                            BestFirstPruner);

}  // namespace testing_util

#endif  // TESTING_TRIE_CONFORMANCE_H_
