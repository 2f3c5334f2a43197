#include "quorra/engine/hmm/internal/storage/in_memory_token_expander.h"

#include <cstring>

#include "quorra/engine/lib/storage_persister.h"
#include "quorra/engine/lib/storage_stream.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

const char kHeader[] = "quorra/engine/hmm/internal/storage/in_memory_token_expander.h";
const auto kRegistration = DataModelRegisterer::Register(
    "InMemoryTokenExpander", kHeader, &DataModelRegisterer::Construct<InMemoryTokenExpander>);
const auto kAlias =
    DataModelRegisterer::RegisterAlias("InMemoryTokenExpander", kHeader, "InMemoryTokenExpander");

util::Status Error(const std::string& message) {
  return util::InternalError("[InMemoryTokenExpander] " + message);
}

class MapIterator : public TokenExpansionListIterator {
 public:
  explicit MapIterator(const InMemoryTokenExpander* expander) : expander_(expander) {}

  bool Reset(const TokenInfo& source) override {
    Clear();
    const auto& metadata = expander_->metadata();
    if (!ExpanderAccepts(metadata.int_2(), metadata.language(), source)) return false;
    auto it = expander_->expansions().find(source.id);
    if (it == expander_->expansions().end() || it->second.empty()) {
      if (metadata.flag_4()) list_.push_back({source, 0.0f, true, false});
      return true;
    }
    for (const auto& target : it->second) {
      TokenExpansion x;
      x.token.id = target.first;
      x.token.language = static_cast<int16_t>(metadata.language());
      x.score = target.second;
      x.clear_text = true;
      list_.push_back(x);
    }
    return true;
  }

 private:
  const InMemoryTokenExpander* expander_;
};

class MapEditor : public TokenExpanderInterface::Editor {
 public:
  explicit MapEditor(InMemoryTokenExpander::ExpansionMap* map) : map_(map) {}
  bool InsertOrUpdate(const TokenInfo& source, const TokenInfo& target, float score) override {
    auto& list = (*map_)[source.id];
    for (auto& entry : list) {
      if (entry.first == target.id) {
        entry.second = score;
        return true;
      }
    }
    list.emplace_back(target.id, score);
    return true;
  }
  bool Remove(const TokenInfo& source, const TokenInfo& target) override {
    auto it = map_->find(source.id);
    if (it == map_->end()) return false;
    auto& list = it->second;
    for (auto entry = list.begin(); entry != list.end(); ++entry) {
      if (entry->first == target.id) {
        list.erase(entry);
        if (list.empty()) map_->erase(it);
        return true;
      }
    }
    return false;
  }
  bool RemoveSource(const TokenInfo& source) override { return map_->erase(source.id) > 0; }

 private:
  InMemoryTokenExpander::ExpansionMap* map_;
};

}  // namespace

util::StatusOr<size_t> InMemoryTokenExpander::LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                                  const std::string& /*params*/) {
  const char* base = chunk.data();
  const uint32_t size = chunk.size();
  uint32_t cursor = 0;
  std::string bytes;
  proto::TokenExpanderMetaData metadata;
  if (!ReadLengthPrefixedStringAligned(base, size, 8, &cursor, &bytes) ||
      !metadata.ParseFromString(bytes)) {
    return Error("Failed to read in the meta_data.");
  }
  uint32_t n = 0;
  if (!ReadFromBuffer(base, size, 4, &cursor, &n)) {
    return Error("Failed to read in the number of expansions.");
  }
  ExpansionMap expansions;
  for (uint32_t s = 0; s < n; ++s) {
    uint32_t source = 0;
    uint32_t m = 0;
    if (!ReadFromBuffer(base, size, 4, &cursor, &source)) {
      return Error("Failed to read in the source token.");
    }
    if (!ReadFromBuffer(base, size, 4, &cursor, &m)) {
      return Error("Failed to read in the number of expanding tokens.");
    }
    auto& list = expansions[source];
    // A count never reserves beyond what the bytes left can hold.
    const uint32_t left = cursor <= size ? (size - cursor) / 8 : 0;
    list.reserve(list.size() + (m < left ? m : left));
    for (uint32_t i = 0; i < m; ++i) {
      uint32_t target = 0;
      float score = 0.0f;
      if (!ReadFromBuffer(base, size, 4, &cursor, &target)) {
        return Error("Failed to read in the" + std::to_string(i) + "th expanding token.");
      }
      if (!ReadFromBuffer(base, size, 4, &cursor, &score)) {
        return Error("Failed to read in the " + std::to_string(i) + "th expanding score.");
      }
      list.emplace_back(target, score);
    }
  }
  metadata_.Swap(&metadata);
  expansions_.swap(expansions);
  loaded_ = true;
  return static_cast<size_t>(cursor);
}

bool InMemoryTokenExpander::Save(StoragePersisterInterface* out) {
  if (!loaded_ || out == nullptr) return false;
  const std::string metadata = metadata_.SerializeAsString();
  if (!WriteLengthPrefixedString(metadata.data(), static_cast<uint32_t>(metadata.size()), 8, out)) {
    return false;
  }
  const uint32_t n = static_cast<uint32_t>(expansions_.size());
  if (!out->Write(&n, 4)) return false;
  for (const auto& entry : expansions_) {
    const uint32_t head[2] = {entry.first, static_cast<uint32_t>(entry.second.size())};
    if (!out->Write(head, 8)) return false;
    for (const auto& target : entry.second) {
      uint32_t record[2] = {target.first, 0};
      std::memcpy(&record[1], &target.second, 4);
      if (!out->Write(record, 8)) return false;
    }
  }
  return true;
}

size_t InMemoryTokenExpander::GetSerializedSize() {
  if (!loaded_) return 0;
  const uint64_t record = 4 + metadata_.ByteSizeLong();
  size_t total = record + PaddingOf(record, 8) + 4;
  for (const auto& entry : expansions_) total += 8 + 8 * entry.second.size();
  return total;
}

TokenExpanderInterface::Iterator* InMemoryTokenExpander::CreateIterator() {
  return loaded_ ? new MapIterator(this) : nullptr;
}

TokenExpanderInterface::Editor* InMemoryTokenExpander::CreateEditor() {
  return loaded_ ? new MapEditor(&expansions_) : nullptr;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
