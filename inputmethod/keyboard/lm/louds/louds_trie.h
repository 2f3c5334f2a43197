// A LOUDS-encoded trie read in place from a model file.
//
// Nodes are numbered in level order, the root is node 0. The `louds_` bit
// string is "10" followed by, for each node in level order, one 1-bit per
// child and a closing 0-bit. So the children of node k are the 1-bits
// between the k-th and the (k+1)-th 0-bit, the node introduced by the 1-bit
// at position p is rank1(p), the children of a node are consecutive node
// numbers, and the parent of node c > 0 is select1(c) - c - 1. Entry c of the
// labels is the label of the edge into node c; children are stored in
// ascending (unsigned) label order. A node's terminal index is rank1 of the
// terminal bits at c when the trie has explicit terminals (the node being
// terminal only when its bit is set), else c - 1 for every node but the root.
//
// Map() checks the whole structure, so that lookups on any file that loads
// stay inside the pieces and walks towards the root always end.
#ifndef INPUTMETHOD_KEYBOARD_LM_LOUDS_LOUDS_TRIE_H_
#define INPUTMETHOD_KEYBOARD_LM_LOUDS_LOUDS_TRIE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "base/stringprintf.h"
#include "inputmethod/keyboard/lm/louds/marisa_pieces.h"

namespace keyboard {
namespace lm {
namespace louds {

// The children of a node: `count` consecutive nodes from `first`.
struct LoudsChildren {
  int32_t first = 0;
  int32_t count = 0;
};

// `Label` is the stored label type (char for bytes, unsigned short for term
// ids), `Value` the stored value type, `Key` the sequence type that spells a
// path.
template <typename Label, typename Value, typename Key>
class LoudsTrie {
 public:
  using UnsignedLabel = std::make_unsigned_t<Label>;

  LoudsTrie() = default;
  LoudsTrie(const LoudsTrie&) = delete;
  LoudsTrie& operator=(const LoudsTrie&) = delete;

  // Reads the trie's pieces: louds bits, labels, terminal bits, values and
  // the explicit-terminals flag, and checks that they agree. `needs_parents`:
  // the select1 indexes that walks towards the root use must be present.
  // False with a description in `*error` when they do not.
  bool Map(PieceReader* reader, const char* name, bool needs_parents, std::string* error);

  int32_t num_nodes() const { return static_cast<int32_t>(labels_.size()); }
  bool has_explicit_terminals() const { return has_explicit_terminals_; }
  // The number of terminal nodes, which is also the number of values.
  size_t num_terminals() const { return values_.size(); }

  UnsignedLabel label(int32_t node) const {
    return static_cast<UnsignedLabel>(labels_[static_cast<size_t>(node)]);
  }

  // The children of a valid node.
  LoudsChildren Children(int32_t node) const {
    LoudsChildren children;
    const size_t zero = louds_.Select0(static_cast<size_t>(node));
    if (zero == MappedBitVector::kNotFound) return children;
    const size_t begin = zero + 1;
    if (!louds_.Get(begin)) return children;
    // The closing 0-bit of the node exists for every valid node.
    const size_t end = louds_.Select0(static_cast<size_t>(node) + 1);
    if (end == MappedBitVector::kNotFound) return children;
    children.first = static_cast<int32_t>(louds_.Rank1(begin));
    children.count = static_cast<int32_t>(end - begin);
    return children;
  }

  // The child of `node` with `label`, or -1.
  int32_t Child(int32_t node, UnsignedLabel wanted) const {
    const LoudsChildren children = Children(node);
    int32_t lo = children.first;
    int32_t hi = children.first + children.count;
    while (lo < hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      const UnsignedLabel l = label(mid);
      if (l == wanted) return mid;
      if (l < wanted) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return -1;
  }

  // The node spelled by `key` from the root, or -1.
  int32_t FindNode(const Key& key) const { return FindNode(key.data(), key.size()); }
  int32_t FindNode(const Label* key, size_t length) const {
    int32_t node = 0;
    for (size_t i = 0; i < length && node >= 0; ++i) {
      node = Child(node, static_cast<UnsignedLabel>(key[i]));
    }
    return node;
  }

  // The parent of a valid node other than the root; -1 for the root.
  int32_t Parent(int32_t node) const {
    if (node <= 0) return -1;
    const size_t one = louds_.Select1(static_cast<size_t>(node));
    if (one == MappedBitVector::kNotFound) return -1;
    return static_cast<int32_t>(one - static_cast<size_t>(node) - 1);
  }

  // The terminal index of `node`, or -1 when it is not terminal (or not a
  // node).
  int64_t TerminalIndex(int32_t node) const {
    if (node <= 0 || node >= num_nodes()) return -1;
    if (!has_explicit_terminals_) return node - 1;
    if (!terminals_.Get(static_cast<size_t>(node))) return -1;
    return static_cast<int64_t>(terminals_.Rank1(static_cast<size_t>(node)));
  }

  // The node of terminal index t, or -1.
  int32_t TerminalNode(size_t t) const {
    if (t >= num_terminals()) return -1;
    if (!has_explicit_terminals_) return static_cast<int32_t>(t + 1);
    const size_t node = terminals_.Select1(t);
    return node == MappedBitVector::kNotFound ? -1 : static_cast<int32_t>(node);
  }

  // The stored value of terminal index t; t must be below num_terminals().
  Value value(size_t t) const { return values_[t]; }

  // Calls visit(node, parent) for every node but the root in level order.
  template <typename Visit>
  void ForEachEdge(Visit&& visit) const;

 private:
  static bool Fail(const char* name, const std::string& what, std::string* error) {
    *error = std::string(name) + ": " + what;
    return false;
  }

  MappedBitVector louds_;
  MappedVector<Label> labels_;
  MappedBitVector terminals_;
  MappedVector<Value> values_;
  bool has_explicit_terminals_ = false;
};

template <typename Label, typename Value, typename Key>
template <typename Visit>
void LoudsTrie<Label, Value, Key>::ForEachEdge(Visit&& visit) const {
  // Walk the bits after "10": a 1-bit introduces the next node as a child of
  // the node whose children are being listed, a 0-bit closes that node.
  int32_t parent = 0;
  int32_t next = 1;
  for (size_t p = 2; p < louds_.size(); ++p) {
    if (louds_.Get(p)) {
      visit(next++, parent);
    } else {
      ++parent;
    }
  }
}

template <typename Label, typename Value, typename Key>
bool LoudsTrie<Label, Value, Key>::Map(PieceReader* reader, const char* name, bool needs_parents,
                                       std::string* error) {
  const std::string louds_name = std::string(name) + " louds";
  const std::string labels_name = std::string(name) + " labels";
  const std::string terminals_name = std::string(name) + " terminals";
  const std::string values_name = std::string(name) + " values";
  const std::string flag_name = std::string(name) + " explicit-terminals flag";
  uint8_t explicit_terminals = 0;
  if (!reader->ReadBitVector(louds_name.c_str(),
                             kNeedsSelect0 | (needs_parents ? kNeedsSelect1 : kNeedsNoSelect),
                             &louds_) ||
      !reader->ReadVector(labels_name.c_str(), &labels_) ||
      !reader->ReadBitVector(terminals_name.c_str(), needs_parents ? kNeedsSelect1 : kNeedsNoSelect,
                             &terminals_) ||
      !reader->ReadVector(values_name.c_str(), &values_) ||
      !reader->ReadPaddedU8(flag_name.c_str(), &explicit_terminals)) {
    *error = reader->error();
    return false;
  }
  has_explicit_terminals_ = explicit_terminals != 0;

  // Shape: "10", one 1-bit per node and one 0-bit more, one label per node.
  const size_t nodes = louds_.num_1s();
  if (nodes == 0 || louds_.size() < 2 || !louds_.Get(0) || louds_.Get(1)) {
    return Fail(name, "louds bits do not start with \"10\"", error);
  }
  if (louds_.num_0s() != nodes + 1) {
    return Fail(name, StringPrintf("%zu 0-bits for %zu nodes", louds_.num_0s(), nodes), error);
  }
  if (labels_.size() != nodes) {
    return Fail(name, StringPrintf("%zu labels for %zu nodes", labels_.size(), nodes), error);
  }
  if (nodes > static_cast<size_t>(INT32_MAX)) {
    return Fail(name, "too many nodes", error);
  }
  // Level order: every node's 1-bit comes before its own closing 0-bit, so
  // each parent has a smaller number than its children.
  size_t ones = 0;
  size_t zeros = 0;
  for (size_t p = 0; p < louds_.size(); ++p) {
    if (louds_.Get(p)) {
      if (zeros > ones) {
        return Fail(name, StringPrintf("node %zu comes before its parent", ones), error);
      }
      ++ones;
    } else {
      ++zeros;
    }
  }

  size_t terminals = nodes - 1;
  if (has_explicit_terminals_) {
    if (terminals_.size() != nodes) {
      return Fail(name, StringPrintf("%zu terminal bits for %zu nodes", terminals_.size(), nodes),
                  error);
    }
    terminals = terminals_.num_1s();
  }
  if (values_.size() != terminals) {
    return Fail(name, StringPrintf("%zu values for %zu terminals", values_.size(), terminals),
                error);
  }
  return true;
}

}  // namespace louds
}  // namespace lm
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_LM_LOUDS_LOUDS_TRIE_H_
