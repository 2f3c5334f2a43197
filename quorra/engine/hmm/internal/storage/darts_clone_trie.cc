/*
 * Loads a serialized trie image, answers exact lookups on it and writes it back. A lookup has two
 * stages: the double array decides whether a text is a key, then the hashed map turns the text
 * into an index that selects the value. The map also yields a number for texts that are no keys,
 * so the array has to be asked first. Lookups, iterators and writing need a successful load. The
 * iterators hold a plain pointer to the trie and walk its array, so the trie must outlive them.
 */
#include "quorra/engine/hmm/internal/storage/darts_clone_trie.h"

#include <cstring>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/bfs_trie_iterator_base.h"
#include "quorra/engine/hmm/internal/storage/mapped_bit_vector.h"
#include "quorra/engine/lib/storage_stream.h"
#include "util/hash/murmur.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr uint32_t kAlign = 8;

// Rounds up to a multiple of 8: 13 gives 20 / 8 * 8 = 16, while 16 gives 23 / 8 * 8 = 16 again.
uint64_t Round8(uint64_t n) { return (n + 7) / 8 * 8; }

// A null pointer is accepted with length 0, so an empty text needs no storage behind it.
bool ValidBytes(const char* bytes, int length) {
  return length >= 0 && (length == 0 || bytes != nullptr);
}

}  // namespace

// Stores no key text. A decides which of a key's two candidate positions counts, B marks positions
// in use, and the rank in B makes the numbering dense.
struct DartsCloneTrie::ValueMap {
  uint64_t seed = 0;
  // First candidates fall in [0, n), second ones in [n, 2n).
  uint32_t n = 0;
  MappedBitVector a;
  MappedBitVector b;

  // Reads the map from `chunk`, which must outlive it.
  bool Load(const MemoryChunk& chunk, uint32_t num_keys) {
    uint32_t cursor = 0, padding = 0;
    // Both vectors are read even when n is 0, so a map without keys must still carry them.
    if (!ReadFromBuffer(chunk, 8, &cursor, &seed) || !ReadFromBuffer(chunk, 4, &cursor, &n) ||
        !ReadFromBuffer(chunk, 4, &cursor, &padding) || a.Load(chunk, &cursor) == 0 ||
        b.Load(chunk, &cursor) == 0) {
      return false;
    }
    // Every index is taken mod n, and both positions must lie in A and B
    // (B's rank index is checked by its reader).
    if (n == 0) return num_keys == 0;
    // The product is taken in 64 bits: with n = 2^31 a 32-bit product would wrap to 0 and any
    // vector would seem long enough.
    return a.size() >= 2 * static_cast<uint64_t>(n) && b.size() >= 2 * static_cast<uint64_t>(n);
  }

  // With n = 2, low half 5 and high half 4, the candidates are 5 % 2 = 1 and 2 + 4 % 2 = 2. If A's
  // bits 1 and 2 are equal, p is 1 and the index is the number of set bits in B before position 1.
  uint32_t KeyIndex(const char* text, size_t length) const {
    // Guards the modulo below. Cast to int by the callers, this value becomes -1, which GetValue
    // refuses.
    if (n == 0) return UINT32_MAX;
    const uint64_t h = MurmurHash64A(text, length, seed);
    const uint32_t i1 = static_cast<uint32_t>(h) % n;
    const uint32_t i2 = n + static_cast<uint32_t>(h >> 32) % n;
    const uint32_t p = a.Get(i1) == a.Get(i2) ? i1 : i2;
    return static_cast<uint32_t>(b.Rank1(p));
  }
};

DartsCloneTrie::DartsCloneTrie() = default;
DartsCloneTrie::~DartsCloneTrie() = default;

// Parses into locals and assigns the members at the end, so a refused image leaves an earlier one
// usable. Returns the number of bytes consumed, or 0 on failure.
uint32_t DartsCloneTrie::Load(const MemoryChunk& chunk) {
  if (chunk.data() == nullptr) return 0;
  uint32_t cursor = 0;
  uint64_t num_keys = 0, value_size = 0;
  MemoryChunk units, value_map_chunk, values;
  // The conditions run left to right, each read moving the cursor to the next field. K and V must
  // fit 32 bits because the members are that wide: K = 2^32 would be stored as 0.
  if (!ReadFromBuffer(chunk, 8, &cursor, &num_keys) ||
      !ReadFromBuffer(chunk, 8, &cursor, &value_size) || num_keys > UINT32_MAX ||
      value_size > UINT32_MAX || !ReadSizedMemoryChunkAligned(chunk, kAlign, &cursor, &units) ||
      units.size() == 0 || units.size() % 4 != 0 ||
      !ReadSizedMemoryChunkAligned(chunk, kAlign, &cursor, &value_map_chunk) ||
      value_map_chunk.data() == nullptr) {
    return 0;
  }
  auto value_map = std::make_unique<ValueMap>();
  if (!value_map->Load(value_map_chunk, static_cast<uint32_t>(num_keys))) return 0;
  uint64_t values_size = 0;
  // The cursor is compared with the size before the subtraction, which is unsigned and would
  // otherwise wrap to a huge remainder.
  if (__builtin_mul_overflow(num_keys, value_size, &values_size) || cursor > chunk.size() ||
      values_size > chunk.size() - cursor) {
    return 0;
  }
  // With K or V equal to 0 there is nothing to read and the values chunk stays empty.
  if (values_size > 0 &&
      !ReadMemoryChunkAligned(chunk, static_cast<uint32_t>(values_size), kAlign, &cursor, &values)) {
    return 0;
  }
  if (cursor > chunk.size()) return 0;
  // No step from here on reports failure, so the members change together.
  num_keys_ = static_cast<uint32_t>(num_keys);
  value_size_ = static_cast<uint32_t>(value_size);
  units_ = units;
  // The array reads the memory of the unit chunk and counts in 4-byte units: 6144 bytes are 1536
  // units.
  array_.Set(reinterpret_cast<const uint8_t*>(units_.data()), units_.size() / 4);
  // Kept as a member because the map's bit vectors read from it.
  value_map_chunk_ = value_map_chunk;
  value_map_ = std::move(value_map);
  values_ = values;
  loaded_ = true;
  return cursor;
}

// 16 bytes for K and V, then 8 for each of the two lengths. Computed in 64 bits so that a large K
// x V does not wrap before the caller checks it.
uint64_t DartsCloneTrie::SerializedSize() const {
  return 16 + 8 + Round8(units_.size()) + 8 + Round8(value_map_chunk_.size()) +
         Round8(static_cast<uint64_t>(num_keys_) * value_size_);
}

uint32_t DartsCloneTrie::GetSerializedSize() {
  if (!loaded_) return 0;
  const uint64_t size = SerializedSize();
  return size > UINT32_MAX ? 0 : static_cast<uint32_t>(size);
}

// Writes the fields in the order in which Load reads them, and stops at the first failure.
bool DartsCloneTrie::Write(StoragePersisterInterface* persister) {
  if (!loaded_ || persister == nullptr) return false;
  const uint64_t num_keys = num_keys_, value_size = value_size_;
  return WriteAligned(&num_keys, 8, kAlign, persister) &&
         WriteAligned(&value_size, 8, kAlign, persister) &&
         WriteSizedMemoryChunk(units_, kAlign, persister) &&
         WriteSizedMemoryChunk(value_map_chunk_, kAlign, persister) &&
         (values_.size() == 0 || WriteMemoryChunkAligned(values_, kAlign, persister));
}

// Needs a loaded trie, since the map pointer is null before that, and a text already known to be a
// key.
uint32_t DartsCloneTrie::KeyIndex(const char* text, size_t length) const {
  return value_map_->KeyIndex(text, length);
}

bool DartsCloneTrie::GetKey(int /*node_id*/, std::string* /*key*/) {
  LOG(ERROR) << "GetKey is not supported.";
  return false;
}

// The id is checked before the null test, so a call with a null value tells whether the id is in
// range.
bool DartsCloneTrie::GetValue(int node_id, int /*index*/, MemoryChunk* value) {
  if (!loaded_ || node_id < 0 || static_cast<uint32_t>(node_id) >= num_keys_) return false;
  if (value == nullptr) return true;
  if (value_size_ == 0) {
    value->Reset();
    return true;
  }
  // Values lie back to back: id 1 with 3-byte values starts at byte 3.
  return values_.GetSubChunkInto(static_cast<uint32_t>(node_id) * value_size_, value_size_, value);
}

bool DartsCloneTrie::Find(const char* key, int length, int* node_id) {
  if (!loaded_ || !ValidBytes(key, length)) return false;
  uint32_t node = 0;
  // Anything but 0 means no key, whether the path breaks off or merely ends at a node without a 0
  // leaf.
  if (array_.Traverse(key, static_cast<size_t>(length), &node) != 0) return false;
  if (node_id != nullptr) *node_id = static_cast<int>(KeyIndex(key, static_cast<size_t>(length)));
  return true;
}

bool DartsCloneTrie::IsValidKey(const char* key, int length) {
  if (!loaded_ || !ValidBytes(key, length)) return false;
  // The length test comes first because an empty key may be null, which memchr must not get.
  return length == 0 || std::memchr(key, '\0', static_cast<size_t>(length)) == nullptr;
}

bool DartsCloneTrie::IsValidWildcardKey(const char* key, int length) {
  return IsValidKey(key, length);
}

// The exact iterator.
class DartsCloneTrie::Iterator : public TrieInterface::Iterator {
 public:
  explicit Iterator(DartsCloneTrie* trie) : trie_(trie) {}

  // Returns whether the path exists, not whether it ends a key; IsEnd tells the latter. A failed
  // call keeps the depth and text but leaves no current result.
  bool Extend(const char* bytes, int length) override {
    key_index_ = -1;
    if (!ValidBytes(bytes, length)) {
      result_ = DartsDoubleArray::kNoPath;
      return false;
    }
    uint32_t node = stack_.empty() ? 0 : stack_.back().node;
    result_ = trie_->array().Traverse(bytes, static_cast<size_t>(length), &node);
    if (result_ == DartsDoubleArray::kNoPath) return false;
    stack_.push_back({node, text_.size()});
    text_.append(bytes, static_cast<size_t>(length));
    return true;
  }
  // Goes back to the text before the last Extend. No result is current afterwards, even if that
  // shorter text is a key.
  bool Pop() override {
    result_ = DartsDoubleArray::kNoPath;
    key_index_ = -1;
    if (stack_.empty()) return false;
    text_.resize(stack_.back().text_length);
    stack_.pop_back();
    return true;
  }
  int GetDepth() override { return static_cast<int>(stack_.size()); }
  bool GetKey(std::string* key) override {
    if (IsEnd()) return false;
    if (key != nullptr) *key = text_;
    return true;
  }
  bool GetValue(MemoryChunk* value) override {
    int id = 0;
    return GetNodeId(&id) && trie_->GetValue(id, 0, value);
  }
  bool GetValueIndex(int* index) override {
    if (IsEnd()) return false;
    if (index != nullptr) *index = 0;
    return true;
  }
  bool GetNodeId(int* node_id) override {
    if (IsEnd()) return false;
    // The hash is computed on first demand and kept until the position changes.
    if (key_index_ < 0) key_index_ = trie_->KeyIndex(text_.data(), text_.size());
    if (node_id != nullptr) *node_id = static_cast<int>(key_index_);
    return true;
  }
  bool IsEnd() override { return result_ != 0; }
  void Next() override { result_ = DartsDoubleArray::kNoPath; }
  void Reset() override {
    text_.clear();
    stack_.clear();
    result_ = DartsDoubleArray::kNoPath;
    key_index_ = -1;
  }

 private:
  struct Step {
    uint32_t node;
    size_t text_length;
  };

  DartsCloneTrie* trie_;
  std::string text_;
  std::vector<Step> stack_;
  int result_ = DartsDoubleArray::kNoPath;
  // Wider than the 32-bit index so that -1, meaning not yet computed, differs from any index.
  int64_t key_index_ = -1;
};

// Expands one chosen text into alternatives: each level keeps every node
// reached, the piece of text that reached it and its parent position in the
// previous level.
class DartsCloneTrie::WildcardIterator : public TrieInterface::Iterator {
 public:
  WildcardIterator(DartsCloneTrie* trie, const IteratorOptions& options)
      : trie_(trie), wildcard_(options.wildcard), alternatives_(options.wildcard_alternatives) {}

  // Traverses from each node of the previous level with each piece. With two nodes and two
  // alternatives up to four paths go on; those that break off are dropped.
  bool Extend(const char* bytes, int length) override {
    results_.clear();
    if (!ValidBytes(bytes, length)) return false;
    const std::string text(bytes, static_cast<size_t>(length));
    std::vector<const std::string*> pieces;
    if (text == wildcard_) {
      // Pushed last to first because results are taken from the back: for {"a", "b"} after "x",
      // "xb" is found first and "xa" comes out first.
      for (auto it = alternatives_.rbegin(); it != alternatives_.rend(); ++it) pieces.push_back(&*it);
    } else {
      pieces.push_back(&text);
    }
    Level level;
    // Before the first level the root, node 0, acts as the single parent.
    const size_t previous = levels_.empty() ? 1 : levels_.back().nodes.size();
    for (size_t parent = 0; parent < previous; ++parent) {
      const uint32_t from = levels_.empty() ? 0 : levels_.back().nodes[parent];
      for (const std::string* piece : pieces) {
        uint32_t node = from;
        const int result = trie_->array().Traverse(piece->data(), piece->size(), &node);
        if (result == DartsDoubleArray::kNoPath) continue;
        // Records the position the node is about to get, so this must precede the push. Nodes that
        // end no key are still kept, since a later Extend may go on from them.
        if (result == 0) results_.push_back(level.nodes.size());
        level.nodes.push_back(node);
        // Copied, because a piece may point to the local text, which is gone after this call.
        level.pieces.push_back(*piece);
        level.parents.push_back(parent);
      }
    }
    if (level.nodes.empty()) return false;
    level.text_length = text_.size();
    levels_.push_back(std::move(level));
    text_ += text;
    return true;
  }
  bool Pop() override {
    results_.clear();
    if (levels_.empty()) return false;
    text_.resize(levels_.back().text_length);
    levels_.pop_back();
    return true;
  }
  int GetDepth() override { return static_cast<int>(levels_.size()); }
  bool GetKey(std::string* key) override {
    if (IsEnd()) return false;
    if (key != nullptr) *key = CurrentKey();
    return true;
  }
  bool GetValue(MemoryChunk* value) override {
    int id = 0;
    return GetNodeId(&id) && trie_->GetValue(id, 0, value);
  }
  bool GetValueIndex(int* index) override {
    if (IsEnd()) return false;
    if (index != nullptr) *index = 0;
    return true;
  }
  bool GetNodeId(int* node_id) override {
    if (IsEnd()) return false;
    const std::string key = CurrentKey();
    if (node_id != nullptr) *node_id = static_cast<int>(trie_->KeyIndex(key.data(), key.size()));
    return true;
  }
  bool IsEnd() override { return results_.empty(); }
  // Drops a result but no node, so a later Extend still starts from the whole level.
  void Next() override {
    if (!results_.empty()) results_.pop_back();
  }
  void Reset() override {
    levels_.clear();
    results_.clear();
    text_.clear();
  }

 private:
  // The three vectors run in parallel: entry i of each describes the same path.
  struct Level {
    std::vector<uint32_t> nodes;
    std::vector<std::string> pieces;
    std::vector<size_t> parents;
    size_t text_length = 0;
  };

  // The pieces along the top result's parent chain, first level first.
  std::string CurrentKey() const {
    std::vector<const std::string*> chain;
    // Needs a current result. Walks from the last level to the first, so the pieces are collected
    // backwards and joined in reverse.
    size_t position = results_.back();
    for (size_t l = levels_.size(); l-- > 0;) {
      chain.push_back(&levels_[l].pieces[position]);
      position = levels_[l].parents[position];
    }
    std::string key;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) key += **it;
    return key;
  }

  DartsCloneTrie* trie_;
  const std::string wildcard_;
  const std::vector<std::string> alternatives_;
  std::string text_;
  std::vector<Level> levels_;
  // Positions in the last level whose node ends a key; the top is current.
  std::vector<size_t> results_;
};

TrieInterface::Iterator* DartsCloneTrie::CreateIterator(int type) {
  if (!loaded_ || type != 0) return nullptr;
  return new Iterator(this);
}

// The caller owns the returned iterator; an unloaded trie or another type gives null.
TrieInterface::Iterator* DartsCloneTrie::CreateIterator(const IteratorOptions& options) {
  if (!loaded_) return nullptr;
  if (options.type == 0) return new Iterator(this);
  if (options.type == 2) return new WildcardIterator(this, options);
  return nullptr;
}

class DartsCloneTrie::BFSExactMatchIterator : public BFSTrieIteratorBase<unsigned int> {
 public:
  BFSExactMatchIterator(DartsCloneTrie* trie, const BFSIteratorOptions& options)
      : BFSTrieIteratorBase<unsigned int>(options), trie_(trie) {}

 protected:
  // Traverses on a copy, so the output is written only when the path exists.
  bool ExtendNode(const char* text, int length, const State& state, uint32_t /*start_vertex*/,
                  int /*position*/, unsigned int* node) override {
    uint32_t n = state.node;
    if (trie_->array().Traverse(text, static_cast<size_t>(length), &n) ==
        DartsDoubleArray::kNoPath) {
      return false;
    }
    *node = n;
    return true;
  }
  bool StartNode(const char* text, int length, unsigned int* node) override {
    uint32_t n = 0;
    if (trie_->array().Traverse(text, static_cast<size_t>(length), &n) ==
        DartsDoubleArray::kNoPath) {
      return false;
    }
    *node = n;
    return true;
  }
  // A zero-length traversal asks whether the node itself ends a key. The result counts as done
  // until the text is rebuilt and its index known, so a failure exposes nothing.
  bool CheckResult(const State& state, int /*verdict*/, int /*vertex*/, int /*position*/) override {
    done_ = true;
    uint32_t n = state.node;
    if (trie_->array().Traverse("", 0, &n) != 0 || !ReconstructText(state, &key_)) return false;
    key_index_ = trie_->KeyIndex(key_.data(), key_.size());
    done_ = false;
    return true;
  }
  // A state has at most one result, the exact key, so advancing ends it.
  void AdvanceResult() override { done_ = true; }
  bool IsResultDone() override { return done_; }
  bool GetResultNodeId(int* node_id) override {
    if (done_) return false;
    if (node_id != nullptr) *node_id = static_cast<int>(key_index_);
    return true;
  }
  bool GetResultValue(MemoryChunk* value) override {
    return !done_ && trie_->GetValue(static_cast<int>(key_index_), 0, value);
  }
  bool GetResultValueIndex(int* index) override {
    if (done_) return false;
    if (index != nullptr) *index = 0;
    return true;
  }
  bool GetResultKey(std::string* key) override {
    if (done_) return false;
    if (key != nullptr) *key = key_;
    return true;
  }
  bool IsResultExactMatch() override { return !done_; }

 private:
  DartsCloneTrie* trie_;
  std::string key_;
  uint32_t key_index_ = 0;
  bool done_ = true;
};

TrieInterface::BFSIterator* DartsCloneTrie::CreateBFSIterator(const BFSIteratorOptions& options) {
  if (!loaded_ || options.type != 0) return nullptr;
  return new BFSExactMatchIterator(this, options);
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
