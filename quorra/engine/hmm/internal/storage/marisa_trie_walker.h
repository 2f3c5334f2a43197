// Searches and node walks over the first-level LOUDS trie of a marisa-trie
// Trie, which the library's published interface lacks: an exact search that
// resumes from a saved position and tells a key from a prefix of keys and
// from a dead end, and the trie's nodes with their labels, texts and keys.
//
// The trie's tables are reached through the library's own members (this
// ties the code to the marisa release whose headers it is built with); the
// search loop and the child scan are this file's own. The trie must have
// passed the structure check before it is walked.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_MARISA_TRIE_WALKER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_MARISA_TRIE_WALKER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "marisa/agent.h"
#include "marisa/trie.h"

namespace marisa {
namespace grimoire {
namespace trie {
class LoudsTrie;
}  // namespace trie
}  // namespace grimoire
}  // namespace marisa

namespace quorra {
namespace engine {
namespace hmm {

// A position of a search: the text read so far ends at `node`, or, when
// `label_pos` is above 0, after the first `label_pos` bytes of the label of
// `node` (a label of several bytes). `is_key`: the text is a key.
// `cache_entry` is where a child cache last held `node`: only a hint, which
// a cached search checks before it trusts it.
struct TrieSearchStatus {
  uint32_t node = 0;
  uint32_t label_pos = 0;
  bool is_key = false;
  uint32_t cache_entry = 0xFFFFFFFFu;
};

class MarisaTrieWalker;

// The child lists that one reader's searches pass through, each read from
// the trie once with its children's whole labels: repeated searches from the
// same nodes then skip the select and sibling scans and the label matching.
// One per reader (not thread-safe). It empties itself once it holds
// `max_nodes` nodes, and when it is used with another walker (a reloaded
// trie).
class MarisaChildCache {
 public:
  explicit MarisaChildCache(size_t max_nodes = 1 << 14);

  size_t node_count() const { return entries_.size(); }

 private:
  friend class MarisaTrieWalker;
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  struct Child {
    uint32_t node;
    uint32_t label;  // offset in labels_
    uint32_t label_length;
    uint32_t key_id;
    uint32_t entry;  // its own entry, or kNone until a search reaches it
    bool is_key;
  };
  struct Entry {
    uint32_t node;
    uint32_t first_child = kNone;  // kNone until the children are read
    uint32_t child_count = 0;
    uint32_t label = kNone;  // the node's own label, once read
    uint32_t label_length = 0;
    uint32_t follows = kNone;  // the node's FollowSet, once a search needs it
  };
  // FollowBit of every text of `length` bytes that continues a node's text
  // along the trie (all bits when there were too many to read).
  struct FollowSet {
    uint32_t length;
    uint64_t bits[4];
    bool Has(uint32_t bit) const { return (bits[bit >> 6] >> (bit & 63) & 1) != 0; }
  };

  void Reset(uint64_t walker_id);
  // The entry of `node`, made when missing; `hint` is tried first.
  uint32_t EntryOf(uint32_t node, uint32_t hint = kNone) {
    return hint < entries_.size() && entries_[hint].node == node ? hint : Find(node);
  }
  uint32_t Find(uint32_t node);

  size_t max_nodes_;
  uint64_t walker_id_ = 0;
  std::vector<Entry> entries_;
  std::vector<Child> children_;
  // The children's first label bytes, in the same order, for a quick scan.
  std::string firsts_;
  std::string labels_;
  // Only the nodes searched from have follow sets.
  std::vector<FollowSet> follows_;
  // Open addressing over node ids: entry index + 1, 0 for a free slot.
  std::vector<uint32_t> slots_;
};

class MarisaTrieWalker {
 public:
  // Outcomes of Search.
  static constexpr int kKey = 0;     // the text so far is a key
  static constexpr int kPrefix = 1;  // the text is a proper prefix of keys
  static constexpr int kNoKey = 2;   // no key starts with the text

  // An empty walker answers nothing.
  MarisaTrieWalker() = default;
  // Walks `trie`, which must stay alive and unchanged.
  explicit MarisaTrieWalker(const marisa::Trie& trie);

  size_t num_nodes() const { return num_nodes_; }
  bool IsValidNode(int64_t node) const {
    return node >= 0 && static_cast<uint64_t>(node) < num_nodes_;
  }

  // Continues the search at `from` with `length` more bytes of text. On kKey
  // and kPrefix *to is the new position (and *key_id the key's id on kKey);
  // on kNoKey *to is unchanged. `agent` is scratch space for the library.
  int Search(const TrieSearchStatus& from, const char* text, size_t length,
             marisa::Agent* agent, TrieSearchStatus* to, uint32_t* key_id) const;
  // The same answers, reading child lists through `cache` (which may be
  // null). Most searches of a best-first walk find nothing: a text that
  // continues no path from a node the cache knows is refused here, inline.
  int Search(const TrieSearchStatus& from, const char* text, size_t length,
             marisa::Agent* agent, TrieSearchStatus* to, uint32_t* key_id,
             MarisaChildCache* cache) const {
    const uint32_t bit = length - 1 < kMaxFollowLength ? FollowBit(text, length) : 0;
    return Search(from, text, length, bit, agent, to, key_id, cache);
  }
  // The same, with FollowBit(text, length) given (read only for texts of
  // 1 to 8 bytes): a walk that searches one text from many nodes reckons
  // it once.
  int Search(const TrieSearchStatus& from, const char* text, size_t length, uint32_t follow_bit,
             marisa::Agent* agent, TrieSearchStatus* to, uint32_t* key_id,
             MarisaChildCache* cache) const {
    if (cache != nullptr && from.label_pos == 0 && length - 1 < kMaxFollowLength &&
        cache->walker_id_ == id_ && from.cache_entry < cache->entries_.size()) {
      const MarisaChildCache::Entry& e = cache->entries_[from.cache_entry];
      if (e.node == from.node && e.follows != MarisaChildCache::kNone) {
        const MarisaChildCache::FollowSet& f = cache->follows_[e.follows];
        if (f.length == length && !f.Has(follow_bit)) return kNoKey;
      }
    }
    return SearchCached(from, text, length, follow_bit, agent, to, key_id, cache);
  }
  // One of 256 bits for a text (FNV-1a's top byte).
  static uint32_t FollowBit(const char* text, size_t length) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < length; ++i) h = (h ^ static_cast<uint8_t>(text[i])) * 16777619u;
    return h >> 24;
  }

  // Node queries; each fails for an id outside the trie. The root is 0.
  // Children in LOUDS order with their labels; false when there is none.
  bool GetChildren(uint32_t node, marisa::Agent* agent, std::vector<std::string>* labels,
                   std::vector<uint32_t>* nodes) const;
  // The text from the root to the node.
  bool GetNodeText(uint32_t node, marisa::Agent* agent, std::string* text) const;
  // The node's own label (empty for the root).
  bool GetNodeLabel(uint32_t node, marisa::Agent* agent, std::string* label) const;
  // True when a key ends at the node; *key_id its id.
  bool GetNodeKeyId(uint32_t node, uint32_t* key_id) const;

 private:
  // Texts up to this length get follow masks.
  static constexpr size_t kMaxFollowLength = 8;
  // Children read for one node's follow mask at most.
  static constexpr int kFollowBudget = 256;
  int SearchCached(const TrieSearchStatus& from, const char* text, size_t length,
                   uint32_t follow_bit, marisa::Agent* agent, TrieSearchStatus* to,
                   uint32_t* key_id, MarisaChildCache* cache) const;
  // Adds the follow bits of the texts of `length` bytes below the cache's
  // entry `entry`, whose first `depth` bytes are in `text`; false once the
  // budget is spent or the cache is full.
  bool CollectFollows(marisa::Agent* agent, uint32_t entry, char* text, size_t depth,
                      size_t length, MarisaChildCache* cache, uint64_t follows[4],
                      int* budget) const;
  // The cache's entry for the child `c` (made when missing).
  uint32_t ChildEntry(uint32_t c, MarisaChildCache* cache) const;

  // Moves *node to its child that matches text[*pos...] and *pos past the
  // child's label. When none matches, false; *partial then says whether the
  // text ended inside a child's label, whose node goes to *node.
  bool FindChild(marisa::Agent* agent, uint32_t* node, size_t* pos, bool* partial) const;
  // Matches the label behind `link` against the agent's query from *pos.
  bool MatchLink(marisa::Agent* agent, size_t link, size_t* pos) const;
  size_t Link(uint32_t node) const;
  void AppendLabel(uint32_t node, marisa::Agent* agent, std::string* out) const;
  uint32_t Parent(uint32_t node) const;
  // Reads the children of the cache's entry `entry`.
  void Expand(marisa::Agent* agent, uint32_t entry, MarisaChildCache* cache) const;

  const marisa::grimoire::trie::LoudsTrie* louds_trie_ = nullptr;
  size_t num_nodes_ = 0;
  // Tells walkers apart for the caches; copies share it.
  uint64_t id_ = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_MARISA_TRIE_WALKER_H_
