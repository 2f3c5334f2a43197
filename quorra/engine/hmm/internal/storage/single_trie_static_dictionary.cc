/*
 * Loads, saves and queries a fixed dictionary whose keys and values are strings of one trie. A
 * key's node id leads through KeyRange to a run of entries; an entry's index gives the value's
 * node id and a one-byte payload, while value data and fingerprints are found by value node. An
 * entry id holds either a key node with the ordinal of one of its entries, or a value node, and
 * iterators hand out ids that the getters resolve. Queries fail or return null until a load has
 * succeeded. A lexicon view walks the same trie byte by byte.
 */
#include "quorra/engine/hmm/internal/storage/single_trie_static_dictionary.h"

#include <cstring>
#include <utility>

#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/dictionary_image_util.h"
#include "quorra/engine/hmm/internal/storage/dictionary_iterator_base.h"
#include "quorra/engine/hmm/internal/storage/mapped_bit_vector.h"
#include "quorra/engine/lib/public/sparse_vector.h"
#include "quorra/engine/lib/storage_persister.h"
#include "quorra/engine/lib/storage_stream.h"

namespace quorra {
namespace engine {
namespace hmm {

using dictionary_image::LoadTrie;
using dictionary_image::Pad8;
using dictionary_image::ReadU32;
using dictionary_image::WriteTrie;
using dictionary_image::WriteZeros;
using dictionary_utils::HasKeyFlag;
using dictionary_utils::IsWellFormed;
using dictionary_utils::MakeEntryId;
using dictionary_utils::MakeKeyEntryId;
using dictionary_utils::NodeOf;
using dictionary_utils::OrdinalOf;
using keyboard::decoder::LexiconNode;

namespace {

constexpr char kHeader[] = "quorra/engine/hmm/internal/storage/single_trie_static_dictionary";

util::Status LoadError(const char* message) {
  LOG(ERROR) << message;
  return util::InternalError(message);
}

// The cursor is also held against the chunk size, so a piece whose trailing padding is cut off is
// refused.
bool ReadSized(const MemoryChunk& chunk, uint32_t* cursor, MemoryChunk* out) {
  return ReadSizedMemoryChunkAligned(chunk, 8, cursor, out) && *cursor <= chunk.size();
}

const auto kRegistration = DataModelRegisterer::Register(
    "SingleTrieStaticDictionary", kHeader,
    &DataModelRegisterer::Construct<SingleTrieStaticDictionary>);
const auto kAlias = DataModelRegisterer::RegisterAlias("SingleTrieStaticDictionary", kHeader,
                                                       "SingleTrieStaticDictionary");

}  // namespace

// The pieces of one loaded image. The chunks stay next to the vectors loaded from them because
// Save writes the chunks back as they were read. node_vector and index are filled only in the
// compact form, the fingerprints only when the image has them.
struct SingleTrieStaticDictionary::Parts {
  std::unique_ptr<TrieInterface> trie;
  MemoryChunk node_table;
  FlatVector<64> node_vector;
  MemoryChunk payload_table;
  // Holds a 1-bit for each key node followed by a 0-bit for each of its entries, and a closing
  // 1-bit at the end. Keys with 2, 0 and 1 entries give 1 00 1 1 0 1.
  MappedBitVector index;
  MemoryChunk node_flag_chunk;
  FlatVector<64> node_flags;
  MemoryChunk fingerprint_chunk;
  SparseVector fingerprints;
  MemoryChunk value_data_chunk;
  SparseVector value_data;
};

SingleTrieStaticDictionary::SingleTrieStaticDictionary() = default;
SingleTrieStaticDictionary::~SingleTrieStaticDictionary() = default;

// Reads the image into a fresh Parts and a local MetaData and moves both into the object only
// after the last check, so a failed load leaves an earlier state as it was. Returns the number of
// bytes consumed. The pieces come in the order in which Save writes them, and the flags decide
// which are present.
util::StatusOr<size_t> SingleTrieStaticDictionary::LoadFromMemoryChunk(
    const MemoryChunk& chunk, const std::string& /*params*/) {
  MetaData meta;
  uint32_t cursor = 0;
  uint8_t flags[5];
  if (!ReadLengthPrefixedStringAligned(chunk, 8, &cursor, &meta.trie_type) ||
      !ReadFromBuffer(chunk, 4, &cursor, &meta.entry_count) ||
      !ReadFromBuffer(chunk, 4, &cursor, &meta.token_category) ||
      !ReadFromBuffer(chunk, 5, &cursor, flags) || Pad8(cursor) > chunk.size()) {
    return LoadError("[SingleTrieStaticDictionary] Failed to load the meta data.");
  }
  cursor = static_cast<uint32_t>(Pad8(cursor));
  meta.has_fingerprint = flags[0] != 0;
  meta.compact = flags[1] != 0;
  meta.build_value_only = flags[2] != 0;
  meta.option_a = flags[3] != 0;
  meta.option_b = flags[4] != 0;
  auto parts = std::make_unique<Parts>();
  // A value-only image has no key tables; KeyRange then fails for each node, so key lookups and
  // key iterators are refused.
  if (!meta.build_value_only) {
    if (!ReadSized(chunk, &cursor, &parts->node_table)) {
      return LoadError("[SingleTrieStaticDictionary] Failed to load the key-value trie node table.");
    }
    if (!ReadSized(chunk, &cursor, &parts->payload_table) ||
        parts->payload_table.size() != meta.entry_count) {
      return LoadError("[SingleTrieStaticDictionary] Failed to load the key-value payload table.");
    }
    if (meta.compact && (parts->index.Load(chunk, &cursor) == 0 || cursor > chunk.size())) {
      return LoadError(
          "[SingleTrieStaticDictionary] Failed to load key node id to key-value table mapping.");
    }
  }
  if (!LoadTrie(chunk, meta.trie_type, &cursor, &parts->trie)) {
    return LoadError("[SingleTrieStaticDictionary] Failed to load the data trie.");
  }
  if (!ReadSized(chunk, &cursor, &parts->node_flag_chunk)) {
    return LoadError("[SingleTrieStaticDictionary] Failed to load the node flag chunk.");
  }
  if (meta.has_fingerprint && !ReadSized(chunk, &cursor, &parts->fingerprint_chunk)) {
    return LoadError("[SingleTrieStaticDictionary] Failed to load the fingerprint table.");
  }
  if (!ReadSized(chunk, &cursor, &parts->value_data_chunk)) {
    return LoadError("[SingleTrieStaticDictionary] Failed to load value payload chunk");
  }
  const uint32_t keys = parts->trie->GetKeyCount();
  bool ok = true;
  if (parts->node_flags.Load(parts->node_flag_chunk) == 0) {
    LOG(ERROR) << "Failed to load node flag vector.";
    ok = false;
  }
  if (ok && meta.has_fingerprint &&
      (parts->fingerprints.Load(parts->fingerprint_chunk) == 0 ||
       parts->fingerprints.record_size() != 2)) {
    LOG(ERROR) << "Failed to load value fingerprint vector.";
    ok = false;
  }
  if (ok && parts->value_data.Load(parts->value_data_chunk) == 0) {
    LOG(ERROR) << "Failed to load value payload vector.";
    ok = false;
  }
  if (ok && !meta.build_value_only) {
    // Tables sized to their indexes: a u32 per entry; or, compact, one
    // vector element per 0-bit of an index with a 1-bit per key and one more.
    if (meta.compact) {
      // With keys of 2, 0 and 1 entries the index has 4 ones and 3 zeros, node_vector has 3
      // elements and entry_count is 4. The surplus entry has no vector element; its payload byte
      // serves the keys without entries.
      ok = parts->node_vector.Load(parts->node_table) != 0 &&
           parts->index.num_1s() == uint64_t{keys} + 1 &&
           parts->index.size() - parts->index.num_1s() == parts->node_vector.size() &&
           meta.entry_count == parts->node_vector.size() + 1;
    } else {
      ok = parts->node_table.size() == uint64_t{meta.entry_count} * 4;
    }
    if (!ok) LOG(ERROR) << "Failed to load key-value node vector.";
  }
  if (!ok) return LoadError("[SingleTrieStaticDictionary] Initialization failed.");
  meta_ = std::move(meta);
  parts_ = std::move(parts);
  loaded_ = true;
  return size_t{cursor};
}

// Adds up the pieces that Save writes and must change along with it. Each sized chunk costs 8
// bytes ahead of its padded data. A dictionary that is not loaded reports 0.
size_t SingleTrieStaticDictionary::GetSerializedSize() {
  if (!loaded_) return 0;
  const Parts& p = *parts_;
  uint64_t size = Pad8(4 + meta_.trie_type.size()) + Pad8(13);
  if (!meta_.build_value_only) {
    size += 8 + Pad8(p.node_table.size()) + 8 + Pad8(p.payload_table.size());
    if (meta_.compact) size += Pad8(p.index.GetSerializedSize());
  }
  size += Pad8(p.trie->GetSerializedSize()) + 8 + Pad8(p.node_flag_chunk.size());
  if (meta_.has_fingerprint) size += 8 + Pad8(p.fingerprint_chunk.size());
  return size + 8 + Pad8(p.value_data_chunk.size());
}

bool SingleTrieStaticDictionary::Save(StoragePersisterInterface* persister) {
  if (!loaded_ || persister == nullptr) return false;
  Parts& p = *parts_;
  char head[13];
  std::memcpy(head, &meta_.entry_count, 4);
  std::memcpy(head + 4, &meta_.token_category, 4);
  // The flags are written as 0 or 1, so an image that held another nonzero flag byte does not come
  // back identical.
  const char flags[5] = {meta_.has_fingerprint, meta_.compact, meta_.build_value_only,
                         meta_.option_a, meta_.option_b};
  std::memcpy(head + 8, flags, 5);
  if (!WriteLengthPrefixedString(meta_.trie_type.data(), meta_.trie_type.size(), 8, persister) ||
      !WriteAligned(head, 13, 8, persister)) {
    return false;
  }
  if (!meta_.build_value_only) {
    if (!WriteSizedMemoryChunk(p.node_table, 8, persister) ||
        !WriteSizedMemoryChunk(p.payload_table, 8, persister)) {
      return false;
    }
    if (meta_.compact && (!p.index.Write(persister) ||
                          !WriteZeros(PaddingOf(p.index.GetSerializedSize(), 8), persister))) {
      return false;
    }
  }
  if (!WriteTrie(p.trie.get(), persister) ||
      !WriteSizedMemoryChunk(p.node_flag_chunk, 8, persister)) {
    return false;
  }
  if (meta_.has_fingerprint && !WriteSizedMemoryChunk(p.fingerprint_chunk, 8, persister)) {
    return false;
  }
  return WriteSizedMemoryChunk(p.value_data_chunk, 8, persister);
}

// Finds the run of entries of a key node: start is the index of the first, and count may be 0. The
// plain form unpacks both from the first u32 of the node's trie value; the compact form derives
// them from the bit index. Fails in a value-only dictionary.
bool SingleTrieStaticDictionary::KeyRange(uint32_t node, uint32_t* start, uint32_t* count) const {
  if (!loaded_ || meta_.build_value_only) return false;
  if (!meta_.compact) {
    MemoryChunk value;
    uint32_t word;
    if (node > INT32_MAX || !parts_->trie->GetValue(static_cast<int>(node), 0, &value) ||
        !ReadU32(value, 0, &word)) {
      return false;
    }
    *start = dictionary_utils::RangeStartOf(word);
    *count = dictionary_utils::RangeCountOf(word);
    return true;
  }
  if (node >= parts_->trie->GetKeyCount()) return false;
  // A node's 1-bit comes after one 1-bit for each earlier node and all their 0-bits, so
  // subtracting node leaves the number of earlier entries. For 1 00 1 1 0 1, node 2 has s0 = 4 and
  // s1 = 6: start is 4 - 2 = 2 and count is 6 - 4 - 1 = 1. Node 1 has 3 and 4, hence count 0.
  const size_t s0 = parts_->index.Select1(node);
  const size_t s1 = parts_->index.Select1(node + 1);
  // Unless s1 is greater than s0, the count below would wrap around to a huge value.
  if (s0 == MappedBitVector::kNotFound || s1 == MappedBitVector::kNotFound || s1 <= s0) {
    return false;
  }
  *start = static_cast<uint32_t>(s0 - node);
  *count = static_cast<uint32_t>(s1 - s0 - 1);
  return true;
}

bool SingleTrieStaticDictionary::ValueNodeAt(uint32_t index, uint32_t* node) const {
  if (meta_.compact) return parts_->node_vector.Get(index, node);
  return ReadU32(parts_->node_table, index * 4, node);
}

// Turns a key node and an ordinal within its run into a value node and an index into the payload
// table. On failure payload_index may already have been written, so callers must use the outputs
// only after true.
bool SingleTrieStaticDictionary::Resolve(uint32_t node, uint32_t ordinal, uint32_t* value_node,
                                         uint32_t* payload_index) const {
  uint32_t start, count;
  if (!KeyRange(node, &start, &count)) return false;
  // The key is its own value and takes the last payload byte, which the compact form keeps for
  // this case: with entry_count 4 that is index 3.
  if (ordinal == kSelfOrdinal) {
    // Only a key without entries stands for itself.
    if (count != 0 || meta_.entry_count == 0) return false;
    *value_node = node;
    *payload_index = meta_.entry_count - 1;
    return true;
  }
  // The sum is formed in 64 bits so that a large start cannot wrap around and pass the bound.
  const uint64_t index = uint64_t{start} + ordinal;
  if (ordinal >= count || index >= meta_.entry_count) {
    LOG(ERROR) << "Invalid index for key-value table: " << "start_index: " << start
               << "\toffset: " << ordinal;
    return false;
  }
  *payload_index = static_cast<uint32_t>(index);
  return ValueNodeAt(static_cast<uint32_t>(index), value_node);
}

// An id with the key flag names a pair and is resolved through the key's run; without the flag the
// id names the value node directly.
bool SingleTrieStaticDictionary::ValueNodeOf(DictionaryEntryId id, uint32_t* value_node) const {
  if (!loaded_ || !IsWellFormed(id)) return false;
  if (!HasKeyFlag(id)) {
    *value_node = NodeOf(id);
    return true;
  }
  uint32_t unused;
  return Resolve(NodeOf(id), OrdinalOf(id), value_node, &unused);
}

// Copies the one payload byte into the caller's chunk, resizing it to 1 first if needed; a chunk
// that offers no writable memory makes the call fail.
bool SingleTrieStaticDictionary::PayloadAt(uint32_t index, MemoryChunk* payload) const {
  if (payload == nullptr || index >= parts_->payload_table.size()) return false;
  if (payload->size() != 1 && !payload->Resize(1)) return false;
  char* out = payload->mutable_data();
  if (out == nullptr) return false;
  *out = parts_->payload_table.data()[index];
  return true;
}

bool SingleTrieStaticDictionary::ValueDataOf(uint32_t node, MemoryChunk* data) const {
  return loaded_ && data != nullptr && parts_->value_data.Get(node, data);
}

bool SingleTrieStaticDictionary::FingerprintOf(uint32_t node, uint16_t* fingerprint) const {
  return loaded_ && meta_.has_fingerprint && fingerprint != nullptr &&
         node < parts_->trie->GetKeyCount() && parts_->fingerprints.GetUint16(node, fingerprint);
}

bool SingleTrieStaticDictionary::IsValueNode(uint32_t node) const {
  uint32_t flag;
  return parts_->node_flags.Get(node, &flag) && (flag & 1) != 0;
}

// Only ids with the key flag have a key, since one value node may belong to several pairs.
bool SingleTrieStaticDictionary::GetKey(DictionaryEntryId id, std::string* key) {
  if (!loaded_ || meta_.build_value_only || !IsWellFormed(id) || !HasKeyFlag(id) ||
      NodeOf(id) > INT32_MAX) {
    return false;
  }
  return parts_->trie->GetKey(static_cast<int>(NodeOf(id)), key);
}

bool SingleTrieStaticDictionary::GetValue(DictionaryEntryId id, std::string* value) {
  uint32_t node;
  return ValueNodeOf(id, &node) && node <= INT32_MAX &&
         parts_->trie->GetKey(static_cast<int>(node), value);
}

bool SingleTrieStaticDictionary::GetPayload(DictionaryEntryId id, MemoryChunk* payload) {
  uint32_t node, index;
  return loaded_ && IsWellFormed(id) && HasKeyFlag(id) &&
         Resolve(NodeOf(id), OrdinalOf(id), &node, &index) && PayloadAt(index, payload);
}

bool SingleTrieStaticDictionary::GetValueData(DictionaryEntryId id, MemoryChunk* data) {
  uint32_t node;
  return ValueNodeOf(id, &node) && ValueDataOf(node, data);
}

bool SingleTrieStaticDictionary::GetFingerprint(DictionaryEntryId id, uint16_t* fingerprint) {
  uint32_t node;
  return ValueNodeOf(id, &node) && FingerprintOf(node, fingerprint);
}

// Key positions: every pair of every key, a key without entries standing
// for itself with the ordinal 0x1FF.
class SingleTrieStaticDictionary::KeyIterator : public ForwardingIterator {
 public:
  KeyIterator(SingleTrieStaticDictionary* dictionary, TrieInterface::Iterator* it)
      : ForwardingIterator(it), dictionary_(dictionary) {}

  bool GetKey(std::string* key) override { return !it_->IsEnd() && it_->GetKey(key); }
  bool GetValue(std::string* value) override {
    DictionaryEntryId id;
    return GetEntryId(&id) && dictionary_->GetValue(id, value);
  }
  bool GetPayload(MemoryChunk* payload) override {
    DictionaryEntryId id;
    return GetEntryId(&id) && dictionary_->GetPayload(id, payload);
  }
  bool GetValueData(MemoryChunk* data) override {
    DictionaryEntryId id;
    return GetEntryId(&id) && dictionary_->GetValueData(id, data);
  }
  bool GetEntryId(DictionaryEntryId* id) override {
    uint32_t node;
    if (!NodeId(&node)) return false;
    *id = MakeKeyEntryId(node, ordinal_);
    return true;
  }
  bool GetFingerprint(uint16_t* fingerprint) override {
    DictionaryEntryId id;
    return GetEntryId(&id) && dictionary_->GetFingerprint(id, fingerprint);
  }
  // Steps through the run of the current key before the trie moves. With count_ 2 the ordinal goes
  // from 0 to 1 and stays on the key; the next call makes it 2 and moves on. A key standing for
  // itself has a single position.
  void Next() override {
    if (it_->IsEnd()) return;
    if (ordinal_ != kSelfOrdinal && ++ordinal_ < count_) return;
    ForwardingIterator::Next();
  }
  void Reset() override {
    it_->Reset();
    count_ = ordinal_ = 0;
  }

 protected:
  // Moves forward from the current trie position to the first key with something to show, starting
  // at its first entry. A key with an empty run counts only in the compact form; a run reaching
  // past entry_count is skipped whole.
  void Sync() override {
    count_ = ordinal_ = 0;
    while (!it_->IsEnd()) {
      uint32_t node, start, count;
      if (NodeId(&node) && dictionary_->KeyRange(node, &start, &count)) {
        if (count == 0 && dictionary_->meta_.compact) {
          ordinal_ = kSelfOrdinal;
          return;
        }
        if (count > 0 && uint64_t{start} + count <= dictionary_->meta_.entry_count) {
          count_ = count;
          return;
        }
      }
      it_->Next();
    }
  }

 private:
  SingleTrieStaticDictionary* dictionary_;
  uint32_t count_ = 0;
  uint32_t ordinal_ = 0;
};

// Value positions: trie positions whose node is a value.
class SingleTrieStaticDictionary::ValueIterator : public ForwardingIterator {
 public:
  ValueIterator(SingleTrieStaticDictionary* dictionary, TrieInterface::Iterator* it)
      : ForwardingIterator(it), dictionary_(dictionary) {}

  // A value position stands for the string, not for one pair, so there is neither a key nor a
  // payload to give.
  bool GetKey(std::string* /*key*/) override { return false; }
  bool GetValue(std::string* value) override { return !it_->IsEnd() && it_->GetKey(value); }
  bool GetPayload(MemoryChunk* /*payload*/) override { return false; }
  bool GetValueData(MemoryChunk* data) override {
    uint32_t node;
    return NodeId(&node) && dictionary_->ValueDataOf(node, data);
  }
  bool GetEntryId(DictionaryEntryId* id) override {
    uint32_t node;
    if (!NodeId(&node)) return false;
    *id = MakeEntryId(node, 0);
    return true;
  }
  bool GetFingerprint(uint16_t* fingerprint) override {
    uint32_t node;
    return NodeId(&node) && dictionary_->FingerprintOf(node, fingerprint);
  }
  void Next() override {
    if (it_->IsEnd()) return;
    ForwardingIterator::Next();
  }

 protected:
  // Strings that serve only as keys share the trie and are passed over here.
  void Sync() override {
    uint32_t node;
    while (!it_->IsEnd() && (!NodeId(&node) || !dictionary_->IsValueNode(node))) it_->Next();
  }

 private:
  SingleTrieStaticDictionary* dictionary_;
};

// The breadth-first counterpart of KeyIterator, with the same run logic in Next and Sync; the two
// have to be changed together.
class SingleTrieStaticDictionary::BFSKeyIterator : public ForwardingBFSIterator {
 public:
  BFSKeyIterator(SingleTrieStaticDictionary* dictionary, TrieInterface::BFSIterator* it)
      : ForwardingBFSIterator(it), dictionary_(dictionary) {}

  bool GetValue(std::string* value) override {
    DictionaryEntryId id;
    return GetEntryId(&id) && dictionary_->GetValue(id, value);
  }
  bool GetPayload(MemoryChunk* payload) override {
    DictionaryEntryId id;
    return GetEntryId(&id) && dictionary_->GetPayload(id, payload);
  }
  bool GetValueData(MemoryChunk* data) override {
    DictionaryEntryId id;
    return GetEntryId(&id) && dictionary_->GetValueData(id, data);
  }
  bool GetEntryId(DictionaryEntryId* id) override {
    uint32_t node;
    if (!NodeId(&node)) return false;
    *id = MakeKeyEntryId(node, ordinal_);
    return true;
  }
  bool GetFingerprint(uint16_t* fingerprint) override {
    DictionaryEntryId id;
    return GetEntryId(&id) && dictionary_->GetFingerprint(id, fingerprint);
  }
  void Next() override {
    if (it_->IsDone()) return;
    if (ordinal_ != kSelfOrdinal && ++ordinal_ < count_) return;
    ForwardingBFSIterator::Next();
  }

 protected:
  void Sync() override {
    count_ = ordinal_ = 0;
    while (!it_->IsDone()) {
      uint32_t node, start, count;
      if (NodeId(&node) && dictionary_->KeyRange(node, &start, &count)) {
        if (count == 0 && dictionary_->meta_.compact) {
          ordinal_ = kSelfOrdinal;
          return;
        }
        if (count > 0 && uint64_t{start} + count <= dictionary_->meta_.entry_count) {
          count_ = count;
          return;
        }
      }
      it_->Next();
    }
  }

 private:
  SingleTrieStaticDictionary* dictionary_;
  uint32_t count_ = 0;
  uint32_t ordinal_ = 0;
};

// Breadth-first walk over the nodes flagged as values. Stepping is left to the base class, since a
// value has a single position and no run to go through.
class SingleTrieStaticDictionary::BFSValueIterator : public ForwardingBFSIterator {
 public:
  BFSValueIterator(SingleTrieStaticDictionary* dictionary, TrieInterface::BFSIterator* it)
      : ForwardingBFSIterator(it), dictionary_(dictionary) {}

  bool GetValue(std::string* value) override { return !it_->IsDone() && it_->GetKey(value); }
  bool GetPayload(MemoryChunk* /*payload*/) override { return false; }
  bool GetValueData(MemoryChunk* data) override {
    uint32_t node;
    return NodeId(&node) && dictionary_->ValueDataOf(node, data);
  }
  bool GetEntryId(DictionaryEntryId* id) override {
    uint32_t node;
    if (!NodeId(&node)) return false;
    *id = MakeEntryId(node, 0);
    return true;
  }
  bool GetFingerprint(uint16_t* fingerprint) override {
    uint32_t node;
    return NodeId(&node) && dictionary_->FingerprintOf(node, fingerprint);
  }

 protected:
  void Sync() override {
    uint32_t node;
    while (!it_->IsDone() && (!NodeId(&node) || !dictionary_->IsValueNode(node))) it_->Next();
  }

 private:
  SingleTrieStaticDictionary* dictionary_;
};

// Iterators keep a plain pointer to the dictionary and walk its trie, so they must not be used
// after it is destroyed or loaded again. Types other than 0 and 1 give null.
DictionaryInterface::Iterator* SingleTrieStaticDictionary::CreateKeyIterator(int type) {
  if (!loaded_ || meta_.build_value_only || (type != 0 && type != 1)) return nullptr;
  TrieInterface::Iterator* it = parts_->trie->CreateIterator(type);
  return it == nullptr ? nullptr : new KeyIterator(this, it);
}

DictionaryInterface::Iterator* SingleTrieStaticDictionary::CreateValueIterator(int type) {
  if (!loaded_ || (type != 0 && type != 1)) return nullptr;
  TrieInterface::Iterator* it = parts_->trie->CreateIterator(type);
  return it == nullptr ? nullptr : new ValueIterator(this, it);
}

DictionaryInterface::BFSIterator* SingleTrieStaticDictionary::CreateBFSKeyIterator(
    const BFSIteratorOptions& options) {
  if (!loaded_ || meta_.build_value_only) return nullptr;
  TrieInterface::BFSIterator* it = parts_->trie->CreateBFSIterator(ToTrieOptions(options));
  return it == nullptr ? nullptr : new BFSKeyIterator(this, it);
}

DictionaryInterface::BFSIterator* SingleTrieStaticDictionary::CreateBFSValueIterator(
    const BFSIteratorOptions& options) {
  if (!loaded_) return nullptr;
  TrieInterface::BFSIterator* it = parts_->trie->CreateBFSIterator(ToTrieOptions(options));
  return it == nullptr ? nullptr : new BFSValueIterator(this, it);
}

// The caller receives a new object that reads through this dictionary and needs it alive.
keyboard::decoder::LexiconInterface* SingleTrieStaticDictionary::CreateTraversableLexicon() {
  return loaded_ ? new TraversableLexiconImpl(this) : nullptr;
}

namespace {

// A byte position in the trie: node is the trie node an edge leads to, length the size of the
// edge's label, and offset the index of the last label byte consumed. The root has length 0.
struct PackedNode {
  uint32_t node;
  uint32_t length;
  uint32_t offset;
};

PackedNode Unpack(int64_t id) {
  const uint64_t u = static_cast<uint64_t>(id);
  return {static_cast<uint32_t>(u), static_cast<uint32_t>(u >> 32 & 0xffff),
          static_cast<uint32_t>(u >> 48)};
}

// Puts node in bits 0 to 31, length in bits 32 to 47 and offset in bits 48 to 63: node 7, length 3
// and offset 1 give 0x0001000300000007. Length and offset are cut to 16 bits, so longer labels
// must be kept out beforehand, as GetChildren does.
int64_t Pack(uint32_t node, uint32_t length, uint32_t offset) {
  return static_cast<int64_t>(uint64_t{node} | uint64_t{length & 0xffff} << 32 |
                              uint64_t{offset & 0xffff} << 48);
}

}  // namespace

// With length 0 the root can be neither inside an edge nor terminal. If the dictionary is not
// loaded, a default node is returned.
LexiconNode SingleTrieStaticDictionary::TraversableLexiconImpl::GetRoot() const {
  LexiconNode root;
  int node = 0;
  if (dictionary_->loaded_ && dictionary_->parts_->trie->GetRootNodeId(&node) && node >= 0) {
    root.id = Pack(static_cast<uint32_t>(node), 0, 0);
  }
  return root;
}

// The trie gives the text up to the end of the edge. If "hello" is reached by the edge "llo",
// offset 0 keeps 5 - 3 + 0 + 1 = 3 bytes, "hel"; offset 2 keeps 5 and cuts nothing. An empty root
// text gives 1 and is left alone.
std::string SingleTrieStaticDictionary::TraversableLexiconImpl::GetNodeString(
    const LexiconNode& node) const {
  const PackedNode p = Unpack(node.id);
  std::string text;
  if (!dictionary_->loaded_ || p.node > INT32_MAX ||
      !dictionary_->parts_->trie->GetNodeText(static_cast<int>(p.node), &text)) {
    return std::string();
  }
  // Inside an edge: only the bytes consumed so far.
  const int64_t keep = static_cast<int64_t>(text.size()) - p.length + p.offset + 1;
  if (keep >= 0 && keep < static_cast<int64_t>(text.size())) text.resize(keep);
  return text;
}

// Moves one byte at a time although a trie edge may hold several. Within an edge the sole child is
// the next byte of the same node; at its end the trie's own children follow, each entered at the
// first byte of its label. The list is cleared first, so a failure leaves it empty.
void SingleTrieStaticDictionary::TraversableLexiconImpl::GetChildren(
    const LexiconNode& node, std::vector<LexiconNode>* children) const {
  if (children == nullptr) return;
  children->clear();
  const PackedNode p = Unpack(node.id);
  if (!dictionary_->loaded_ || p.node > INT32_MAX) return;
  TrieInterface* trie = dictionary_->parts_->trie.get();
  if (p.offset + 1 < p.length) {
    std::string label;
    // A label whose size differs from the length in the id means that the id does not fit this
    // node, so no child is given.
    if (!trie->GetNodeLabel(static_cast<int>(p.node), &label) || label.size() != p.length) return;
    LexiconNode child;
    child.label = static_cast<uint8_t>(label[p.offset + 1]);
    child.id = Pack(p.node, p.length, p.offset + 1);
    children->push_back(child);
    return;
  }
  std::vector<std::string> labels;
  std::vector<uint32_t> nodes;
  if (!trie->GetChildren(static_cast<int>(p.node), &labels, &nodes) ||
      labels.size() != nodes.size()) {
    return;
  }
  for (size_t i = 0; i < labels.size(); ++i) {
    // An empty label has no first byte, and one longer than 0xffff would lose bits in the packed
    // length.
    if (labels[i].empty() || labels[i].size() > 0xffff) continue;
    LexiconNode child;
    child.label = static_cast<uint8_t>(labels[i][0]);
    child.id = Pack(nodes[i], labels[i].size(), 0);
    children->push_back(child);
  }
}

// A position is terminal only on the last byte of its edge, at a node that ends a key. The value
// node is the key's own when its run is empty, otherwise that of the first entry; further entries
// are not looked at.
bool SingleTrieStaticDictionary::TraversableLexiconImpl::TerminalNode(const LexiconNode& node,
                                                                      uint32_t* value_node) const {
  const PackedNode p = Unpack(node.id);
  int key = -1;
  uint32_t start, count;
  if (!dictionary_->loaded_ || p.node > INT32_MAX || p.offset + 1 != p.length ||
      !dictionary_->parts_->trie->GetNodeKeyId(static_cast<int>(p.node), &key) || key < 0 ||
      !dictionary_->KeyRange(static_cast<uint32_t>(key), &start, &count)) {
    return false;
  }
  if (count == 0) {
    *value_node = static_cast<uint32_t>(key);
    return true;
  }
  return start < dictionary_->meta_.entry_count && dictionary_->ValueNodeAt(start, value_node);
}

bool SingleTrieStaticDictionary::TraversableLexiconImpl::IsTerminal(
    const LexiconNode& node) const {
  uint32_t value_node;
  return TerminalNode(node, &value_node);
}

// Takes the first byte of the value data as an index into the quantizer and gives the level with
// its sign flipped. An empty record counts as index 0, and an index beyond the last level gives
// -0.0. On failure value stays untouched.
bool SingleTrieStaticDictionary::TraversableLexiconImpl::GetTerminalValue(
    const LexiconNode& node, float* value) const {
  uint32_t value_node;
  MemoryChunk record;
  if (value == nullptr || !TerminalNode(node, &value_node) ||
      !dictionary_->ValueDataOf(value_node, &record)) {
    return false;
  }
  const int b = record.size() == 0 ? 0 : static_cast<uint8_t>(record.data()[0]);
  *value = static_cast<uint32_t>(b) <= quantizer_.last_index() ? -quantizer_.Level(b) : -0.0f;
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
