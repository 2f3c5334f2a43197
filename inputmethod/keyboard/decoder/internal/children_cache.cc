/*
 * Answers child lookups from an open-addressing hash table and computes a list when its key is
 * missing. On a miss, the lexicon's children are collected in a pending list, sorted by code
 * point, and copied into arenas as groups that point into one run of cursors. Growing the table
 * moves its entries but not the lists, so pointers already handed out survive growth and end only
 * with Clear.
 */
#include "inputmethod/keyboard/decoder/internal/children_cache.h"

#include <algorithm>

#include "base/logging.h"

namespace keyboard {
namespace decoder {
namespace {

// Must be a power of two, since slots are chosen by masking with the size minus one. Grow doubles
// it, which keeps this true.
constexpr size_t kInitialIndexSize = 1024;

// The lexicon index passes through uint8_t so that a negative value does not sign-extend over the
// upper bits. The last shift folds high bits into the low ones that the mask keeps.
inline size_t HashSet(int8_t lexicon_index, int64_t node_id, int32_t num_parents) {
  uint64_t h = static_cast<uint64_t>(node_id) * 0x9E3779B97F4A7C15ull;
  h ^= (static_cast<uint64_t>(static_cast<uint8_t>(lexicon_index)) << 32) ^
       static_cast<uint64_t>(num_parents);
  h *= 0xBF58476D1CE4E5B9ull;
  return static_cast<size_t>(h ^ (h >> 31));
}

}  // namespace

ChildrenCache::ChildrenCache() : cursors_(4096), groups_(2048), lists_(1024) {
  index_.resize(kInitialIndexSize);
  mask_ = kInitialIndexSize - 1;
}

void ChildrenCache::Clear() {
  cursors_.Clear();
  groups_.Clear();
  lists_.Clear();
  std::fill(index_.begin(), index_.end(), Entry());
  num_entries_ = 0;
}

// Needs n >= 1, because the first cursor is read unconditionally. The other cursors are not
// compared, so two sets with equal first cursor and size get the same list.
const ChildList* ChildrenCache::Get(const CodepointNode* cursors, int n) {
  const CodepointNode& first = cursors[0];
  size_t i = HashSet(first.lexicon_index, first.node.id, n) & mask_;
  // Linear probing. It ends because the table is at most half full, and on a miss it leaves i at
  // the free slot for the new entry.
  while (index_[i].list != nullptr) {
    const Entry& e = index_[i];
    if (e.node_id == first.node.id && e.lexicon_index == first.lexicon_index &&
        e.num_parents == n) {
      return e.list;
    }
    i = (i + 1) & mask_;
  }
  const ChildList* list = Compute(cursors, n);
  // With 1024 slots the 513th entry triggers growth, as 2 * 513 > 1024. The slot found above is
  // then stale and is searched again; the key is known to be absent, so only a free slot is
  // needed.
  if (2 * (num_entries_ + 1) > index_.size()) {
    Grow();
    i = HashSet(first.lexicon_index, first.node.id, n) & mask_;
    while (index_[i].list != nullptr) i = (i + 1) & mask_;
  }
  Entry& e = index_[i];
  e.node_id = first.node.id;
  e.lexicon_index = first.lexicon_index;
  e.num_parents = n;
  e.list = list;
  ++num_entries_;
  return list;
}

void ChildrenCache::Grow() {
  std::vector<Entry> old;
  old.swap(index_);
  // The swap left index_ empty, so every slot made here starts out free.
  index_.resize(old.size() * 2);
  mask_ = index_.size() - 1;
  for (const Entry& e : old) {
    if (e.list == nullptr) continue;
    size_t i = HashSet(e.lexicon_index, e.node_id, e.num_parents) & mask_;
    while (index_[i].list != nullptr) i = (i + 1) & mask_;
    index_[i] = e;
  }
}

const ChildList* ChildrenCache::Compute(const CodepointNode* cursors, int n) {
  pending_.clear();
  for (int c = 0; c < n; ++c) AppendChildrenOf(cursors[c]);
  // Ascending code points; within one code point the order of collection
  // (parent order, then the lexicon's child order).
  std::sort(pending_.begin(), pending_.end(), [](const Pending& a, const Pending& b) {
    // std::sort is not stable, so the collection order has to break ties explicitly.
    return a.code_point != b.code_point ? a.code_point < b.code_point : a.order < b.order;
  });

  // A set without children gets a list too: null marks a free slot in the index, and the empty
  // result is cached like any other.
  ChildList* list = lists_.Allocate(1);
  *list = ChildList();
  if (pending_.empty()) return list;

  int num_groups = 1;
  for (size_t p = 1; p < pending_.size(); ++p) {
    if (pending_[p].code_point != pending_[p - 1].code_point) ++num_groups;
  }
  // One run holds all cursors, so each group is a slice of it. Sorted code points a, b, b, c give
  // three groups with 1, 2 and 1 cursors.
  CodepointNode* out_cursors = cursors_.Allocate(pending_.size());
  ChildGroup* out_groups = groups_.Allocate(num_groups);
  int g = -1;
  for (size_t p = 0; p < pending_.size(); ++p) {
    out_cursors[p] = pending_[p].cursor;
    if (p == 0 || pending_[p].code_point != pending_[p - 1].code_point) {
      ++g;
      out_groups[g].code_point = pending_[p].code_point;
      out_groups[g].cursors = &out_cursors[p];
      out_groups[g].num_cursors = 0;
    }
    ++out_groups[g].num_cursors;
  }
  list->groups = out_groups;
  list->num_groups = num_groups;
  return list;
}

void ChildrenCache::AddPending(const CodepointNode& parent, const LexiconNode& child,
                               int32_t code_point) {
  Pending p;
  p.code_point = code_point;
  // Counts over all parents of the set, not just this one, so earlier parents sort first within a
  // code point.
  p.order = static_cast<int32_t>(pending_.size());
  p.cursor.node = child;
  p.cursor.code_point = code_point;
  p.cursor.lexicon = parent.lexicon;
  p.cursor.lexicon_index = parent.lexicon_index;
  p.cursor.prefix_score = parent.prefix_score;
  if (parent.lexicon->HasPrefixLogProbs()) {
    float value;
    if (parent.lexicon->GetPrefixLogProb(child, &value)) p.cursor.prefix_score = value;
  }
  pending_.push_back(p);
}

void ChildrenCache::AppendChildrenOf(const CodepointNode& parent) {
  // Stays in use while the loop below descends. The descent works in scratch_[1] to scratch_[3],
  // so it does not overwrite this vector.
  std::vector<LexiconNode>& children = scratch_[0];
  children.clear();
  parent.lexicon->GetChildren(parent.node, &children);
  if (parent.lexicon->HasCodepointLabels()) {
    for (const LexiconNode& child : children) AddPending(parent, child, child.label);
    return;
  }
  for (const LexiconNode& child : children) {
    const int32_t byte = child.label;
    if (byte < 0x80) {
      AddPending(parent, child, byte);
    } else if (byte < 0xC0) {
      // Lexicons of the HMM engine are outside data: a malformed child is
      // dropped, not fatal.
      LOG(WARNING) << "Skipping a child whose first utf8 byte is between 0x80 and 0xbf.";
    } else if (byte < 0xE0) {
      // The mask strips the length marker from the lead byte: 0xC3 leaves 3, with one continuation
      // byte to come.
      AppendUtf8Continuations(parent, child, byte & 0x1F, 1, 1);
    } else if (byte < 0xF0) {
      AppendUtf8Continuations(parent, child, byte & 0x0F, 2, 1);
    } else {
      AppendUtf8Continuations(parent, child, byte & 0x07, 3, 1);
    }
  }
}

// Each level shifts in six more bits. For E2 82 AC the value goes from 0x2 to 0x82 to 0x20AC, and
// the child is added at the node of the last byte. Four-byte characters reach depth 3, the last
// scratch vector.
void ChildrenCache::AppendUtf8Continuations(const CodepointNode& parent,
                                            const LexiconNode& node, int32_t value,
                                            int remaining, int depth) {
  std::vector<LexiconNode>& next_utf8_bytes = scratch_[depth];
  next_utf8_bytes.clear();
  parent.lexicon->GetChildren(node, &next_utf8_bytes);
  if (next_utf8_bytes.empty()) {
    LOG(WARNING) << "Skipping a utf8 lead byte without continuation bytes.";
    return;
  }
  for (const LexiconNode& byte_node : next_utf8_bytes) {
    const int32_t v = (value << 6) | (byte_node.label & 0x3F);
    if (remaining == 1) {
      AddPending(parent, byte_node, v);
    } else {
      AppendUtf8Continuations(parent, byte_node, v, remaining - 1, depth + 1);
    }
  }
}

}  // namespace decoder
}  // namespace keyboard
