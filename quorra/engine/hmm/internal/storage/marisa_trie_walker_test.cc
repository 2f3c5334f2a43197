/*
 * Checks the trie walker against two references: a std::set of the same keys, which predicts the
 * outcome for a text, and the marisa library's own lookup, which gives the key ids. The
 * parameterised fixture builds a trie from generated keys, and its tests walk the nodes, resume
 * searches from saved positions and compare cached searches with plain ones. A position returned
 * by one search is handed on as the start of the next, so a wrong status shows up as a wrong later
 * answer. The tests after the fixture's use small hand-made tries, or no trie at all.
 */
#include "quorra/engine/hmm/internal/storage/marisa_trie_walker.h"

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "gtest/gtest.h"
#include "marisa/keyset.h"
#include "marisa/trie.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// Keys with shared prefixes and suffixes (so that labels move into the tail
// or lower tries), multi-byte UTF-8 and a key that is a prefix of others.
std::vector<std::string> SampleKeys() {
  std::vector<std::string> keys = {"a",          "ab",           "abc",        "abcdef",
                                   "abcdefgh",   "b",            "banana",     "bandana",
                                   "\xE6\x97\xA5\xE6\x9C\xAC",   // 日本
                                   "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",  // 日本語
                                   "caf\xC3\xA9", "na\xC3\xAFve", "zzzzzzzzzzzzzzzz"};
  // The fixed seed gives the same keys on each run with this generator, so a failure can be
  // repeated. Short random keys may come up twice; the fixture's set merges them.
  std::mt19937 random(7);
  const std::string letters = "etaoinshrdlu";
  for (int i = 0; i < 400; ++i) {
    std::string key;
    const int length = 1 + static_cast<int>(random() % 12);
    // These letters, the fixed keys and the two suffixes contain no 'q' and no byte 0xFF. The
    // tests below rely on that: a key followed by "q", or with 0xFF as its last byte, is sure to
    // be a dead end.
    for (int j = 0; j < length; ++j) key += letters[random() % letters.size()];
    if (random() % 4 == 0) key += "ation";
    if (random() % 5 == 0) key += "\xC3\xA9";
    keys.push_back(key);
  }
  return keys;
}

// Outcome the model predicts for `text`.
int ModelOutcome(const std::set<std::string>& keys, const std::string& text) {
  if (keys.count(text) != 0) return MarisaTrieWalker::kKey;
  // The first key not below the text is enough to look at, because keys that start with the text
  // sort directly from it onwards: "ban" lands on "banana". The empty text is no key here but
  // starts every key, so it gives kPrefix.
  auto it = keys.lower_bound(text);
  if (it != keys.end() && it->compare(0, text.size(), text) == 0) return MarisaTrieWalker::kPrefix;
  return MarisaTrieWalker::kNoKey;
}

class MarisaTrieWalkerTest : public ::testing::TestWithParam<std::tuple<int, int>> {
 protected:
  void SetUp() override {
    // The number of tries and the tail mode are separate bit fields of marisa's build flags, so
    // they are joined with | below.
    const auto [num_tries, tail_mode] = GetParam();
    for (const std::string& key : SampleKeys()) {
      keyset_.push_back(key.data(), key.size());
      keys_.insert(key);
    }
    trie_.build(keyset_, num_tries | tail_mode);
    // The walker refers to trie_, so it is made only after the build, and trie_ is declared before
    // walker_ so that it is destroyed later.
    walker_ = MarisaTrieWalker(trie_);
  }

  // Finds `text` in pieces through the resumable search; returns the last
  // outcome and the key id on a key.
  int SearchInPieces(const std::string& text, const std::vector<size_t>& cuts, uint32_t* id) {
    // A default status is the root with no text read. The cuts must ascend and lie within the
    // text: "abcdef" with cuts {2, 5} is searched as "ab", "cde" and "f", and with no cuts it is
    // one piece.
    TrieSearchStatus status;
    int outcome = MarisaTrieWalker::kPrefix;
    size_t begin = 0;
    for (size_t i = 0; i <= cuts.size(); ++i) {
      const size_t end = i < cuts.size() ? cuts[i] : text.size();
      TrieSearchStatus next;
      outcome = walker_.Search(status, text.data() + begin, end - begin, &agent_, &next, id);
      // More text cannot revive a dead end, and `next` was not filled in, so there is no position
      // to go on from.
      if (outcome == MarisaTrieWalker::kNoKey) return outcome;
      EXPECT_EQ(next.is_key, outcome == MarisaTrieWalker::kKey);
      status = next;
      begin = end;
    }
    return outcome;
  }

  marisa::Keyset keyset_;
  marisa::Trie trie_;
  std::set<std::string> keys_;
  MarisaTrieWalker walker_;
  marisa::Agent agent_;
};

// A depth-first walk that builds each node's text from the labels on the way down, independently
// of GetNodeText, and then compares the two. Equality of the sets at the end catches both a missed
// key and a node wrongly reported as a key.
TEST_P(MarisaTrieWalkerTest, WalkingChildrenFromTheRootSpellsExactlyTheKeys) {
  ASSERT_EQ(walker_.num_nodes(), trie_.num_nodes());
  std::set<std::string> spelled;
  size_t multi_byte_labels = 0;
  std::vector<std::pair<uint32_t, std::string>> stack = {{0, ""}};
  while (!stack.empty()) {
    // Copied, not bound by reference, because pop_back destroys the element while its text is
    // still needed for the children.
    const auto [node, text] = stack.back();
    stack.pop_back();
    std::string node_text, label;
    ASSERT_TRUE(walker_.GetNodeText(node, &agent_, &node_text));
    EXPECT_EQ(node_text, text);
    uint32_t key_id = 0;
    if (walker_.GetNodeKeyId(node, &key_id)) {
      spelled.insert(text);
      // The library's lookup gets an agent of its own, which leaves the walker's scratch agent
      // alone.
      marisa::Agent lookup;
      lookup.set_query(text.data(), text.size());
      ASSERT_TRUE(trie_.lookup(lookup)) << text;
      EXPECT_EQ(lookup.key().id(), key_id) << text;
    }
    std::vector<std::string> labels;
    std::vector<uint32_t> nodes;
    const bool has_children = walker_.GetChildren(node, &agent_, &labels, &nodes);
    EXPECT_EQ(has_children, !nodes.empty());
    ASSERT_EQ(labels.size(), nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
      ASSERT_FALSE(labels[i].empty());
      ASSERT_TRUE(walker_.GetNodeLabel(nodes[i], &agent_, &label));
      EXPECT_EQ(label, labels[i]);
      if (label.size() > 1) ++multi_byte_labels;
      stack.push_back({nodes[i], text + labels[i]});
    }
  }
  EXPECT_EQ(spelled, keys_);
  // Guards the test itself: if all labels were single bytes, the code that reads longer labels
  // would go unchecked.
  EXPECT_GT(multi_byte_labels, 0u);
}

TEST_P(MarisaTrieWalkerTest, ResumedSearchAgreesWithTheKeysWhereverTheTextIsCut) {
  std::mt19937 random(11);
  std::vector<std::string> texts(keys_.begin(), keys_.end());
  for (const std::string& key : keys_) {
    // For the key "ab" the three texts are "a", "abq" and "a\xFF". A key of one byte gives the
    // empty text here, which is then searched as a single empty piece.
    texts.push_back(key.substr(0, key.size() / 2));
    texts.push_back(key + "q");
    texts.push_back(key.substr(0, key.size() - 1) + "\xFF");
  }
  for (const std::string& text : texts) {
    std::vector<size_t> cuts;
    for (size_t i = 1; i < text.size(); ++i) {
      // Cuts lie strictly inside the text, about one in three places, so that positions both
      // between nodes and inside labels get resumed.
      if (random() % 3 == 0) cuts.push_back(i);
    }
    // With at most 413 keys, ids stay far below this start value, so a search that reports a key
    // without writing its id fails the comparison.
    uint32_t id = 12345;
    const int outcome = SearchInPieces(text, cuts, &id);
    ASSERT_EQ(outcome, ModelOutcome(keys_, text)) << text;
    if (outcome == MarisaTrieWalker::kKey) {
      marisa::Agent lookup;
      lookup.set_query(text.data(), text.size());
      ASSERT_TRUE(trie_.lookup(lookup));
      EXPECT_EQ(id, lookup.key().id());
    }
  }
}

// Every cut of every text, searched through a child cache (a roomy one, and
// one so small that it starts afresh all the time), answers what the plain
// search answers, also from positions a different cache made.
TEST_P(MarisaTrieWalkerTest, CachedSearchAnswersLikeThePlainOne) {
  std::vector<std::string> texts(keys_.begin(), keys_.end());
  for (const std::string& key : keys_) {
    texts.push_back(key + "q");
    texts.push_back(key.substr(0, key.size() - 1) + "\xFF");
  }
  MarisaChildCache roomy, tiny(2);
  std::mt19937 random(5);
  for (const std::string& text : texts) {
    // Both ends are included: cut 0 starts the second search at the root, and a cut at the end
    // continues with no bytes, which must repeat the outcome of the head.
    for (size_t cut = 0; cut <= text.size(); ++cut) {
      TrieSearchStatus plain, cached, head;
      uint32_t plain_id = 1, cached_id = 1;
      MarisaChildCache* first = random() % 2 ? &roomy : &tiny;
      // The second search uses the cache that did not make `head`, so head.cache_entry is a
      // foreign index there. It may be out of range or name another node, and the answer must not
      // depend on it.
      MarisaChildCache* second = first == &roomy ? &tiny : &roomy;
      const int head_outcome =
          walker_.Search({}, text.data(), cut, &agent_, &head, &plain_id, first);
      ASSERT_EQ(head_outcome, ModelOutcome(keys_, text.substr(0, cut))) << text;
      if (head_outcome == MarisaTrieWalker::kNoKey) continue;
      const int expected =
          walker_.Search(head, text.data() + cut, text.size() - cut, &agent_, &plain, &plain_id);
      const int outcome = walker_.Search(head, text.data() + cut, text.size() - cut, &agent_,
                                         &cached, &cached_id, second);
      ASSERT_EQ(outcome, expected) << text << " cut at " << cut;
      ASSERT_EQ(outcome, ModelOutcome(keys_, text)) << text;
      // A dead end leaves both output statuses untouched, so only keys and prefixes have positions
      // to compare.
      if (outcome == MarisaTrieWalker::kNoKey) continue;
      EXPECT_EQ(cached.node, plain.node);
      EXPECT_EQ(cached.label_pos, plain.label_pos);
      EXPECT_EQ(cached.is_key, plain.is_key);
      if (outcome == MarisaTrieWalker::kKey) EXPECT_EQ(cached_id, plain_id);
    }
  }
  // Past its limit by at most the steps of one search.
  EXPECT_LT(tiny.node_count(), 40u);
}

// A cached search refuses a short text by the bits of the texts that can
// follow its node. From the positions of the keys' prefixes, every text of
// one or two of the keys' bytes, and the next three bytes of a key with
// each last byte, answers as the plain search does: the first time (when
// the bits are read) and the second (when they decide), in a cache that
// keeps them and in one too small to.
TEST_P(MarisaTrieWalkerTest, ShortSearchesAfterTheFollowBitsAnswerLikeThePlainOne) {
  std::set<char> byte_set;
  for (const std::string& key : keys_) byte_set.insert(key.begin(), key.end());
  // A byte that occurs in no key, so that texts with it are dead ends from any node.
  byte_set.insert('\xFF');
  const std::vector<char> bytes(byte_set.begin(), byte_set.end());
  std::vector<std::string> texts;
  for (char a : bytes) {
    texts.push_back(std::string(1, a));
    // Lengths one and two alternate in the list. A follow set holds bits for one length only, so a
    // search must not be refused by a set made for the other length.
    for (char b : bytes) texts.push_back(std::string{a, b});
  }
  MarisaChildCache roomy, tiny(2);
  int refused = 0;
  for (MarisaChildCache* cache : {&roomy, &tiny}) {
    int k = 0;
    for (auto key = keys_.begin(); key != keys_.end() && k < 40; ++key, ++k) {
      for (size_t cut = 0; cut < key->size(); ++cut) {
        TrieSearchStatus head;
        uint32_t id = 0;
        // The text up to the cut begins a key, so a dead end here would be a wrong refusal by the
        // cache. The resulting head carries the cache's own entry as its hint, which is what lets
        // the early check apply.
        ASSERT_NE(walker_.Search({}, key->data(), cut, &agent_, &head, &id, cache),
                  MarisaTrieWalker::kNoKey);
        std::vector<std::string> here = texts;
        const std::string next = key->substr(cut, 3);
        // For the key "abcdef" cut at 1, `next` is "bcd" and the texts added are "bc" plus each
        // byte. Near the key's end `next` shrinks to two bytes or one, but is never empty, since
        // the cut is below the key's size.
        for (char c : bytes) here.push_back(next.substr(0, next.size() - 1) + c);
        for (int round = 0; round < 2; ++round) {
          for (const std::string& text : here) {
            TrieSearchStatus plain, cached;
            uint32_t plain_id = 1, cached_id = 1;
            const int expected =
                walker_.Search(head, text.data(), text.size(), &agent_, &plain, &plain_id);
            const int outcome = walker_.Search(head, text.data(), text.size(), &agent_, &cached,
                                               &cached_id, cache);
            // Different texts can share one of the 256 follow bits, so a set bit proves nothing
            // and the full search has to decide; only a clear bit may refuse. A bit missing for a
            // real continuation would show here as kNoKey against kKey or kPrefix.
            ASSERT_EQ(outcome, expected) << *key << " cut at " << cut << " then " << text;
            if (outcome == MarisaTrieWalker::kNoKey) {
              // Counts every dead end, whether the follow bits or the full search found it.
              ++refused;
              continue;
            }
            EXPECT_EQ(cached.node, plain.node);
            EXPECT_EQ(cached.label_pos, plain.label_pos);
            if (outcome == MarisaTrieWalker::kKey) {
              EXPECT_EQ(cached_id, plain_id);
            }
          }
        }
      }
    }
  }
  EXPECT_GT(refused, 0);
}

TEST_P(MarisaTrieWalkerTest, NodeQueriesRefuseIdsOutsideTheTrie) {
  // Node ids run from 0 to num_nodes() - 1, so this is the smallest id that is out of range.
  const uint32_t past = static_cast<uint32_t>(walker_.num_nodes());
  std::string text;
  // Filled beforehand, to show that a failing GetChildren empties its outputs instead of leaving
  // old children in them.
  std::vector<std::string> labels = {"x"};
  std::vector<uint32_t> nodes = {1};
  uint32_t key_id = 0;
  EXPECT_FALSE(walker_.GetNodeText(past, &agent_, &text));
  EXPECT_FALSE(walker_.GetNodeLabel(past, &agent_, &text));
  EXPECT_FALSE(walker_.GetNodeKeyId(past, &key_id));
  EXPECT_FALSE(walker_.GetChildren(past, &agent_, &labels, &nodes));
  EXPECT_TRUE(labels.empty() && nodes.empty());
  TrieSearchStatus to;
  EXPECT_EQ(walker_.Search({past, 0, false}, "a", 1, &agent_, &to, &key_id),
            MarisaTrieWalker::kNoKey);
}

// Three trie counts times two tail modes: each test of the fixture runs six times.
INSTANTIATE_TEST_SUITE_P(TriesAndTails, MarisaTrieWalkerTest,
                         ::testing::Combine(::testing::Values(1, 2, 3),
                                            ::testing::Values(MARISA_TEXT_TAIL,
                                                              MARISA_BINARY_TAIL)));

// The outcomes step by step on a text that ends inside a label of several
// bytes (日本 below the root, 語 below it).
TEST(MarisaTrieWalkerOutcomes, TextEndingInsideALabel) {
  marisa::Keyset keyset;
  for (const char* key : {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
                          "abc", "abcdef"}) {
    keyset.push_back(key);
  }
  marisa::Trie trie;
  trie.build(keyset, 1 | MARISA_TEXT_TAIL);
  MarisaTrieWalker walker(trie);
  marisa::Agent agent;
  // `outcome` is written as the number of the constant: 0 for kKey, 1 for kPrefix, 2 for kNoKey.
  struct Step {
    const char* piece;
    int outcome;
    bool inside_label;
  };
  // In the fourth case "abcd" passes the node of "abc" and stops one byte into the label "def";
  // "e" moves to its second byte, "f" completes the key, and "g" finds no child. The last case
  // shows that an empty piece stays at the root, outside any label.
  const std::vector<std::vector<Step>> cases = {
      {{"\xE6\x97", 1, true}, {"\xA5", 1, true}, {"\xE6\x9C\xAC", 0, false}},
      {{"\xE6", 1, true}, {"\x97\xA5\xE6\x9C\xAC\xE8", 1, true}, {"\xAA\x9E", 0, false}},
      {{"\xE6\x97", 1, true}, {"\xA6", 2, false}},
      {{"abcd", 1, true}, {"e", 1, true}, {"f", 0, false}, {"g", 2, false}},
      {{"ab", 1, true}, {"c", 0, false}, {"dx", 2, false}},
      {{"", 1, false}, {"x", 2, false}},
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    TrieSearchStatus status;
    for (const Step& step : cases[c]) {
      TrieSearchStatus next = status;
      uint32_t id = 0;
      const int outcome =
          walker.Search(status, step.piece, std::string(step.piece).size(), &agent, &next, &id);
      ASSERT_EQ(outcome, step.outcome) << "case " << c << " piece " << step.piece;
      if (outcome == MarisaTrieWalker::kNoKey) break;
      EXPECT_EQ(next.label_pos > 0, step.inside_label) << "case " << c;
      status = next;
    }
  }
}

// A cache used with the walker of another trie forgets the first one's
// nodes, whose ids mean other things there.
TEST(MarisaTrieWalkerOutcomes, ACacheFollowsTheWalkerItIsUsedWith) {
  marisa::Keyset first_keys, second_keys;
  for (const char* key : {"apple", "apricot", "banana"}) first_keys.push_back(key);
  for (const char* key : {"cherry", "chestnut", "apple pie", "date"}) second_keys.push_back(key);
  marisa::Trie first, second;
  first.build(first_keys);
  second.build(second_keys);
  const MarisaTrieWalker first_walker(first), second_walker(second);
  marisa::Agent agent;
  MarisaChildCache cache;
  TrieSearchStatus to;
  uint32_t id = 0;
  EXPECT_EQ(first_walker.Search({}, "apricot", 7, &agent, &to, &id, &cache),
            MarisaTrieWalker::kKey);
  // "ch" is a dead end in the first trie but begins two keys of the second, so an answer kept from
  // the first would be wrong below.
  EXPECT_EQ(first_walker.Search({}, "ch", 2, &agent, &to, &id, &cache), MarisaTrieWalker::kNoKey);
  for (const char* key : {"cherry", "chestnut", "apple pie", "date"}) {
    const size_t length = std::string(key).size();
    EXPECT_EQ(second_walker.Search({}, key, length, &agent, &to, &id, &cache),
              MarisaTrieWalker::kKey)
        << key;
  }
  // The reverse check: this was a key of the first trie, and in the second only "apple pie" shares
  // its first two letters.
  EXPECT_EQ(second_walker.Search({}, "apricot", 7, &agent, &to, &id, &cache),
            MarisaTrieWalker::kNoKey);
  // A copy of a walker reads the same trie: the cache stays.
  const MarisaTrieWalker copy = second_walker;
  // "date" was searched above, so its nodes are already cached. The copy has the same id, so the
  // cache is neither emptied nor grown.
  const size_t nodes = cache.node_count();
  EXPECT_EQ(copy.Search({}, "date", 4, &agent, &to, &id, &cache), MarisaTrieWalker::kKey);
  EXPECT_EQ(cache.node_count(), nodes);
}

TEST(MarisaTrieWalkerOutcomes, AnEmptyWalkerFindsNothing) {
  MarisaTrieWalker walker;
  marisa::Agent agent;
  TrieSearchStatus to;
  uint32_t id = 0;
  std::string text;
  // The empty text would be kPrefix at the root of a trie with keys. Here there is no root either,
  // so node 0 is refused as well.
  EXPECT_EQ(walker.Search(TrieSearchStatus(), "", 0, &agent, &to, &id), MarisaTrieWalker::kNoKey);
  EXPECT_FALSE(walker.GetNodeText(0, &agent, &text));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
