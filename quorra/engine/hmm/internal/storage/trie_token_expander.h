// An expander over a multi-value trie: the key of a source is the varint of
// its whole token word, each value a u32 (target word << 8 | score index).
// No pass-through.
//
// Payload: metadata (length-prefixed, padded to 8); a MultiValueTrie image
// padded to 8.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TRIE_TOKEN_EXPANDER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TRIE_TOKEN_EXPANDER_H_

#include <memory>
#include <string>

#include "quorra/engine/hmm/internal/proto/token_expander_metadata.pb.h"
#include "quorra/engine/hmm/internal/storage/token_expander_interface.h"
#include "quorra/engine/hmm/internal/storage/trie_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class TrieTokenExpander : public TokenExpanderInterface {
 public:
  util::StatusOr<size_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                             const std::string& params) override;
  std::string GetClassName() override { return "TrieTokenExpander"; }
  bool Save(StoragePersisterInterface* out) override;
  size_t GetSerializedSize() override;
  int GetType() override { return trie_ != nullptr ? metadata_.enum_1() : 0; }
  Iterator* CreateIterator() override;

 private:
  proto::TokenExpanderMetaData metadata_;
  std::unique_ptr<TrieInterface> trie_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TRIE_TOKEN_EXPANDER_H_
