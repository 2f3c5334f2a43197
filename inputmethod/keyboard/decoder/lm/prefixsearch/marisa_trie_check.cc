#include "inputmethod/keyboard/decoder/lm/prefixsearch/marisa_trie_check.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "base/stringprintf.h"
#include "inputmethod/keyboard/lm/louds/marisa_pieces.h"
#include "marisa/base.h"
#include "marisa/grimoire/trie/cache.h"

namespace keyboard {
namespace decoder {
namespace {

using lm::louds::MappedBitVector;
using lm::louds::MappedVector;
using lm::louds::PieceReader;
using marisa::grimoire::trie::Cache;

constexpr char kHeader[] = "We love Marisa.";  // with its NUL, 16 bytes
constexpr size_t kHeaderSize = sizeof(kHeader);
constexpr uint32_t kEmptyCacheField = 0xFFFFFFFFU;

struct TrieShape {
  size_t num_nodes = 0;
  size_t num_tries = 0;
};

// marisa's flat vector of the links' high bits: value_size bits per value,
// packed into 64-bit units.
struct FlatValues {
  MappedVector<uint64_t> units;
  uint32_t value_size = 0;
  uint32_t mask = 0;
  uint64_t size = 0;

  // Valid for i < size once the shape has been checked.
  uint64_t operator[](size_t i) const {
    const uint64_t pos = uint64_t{i} * value_size;
    const size_t unit = static_cast<size_t>(pos / 64);
    const unsigned offset = static_cast<unsigned>(pos % 64);
    uint64_t value = units[unit] >> offset;
    if (offset + value_size > 64) value |= units[unit + 1] << (64 - offset);
    return value & mask;
  }
};

class TrieChecker {
 public:
  TrieChecker(const uint8_t* data, size_t size) : reader_(data, size) {}

  // Checks the trie at depth `depth` (0 for the outermost) and, through
  // recursion, the tries below it.
  bool Check(size_t depth, TrieShape* shape);

  size_t position() const { return reader_.position(); }
  const std::string& error() const { return error_; }

 private:
  bool Fail(size_t depth, const std::string& what) {
    if (error_.empty()) error_ = StringPrintf("trie %zu: ", depth) + what;
    return false;
  }
  bool ReaderFailed(size_t depth) { return Fail(depth, reader_.error()); }

  PieceReader reader_;
  std::string error_;
};

bool TrieChecker::Check(size_t depth, TrieShape* shape) {
  const bool outermost = depth == 0;
  // The outermost trie is searched top-down (select0); the tries below it
  // are walked from a node up to the root (select1).
  MappedBitVector louds, terminals, link_flags, end_flags;
  MappedVector<uint8_t> bases;
  FlatValues extras;
  MappedVector<char> tail;
  if (!reader_.ReadBitVector("LOUDS", outermost ? lm::louds::kNeedsSelect0
                                                : lm::louds::kNeedsSelect1, &louds) ||
      !reader_.ReadBitVector("terminal flags", lm::louds::kNeedsNoSelect, &terminals) ||
      !reader_.ReadBitVector("link flags", lm::louds::kNeedsNoSelect, &link_flags) ||
      !reader_.ReadVector("bases", &bases) || !reader_.ReadVector("extras", &extras.units) ||
      !reader_.ReadU32("extras value size", &extras.value_size) ||
      !reader_.ReadU32("extras mask", &extras.mask) ||
      !reader_.ReadU64("extras size", &extras.size) || !reader_.ReadVector("tail", &tail) ||
      // marisa writes a binary tail's end flags without any index.
      !reader_.ReadBitVector("tail end flags", lm::louds::kMayLackRankIndex, &end_flags)) {
    return ReaderFailed(depth);
  }

  // LOUDS: "10" for the root, then per node in breadth-first order a 1 for
  // each child and a closing 0, then one more 0: 2 N + 2 bits, N of them 1.
  if (louds.size() < 4 || louds.size() % 2 != 0) {
    return Fail(depth, StringPrintf("%zu LOUDS bits", louds.size()));
  }
  const size_t num_nodes = louds.size() / 2 - 1;
  if (louds.num_1s() != num_nodes) {
    return Fail(depth, StringPrintf("%zu LOUDS 1-bits for %zu nodes", louds.num_1s(), num_nodes));
  }
  // Node i is the i-th 1-bit; its parent is the number of 0-bits before it,
  // less one, and must come earlier, so that every walk up ends at the root.
  // Parents and links are recomputed where the cache is checked rather than
  // kept per node: the check holds no table of the trie's size.
  size_t num_root_children = 0;
  {
    size_t zeros = 0, ones = 0;
    for (size_t p = 0; p < louds.size(); ++p) {
      if (!louds.Get(p)) {
        ++zeros;
        continue;
      }
      const size_t node = ones++;
      if (node == 0) {
        if (p != 0) return Fail(depth, "LOUDS does not start with the root");
        continue;
      }
      if (zeros == 0 || zeros - 1 >= node) {
        return Fail(depth, StringPrintf("LOUDS node %zu is not below an earlier node", node));
      }
      if (zeros == 1) ++num_root_children;
    }
  }

  // Per-node tables. Only the outermost trie has terminal flags (one per
  // node and a closing 0); the keys of the tries below end at their links.
  const size_t num_terminals = outermost ? num_nodes + 1 : 0;
  if (terminals.size() != num_terminals) {
    return Fail(depth, StringPrintf("%zu terminal flags for %zu nodes", terminals.size(),
                                    num_nodes));
  }
  if (link_flags.size() != num_nodes || link_flags.Get(0)) {
    return Fail(depth, StringPrintf("%zu link flags for %zu nodes", link_flags.size(), num_nodes));
  }
  if (bases.size() != num_nodes) {
    return Fail(depth, StringPrintf("%zu bases for %zu nodes", bases.size(), num_nodes));
  }
  const size_t num_links = link_flags.num_1s();
  if (extras.size != num_links) {
    return Fail(depth, StringPrintf("%llu extras for %zu links",
                                    static_cast<unsigned long long>(extras.size), num_links));
  }
  const uint32_t vs = extras.value_size;
  const uint32_t expected_mask = vs == 0 ? 0 : (0xFFFFFFFFU >> (32 - vs));
  const uint64_t expected_units =
      num_links == 0 ? 0 : (vs == 0 ? 1 : (uint64_t{vs} * num_links + 63) / 64);
  if (vs > 32 || extras.mask != expected_mask || extras.units.size() != expected_units) {
    return Fail(depth, StringPrintf("extras of %u bits (mask %#x) in %zu units for %zu links", vs,
                                    extras.mask, extras.units.size(), num_links));
  }

  // Tail: text strings closed by NUL, or binary strings closed by end flags.
  const bool text_tail = end_flags.size() == 0;
  if (tail.empty()) {
    if (!text_tail) return Fail(depth, "end flags without a tail");
  } else if (text_tail) {
    if (tail[tail.size() - 1] != '\0') return Fail(depth, "text tail does not end with NUL");
  } else if (end_flags.size() != tail.size() || !end_flags.Get(tail.size() - 1)) {
    return Fail(depth, StringPrintf("%zu end flags for a tail of %zu bytes", end_flags.size(),
                                    tail.size()));
  }

  // marisa maps a next trie exactly when there are links and no tail.
  TrieShape next;
  const bool has_next = num_links != 0 && tail.empty();
  if (has_next) {
    if (depth + 1 >= MARISA_MAX_NUM_TRIES) return Fail(depth, "too many nested tries");
    if (!Check(depth + 1, &next)) return false;
  } else if (num_links == 0 && !tail.empty()) {
    return Fail(depth, "a tail but no links");
  }

  // Every link names a non-root node of the next trie, or the start of a
  // non-empty string of the tail.
  for (size_t node = 0, link_id = 0; node < num_nodes; ++node) {
    if (!link_flags.Get(node)) continue;
    const uint64_t link = bases[node] | (extras[link_id++] << 8);
    const bool ok = has_next ? (link >= 1 && link < next.num_nodes)
                             : (link < tail.size() && (!text_tail || tail[link] != '\0'));
    if (!ok) {
      return Fail(depth, StringPrintf("node %zu links to %llu, outside the %s", node,
                                      static_cast<unsigned long long>(link),
                                      has_next ? "next trie" : "tail"));
    }
  }

  MappedVector<Cache> cache;
  uint32_t num_l1_nodes = 0;
  uint32_t config_flags = 0;
  if (!reader_.ReadVector("cache", &cache) || !reader_.ReadU32("level-1 nodes", &num_l1_nodes) ||
      !reader_.ReadU32("config", &config_flags)) {
    return ReaderFailed(depth);
  }
  // marisa masks node hashes with size - 1.
  if (cache.size() == 0 || (cache.size() & (cache.size() - 1)) != 0) {
    return Fail(depth, StringPrintf("cache of %zu entries", cache.size()));
  }
  // A used entry caches a real parent-child edge and the child's label or
  // link; an unused one has both nodes all ones, which no node matches. The
  // used entries are taken in child order, along one more walk of the nodes.
  const auto mismatch = [&](size_t i) {
    return Fail(depth, StringPrintf("cache entry %zu does not match the trie", i));
  };
  std::vector<std::pair<uint32_t, uint32_t>> used;  // (child, entry index)
  for (size_t i = 0; i < cache.size(); ++i) {
    const Cache entry = cache[i];
    if (entry.parent() == kEmptyCacheField && entry.child() == kEmptyCacheField) continue;
    const size_t child = entry.child();
    if (child < 1 || child >= num_nodes) return mismatch(i);
    used.emplace_back(static_cast<uint32_t>(child), static_cast<uint32_t>(i));
  }
  std::sort(used.begin(), used.end());
  {
    size_t next = 0, zeros = 0, node = 0, link_id = 0;
    for (size_t p = 0; p < louds.size() && next < used.size(); ++p) {
      if (!louds.Get(p)) {
        ++zeros;
        continue;
      }
      const bool linked = link_flags.Get(node);
      const uint64_t link = linked ? bases[node] | (extras[link_id++] << 8) : 0;
      for (; next < used.size() && used[next].first == node; ++next) {
        // A child is never the root, so it has a 0-bit before it.
        const Cache entry = cache[used[next].second];
        bool ok = entry.parent() == zeros - 1 && entry.base() == bases[node];
        if (ok && linked) {
          ok = entry.extra() != MARISA_INVALID_EXTRA && entry.link() == link;
        } else if (ok) {
          ok = entry.extra() == MARISA_INVALID_EXTRA;
        }
        if (!ok) return mismatch(used[next].second);
      }
      ++node;
    }
    if (next < used.size()) return mismatch(used[next].second);
  }
  if (num_l1_nodes != num_root_children) {
    return Fail(depth, StringPrintf("%u level-1 nodes recorded, the root has %zu children",
                                    num_l1_nodes, num_root_children));
  }
  const size_t num_tries = has_next ? next.num_tries + 1 : 1;
  if ((config_flags & MARISA_NUM_TRIES_MASK) != num_tries ||
      (config_flags & ~static_cast<uint32_t>(MARISA_CONFIG_MASK)) != 0) {
    return Fail(depth, StringPrintf("config %#x for %zu tries", config_flags, num_tries));
  }
  shape->num_nodes = num_nodes;
  shape->num_tries = num_tries;
  return true;
}

}  // namespace

bool CheckMarisaTrie(const uint8_t* data, size_t size, size_t* trie_size, std::string* error) {
  if (size < kHeaderSize || std::memcmp(data, kHeader, kHeaderSize) != 0) {
    *error = "no marisa header";
    return false;
  }
  TrieChecker checker(data + kHeaderSize, size - kHeaderSize);
  TrieShape shape;
  if (!checker.Check(0, &shape)) {
    *error = checker.error();
    return false;
  }
  *trie_size = kHeaderSize + checker.position();
  return true;
}

}  // namespace decoder
}  // namespace keyboard
