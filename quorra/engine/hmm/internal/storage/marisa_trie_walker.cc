/*
 * Walks a marisa trie node by node, by reading the private members of its LoudsTrie. A search
 * takes up the status of an earlier one, possibly in the middle of a label, and returns a new
 * status, so a text can be fed in pieces. Search works on marisa's structures through FindChild;
 * SearchCached gives the same answers from a MarisaChildCache that Expand fills as nodes are
 * visited. The walker only reads the trie, but its calls overwrite the agent's query and key
 * buffer and the cache, so threads must not share those.
 */
#include "quorra/engine/hmm/internal/storage/marisa_trie_walker.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "marisa/grimoire/trie/louds-trie.h"
#include "marisa/grimoire/trie/state.h"

// The members read below are those of one marisa release; another release
// may lay its trie out differently.
#ifndef KE_MARISA_VERSION
#error "KE_MARISA_VERSION must name the release of marisa's headers"
#endif

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr bool HasPrefix(const char* text, const char* prefix) {
  return *prefix == '\0' || (*text == *prefix && HasPrefix(text + 1, prefix + 1));
}
static_assert(HasPrefix(KE_MARISA_VERSION, "0.2.6"),
              "the walker is written against marisa 0.2.6's trie members");

using marisa::grimoire::trie::Cache;
using marisa::grimoire::trie::LoudsTrie;
using marisa::grimoire::trie::Tail;
using marisa::grimoire::vector::BitVector;
using marisa::grimoire::vector::FlatVector;
using marisa::grimoire::vector::Vector;

// Access to private members: naming a member in an explicit instantiation is
// exempt from access checks, and the instantiation hands the member pointer
// to a friend function declared by the tag.
template <typename Tag, typename Tag::Type kMember>
struct MemberAccess {
  friend typename Tag::Type Member(Tag) { return kMember; }
};

#define KE_MARISA_MEMBER(TagName, Class, MemberType, member) \
  struct TagName {                                           \
    using Type = MemberType Class::*;                        \
    friend Type Member(TagName);                             \
  };                                                         \
  template struct MemberAccess<TagName, &Class::member>

KE_MARISA_MEMBER(TrieOf, marisa::Trie, marisa::scoped_ptr<LoudsTrie>, trie_);
KE_MARISA_MEMBER(Louds, LoudsTrie, BitVector, louds_);
KE_MARISA_MEMBER(TerminalFlags, LoudsTrie, BitVector, terminal_flags_);
KE_MARISA_MEMBER(LinkFlags, LoudsTrie, BitVector, link_flags_);
KE_MARISA_MEMBER(Bases, LoudsTrie, Vector<marisa::UInt8>, bases_);
KE_MARISA_MEMBER(Extras, LoudsTrie, FlatVector, extras_);
KE_MARISA_MEMBER(TailOf, LoudsTrie, Tail, tail_);
KE_MARISA_MEMBER(NextTrie, LoudsTrie, marisa::scoped_ptr<LoudsTrie>, next_trie_);
KE_MARISA_MEMBER(CacheOf, LoudsTrie, Vector<Cache>, cache_);
KE_MARISA_MEMBER(CacheMask, LoudsTrie, std::size_t, cache_mask_);
#undef KE_MARISA_MEMBER

// Two member functions the library exports: matching and restoring a label
// held by a lower-level trie.
struct MatchOf {
  using Type = bool (LoudsTrie::*)(marisa::Agent&, std::size_t) const;
  friend Type Member(MatchOf);
};
template struct MemberAccess<MatchOf, &LoudsTrie::match_>;
struct RestoreOf {
  using Type = void (LoudsTrie::*)(marisa::Agent&, std::size_t) const;
  friend Type Member(RestoreOf);
};
template struct MemberAccess<RestoreOf, &LoudsTrie::restore_>;

template <typename Tag>
const auto& Get(const LoudsTrie& trie) {
  return trie.*Member(Tag());
}

void PrepareAgent(marisa::Agent* agent) {
  if (!agent->has_state()) agent->init_state();
}

}  // namespace

// Keeps a plain pointer into the given trie, which must outlive the walker and not be rebuilt or
// reloaded under it. A trie without content gives a null pointer and 0 nodes, and the searches
// then find nothing.
MarisaTrieWalker::MarisaTrieWalker(const marisa::Trie& trie)
    : louds_trie_((trie.*Member(TrieOf())).get()),
      num_nodes_(louds_trie_ != nullptr ? louds_trie_->num_nodes() : 0) {
  // Ids count from 1 over the whole process. A cache filled by another walker is told by its id,
  // even when a new walker has the old one's address.
  static std::atomic<uint64_t> next_id{0};
  id_ = ++next_id;
}

MarisaChildCache::MarisaChildCache(size_t max_nodes)
    : max_nodes_(std::max<size_t>(1, std::min<size_t>(max_nodes, 1u << 24))) {}

void MarisaChildCache::Reset(uint64_t walker_id) {
  walker_id_ = walker_id;
  entries_.clear();
  children_.clear();
  firsts_.clear();
  labels_.clear();
  follows_.clear();
  std::fill(slots_.begin(), slots_.end(), 0);
}

// Returns the entry of the node and adds an empty one when there is none. The new entry can move
// entries_, so references into it must not be held across this call.
uint32_t MarisaChildCache::Find(uint32_t node) {
  if (slots_.empty()) {
    size_t size = 16;
    while (size < 2 * max_nodes_) size *= 2;
    slots_.assign(size, 0);
  }
  const size_t mask = slots_.size() - 1;
  for (size_t i = (node * size_t{0x9E3779B1u}) & mask;; i = (i + 1) & mask) {
    const uint32_t slot = slots_[i];
    if (slot == 0) {
      entries_.push_back(Entry{node});
      // Slots hold the index plus one, which leaves 0 to mean free: the first entry is stored as
      // 1.
      slots_[i] = static_cast<uint32_t>(entries_.size());
      return static_cast<uint32_t>(entries_.size() - 1);
    }
    if (entries_[slot - 1].node == node) return slot - 1;
  }
}

uint32_t MarisaTrieWalker::Parent(uint32_t node) const {
  // The LOUDS bits are 10 and then, for each node in id order, a 1 per child and a closing 0. With
  // children 1 and 2 under the root and 3 under node 1 they read 10 110 10 0 0; the 1 for node 3
  // is at position 5, and 5 - 3 - 1 = 1 is its parent. The root has no parent, so callers must
  // stop at node 0.
  return static_cast<uint32_t>(Get<Louds>(*louds_trie_).select1(node) - node - 1);
}

size_t MarisaTrieWalker::Link(uint32_t node) const {
  const LoudsTrie& t = *louds_trie_;
  // A label kept elsewhere has its link split: the low 8 bits in bases_, the rest in extras_,
  // which has items for linked nodes only and is indexed by the number of link flags before the
  // node. Base 0x34 and extra 0x12 give 0x1234.
  return Get<Bases>(t)[node] |
         (static_cast<size_t>(Get<Extras>(t)[Get<LinkFlags>(t).rank1(node)]) << 8);
}

// Compares the linked label with the agent's query from *pos on. *pos moves past the bytes that
// agree even when the match fails, and FindChild relies on that to tell a wrong first byte from a
// text that ended inside the label.
bool MarisaTrieWalker::MatchLink(marisa::Agent* agent, size_t link, size_t* pos) const {
  const LoudsTrie& t = *louds_trie_;
  agent->state().set_query_pos(*pos);
  const LoudsTrie* next = Get<NextTrie>(t).get();
  const bool matched =
      next != nullptr ? (next->*Member(MatchOf()))(*agent, link) : Get<TailOf>(t).match(*agent, link);
  *pos = agent->state().query_pos();
  return matched;
}

void MarisaTrieWalker::AppendLabel(uint32_t node, marisa::Agent* agent, std::string* out) const {
  const LoudsTrie& t = *louds_trie_;
  if (!Get<LinkFlags>(t)[node]) {
    out->push_back(static_cast<char>(Get<Bases>(t)[node]));
    return;
  }
  PrepareAgent(agent);
  auto& buffer = agent->state().key_buf();
  // Restoring appends to the agent's key buffer, so what an earlier label left there has to go
  // first.
  buffer.resize(0);
  const size_t link = Link(node);
  const LoudsTrie* next = Get<NextTrie>(t).get();
  if (next != nullptr) {
    (next->*Member(RestoreOf()))(*agent, link);
  } else {
    Get<TailOf>(t).restore(*agent, link);
  }
  out->append(buffer.begin(), buffer.size());
}

// Steps from *node to the child whose label matches the query at *pos, which must be before the
// query's end. When the query ends inside a label, the result is false with *partial set and *node
// at that child; on any other failure *node is unchanged. Either failure leaves *pos where it was.
bool MarisaTrieWalker::FindChild(marisa::Agent* agent, uint32_t* node, size_t* pos,
                                 bool* partial) const {
  const LoudsTrie& t = *louds_trie_;
  const size_t start = *pos;
  const uint8_t byte = static_cast<uint8_t>(agent->query()[start]);
  *partial = false;
  // The cache holds, per (parent, first label byte), the child most searches
  // take.
  const Vector<Cache>& cache = Get<CacheOf>(t);
  // The slot has to be computed as marisa does when it fills the cache. Node 3 and byte 97 give 3
  // ^ 96 ^ 97 = 2 before the mask. Different nodes can share a slot, hence the parent check next.
  const Cache& entry = cache[(*node ^ (*node << 5) ^ byte) & Get<CacheMask>(t)];
  if (entry.parent() == *node) {
    if (entry.extra() != MARISA_INVALID_EXTRA) {
      if (MatchLink(agent, entry.link(), pos)) {
        *node = static_cast<uint32_t>(entry.child());
        return true;
      }
      // Only this child's label starts with the byte.
      *partial = *pos == agent->query().length();
      if (*partial) *node = static_cast<uint32_t>(entry.child());
      *pos = start;
      return false;
    }
    if (static_cast<uint8_t>(entry.label()) == byte) {
      *node = static_cast<uint32_t>(entry.child());
      *pos = start + 1;
      return true;
    }
  }

  const BitVector& louds = Get<Louds>(t);
  const BitVector& link_flags = Get<LinkFlags>(t);
  const Vector<marisa::UInt8>& bases = Get<Bases>(t);
  // The node's children begin after the closing 0 of the node before it. In the example at Parent,
  // node 1 has select0 = 4, so louds_pos is 5 and the first child 5 - 1 - 1 = 3. A 0 there means a
  // leaf.
  size_t louds_pos = louds.select0(*node) + 1;
  if (!louds[louds_pos]) return false;
  size_t child = louds_pos - *node - 1;
  size_t link_id = MARISA_INVALID_LINK_ID;
  do {
    if (link_flags[child]) {
      link_id = link_id == MARISA_INVALID_LINK_ID ? link_flags.rank1(child) : link_id + 1;
      const size_t link =
          bases[child] | (static_cast<size_t>(Get<Extras>(t)[link_id]) << 8);
      if (MatchLink(agent, link, pos)) {
        *node = static_cast<uint32_t>(child);
        return true;
      }
      if (*pos != start) {
        // Sibling labels differ in their first byte: no other can match.
        *partial = *pos == agent->query().length();
        if (*partial) *node = static_cast<uint32_t>(child);
        *pos = start;
        return false;
      }
    } else if (bases[child] == byte) {
      *node = static_cast<uint32_t>(child);
      *pos = start + 1;
      return true;
    }
    ++child;
    ++louds_pos;
  } while (louds[louds_pos]);
  return false;
}

// Returns kKey when the text read so far is a key, kPrefix when it only begins one, and kNoKey
// otherwise. *to is not touched on kNoKey, nor *key_id unless the result is kKey.
int MarisaTrieWalker::Search(const TrieSearchStatus& from, const char* text, size_t length,
                             marisa::Agent* agent, TrieSearchStatus* to,
                             uint32_t* key_id) const {
  if (louds_trie_ == nullptr || !IsValidNode(from.node)) return kNoKey;
  uint32_t node = from.node;
  size_t pos = 0;
  if (from.label_pos > 0) {
    // Finish the label the previous text ended in.
    std::string label;
    // label_pos counts the bytes of the node's label already read; 0 means all of them. With the
    // label "bc" after the text "ab" it is 1, and a next text "c" completes the node.
    AppendLabel(node, agent, &label);
    size_t k = from.label_pos;
    if (k >= label.size()) return kNoKey;
    for (; k < label.size() && pos < length; ++k, ++pos) {
      if (label[k] != text[pos]) return kNoKey;
    }
    if (k < label.size()) {
      *to = {node, static_cast<uint32_t>(k), false};
      return kPrefix;
    }
  }
  if (pos < length) {
    PrepareAgent(agent);
    agent->set_query(text, length);
    while (pos < length) {
      const size_t before = pos;
      bool partial = false;
      uint32_t next = node;
      if (!FindChild(agent, &next, &pos, &partial)) {
        if (!partial) return kNoKey;
        *to = {next, static_cast<uint32_t>(length - before), false};
        return kPrefix;
      }
      node = next;
    }
  }
  uint32_t id = 0;
  const bool is_key = GetNodeKeyId(node, &id);
  // A trie without keys still has a root, which must not count as the beginning of a key.
  if (!is_key && louds_trie_->empty()) return kNoKey;
  *to = {node, 0, is_key};
  if (!is_key) return kPrefix;
  if (key_id != nullptr) *key_id = id;
  return kKey;
}

// Lists the children of the entry's node as one run in children_, with labels and key ids ready
// for use. It adds no entries, but children_, firsts_ and labels_ can move.
void MarisaTrieWalker::Expand(marisa::Agent* agent, uint32_t entry,
                              MarisaChildCache* cache) const {
  const LoudsTrie& t = *louds_trie_;
  const BitVector& louds = Get<Louds>(t);
  const BitVector& link_flags = Get<LinkFlags>(t);
  const BitVector& terminals = Get<TerminalFlags>(t);
  const Vector<marisa::UInt8>& bases = Get<Bases>(t);
  const LoudsTrie* next = Get<NextTrie>(t).get();
  const uint32_t node = cache->entries_[entry].node;
  const uint32_t first = static_cast<uint32_t>(cache->children_.size());
  size_t louds_pos = louds.select0(node) + 1;
  size_t link_id = MARISA_INVALID_LINK_ID;
  size_t key_id = MARISA_INVALID_KEY_ID;
  for (size_t child = louds_pos - node - 1; louds[louds_pos]; ++louds_pos, ++child) {
    MarisaChildCache::Child c;
    c.node = static_cast<uint32_t>(child);
    c.label = static_cast<uint32_t>(cache->labels_.size());
    if (link_flags[child]) {
      link_id = link_id == MARISA_INVALID_LINK_ID ? link_flags.rank1(child) : link_id + 1;
      const size_t link = bases[child] | (static_cast<size_t>(Get<Extras>(t)[link_id]) << 8);
      PrepareAgent(agent);
      auto& buffer = agent->state().key_buf();
      buffer.resize(0);
      if (next != nullptr) {
        (next->*Member(RestoreOf()))(*agent, link);
      } else {
        Get<TailOf>(t).restore(*agent, link);
      }
      cache->labels_.append(buffer.begin(), buffer.size());
    } else {
      cache->labels_.push_back(static_cast<char>(bases[child]));
    }
    c.label_length = static_cast<uint32_t>(cache->labels_.size() - c.label);
    c.is_key = terminals[child];
    if (c.is_key) {
      // Key ids count the terminal nodes in id order, so the first key among the siblings costs a
      // rank and the later ones add 1.
      key_id = key_id == MARISA_INVALID_KEY_ID ? terminals.rank1(child) : key_id + 1;
      c.key_id = static_cast<uint32_t>(key_id);
    } else {
      c.key_id = 0;
    }
    c.entry = MarisaChildCache::kNone;
    cache->children_.push_back(c);
    cache->firsts_.push_back(cache->labels_[c.label]);
  }
  MarisaChildCache::Entry& e = cache->entries_[entry];
  // Set even for a leaf, with a count of 0: first_child is then no longer kNone and the node is
  // not expanded again.
  e.first_child = first;
  e.child_count = static_cast<uint32_t>(cache->children_.size() - first);
}

uint32_t MarisaTrieWalker::ChildEntry(uint32_t c, MarisaChildCache* cache) const {
  if (cache->children_[c].entry == MarisaChildCache::kNone) {
    // The child's own label is known here already.
    const uint32_t offset = cache->children_[c].label;
    const uint32_t label_length = cache->children_[c].label_length;
    const uint32_t made = cache->Find(cache->children_[c].node);
    cache->children_[c].entry = made;
    cache->entries_[made].label = offset;
    cache->entries_[made].label_length = label_length;
  }
  return cache->children_[c].entry;
}

// Sets one bit for each text of exactly length bytes that can follow the entry's node. text is
// scratch space whose first depth bytes are already filled. False means that the budget or the
// cache's room ran out and the bits are incomplete.
bool MarisaTrieWalker::CollectFollows(marisa::Agent* agent, uint32_t entry, char* text,
                                      size_t depth, size_t length, MarisaChildCache* cache,
                                      uint64_t follows[4], int* budget) const {
  if (cache->entries_[entry].first_child == MarisaChildCache::kNone) Expand(agent, entry, cache);
  // By value: reading the children below adds entries.
  const uint32_t first = cache->entries_[entry].first_child;
  const uint32_t count = cache->entries_[entry].child_count;
  for (uint32_t c = first; c < first + count; ++c) {
    if (--*budget < 0) return false;
    // A label that reaches beyond the length is cut: with 2 bytes wanted, "def" counts as "de".
    const size_t take = std::min<size_t>(cache->children_[c].label_length, length - depth);
    std::memcpy(text + depth, cache->labels_.data() + cache->children_[c].label, take);
    if (depth + take == length) {
      const uint32_t bit = FollowBit(text, length);
      follows[bit >> 6] |= uint64_t{1} << (bit & 63);
    } else if (cache->entries_.size() >= cache->max_nodes_ ||
               !CollectFollows(agent, ChildEntry(c, cache), text, depth + take, length, cache,
                               follows, budget)) {
      return false;
    }
  }
  return true;
}

// Answers as Search does. follow_bit must be what FollowBit gives for this text and length, since
// it is looked up in sets made with FollowBit.
int MarisaTrieWalker::SearchCached(const TrieSearchStatus& from, const char* text,
                                   size_t length, uint32_t follow_bit, marisa::Agent* agent,
                                   TrieSearchStatus* to, uint32_t* key_id,
                                   MarisaChildCache* cache) const {
  if (cache == nullptr) return Search(from, text, length, agent, to, key_id);
  if (louds_trie_ == nullptr || !IsValidNode(from.node)) return kNoKey;
  // Clears the cache when it belongs to another walker or is full. This comes before any entry is
  // looked up, because it makes entry indices invalid.
  if (cache->walker_id_ != id_ || cache->entries_.size() >= cache->max_nodes_) cache->Reset(id_);
  uint32_t node = from.node;
  uint32_t entry = cache->EntryOf(node, from.cache_entry);
  // For length 0 the subtraction wraps to a huge number, so the test admits lengths from 1 to
  // kMaxFollowLength. Inside a label the set would not apply, as it describes what follows the
  // full label.
  if (from.label_pos == 0 && length - 1 < kMaxFollowLength) {
    // A text continues the node's text only if its bit is among the
    // continuations' (read once per node and length).
    uint32_t f = cache->entries_[entry].follows;
    if (f == MarisaChildCache::kNone || cache->follows_[f].length != length) {
      char continuation[kMaxFollowLength];
      MarisaChildCache::FollowSet set = {static_cast<uint32_t>(length), {0, 0, 0, 0}};
      int budget = kFollowBudget;
      if (!CollectFollows(agent, entry, continuation, 0, length, cache, set.bits, &budget)) {
        // An incomplete set would turn real keys away, so all bits are set and the filter lets
        // everything through.
        std::fill(set.bits, set.bits + 4, ~uint64_t{0});
      }
      if (f == MarisaChildCache::kNone) {
        f = static_cast<uint32_t>(cache->follows_.size());
        cache->follows_.push_back(set);
        cache->entries_[entry].follows = f;
      } else {
        cache->follows_[f] = set;
      }
    }
    // A missing bit is proof that nothing matches. A set bit is not, as different texts can share
    // it, so the walk below decides.
    if (!cache->follows_[f].Has(follow_bit)) return kNoKey;
  }
  size_t pos = 0;
  if (from.label_pos > 0) {
    // Finish the label the previous text ended in.
    if (cache->entries_[entry].label == MarisaChildCache::kNone) {
      std::string label;
      AppendLabel(node, agent, &label);
      MarisaChildCache::Entry& e = cache->entries_[entry];
      e.label = static_cast<uint32_t>(cache->labels_.size());
      e.label_length = static_cast<uint32_t>(label.size());
      cache->labels_ += label;
    }
    const MarisaChildCache::Entry& e = cache->entries_[entry];
    const char* label = cache->labels_.data() + e.label;
    size_t k = from.label_pos;
    if (k >= e.label_length) return kNoKey;
    for (; k < e.label_length && pos < length; ++k, ++pos) {
      if (label[k] != text[pos]) return kNoKey;
    }
    if (k < e.label_length) {
      *to = {node, static_cast<uint32_t>(k), false, entry};
      return kPrefix;
    }
  }
  // Whether the node reached is a key, when a child step told it.
  bool known = false, is_key = false;
  uint32_t id = 0;
  while (pos < length) {
    if (cache->entries_[entry].first_child == MarisaChildCache::kNone) Expand(agent, entry, cache);
    // Taken after Expand, which can move the arrays, and not used after ChildEntry below, which
    // can move entries_.
    const MarisaChildCache::Entry& e = cache->entries_[entry];
    // A node has few children: a plain scan of their first bytes.
    const char* firsts = cache->firsts_.data() + e.first_child;
    const char byte = text[pos];
    uint32_t k = 0;
    while (k < e.child_count && firsts[k] != byte) ++k;
    if (k == e.child_count) return kNoKey;
    const uint32_t c = e.first_child + k;
    // Sibling labels differ in their first byte: no other child can match.
    const MarisaChildCache::Child& child = cache->children_[c];
    const size_t n = std::min<size_t>(child.label_length, length - pos);
    // Labels are short: a plain loop beats a call.
    const char* label = cache->labels_.data() + child.label;
    for (size_t k = 1; k < n; ++k) {
      if (label[k] != text[pos + k]) return kNoKey;
    }
    node = child.node;
    entry = ChildEntry(c, cache);
    if (n < cache->children_[c].label_length) {
      *to = {node, static_cast<uint32_t>(n), false, entry};
      return kPrefix;
    }
    pos += n;
    known = true;
    is_key = cache->children_[c].is_key;
    id = cache->children_[c].key_id;
  }
  if (!known) is_key = GetNodeKeyId(node, &id);
  if (!is_key && louds_trie_->empty()) return kNoKey;
  *to = {node, 0, is_key, entry};
  if (!is_key) return kPrefix;
  if (key_id != nullptr) *key_id = id;
  return kKey;
}

bool MarisaTrieWalker::GetChildren(uint32_t node, marisa::Agent* agent,
                                   std::vector<std::string>* labels,
                                   std::vector<uint32_t>* nodes) const {
  labels->clear();
  nodes->clear();
  if (louds_trie_ == nullptr || !IsValidNode(node)) return false;
  const BitVector& louds = Get<Louds>(*louds_trie_);
  size_t louds_pos = louds.select0(node) + 1;
  for (size_t child = louds_pos - node - 1; louds[louds_pos]; ++louds_pos, ++child) {
    labels->emplace_back();
    AppendLabel(static_cast<uint32_t>(child), agent, &labels->back());
    nodes->push_back(static_cast<uint32_t>(child));
  }
  return !nodes->empty();
}

bool MarisaTrieWalker::GetNodeLabel(uint32_t node, marisa::Agent* agent,
                                    std::string* label) const {
  if (louds_trie_ == nullptr || !IsValidNode(node)) return false;
  label->clear();
  // The root has no label, but AppendLabel would append the byte stored in its place.
  if (node != 0) AppendLabel(node, agent, label);
  return true;
}

bool MarisaTrieWalker::GetNodeText(uint32_t node, marisa::Agent* agent,
                                   std::string* text) const {
  if (louds_trie_ == nullptr || !IsValidNode(node)) return false;
  // Labels from the node up, each reversed, then the whole text reversed.
  text->clear();
  std::string label;
  // For "abc" under "a" and "bc" the text grows to "cb", then "cba", and the final reversal gives
  // "abc".
  for (uint32_t n = node; n != 0; n = Parent(n)) {
    label.clear();
    AppendLabel(n, agent, &label);
    text->append(label.rbegin(), label.rend());
  }
  std::reverse(text->begin(), text->end());
  return true;
}

bool MarisaTrieWalker::GetNodeKeyId(uint32_t node, uint32_t* key_id) const {
  if (louds_trie_ == nullptr || !IsValidNode(node)) return false;
  // The key id is the number of terminal nodes before this one: flags 0, 1, 0, 1 give node 3 the
  // id 1.
  const BitVector& terminals = Get<TerminalFlags>(*louds_trie_);
  if (!terminals[node]) return false;
  *key_id = static_cast<uint32_t>(terminals.rank1(node));
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
