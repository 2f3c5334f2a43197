// The personal language model's vocabulary, kept in one TrieMap so that it
// is saved and read back as that map's bytes.
//
// A word is the path of its code points, one map level per position: at each
// level the key is a code point and the value the term id of the word ending
// there, or 2 for a node that only leads to longer words. Every level below
// the top holds a back-link under key -2 whose value names the parent: its
// level in the low 32 bits and its key in bits 32 to 55.
//
// Term ids 0 to 3 are the reserved terms; words get ids from 4 up, and the
// ids of removed words are reused, last removed first.
//
// Not synchronised: the owner serialises changes against every other call;
// the const functions may run on several threads at once.
#ifndef INPUTMETHOD_KEYBOARD_LM_TRIEMAP_TRIEMAP_LEXICON_H_
#define INPUTMETHOD_KEYBOARD_LM_TRIEMAP_TRIEMAP_LEXICON_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bytebuffer/trie_map.h"
#include "inputmethod/keyboard/lm/triemap/mutable_lexicon_interface.h"

namespace keyboard {
namespace lm {
namespace triemap {

class TrieMapLexicon : public MutableLexiconInterface {
 public:
  // Longest word, in code points.
  static constexpr int kMaxWordLength = 100;
  // Most map entries (keys and back-links) a lexicon may hold: loading
  // refuses more, so adding words stops short of it.
  static constexpr int64_t kMaxEntries = 1000000;
  // Levels nest at most this deep below the top one.
  static constexpr int kMaxDepth = 100;
  // Term ids allowed beyond the model's vocabulary size.
  static constexpr int32_t kExtraTermIds = 2000;
  static constexpr int32_t kBackLinkKey = -2;
  // The value of a node that is no word.
  static constexpr int32_t kPathNodeValue = 2;
  // Below this much room to grow, the trie is rebuilt into a new map before
  // the next word is added (a map read back from a file may grow by only
  // 1 MiB).
  static constexpr int64_t kMinHeadroom = 128 * 1024;

  // An empty lexicon.
  TrieMapLexicon();
  // A lexicon over a saved block at `*position` of `bytes`: a u32
  // big-endian length n, then n bytes of trie map, used in place (they must
  // outlive the lexicon and may be written). Advances `*position` past the
  // block. Null, with an ERROR line, when the block does not fit.
  // InitFromTrie must succeed before the lexicon is used.
  static std::unique_ptr<TrieMapLexicon> Read(uint8_t* bytes, size_t size, size_t* position);

  int32_t AddWord(std::string_view word) override;
  int32_t RemoveWord(std::string_view word) override;
  int32_t GetTermId(std::string_view word) const override;
  std::string GetWord(int32_t term_id) const override;

  bool InitFromTrie(int32_t max_vocabulary) override;
  bool Validate(int32_t max_vocabulary) override;

  bool Save(AtomicFileWriter* file, bool compact) override;
  uint32_t ComputeChecksum() const override;
  uint32_t GetSavedChecksum() const override { return saved_checksum_; }
  bool IsCorrupted() const override;

  int32_t GetWordCount() const override { return static_cast<int32_t>(word_table_.size()); }
  int32_t GetMaxTermId() const override { return max_term_id_; }
  int64_t GetMemorySize() const override;
  const std::unordered_map<int32_t, std::string>& GetWordTable() const override {
    return word_table_;
  }

  void GetChildren(uint64_t node_id, std::vector<uint64_t>* children) const override;
  std::string GetNodeString(uint64_t node_id) const override;
  uint64_t GetRootNodeId() const override;
  int32_t GetNodeTermId(uint64_t node_id) const override;

  // Map entries in use (keys and back-links).
  int64_t entry_count() const { return entry_count_; }
  const TrieMap& map() const { return *map_; }

 private:
  explicit TrieMapLexicon(std::unique_ptr<TrieMap> map);

  // The next term id for a new word, taken off the free list first.
  int32_t TakeTermId();
  bool SetBackLink(int32_t level, int32_t parent_level, int32_t parent_key);
  // Finds the node of a code-point path: its level and lookup result.
  bool FindNode(const std::vector<int32_t>& codepoints, int32_t* level,
                TrieMap::Result* result) const;
  // True when the level holds no key but its back-link.
  bool HoldsOnlyBackLink(int32_t level) const;

  bool ValidateLevel(int32_t level, int depth, int32_t parent_level, int32_t parent_key,
                     int64_t max_value, int64_t* entries);
  bool BuildWordTable(int32_t level, int64_t max_value, std::vector<int32_t>* path);

  // A dense copy of the map with every back-link naming the copy's levels;
  // null on failure.
  std::unique_ptr<TrieMap> CompactedMap() const;
  // Rebuilds the map into a new one when it is close to its size limit.
  void EnsureHeadroom();

  // Node ids come back from decoding sessions that may have kept them across
  // a change of the lexicon. Only ids on a level that exists now are looked
  // up: a stale level could make the map read foreign entries and report
  // damage, which would throw the model away.
  bool IsLiveLevel(int32_t level) const;
  void MarkLevel(int32_t level, bool live);
  // Marks every level of the map, walking from the top.
  void MarkAllLevels();

  std::unique_ptr<TrieMap> map_;
  std::vector<int32_t> free_ids_;
  int32_t max_term_id_;
  std::unordered_map<int32_t, std::string> word_table_;
  bool corrupted_ = false;
  uint32_t saved_checksum_ = 0;
  int64_t entry_count_ = 0;
  // live_levels_[i]: entry i is the bitmap entry of a level of the trie.
  std::vector<bool> live_levels_;
};

}  // namespace triemap
}  // namespace lm
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_LM_TRIEMAP_TRIEMAP_LEXICON_H_
