/*
 * Stores a vocabulary as a trie: each code point is a key on some level of a TrieMap, and the
 * value at a word's last code point is its term id, while other nodes hold kPathNodeValue. Levels
 * below the top carry a back-link to their parent, so removal and node strings can climb from a
 * node. The word table, free ids, entry count and live-level marks mirror the trie in memory and
 * must change together with it. A lexicon returned by Read lacks them until InitFromTrie succeeds.
 * Rebuilding the trie can renumber its levels, which ends the validity of earlier node ids.
 */
#include "inputmethod/keyboard/lm/triemap/triemap_lexicon.h"

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <utility>

#include "base/byte_reader.h"
#include "base/logging.h"
#include "i18n/utf8/utf8.h"
#include "inputmethod/keyboard/decoder/internal/reserved_terms.h"
#include "inputmethod/keyboard/lm/triemap/error_codes.h"

namespace keyboard {
namespace lm {
namespace triemap {

namespace {

// Walks never end early on a sound trie: damage is bounded by the map's own
// structural checks and by the entry and depth limits of validation.
constexpr int32_t kWalkLimit = std::numeric_limits<int32_t>::max();

// Both halves go through uint32_t so that a negative one cannot sign-extend over the other. Key 97
// on level 5 gives 0x0000006100000005; the root, with key -1 on level 0, gives 0xFFFFFFFF00000000.
uint64_t NodeId(int32_t level, int32_t key) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(key)) << 32) | static_cast<uint32_t>(level);
}
int32_t NodeLevel(uint64_t node_id) { return static_cast<int32_t>(node_id & 0xFFFFFFFFu); }
int32_t NodeKey(uint64_t node_id) { return static_cast<int32_t>(node_id >> 32); }

// Packs the parent's key into bits 32 to 55 and its level into the low 32 bits. 24 bits hold every
// code point, the largest being 0x10FFFF. A parent 'c' (0x63) on level 0 gives 0x0000006300000000.
uint64_t BackLinkValue(int32_t parent_level, int32_t parent_key) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(parent_key) & 0xFFFFFF) << 32) |
         static_cast<uint32_t>(parent_level);
}
int32_t BackLinkLevel(uint64_t value) { return static_cast<int32_t>(value & 0xFFFFFFFFu); }
int32_t BackLinkKey(uint64_t value) { return static_cast<int32_t>((value >> 32) & 0xFFFFFF); }

// The code points of valid UTF-8; false (and nothing) for anything else.
bool DecodeWord(std::string_view word, std::vector<int32_t>* codepoints) {
  codepoints->clear();
  const char* p = word.data();
  // The decoder takes an int length, so a word too long for an int is refused rather than cut
  // short.
  int remaining = static_cast<int>(std::min<size_t>(word.size(), std::numeric_limits<int>::max()));
  if (static_cast<size_t>(remaining) != word.size()) return false;
  while (remaining > 0) {
    int32_t c;
    int length;
    // A length of zero or less would keep the loop from advancing, so it counts as invalid too.
    if (!utf8::DecodeIfValid(p, remaining, &c, &length) || length <= 0) {
      codepoints->clear();
      return false;
    }
    codepoints->push_back(c);
    p += length;
    remaining -= length;
  }
  return true;
}

std::string EncodeCodepoints(const std::vector<int32_t>& codepoints) {
  std::string text;
  char buffer[utf8::kMaxBytesPerChar];
  for (int32_t c : codepoints) text.append(buffer, utf8::EncodeRune(buffer, c));
  return text;
}

}  // namespace

// An empty lexicon needs no InitFromTrie: level 0 is marked here, and AddWord marks the deeper
// levels as it reaches them.
TrieMapLexicon::TrieMapLexicon() : map_(new TrieMap()), max_term_id_(kNoTermId) {
  map_->set_iteration_limit(kWalkLimit);
  MarkLevel(0, true);
}

// The term id count is only a placeholder and no level is marked live yet; InitFromTrie fills in
// both from the trie.
TrieMapLexicon::TrieMapLexicon(std::unique_ptr<TrieMap> map) : map_(std::move(map)), max_term_id_(0) {
  map_->set_iteration_limit(kWalkLimit);
}

// Expects a big-endian u32 length followed by that many trie bytes. The position moves only on
// success: from 10, with length 20, the trie takes bytes 14 to 33 and the position becomes 34.
std::unique_ptr<TrieMapLexicon> TrieMapLexicon::Read(uint8_t* bytes, size_t size,
                                                     size_t* position) {
  uint32_t length;
  // The sum is formed in 64 bits: a length near 4 GiB must not wrap.
  if (!LoadU32BE(bytes, size, *position, &length) ||
      static_cast<uint64_t>(*position) + 4 + length > size) {
    LOG(ERROR) << "Cannot read TrieMapLexicon, buffer too small.";
    return nullptr;
  }
  std::unique_ptr<TrieMap> map(new TrieMap(bytes + *position + 4, length));
  *position += 4 + static_cast<size_t>(length);
  return std::unique_ptr<TrieMapLexicon>(new TrieMapLexicon(std::move(map)));
}

// ---------------------------------------------------------------------------
// Words.

int32_t TrieMapLexicon::TakeTermId() {
  // Freed ids go first, last in first out, which keeps ids dense; the maximum grows only when none
  // is free.
  if (!free_ids_.empty()) {
    const int32_t id = free_ids_.back();
    free_ids_.pop_back();
    return id;
  }
  return ++max_term_id_;
}

// Writes nothing when the link is already right, the usual case on a prefix shared with other
// words. Replacing a different link leaves the entry count alone, since the key was already
// counted.
bool TrieMapLexicon::SetBackLink(int32_t level, int32_t parent_level, int32_t parent_key) {
  const uint64_t value = BackLinkValue(parent_level, parent_key);
  const TrieMap::Result link = map_->Get(kBackLinkKey, level);
  if (link.mIsValid && link.mValue == value) return true;
  if (!map_->Put(kBackLinkKey, value, level)) return false;
  if (!link.mIsValid) ++entry_count_;
  return true;
}

// Walks down one level per code point, creating what is absent. For "to" in an empty lexicon, 't'
// goes on level 0 as a path node, the level below it gets the back-link (0, 't'), and 'o' on that
// level receives the new id.
int32_t TrieMapLexicon::AddWord(std::string_view word) {
  const int reserved = ReservedTermId(word);
  if (reserved < kFirstOrdinaryTermId) return reserved;
  std::vector<int32_t> codepoints;
  if (!DecodeWord(word, &codepoints) || codepoints.empty()) return kUnknownTermId;
  if (codepoints.size() > static_cast<size_t>(kMaxWordLength)) {
    RecordDynamicLmError(kErrorWordTooLong);
    return kUnknownTermId;
  }
  // A word adds at most one key and one back-link per code point. Stopping
  // here keeps the lexicon loadable: validation refuses more entries.
  if (entry_count_ + 2 * static_cast<int64_t>(codepoints.size()) > kMaxEntries) {
    LOG(WARNING) << "Lexicon is full: not adding a word.";
    return kUnknownTermId;
  }
  if (IsCorrupted()) return kUnknownTermId;
  // Must run before the walk below: it may replace map_, and level numbers taken from the old map
  // would then be meaningless.
  EnsureHeadroom();

  int32_t level = 0;
  int32_t parent_level = -1;
  int32_t parent_key = 0;
  for (size_t i = 0; i < codepoints.size(); ++i) {
    const int32_t c = codepoints[i];
    // The top level's parent is not stored.
    if (level != 0 && !SetBackLink(level, parent_level, parent_key)) return kUnknownTermId;
    const TrieMap::Result found = map_->Get(c, level);
    if (i + 1 == codepoints.size()) {
      // The word is already present, so its id is returned and no new one is taken.
      if (found.mIsValid && found.mValue != static_cast<uint64_t>(kPathNodeValue)) {
        return static_cast<int32_t>(found.mValue);
      }
      const int32_t id = TakeTermId();
      if (!map_->Put(c, static_cast<uint64_t>(id), level)) {
        // Gives the id back, as no word in the trie carries it.
        free_ids_.push_back(id);
        return kUnknownTermId;
      }
      // When the key was already there as a path node, as for "car" after "cart", only its value
      // changes and the count stays.
      if (!found.mIsValid) ++entry_count_;
      word_table_[id] = std::string(word);
      return id;
    }
    if (!found.mIsValid) {
      if (!map_->Put(c, kPathNodeValue, level)) return kUnknownTermId;
      ++entry_count_;
    }
    parent_level = level;
    parent_key = c;
    // The next level hangs off the key just looked up or stored, so the key has to exist first.
    level = map_->GetNextLevelBitmapEntryIndex(c, level);
    if (level < 0) return kUnknownTermId;
    MarkLevel(level, true);
  }
  LOG(ERROR) << "CreateEntryForCodes failed";
  return kUnknownTermId;
}

// On success `level` is the level that holds the last code point, not the one below it, and
// `result` is that code point's entry. The node may be a mere prefix, so callers must look at its
// value. An empty word is not found.
bool TrieMapLexicon::FindNode(const std::vector<int32_t>& codepoints, int32_t* level,
                              TrieMap::Result* result) const {
  int32_t current = 0;
  for (size_t i = 0; i < codepoints.size(); ++i) {
    if (i > 0) {
      current = result->mNextLevelBitmapEntryIndex;
      if (current < 0) return false;
    }
    *result = map_->Get(codepoints[i], current);
    if (!result->mIsValid) return false;
  }
  *level = current;
  return !codepoints.empty();
}

int32_t TrieMapLexicon::GetTermId(std::string_view word) const {
  if (word == kUnknownTerm) return kUnknownTermId;
  if (word == kSentenceStartTerm) return kSentenceStartTermId;
  if (word == kSentenceEndTerm) return kSentenceEndTermId;
  std::vector<int32_t> codepoints;
  if (!DecodeWord(word, &codepoints)) return kUnknownTermId;
  int32_t level;
  TrieMap::Result found;
  if (!FindNode(codepoints, &level, &found)) return kUnknownTermId;
  // For a prefix that is no word itself, this is kPathNodeValue.
  return static_cast<int32_t>(found.mValue);
}

std::string TrieMapLexicon::GetWord(int32_t term_id) const {
  if (term_id == kSentenceStartTermId) return std::string(kSentenceStartTerm);
  if (term_id == kSentenceEndTermId) return std::string(kSentenceEndTerm);
  if (term_id == kUnknownTermId) return std::string(kUnknownTerm);
  const auto it = word_table_.find(term_id);
  return it == word_table_.end() ? std::string(kUnknownTerm) : it->second;
}

// Also true for a level with no entries at all.
bool TrieMapLexicon::HoldsOnlyBackLink(int32_t level) const {
  for (TrieMap::Iterator it(map_.get(), level); !it.Done(); it.Next()) {
    if (it.key() != kBackLinkKey) return false;
  }
  return true;
}

// Turns the word's last node into a path node, then removes nodes upwards until one is still
// needed. Removing "to" beside "tea" deletes 'o' but keeps 't', whose level still holds 'e'.
// Removing "car" beside "cart" deletes no node.
int32_t TrieMapLexicon::RemoveWord(std::string_view word) {
  std::vector<int32_t> codepoints;
  if (!DecodeWord(word, &codepoints)) return kUnknownTermId;
  int32_t level;
  TrieMap::Result found;
  if (!FindNode(codepoints, &level, &found)) return kUnknownTermId;
  const int32_t key = codepoints.back();
  const uint64_t old_value = found.mValue;
  if (!map_->Put(key, kPathNodeValue, level)) return kUnknownTermId;
  if (old_value < static_cast<uint64_t>(kFirstOrdinaryTermId)) {
    RecordDynamicLmError(kErrorRemovedNonWord);
    corrupted_ = true;
  } else {
    // The id may go to the next word added, so an id names a word only as long as the word stays
    // in the lexicon.
    free_ids_.push_back(static_cast<int32_t>(old_value));
  }

  // Prune the path upwards while its nodes lead nowhere and end no word.
  int32_t node_level = level;
  int32_t node_key = key;
  // The step limit ends the climb even if damaged back-links form a cycle.
  for (int steps = 0; steps <= kMaxDepth; ++steps) {
    const TrieMap::Result node = map_->Get(node_key, node_level);
    if (!node.mIsValid || node.mValue != static_cast<uint64_t>(kPathNodeValue)) break;
    // Counts the node's key, plus the back-link of the level below it if there is one, to match
    // how AddWord counted them. The back-link is looked up before Remove, while the level is still
    // attached.
    int64_t removed = 1;
    if (node.mNextLevelBitmapEntryIndex >= 0) {
      if (!HoldsOnlyBackLink(node.mNextLevelBitmapEntryIndex)) break;
      if (map_->Get(kBackLinkKey, node.mNextLevelBitmapEntryIndex).mIsValid) ++removed;
    }
    if (!map_->Remove(node_key, node_level)) break;
    // From here on, node ids that name the detached level are refused.
    if (node.mNextLevelBitmapEntryIndex >= 0) MarkLevel(node.mNextLevelBitmapEntryIndex, false);
    entry_count_ -= removed;
    // The top level has no back-link, so the climb ends here.
    if (node_level == 0) break;
    const TrieMap::Result link = map_->Get(kBackLinkKey, node_level);
    if (!link.mIsValid) {
      // Only damaged data lacks a back-link.
      corrupted_ = true;
      break;
    }
    node_key = BackLinkKey(link.mValue);
    node_level = BackLinkLevel(link.mValue);
  }
  const int32_t id = static_cast<int32_t>(old_value);
  word_table_.erase(id);
  return id;
}

// ---------------------------------------------------------------------------
// Validation and the word table.

bool TrieMapLexicon::ValidateLevel(int32_t level, int depth, int32_t parent_level,
                                   int32_t parent_key, int64_t max_value, int64_t* entries) {
  // Checks one level and, depth first, everything below it. `entries` is shared by the whole
  // recursion and includes back-links, the same measure that AddWord holds against kMaxEntries.
  bool has_back_link = false;
  TrieMap::Iterator it(map_.get(), level);
  for (; !it.Done(); it.Next()) {
    if (++*entries > kMaxEntries) {
      LOG(ERROR) << "Exceeded max entries " << kMaxEntries;
      RecordDynamicLmError(kErrorLexiconTooManyEntries);
      return false;
    }
    const int32_t key = it.key();
    if (key == kBackLinkKey) {
      if (level != 0) {
        // The link must name exactly the level and key the walk came from; a wrong one would send
        // RemoveWord and GetNodeString to another branch.
        if (it.value() != BackLinkValue(parent_level, parent_key)) {
          LOG(ERROR) << "Invalid parent link";
          return false;
        }
        has_back_link = true;
      }
      continue;
    }
    // A value with bit 31 set turns negative here and is refused by the range check.
    const int32_t value = static_cast<int32_t>(it.value() & 0xFFFFFFFFu);
    if (value < 0 || value > max_value) {
      RecordDynamicLmError(kErrorLexiconValueOutOfRange);
      return false;
    }
    if (key < 0) return false;
    // The top level has depth 1, so at most kMaxDepth levels are accepted. The limit also bounds
    // the recursion on damaged data.
    if (it.next_level() >= 0) {
      if (depth >= kMaxDepth) {
        LOG(ERROR) << "Exceeded max depth.";
        RecordDynamicLmError(kErrorLexiconTooDeep);
        return false;
      }
      if (!ValidateLevel(it.next_level(), depth + 1, level, key, max_value, entries)) {
        return false;
      }
    }
  }
  // The iterator can also stop early, so reaching the end of the loop does not prove that the
  // level was read in full.
  if (it.truncated() || map_->has_error()) return false;
  // Every level below the top names its parent; removal walks up by it.
  if (level != 0 && !has_back_link) {
    LOG(ERROR) << "Invalid parent link";
    return false;
  }
  return true;
}

bool TrieMapLexicon::Validate(int32_t max_vocabulary) {
  map_->set_iteration_limit(kWalkLimit);
  int64_t entries = 0;
  // Added in 64 bits, because a max_vocabulary near the int32_t limit would overflow.
  const int64_t max_value = int64_t{max_vocabulary} + kExtraTermIds;
  if (map_->has_error() || !ValidateLevel(0, 1, -1, 0, max_value, &entries)) {
    corrupted_ = true;
    return false;
  }
  // The count and the live levels are replaced only after the whole trie has passed. AddWord's
  // limit depends on the former, lookups by node id on the latter.
  entry_count_ = entries;
  MarkAllLevels();
  return true;
}

bool TrieMapLexicon::BuildWordTable(int32_t level, int64_t max_value,
                                    std::vector<int32_t>* path) {
  // Walks depth first with one shared path that holds the code points from the top to the current
  // entry. If 'c', 'a' and 't' lie below each other and 't' has the value 20, the table gets 20 ->
  // "cat".
  TrieMap::Iterator it(map_.get(), level);
  for (; !it.Done(); it.Next()) {
    const int32_t key = it.key();
    if (key == kBackLinkKey) continue;
    const int64_t value = static_cast<int32_t>(it.value() & 0xFFFFFFFFu);
    if (value < 0 || value > max_value) {
      RecordDynamicLmError(kErrorWordTableValueOutOfRange);
      return false;
    }
    // Tested before the push, so a path of exactly kMaxWordLength code points still passes.
    if (path->size() >= static_cast<size_t>(kMaxWordLength)) {
      RecordDynamicLmError(kErrorWordTableWordTooLong);
      return false;
    }
    path->push_back(key);
    if (value != kPathNodeValue) {
      const int32_t id = static_cast<int32_t>(value);
      // Two words with one id cannot come from this lexicon.
      if (!word_table_.emplace(id, EncodeCodepoints(*path)).second ||
          static_cast<int64_t>(word_table_.size()) > max_value) {
        RecordDynamicLmError(kErrorWordTableValueOutOfRange);
        return false;
      }
    }
    if (it.next_level() >= 0 && !BuildWordTable(it.next_level(), max_value, path)) return false;
    // Undoes this entry's push so that the next sibling starts from the same prefix.
    path->pop_back();
  }
  return !it.truncated() && !map_->has_error();
}

bool TrieMapLexicon::InitFromTrie(int32_t max_vocabulary) {
  // Validation comes first because the table walk has no depth error of its own and does not check
  // back-links.
  if (!Validate(max_vocabulary)) return false;
  word_table_.clear();
  free_ids_.clear();
  std::vector<int32_t> path;
  if (!BuildWordTable(0, int64_t{max_vocabulary} + kExtraTermIds, &path)) {
    word_table_.clear();
    corrupted_ = true;
    return false;
  }
  // With no words the maximum stays kNoTermId, the same start as a new lexicon.
  int32_t max_id = kNoTermId;
  for (const auto& entry : word_table_) max_id = std::max(max_id, entry.first);
  // Gaps are listed in ascending order, so the highest one is reused first.
  for (int32_t id = kFirstOrdinaryTermId; id < max_id; ++id) {
    if (word_table_.count(id) == 0) free_ids_.push_back(id);
  }
  max_term_id_ = max_id;
  return true;
}

// ---------------------------------------------------------------------------
// Saving and compaction.

std::unique_ptr<TrieMap> TrieMapLexicon::CompactedMap() const {
  // Callers get either a complete copy or null, and on null they go on with map_ or report
  // failure.
  std::unique_ptr<TrieMap> copy = map_->Compact();
  if (copy == nullptr) return nullptr;
  // The copied back-links still name the old levels: point them at the
  // copy's. Level by level, each level's children listed before any write.
  std::vector<int32_t> pending = {0};
  while (!pending.empty()) {
    const int32_t level = pending.back();
    pending.pop_back();
    std::vector<std::pair<int32_t, int32_t>> children;  // (key, next level)
    for (TrieMap::Iterator it(copy.get(), level); !it.Done(); it.Next()) {
      if (it.key() != kBackLinkKey && it.next_level() >= 0) {
        children.emplace_back(it.key(), it.next_level());
      }
    }
    // If the level under 'c' was 40 in the old map and is 12 in the copy, links stored below it
    // still say 40 until this loop rewrites them as 12.
    for (const auto& child : children) {
      if (!copy->Put(kBackLinkKey, BackLinkValue(level, child.first), child.second)) {
        return nullptr;
      }
      pending.push_back(child.second);
    }
  }
  if (copy->has_error()) return nullptr;
  // The limit belongs to each map object, so a copy that may replace map_ needs it set again.
  copy->set_iteration_limit(kWalkLimit);
  return copy;
}

// Rebuilds the trie when the room left for growth falls below kMinHeadroom. A failed rebuild is
// not fatal: the old map stays, and a later Put that finds no room makes AddWord return the
// unknown id.
void TrieMapLexicon::EnsureHeadroom() {
  const BufferWithExtendableBuffer& buffer = map_->buffer();
  if (int64_t{buffer.max_additional_size()} - buffer.used_additional_size() >= kMinHeadroom) {
    return;
  }
  std::unique_ptr<TrieMap> copy = CompactedMap();
  if (copy == nullptr) {
    LOG(WARNING) << "Cannot rebuild the lexicon's trie.";
    return;
  }
  map_ = std::move(copy);
  // The copy numbers its levels anew, so the marks made for the old map no longer apply.
  MarkAllLevels();
}

// The saved checksum covers the bytes handed to the file. A compact save writes a copy and leaves
// map_ as it was, so afterwards GetSavedChecksum can differ from ComputeChecksum.
bool TrieMapLexicon::Save(AtomicFileWriter* file, bool compact) {
  if (!compact) {
    saved_checksum_ = ComputeChecksum();
    return map_->Save(file);
  }
  std::unique_ptr<TrieMap> copy = CompactedMap();
  if (copy == nullptr) return false;
  saved_checksum_ = copy->buffer().ComputeChecksum();
  return copy->Save(file);
}

uint32_t TrieMapLexicon::ComputeChecksum() const { return map_->buffer().ComputeChecksum(); }

bool TrieMapLexicon::IsCorrupted() const { return corrupted_ || map_->has_error(); }

// Counts the trie's buffers only, not the word table, free ids or level marks.
int64_t TrieMapLexicon::GetMemorySize() const {
  return map_->buffer().base_size() + map_->buffer().additional_capacity();
}

// ---------------------------------------------------------------------------
// Trie walking.

uint64_t TrieMapLexicon::GetRootNodeId() const { return NodeId(0, -1); }

// Node ids come from callers and may be stale, so their level is tested here before it is used as
// an index into the map.
bool TrieMapLexicon::IsLiveLevel(int32_t level) const {
  return level >= 0 && static_cast<size_t>(level) < live_levels_.size() && live_levels_[level];
}

// Levels beyond the vector read as not live, so clearing one needs no growth. Setting one at least
// doubles the vector: with 8 marks, level 8 grows it to 16 and level 100 to 101.
void TrieMapLexicon::MarkLevel(int32_t level, bool live) {
  if (level < 0) return;
  if (static_cast<size_t>(level) >= live_levels_.size()) {
    if (!live) return;
    live_levels_.resize(std::max<size_t>(static_cast<size_t>(level) + 1, 2 * live_levels_.size()));
  }
  live_levels_[level] = live;
}

void TrieMapLexicon::MarkAllLevels() {
  live_levels_.clear();
  MarkLevel(0, true);
  std::vector<std::pair<int32_t, int>> pending = {{0, 0}};
  while (!pending.empty()) {
    const auto [level, depth] = pending.back();
    pending.pop_back();
    // Ends the walk if levels link back to each other.
    if (depth > kMaxDepth) continue;
    for (TrieMap::Iterator it(map_.get(), level); !it.Done(); it.Next()) {
      if (it.key() == kBackLinkKey || it.next_level() < 0) continue;
      MarkLevel(it.next_level(), true);
      pending.emplace_back(it.next_level(), depth + 1);
    }
  }
}

// The root has no entry of its own and stands for level 0. A child's id names the level holding
// it: 'o' (0x6F) on level 7 becomes 0x0000006F00000007. A stale id or a leaf appends nothing.
void TrieMapLexicon::GetChildren(uint64_t node_id, std::vector<uint64_t>* children) const {
  int32_t level = 0;
  if (node_id != GetRootNodeId()) {
    if (!IsLiveLevel(NodeLevel(node_id))) return;
    const TrieMap::Result node = map_->Get(NodeKey(node_id), NodeLevel(node_id));
    if (!node.mIsValid || node.mNextLevelBitmapEntryIndex < 0) return;
    level = node.mNextLevelBitmapEntryIndex;
  }
  for (TrieMap::Iterator it(map_.get(), level); !it.Done(); it.Next()) {
    if (it.key() != kBackLinkKey) children->push_back(NodeId(level, it.key()));
  }
}

// Climbs by the back-links, collecting code points from last to first, and reverses them at the
// end. For the 'o' of "to" it gathers 'o', then 't' from the link.
std::string TrieMapLexicon::GetNodeString(uint64_t node_id) const {
  if (node_id == GetRootNodeId()) return std::string();
  int32_t level = NodeLevel(node_id);
  if (!IsLiveLevel(level)) return std::string();
  std::vector<int32_t> codepoints = {NodeKey(node_id)};
  while (level != 0) {
    const TrieMap::Result link = map_->Get(kBackLinkKey, level);
    if (!link.mIsValid || codepoints.size() > static_cast<size_t>(kMaxDepth)) {
      // A level without its parent, or a cycle: damaged data. Readers only
      // flag it (the flag is atomic); the owner recovers.
      map_->buffer().MarkError();
      return std::string();
    }
    codepoints.push_back(BackLinkKey(link.mValue));
    level = BackLinkLevel(link.mValue);
  }
  std::reverse(codepoints.begin(), codepoints.end());
  return EncodeCodepoints(codepoints);
}

int32_t TrieMapLexicon::GetNodeTermId(uint64_t node_id) const {
  // A stale node id gets the same answer as a node that does not exist.
  if (!IsLiveLevel(NodeLevel(node_id))) return kUnknownTermId;
  const TrieMap::Result node = map_->Get(NodeKey(node_id), NodeLevel(node_id));
  return node.mIsValid ? static_cast<int32_t>(node.mValue) : kUnknownTermId;
}

}  // namespace triemap
}  // namespace lm
}  // namespace keyboard
