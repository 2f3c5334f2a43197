/*
 * Loads, saves and iterates a table that leads from a source token to its scored target tokens.
 * Loading reads the metadata record, then the trie image behind it, and saving writes the two in
 * the same order. An iterator looks up the source's encoded id as one exact trie key and unpacks
 * each value stored under it into a target and a score. Until a load has succeeded there is no
 * trie, and saving, sizing and iterating return false, 0 and null.
 */
#include "quorra/engine/hmm/internal/storage/trie_token_expander.h"

#include <cstring>

#include "quorra/engine/hmm/internal/storage/trie_factory.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/storage_persister.h"
#include "quorra/engine/lib/storage_stream.h"
#include "quorra/engine/lib/varint.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

const char kHeader[] = "quorra/engine/hmm/internal/storage/trie_token_expander.h";
// Neither constant is read again; they exist so that their initializers run the registration
// during static initialization.
const auto kRegistration = DataModelRegisterer::Register(
    "TrieTokenExpander", kHeader, &DataModelRegisterer::Construct<TrieTokenExpander>);
const auto kAlias =
    DataModelRegisterer::RegisterAlias("TrieTokenExpander", kHeader, "TrieTokenExpander");

util::Status Error(const char* message) {
  return util::InternalError(std::string("[TrieTokenExpander] ") + message);
}

// Owns the cursor but only borrows the trie behind it, so the expander must outlive the iterator,
// and a successful reload, which replaces the trie, invalidates it.
class TrieIterator : public TokenExpanderInterface::Iterator {
 public:
  TrieIterator(TrieInterface::Iterator* cursor, int category, int language)
      : cursor_(cursor), category_(category), language_(language) {}
  ~TrieIterator() override { cursor_->Release(); }

  bool Reset(const TokenInfo& source) override {
    cursor_->Reset();
    // Cleared before the source is checked, so a refused source leaves the iterator done instead
    // of on the previous source's targets.
    active_ = false;
    if (!ExpanderAccepts(category_, language_, source)) return false;
    char key[kMaxVarint32Bytes];
    // Id 300, for example, becomes the two key bytes AC 02.
    const int n = static_cast<int>(EncodeVarint32(key, source.id) - key);
    active_ = cursor_->Extend(key, n);
    // True means the source was accepted, not that it has targets; a missing key shows up only
    // through IsDone().
    return true;
  }
  bool Get(TokenInfo* target, float* score) override {
    if (IsDone() || target == nullptr) return false;
    MemoryChunk value;
    uint32_t word = 0;
    if (!cursor_->GetValue(&value) || value.size() < 4) return false;
    std::memcpy(&word, value.data(), 4);
    // The low byte is the score index and the upper 24 bits are the target: 0x0001F405 gives id
    // 500 and index 5.
    target->id = word >> 8;
    target->language = static_cast<int16_t>(language_);
    if (score != nullptr) *score = ExpansionScore(word & 0xFF);
    return true;
  }
  void Next() override {
    if (active_) cursor_->Next();
  }
  bool IsDone() override { return !active_ || cursor_->IsEnd(); }

 private:
  TrieInterface::Iterator* cursor_;
  const int category_;
  const int language_;
  bool active_ = false;
};

}  // namespace

util::StatusOr<size_t> TrieTokenExpander::LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                              const std::string& /*params*/) {
  uint32_t cursor = 0;
  std::string bytes;
  proto::TokenExpanderMetaData metadata;
  if (!ReadLengthPrefixedStringAligned(chunk, 8, &cursor, &bytes) ||
      !metadata.ParseFromString(bytes)) {
    return Error("Failed to load the meta data table.");
  }
  // Everything is built in locals and moved into the members at the end, so a failed load keeps
  // the previous metadata and trie.
  std::unique_ptr<TrieInterface> trie(CreateTrie("MultiValueTrie"));
  if (trie == nullptr || cursor >= chunk.size()) {
    return Error("Failed to create the underlying trie.");
  }
  const uint32_t n = trie->Load(chunk.GetSubChunk(cursor, chunk.size() - cursor));
  if (n == 0 || n > chunk.size() - cursor) return Error("Failed to create the underlying trie.");
  cursor += n;
  cursor += static_cast<uint32_t>(PaddingOf(n, 8));
  metadata_.Swap(&metadata);
  trie_ = std::move(trie);
  // The image's trailing padding may be absent from the chunk, hence the clamp to the chunk's
  // size.
  return static_cast<size_t>(cursor > chunk.size() ? chunk.size() : cursor);
}

bool TrieTokenExpander::Save(StoragePersisterInterface* out) {
  if (trie_ == nullptr || out == nullptr) return false;
  const std::string metadata = metadata_.SerializeAsString();
  if (!WriteLengthPrefixedString(metadata.data(), static_cast<uint32_t>(metadata.size()), 8, out) ||
      !trie_->Write(out)) {
    return false;
  }
  static const char kZeros[8] = {0};
  // Computed from the reported size, which has to agree with what Write() just emitted or the
  // padding ends off the boundary.
  const uint64_t pad = PaddingOf(trie_->GetSerializedSize(), 8);
  return pad == 0 || out->Write(kZeros, static_cast<int32_t>(pad));
}

size_t TrieTokenExpander::GetSerializedSize() {
  if (trie_ == nullptr) return 0;
  // The 4 is the length prefix: 10 metadata bytes make a record of 14, padded to 16, and a trie of
  // 21 bytes adds 24, 40 in all.
  const uint64_t record = 4 + metadata_.ByteSizeLong();
  const uint64_t trie = trie_->GetSerializedSize();
  return record + PaddingOf(record, 8) + trie + PaddingOf(trie, 8);
}

TokenExpanderInterface::Iterator* TrieTokenExpander::CreateIterator() {
  if (trie_ == nullptr) return nullptr;
  TrieInterface::Iterator* cursor = trie_->CreateIterator(0);
  if (cursor == nullptr) return nullptr;
  return new TrieIterator(cursor, metadata_.int_2(), metadata_.language());
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
