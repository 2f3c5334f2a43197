/*
 * Maps a source token value to a range of target positions through run tables, and lists the
 * expansions found there. Loading checks the tables in locals before setting any member, and
 * Lookup relies on the key order and bounds checked there. The tables are views of the chunk,
 * whose bytes must outlive the expander. An iterator's Reset filters the token, calls Lookup, then
 * reads targets and scores by position.
 */
#include "quorra/engine/hmm/internal/storage/direct_mapping_token_expander.h"

#include <cstring>
#include <vector>

#include "quorra/engine/lib/storage_persister.h"
#include "quorra/engine/lib/storage_stream.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

const char kHeader[] = "quorra/engine/hmm/internal/storage/direct_mapping_token_expander.h";
const auto kRegistration =
    DataModelRegisterer::Register("DirectMappingTokenExpander", kHeader,
                                  &DataModelRegisterer::Construct<DirectMappingTokenExpander>);
const auto kAlias = DataModelRegisterer::RegisterAlias("DirectMappingTokenExpander", kHeader,
                                                       "DirectMappingTokenExpander");

util::Status Error(const char* message) {
  return util::InternalError(std::string("[DirectMappingTokenExpander] ") + message);
}

class ListIterator : public TokenExpansionListIterator {
 public:
  explicit ListIterator(const DirectMappingTokenExpander* expander) : expander_(expander) {}

  bool Reset(const TokenInfo& source) override {
    Clear();
    const auto& metadata = expander_->metadata();
    if (!ExpanderAccepts(metadata.int_2(), metadata.language(), source)) return false;
    uint32_t begin = 0;
    uint32_t end = 0;
    // A value without an entry is still a success: the list stays empty, or holds the source
    // itself at score 0 when flag_4 is set.
    if (!expander_->Lookup(source.id & kTokenValueMask, &begin, &end)) {
      if (metadata.flag_4()) list_.push_back({source, 0.0f, true, false});
      return true;
    }
    for (uint32_t p = begin; p < end; ++p) {
      const int32_t e = expander_->Target(p);
      if (e < 0) continue;  // a nested indirection names nothing
      TokenExpansion x;
      x.token.id = static_cast<uint32_t>(e);
      x.token.language = static_cast<int16_t>(metadata.language());
      // The score is read at the target's own position; an indirection's score byte has already
      // served as the length of the range.
      x.score = ExpansionScore(expander_->ScoreIndex(p));
      list_.push_back(x);
    }
    return true;
  }

 private:
  const DirectMappingTokenExpander* expander_;
};

}  // namespace

util::StatusOr<size_t> DirectMappingTokenExpander::LoadFromMemoryChunk(
    const MemoryChunk& chunk, const std::string& /*params*/) {
  uint32_t cursor = 0;
  std::string bytes;
  proto::TokenExpanderMetaData metadata;
  if (!ReadLengthPrefixedStringAligned(chunk, 8, &cursor, &bytes) ||
      !metadata.ParseFromString(bytes)) {
    return Error("Failed to load the meta data table.");
  }
  FlatVector<32u> keys;
  FlatVector<32u> starts;
  uint32_t n = cursor < chunk.size() ? keys.Load(chunk.GetSubChunk(cursor, chunk.size() - cursor))
                                     : 0;
  if (n == 0) return Error("Failed to load the key ids table.");
  // Keys must rise strictly, since Lookup does a binary search on them and subtracts the preceding
  // key from the value.
  for (uint32_t i = 1; i < keys.size(); ++i) {
    if (keys.Get(i) <= keys.Get(i - 1)) return Error("Failed to load the key ids table.");
  }
  cursor += n;
  n = cursor < chunk.size() ? starts.Load(chunk.GetSubChunk(cursor, chunk.size() - cursor)) : 0;
  if (n == 0 || starts.size() != keys.size()) {
    return Error("Failed to load the start position table.");
  }
  cursor += n;
  MemoryChunk targets;
  if (!ReadSizedMemoryChunkAligned(chunk, 8, &cursor, &targets) || targets.size() % 4 != 0) {
    return Error("Failed to load target id table.");
  }
  const uint32_t count = targets.size() / 4;
  MemoryChunk scores;
  if (!ReadSizedMemoryChunkAligned(chunk, 8, &cursor, &scores) || scores.size() != count) {
    return Error("Failed to load expansion score table.");
  }
  // A start equal to the count passes: such a key can close the run before it, and Lookup finds no
  // target for the key itself.
  for (uint32_t i = 0; i < starts.size(); ++i) {
    if (starts.Get(i) > count) return Error("Failed to load the start position table.");
  }
  // Each indirection must stay inside the table: 0x80000005 with score byte 3 covers positions 5
  // to 7, so the count must be at least 8. The 64-bit sum cannot wrap.
  for (uint32_t p = 0; p < count; ++p) {
    int32_t e;
    std::memcpy(&e, targets.data() + 4 * p, 4);
    if (e >= 0) continue;
    const uint64_t first = static_cast<uint32_t>(e) & 0x7FFFFFFFu;
    const uint64_t k = static_cast<uint8_t>(scores.data()[p]);
    if (first + k > count) return Error("Failed to load target id table.");
  }
  // No member changes before this point, so a failed load leaves the earlier contents in place.
  metadata_.Swap(&metadata);
  keys_ = keys;
  starts_ = starts;
  targets_ = targets;
  scores_ = scores;
  target_count_ = count;
  loaded_ = true;
  return static_cast<size_t>(cursor > chunk.size() ? chunk.size() : cursor);
}

int32_t DirectMappingTokenExpander::Target(uint32_t p) const {
  if (p >= target_count_) return -1;
  int32_t e;
  std::memcpy(&e, targets_.data() + 4 * p, 4);
  return e;
}

uint8_t DirectMappingTokenExpander::ScoreIndex(uint32_t p) const {
  return p < target_count_ ? static_cast<uint8_t>(scores_.data()[p]) : 0;
}

// Finds the first key not below the value, then takes its start on an exact match or counts on
// from the key before. With keys {10, 20} and starts {0, 4}, value 12 gives position 2; value 15
// gives 5, past the next start, so it has no entry.
bool DirectMappingTokenExpander::Lookup(uint32_t v, uint32_t* begin, uint32_t* end) const {
  if (!loaded_) return false;
  uint32_t lo = 0;
  uint32_t hi = keys_.size();
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (keys_.Get(mid) < v) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const uint32_t i = lo;
  uint32_t p;
  if (i < keys_.size() && keys_.Get(i) == v) {
    p = starts_.Get(i);
  } else {
    // The last key has no following start to bound its run, so it matches only its own value.
    if (i == keys_.size() || i == 0) return false;
    const uint64_t q = uint64_t{starts_.Get(i - 1)} + (v - keys_.Get(i - 1));
    if (q >= starts_.Get(i)) return false;
    p = static_cast<uint32_t>(q);
  }
  if (p >= target_count_) return false;
  const int32_t e = Target(p);
  // An indirection with score byte 0 still returns true with an empty range, so Reset adds
  // nothing, not even the source.
  if (e >= 0) {
    *begin = p;
    *end = p + 1;
  } else {
    *begin = static_cast<uint32_t>(e) & 0x7FFFFFFFu;
    *end = *begin + ScoreIndex(p);
  }
  return true;
}

bool DirectMappingTokenExpander::Save(StoragePersisterInterface* out) {
  if (!loaded_ || out == nullptr) return false;
  const std::string metadata = metadata_.SerializeAsString();
  return WriteLengthPrefixedString(metadata.data(), static_cast<uint32_t>(metadata.size()), 8,
                                   out) &&
         keys_.Write(out) && starts_.Write(out) && WriteSizedMemoryChunk(targets_, 8, out) &&
         WriteSizedMemoryChunk(scores_, 8, out);
}

size_t DirectMappingTokenExpander::GetSerializedSize() {
  if (!loaded_) return 0;
  // Follows Save piece by piece: 4 is the metadata's length prefix, and each 8 added below is a
  // table's byte length.
  const uint64_t record = 4 + metadata_.ByteSizeLong();
  return record + PaddingOf(record, 8) + keys_.GetSerializedSize() + starts_.GetSerializedSize() +
         8 + targets_.size() + PaddingOf(targets_.size(), 8) + 8 + scores_.size() +
         PaddingOf(scores_.size(), 8);
}

TokenExpanderInterface::Iterator* DirectMappingTokenExpander::CreateIterator() {
  if (!loaded_) return nullptr;
  // The iterator keeps a plain pointer to this expander, which must outlive it.
  return new ListIterator(this);
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
