// Shared pieces of the dictionaries' iterators: iterators that forward the
// walk to a trie's iterator or the lattice operations to a trie's best-first
// iterator, and deleters for the tries' iterators.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_ITERATOR_BASE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_ITERATOR_BASE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "quorra/engine/hmm/internal/storage/trie_interface.h"
#include "quorra/engine/hmm/public/dictionary_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

struct TrieIteratorReleaser {
  void operator()(TrieInterface::Iterator* it) const { it->Release(); }
  void operator()(TrieInterface::BFSIterator* it) const { it->Release(); }
  void operator()(TrieInterface::Editor* editor) const { editor->Release(); }
};
using TrieIteratorPtr = std::unique_ptr<TrieInterface::Iterator, TrieIteratorReleaser>;
using TrieBFSIteratorPtr = std::unique_ptr<TrieInterface::BFSIterator, TrieIteratorReleaser>;
using TrieEditorPtr = std::unique_ptr<TrieInterface::Editor, TrieIteratorReleaser>;

// Subclasses answer the pair-level queries and may re-position after
// Extend, Pop and Next through Sync().
class ForwardingIterator : public DictionaryInterface::Iterator {
 public:
  explicit ForwardingIterator(TrieInterface::Iterator* trie_iterator) : it_(trie_iterator) {}

  bool Extend(const char* bytes, int length) override {
    const bool ok = it_->Extend(bytes, length);
    Sync();
    return ok;
  }
  bool Pop() override {
    const bool ok = it_->Pop();
    Sync();
    return ok;
  }
  int GetDepth() override { return it_->GetDepth(); }
  bool IsEnd() override { return it_->IsEnd(); }
  void Next() override {
    it_->Next();
    Sync();
  }
  void Reset() override { it_->Reset(); }

 protected:
  // Called after Extend, Pop and Next: skip trie positions that are not answers.
  virtual void Sync() {}
  bool NodeId(uint32_t* node) {
    int id;
    if (it_->IsEnd() || !it_->GetNodeId(&id) || id < 0) return false;
    *node = static_cast<uint32_t>(id);
    return true;
  }

  TrieIteratorPtr it_;
};

// Subclasses answer the pair-level queries and may re-position after Seek
// and Next through Sync().
class ForwardingBFSIterator : public DictionaryInterface::BFSIterator {
 public:
  explicit ForwardingBFSIterator(TrieInterface::BFSIterator* trie_iterator)
      : it_(trie_iterator) {}

  void AddEdge(const BFSInputEdge& edge) override { it_->AddEdge(edge); }
  void CloseVertex(uint32_t vertex) override { it_->CloseVertex(vertex); }
  bool Seek(uint32_t vertex) override {
    const bool found = it_->Seek(vertex);
    Sync();
    return found && !it_->IsDone();
  }
  void Truncate(uint32_t vertex_count) override { it_->Truncate(vertex_count); }
  bool GetResultId(uint32_t* id) override { return it_->GetResultId(id); }
  bool GetPath(uint32_t result_id, std::vector<std::pair<uint32_t, int32_t>>* path) override {
    return it_->GetPath(result_id, path);
  }
  bool GetOrigin(uint32_t result_id, int32_t out[2]) override {
    return it_->GetOrigin(result_id, out);
  }
  bool GetScore(uint32_t result_id, float* score) override {
    return it_->GetScore(result_id, score);
  }
  bool GetKey(std::string* key) override { return it_->GetKey(key); }
  bool IsExactMatch() override { return it_->IsExactMatch(); }
  void Next() override {
    it_->Next();
    Sync();
  }
  bool IsDone() override { return it_->IsDone(); }
  void SetPruner(BFSPrunerInterface* pruner) override { it_->SetPruner(pruner); }
  void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) override {
    it_->SetPrefixArbiter(arbiter);
  }

 protected:
  // Called after Seek and Next: skip trie results that are not answers.
  virtual void Sync() {}
  bool NodeId(uint32_t* node) {
    int id;
    if (it_->IsDone() || !it_->GetNodeId(&id) || id < 0) return false;
    *node = static_cast<uint32_t>(id);
    return true;
  }

  TrieBFSIteratorPtr it_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_ITERATOR_BASE_H_
