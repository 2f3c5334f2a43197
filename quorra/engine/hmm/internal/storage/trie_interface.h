// The key stores of the HMM engine: one abstract trie with depth-first
// iterators, best-first iterators over an input lattice, and an editor.
//
// Dictionaries receive a trie by type name, load it from a MemoryChunk and
// never depend on the concrete type. Iterators, best-first iterators and
// editors are owned by the caller, released with Release(), and borrow their
// trie, which must outlive them.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TRIE_INTERFACE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TRIE_INTERFACE_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/callback.h"

namespace quorra {
namespace engine {

class MemoryChunk;
class StoragePersisterInterface;

namespace hmm {

// One edge of an input lattice, read only while it is added. Vertices must
// stay below 0x7fff (they are kept in 16 bits; 0x7fff means "no vertex").
struct BFSInputEdge {
  uint32_t start = 0;
  uint32_t end = 0;
  // Added to the score of every state that crosses the edge.
  float score = 0.0f;
  // The key bytes the edge consumes; a length of 0 is an empty edge.
  const char* text = nullptr;
  int32_t text_length = 0;
  // Summed along a path.
  int32_t weight = 0;
  // Kept (in 16 bits) with the edge's text and reported by GetPath().
  int32_t tag = 0;
  // A new match may begin with this edge.
  bool may_start = true;
  // Matches that end at `start` may be extended by this edge.
  bool may_continue = true;
  // The states this edge makes by consuming its text may be extended by
  // later non-empty edges.
  bool extendable = true;
};

// Decides whether a partial match is worth keeping. Not owned by iterators.
class BFSPrunerInterface {
 public:
  // True drops a state that would start at `origin` and reach `end` with
  // `score`.
  virtual bool ShouldPrune(int /*origin*/, int /*end*/, float /*score*/) { return false; }
  // A notification for pruners that keep state; iterators never call it.
  virtual void Reset() {}
  virtual ~BFSPrunerInterface() = default;
};

// Carries an opaque word along the paths of a prefix iterator and decides
// which of its states are results. Not owned by iterators.
class BFSPrefixArbiterInterface {
 public:
  virtual bool Accept(int origin, int vertex, uint32_t result_id, uint32_t arbiter_value) = 0;
  virtual uint32_t Extend(uint32_t arbiter_value, const BFSInputEdge& edge) = 0;
  virtual uint32_t Start(const BFSInputEdge& edge) = 0;
  virtual ~BFSPrefixArbiterInterface() = default;
};

class TrieInterface {
 public:
  struct IteratorOptions {
    // 0 exact match, 1 prefix match, 2 wildcard match.
    int32_t type = 0;
    // Text standing for any of `wildcard_alternatives` (type 2 only).
    std::string wildcard;
    std::vector<std::string> wildcard_alternatives;
  };

  struct BFSIteratorOptions {
    bool pass_empty_edges = false;
    bool pass_repeated_edges = false;
    // The least weight sum at which a prefix iterator's state is a result.
    int32_t min_weight = 0;
    // 0 exact match, 1 prefix match.
    int32_t type = 0;
  };

  // Depth-first iteration over the keys that match a text built up piece by
  // piece. Exact iterators yield at most the key equal to the text; prefix
  // iterators yield every key starting with it, in ascending byte order.
  class Iterator {
   public:
    // Appends bytes to the text and positions on the first matching key;
    // false (text unchanged, no current key) when no node carries the text.
    virtual bool Extend(const char* bytes, int length) = 0;
    // Removes the bytes of the last successful Extend(); the iterator then
    // has no current key until the next Extend().
    virtual bool Pop() = 0;
    virtual int GetDepth() = 0;
    virtual bool GetKey(std::string* key) = 0;
    virtual bool GetValue(MemoryChunk* value) = 0;
    virtual bool GetValueIndex(int* index) = 0;
    virtual bool GetNodeId(int* node_id) = 0;
    virtual bool IsEnd() = 0;
    virtual void Next() = 0;
    virtual void Reset() = 0;
    void Release() { delete this; }
    virtual ~Iterator() = default;
  };

  // Best-first matching of keys along the paths of an input lattice. Edges
  // are added in order: every edge ending at a vertex before any edge
  // starting there. A result id is position << 16 | vertex.
  class BFSIterator {
   public:
    virtual void AddEdge(const BFSInputEdge& edge) = 0;
    // Edges starting at a closed vertex no longer extend its states.
    virtual void CloseVertex(uint32_t vertex) = 0;
    // Drops everything at vertices >= vertex_count.
    virtual void Truncate(uint32_t vertex_count) = 0;
    // Positions on the first result at the vertex; false when there is none.
    virtual bool Seek(uint32_t vertex) = 0;
    virtual void Next() = 0;
    virtual bool IsDone() = 0;
    // (end vertex, tag) of every edge of the result's path, last edge first;
    // after a failure *path is unspecified.
    virtual bool GetPath(uint32_t result_id, std::vector<std::pair<uint32_t, int32_t>>* path) = 0;
    // out[0] the origin vertex, out[1] the result's vertex.
    virtual bool GetOrigin(uint32_t result_id, int32_t out[2]) = 0;
    virtual bool GetScore(uint32_t result_id, float* score) = 0;
    virtual bool GetResultId(uint32_t* id) = 0;
    virtual bool GetNodeId(int* node_id) = 0;
    virtual bool GetValue(MemoryChunk* value) = 0;
    virtual bool GetValueIndex(int* index) = 0;
    virtual bool GetKey(std::string* key) = 0;
    // The current key is exactly the text of the path.
    virtual bool IsExactMatch() = 0;
    virtual void SetPruner(BFSPrunerInterface* pruner) = 0;
    virtual void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) = 0;
    void Release() { delete this; }
    virtual ~BFSIterator() = default;
  };

  // Edits a mutable trie. Keys may move to new node ids during an insertion;
  // every move is reported to `on_move` as (old id, new id).
  class Editor {
   public:
    virtual bool Insert(const char* key, int length, const MemoryChunk& value, int* node_id,
                        Callback2<unsigned int, unsigned int>* on_move) = 0;
    // False when the key is absent.
    virtual bool Update(const char* key, int length, const MemoryChunk& value) = 0;
    virtual bool Remove(const char* key, int length) = 0;
    void Release() { delete this; }
    virtual ~Editor() = default;
  };

  virtual ~TrieInterface() = default;

  virtual std::string GetTypeName() = 0;
  // Bytes consumed, 0 on failure (the previous contents then stay). The trie
  // keeps views into the chunk.
  virtual uint32_t Load(const MemoryChunk& chunk) = 0;
  virtual bool Write(StoragePersisterInterface* persister) = 0;
  virtual uint32_t GetSerializedSize() = 0;
  virtual uint32_t GetKeyCount() = 0;
  // 0 exact match, 1 prefix match; null for another type or an unloaded trie.
  virtual Iterator* CreateIterator(int type) = 0;
  virtual Iterator* CreateIterator(const IteratorOptions& options) {
    return CreateIterator(options.type);
  }
  virtual BFSIterator* CreateBFSIterator(const BFSIteratorOptions& /*options*/) {
    return nullptr;
  }
  virtual bool GetKey(int node_id, std::string* key) = 0;
  // A null `value` only tests.
  virtual bool GetValue(int node_id, int index, MemoryChunk* value) = 0;
  virtual bool Find(const char* key, int length, int* node_id) = 0;
  // Every byte may occur in a key of this trie.
  virtual bool IsValidKey(const char* key, int length) = 0;
  // The same, where the trie's wildcard byte is also allowed.
  virtual bool IsValidWildcardKey(const char* key, int length) = 0;
  virtual Editor* CreateEditor() { return nullptr; }

  // Node-level traversal; only tries that keep such nodes answer.
  virtual bool GetRootNodeId(int* /*node*/) { return false; }
  virtual bool GetChildren(int /*node*/, std::vector<std::string>* /*labels*/,
                           std::vector<uint32_t>* /*nodes*/) {
    return false;
  }
  virtual bool GetNodeText(int /*node*/, std::string* /*text*/) { return false; }
  virtual bool GetNodeLabel(int /*node*/, std::string* /*label*/) { return false; }
  virtual bool GetNodeKeyId(int /*node*/, int* /*key_id*/) { return false; }
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TRIE_INTERFACE_H_
