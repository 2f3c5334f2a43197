// An editable expander: a map from the whole source token word to its list
// of (target word, score).
//
// Payload: metadata (length-prefixed, padded to 8); u32 N sources; N x {u32
// source word, u32 M, M x {u32 target word, u32 score as float bits}}; no
// padding after.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_IN_MEMORY_TOKEN_EXPANDER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_IN_MEMORY_TOKEN_EXPANDER_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "quorra/engine/hmm/internal/proto/token_expander_metadata.pb.h"
#include "quorra/engine/hmm/internal/storage/token_expander_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class InMemoryTokenExpander : public TokenExpanderInterface {
 public:
  using ExpansionMap = std::map<uint32_t, std::vector<std::pair<uint32_t, float>>>;

  util::StatusOr<size_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                             const std::string& params) override;
  std::string GetClassName() override { return "InMemoryTokenExpander"; }
  bool Save(StoragePersisterInterface* out) override;
  size_t GetSerializedSize() override;
  int GetType() override { return loaded_ ? metadata_.enum_1() : 0; }
  Iterator* CreateIterator() override;
  Editor* CreateEditor() override;

  const proto::TokenExpanderMetaData& metadata() const { return metadata_; }
  const ExpansionMap& expansions() const { return expansions_; }
  ExpansionMap* mutable_expansions() { return &expansions_; }

 private:
  bool loaded_ = false;
  proto::TokenExpanderMetaData metadata_;
  ExpansionMap expansions_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_IN_MEMORY_TOKEN_EXPANDER_H_
