// The children of lexicon cursors, grouped by code point, computed once per
// cursor set and kept at stable addresses so that tokens can point at them.
//
// A token's cursor set is a function of its first cursor (every cursor of a
// token spells the same code points from the roots of the lexicons), so a
// set is identified by its first cursor and its size. Byte-labelled
// lexicons are read character by character: the UTF-8 bytes below a node
// are assembled into code points here.
//
// The cache grows while it is used; Clear empties it and keeps its memory.
// One cache belongs to one session and is used by one thread.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_CHILDREN_CACHE_H_
#define INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_CHILDREN_CACHE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "inputmethod/keyboard/decoder/internal/lexicon_interface.h"
#include "inputmethod/keyboard/decoder/internal/token.h"

namespace keyboard {
namespace decoder {

// Contiguous runs of T whose addresses stay valid until Clear. Clear keeps
// the blocks for reuse.
template <typename T>
class StableArena {
 public:
  explicit StableArena(size_t block_size = 4096) : block_size_(block_size) {}

  T* Allocate(size_t n) {
    if (n == 0) return nullptr;
    while (current_ < blocks_.size()) {
      Block& block = blocks_[current_];
      if (block.capacity - used_ >= n) {
        T* out = block.data.get() + used_;
        used_ += n;
        size_ += n;
        return out;
      }
      ++current_;
      used_ = 0;
    }
    Block block;
    block.capacity = n > block_size_ ? n : block_size_;
    block.data.reset(new T[block.capacity]);
    blocks_.push_back(std::move(block));
    used_ = n;
    size_ += n;
    return blocks_[current_].data.get();
  }

  void Clear() {
    current_ = 0;
    used_ = 0;
    size_ = 0;
  }

  // Elements handed out since the last Clear.
  size_t size() const { return size_; }

 private:
  struct Block {
    std::unique_ptr<T[]> data;
    size_t capacity = 0;
  };
  size_t block_size_;
  std::vector<Block> blocks_;
  size_t current_ = 0;
  size_t used_ = 0;
  size_t size_ = 0;
};

class ChildrenCache {
 public:
  ChildrenCache();
  ChildrenCache(const ChildrenCache&) = delete;
  ChildrenCache& operator=(const ChildrenCache&) = delete;

  // The children of the `n` cursors at `cursors` (a token's cursor set, or
  // one cursor), grouped by code point in ascending order, cursors within a
  // group in the order of their parents. Each child cursor carries the
  // lexicon's prefix score for it or, when the lexicon gives none, its
  // parent's.
  const ChildList* Get(const CodepointNode* cursors, int n);

  // Forgets every entry; pointers handed out become invalid.
  void Clear();

  // Child cursors stored since the last Clear.
  size_t num_cursors() const { return cursors_.size(); }

 private:
  struct Entry {
    int64_t node_id = 0;
    const ChildList* list = nullptr;  // null: empty slot
    int32_t num_parents = 0;
    int8_t lexicon_index = 0;
  };
  struct Pending {
    int32_t code_point;
    int32_t order;
    CodepointNode cursor;
  };

  const ChildList* Compute(const CodepointNode* cursors, int n);
  void AppendChildrenOf(const CodepointNode& parent);
  void AppendUtf8Continuations(const CodepointNode& parent, const LexiconNode& node,
                               int32_t value, int remaining, int depth);
  void AddPending(const CodepointNode& parent, const LexiconNode& child, int32_t code_point);
  void Grow();

  StableArena<CodepointNode> cursors_;
  StableArena<ChildGroup> groups_;
  StableArena<ChildList> lists_;
  std::vector<Entry> index_;
  size_t mask_ = 0;
  size_t num_entries_ = 0;
  // Scratch: children of a node, one vector per UTF-8 byte depth.
  std::vector<LexiconNode> scratch_[4];
  std::vector<Pending> pending_;
};

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_CHILDREN_CACHE_H_
