/*
 * Stores several 4-byte values per key on top of an inner trie that holds one word per key. That
 * word is either the value itself or, with kRunFlag set, a packed start and count of a run in a
 * shared value array. Load and Write agree on one layout: header with the inner type's name, inner
 * trie, value array, each padded to 8 bytes. Lookups pass through to the inner trie, and values go
 * through Decode, both for direct reads and for the iterator, which steps through a key's run
 * before it moves to the next key.
 */
#include "quorra/engine/hmm/internal/storage/multi_value_trie.h"

#include <cstring>
#include <utility>

#include "quorra/engine/hmm/internal/storage/trie_factory.h"
#include "quorra/engine/lib/storage_stream.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr uint32_t kAlign = 8;

// 21 becomes 24 and 24 stays 24. The 64-bit type keeps sizes near the 32-bit limit from wrapping
// to a small number.
uint64_t Round8(uint64_t n) { return (n + 7) / 8 * 8; }
// Shifting a 32-bit number by 32 is undefined in C++, hence the separate case. Mask(3) is 7.
uint32_t Mask(uint32_t bits) { return bits >= 32 ? 0xFFFFFFFFU : (1U << bits) - 1; }

// `n` must not exceed the 8 bytes of the buffer; callers pass the gap up to a multiple of 8, which
// is 0 to 7.
bool WriteZeros(uint64_t n, StoragePersisterInterface* persister) {
  static const char kZeros[8] = {};
  return n == 0 || persister->Write(kZeros, static_cast<int32_t>(n));
}

// A chunk of its own holding the 4 bytes of `word`.
bool WordChunk(uint32_t word, MemoryChunk* value) {
  if (value->size() != 4 && !value->Resize(4)) return false;
  char* data = value->mutable_data();
  if (data == nullptr) return false;
  std::memcpy(data, &word, 4);
  return true;
}

}  // namespace

MultiValueTrie::MultiValueTrie() = default;

MultiValueTrie::MultiValueTrie(const Header& header, std::unique_ptr<TrieInterface> inner,
                               const MemoryChunk& values)
    : loaded_(inner != nullptr), header_(header), inner_(std::move(inner)), values_(values) {}

MultiValueTrie::~MultiValueTrie() = default;

// Returns the bytes consumed, or 0 on failure. Everything is read into locals and the members are
// set only at the end, so a failed load leaves the object as it was.
uint32_t MultiValueTrie::Load(const MemoryChunk& chunk) {
  uint32_t cursor = 0;
  Header header;
  if (!ReadFromBuffer(chunk, 4, &cursor, &header.value_count) ||
      !ReadFromBuffer(chunk, 4, &cursor, &header.index_bits) ||
      !ReadFromBuffer(chunk, 4, &cursor, &header.count_bits) ||
      !ReadLengthPrefixedString(chunk.data(), chunk.size(), &cursor, &header.inner_type)) {
    return 0;
  }
  // The widths come from the file and are used as shift counts.
  if (static_cast<uint64_t>(header.index_bits) + header.count_bits > kMaxPointerBits) return 0;
  // 16 is the three header words plus the 4-byte length before the name. A name of 5 bytes ends at
  // 21, so the inner trie starts at 24.
  uint64_t at = Round8(16 + static_cast<uint64_t>(header.inner_type.size()));
  if (at > chunk.size()) return 0;
  std::unique_ptr<TrieInterface> inner(CreateTrie(header.inner_type));
  if (inner == nullptr) return 0;
  // The inner trie's size is not stored in the header, so it is given the whole rest and reports
  // how much it used.
  const uint32_t consumed =
      inner->Load(chunk.GetSubChunk(static_cast<uint32_t>(at), chunk.size() - static_cast<uint32_t>(at)));
  if (consumed == 0) return 0;
  at += Round8(consumed);
  const uint64_t array_size = 4 * static_cast<uint64_t>(header.value_count);
  // `at` is compared first, since the padding may have carried it past the end and the subtraction
  // would then wrap.
  if (at > chunk.size() || array_size > chunk.size() - at) return 0;
  MemoryChunk values;
  if (array_size > 0) {
    values = chunk.GetSubChunk(static_cast<uint32_t>(at), static_cast<uint32_t>(array_size));
    if (values.data() == nullptr) return 0;
  }
  // The padding counts as part of the data: 3 values take 12 bytes but need 16, and a chunk that
  // ends before that is refused.
  at += Round8(array_size);
  if (at > chunk.size()) return 0;
  header_ = std::move(header);
  inner_ = std::move(inner);
  values_ = values;
  loaded_ = true;
  return static_cast<uint32_t>(at);
}

// Dereferences inner_, so callers check loaded_ first. With a 5-byte name, an inner trie of 100
// bytes and 3 values it gives 24 + 104 + 16 = 144.
uint64_t MultiValueTrie::SerializedSize() const {
  return Round8(16 + static_cast<uint64_t>(header_.inner_type.size())) +
         Round8(inner_->GetSerializedSize()) + Round8(4 * static_cast<uint64_t>(header_.value_count));
}

uint32_t MultiValueTrie::GetSerializedSize() {
  if (!loaded_) return 0;
  const uint64_t size = SerializedSize();
  // 0 also stands for a size that does not fit in 32 bits; Write refuses such a trie before it
  // writes anything.
  return size > UINT32_MAX ? 0 : static_cast<uint32_t>(size);
}

bool MultiValueTrie::Write(StoragePersisterInterface* persister) {
  if (!loaded_ || persister == nullptr || SerializedSize() > UINT32_MAX ||
      values_.size() != 4 * static_cast<uint64_t>(header_.value_count)) {
    return false;
  }
  const uint32_t words[3] = {header_.value_count, header_.index_bits, header_.count_bits};
  const uint64_t name_end = 16 + static_cast<uint64_t>(header_.inner_type.size());
  const uint32_t inner_size = inner_->GetSerializedSize();
  // The && chain fixes the order of the bytes and stops at the first failed write, by which time
  // earlier parts may already be out. The padding is reckoned from inner_size, so the inner trie
  // must write exactly that many bytes for Load to find the array.
  return persister->Write(words, sizeof(words)) &&
         WriteLengthPrefixedString(header_.inner_type.data(),
                                   static_cast<uint32_t>(header_.inner_type.size()), 1, persister) &&
         WriteZeros(Round8(name_end) - name_end, persister) && inner_->Write(persister) &&
         WriteZeros(Round8(inner_size) - inner_size, persister) &&
         (values_.size() == 0 || WriteMemoryChunkAligned(values_, kAlign, persister));
}

uint32_t MultiValueTrie::GetKeyCount() { return loaded_ ? inner_->GetKeyCount() : 0; }

bool MultiValueTrie::GetKey(int node_id, std::string* key) {
  return loaded_ && inner_->GetKey(node_id, key);
}

bool MultiValueTrie::Find(const char* key, int length, int* node_id) {
  return loaded_ && inner_->Find(key, length, node_id);
}

bool MultiValueTrie::IsValidKey(const char* key, int length) {
  return loaded_ && inner_->IsValidKey(key, length);
}

bool MultiValueTrie::IsValidWildcardKey(const char* key, int length) {
  return loaded_ && inner_->IsValidWildcardKey(key, length);
}

bool MultiValueTrie::Decode(const MemoryChunk& inner_value, Values* values) const {
  if (inner_value.size() < 4 || inner_value.data() == nullptr) return false;
  uint32_t word = 0;
  std::memcpy(&word, inner_value.data(), 4);
  *values = Values();
  values->word = word;
  if ((word & kRunFlag) == 0) return true;
  values->single = false;
  // The start is in the low index_bits and the count in the count_bits above them. With widths 10
  // and 4, low bits of 3077 (3 * 1024 + 5) mean 3 values from index 5.
  values->first = word & Mask(header_.index_bits);
  values->count = (word >> header_.index_bits) & Mask(header_.count_bits);
  // The run may end exactly at the array's end: 5 + 3 passes with 8 values and fails with 7.
  return static_cast<uint64_t>(values->first) + values->count <= header_.value_count;
}

bool MultiValueTrie::ArrayValue(uint32_t index, MemoryChunk* value) const {
  if (index >= header_.value_count) return false;
  // A null `value` asks only whether the index exists.
  return value == nullptr || values_.GetSubChunkInto(4 * index, 4, value);
}

bool MultiValueTrie::GetValue(int node_id, int index, MemoryChunk* value) {
  if (!loaded_ || index < 0) return false;
  MemoryChunk inner_value;
  Values values;
  // The index for the inner trie is 0 because it holds one word per key; the caller's index
  // applies to the run.
  if (!inner_->GetValue(node_id, 0, &inner_value) || !Decode(inner_value, &values)) return false;
  if (values.single) {
    // A single value, whatever the index.
    if (value != nullptr) *value = inner_value;
    return true;
  }
  if (static_cast<uint32_t>(index) >= values.count) return false;
  return ArrayValue(values.first + static_cast<uint32_t>(index), value);
}

// Expands the keys of an inner iterator into their values.
class MultiValueTrie::KeyIterator : public TrieInterface::Iterator {
 public:
  // Takes ownership of `inner` but only borrows `trie`, which must outlive the iterator.
  KeyIterator(MultiValueTrie* trie, TrieInterface::Iterator* inner) : trie_(trie), inner_(inner) {}

  bool Extend(const char* bytes, int length) override {
    if (!inner_->Extend(bytes, length)) {
      position_ = 0;
      return false;
    }
    Position();
    return true;
  }
  bool Pop() override {
    position_ = 0;
    return inner_->Pop();
  }
  int GetDepth() override { return inner_->GetDepth(); }
  bool GetKey(std::string* key) override { return inner_->GetKey(key); }
  bool GetValue(MemoryChunk* value) override {
    if (inner_->IsEnd()) return false;
    if (values_.single) return value == nullptr || WordChunk(values_.word, value);
    return trie_->ArrayValue(values_.first + position_, value);
  }
  bool GetValueIndex(int* index) override {
    if (inner_->IsEnd()) return false;
    // The place within the current key's run, counted from 0, not an index into the shared array.
    if (index != nullptr) *index = static_cast<int>(position_);
    return true;
  }
  bool GetNodeId(int* node_id) override { return inner_->GetNodeId(node_id); }
  bool IsEnd() override { return inner_->IsEnd(); }
  void Next() override {
    if (inner_->IsEnd()) return;
    // A key with 3 values is returned at positions 0, 1 and 2, with the same key and node id,
    // before the inner iterator moves on.
    if (++position_ < values_.count) return;
    inner_->Next();
    Position();
  }
  void Reset() override {
    position_ = 0;
    inner_->Reset();
  }

 private:
  // Moves to the first value of the inner iterator's key, skipping keys
  // whose values cannot be read.
  void Position() {
    position_ = 0;
    for (; !inner_->IsEnd(); inner_->Next()) {
      MemoryChunk word;
      // Decode has to run before the count is read, as it fills values_. A run with a count of 0
      // is skipped too, so no key is shown without a value.
      if (inner_->GetValue(&word) && trie_->Decode(word, &values_) && values_.count > 0) return;
    }
  }

  MultiValueTrie* trie_;
  std::unique_ptr<TrieInterface::Iterator> inner_;
  Values values_;
  uint32_t position_ = 0;
};

// The caller owns the returned iterator. Null means that nothing is loaded or that the inner trie
// gave no iterator for `type`.
TrieInterface::Iterator* MultiValueTrie::CreateIterator(int type) {
  if (!loaded_) return nullptr;
  TrieInterface::Iterator* inner = inner_->CreateIterator(type);
  if (inner == nullptr) return nullptr;
  return new KeyIterator(this, inner);
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
