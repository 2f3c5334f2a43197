// An expander of compact run tables (the shipped reconversion expansion).
//
// Payload: metadata (length-prefixed, padded to 8); key table and start
// table (FlatVector images of one count: first source value of each run,
// ascending, and the target position of its first value); target table
// (u64 byte length, int32 entries, padded to 8: token words, or with bit 31
// set an indirection to (e & 0x7FFFFFFF) with score[p] expansions); score
// table (u64 byte length, u8 score indices, padded to 8).
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DIRECT_MAPPING_TOKEN_EXPANDER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DIRECT_MAPPING_TOKEN_EXPANDER_H_

#include <cstdint>
#include <string>

#include "quorra/engine/hmm/internal/proto/token_expander_metadata.pb.h"
#include "quorra/engine/hmm/internal/storage/flat_vector.h"
#include "quorra/engine/hmm/internal/storage/token_expander_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class DirectMappingTokenExpander : public TokenExpanderInterface {
 public:
  util::StatusOr<size_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                             const std::string& params) override;
  std::string GetClassName() override { return "DirectMappingTokenExpander"; }
  bool Save(StoragePersisterInterface* out) override;
  size_t GetSerializedSize() override;
  int GetType() override { return loaded_ ? metadata_.enum_1() : 0; }
  Iterator* CreateIterator() override;

  // The target positions of a source value: [*begin, *end); false when it
  // has no entry.
  bool Lookup(uint32_t value, uint32_t* begin, uint32_t* end) const;
  uint32_t target_count() const { return target_count_; }
  int32_t Target(uint32_t p) const;
  uint8_t ScoreIndex(uint32_t p) const;
  const proto::TokenExpanderMetaData& metadata() const { return metadata_; }

 private:
  bool loaded_ = false;
  proto::TokenExpanderMetaData metadata_;
  FlatVector<32u> keys_;
  FlatVector<32u> starts_;
  MemoryChunk targets_;
  MemoryChunk scores_;
  uint32_t target_count_ = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DIRECT_MAPPING_TOKEN_EXPANDER_H_
