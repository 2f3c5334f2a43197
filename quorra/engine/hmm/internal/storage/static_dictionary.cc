/*
 * Serves a dictionary held in two tries, one for keys and one for values, from a serialized image.
 * A key's node leads to a range of entries, an entry index leads to a value node, and the value
 * trie then gives the text and data, while payloads are stored per entry and fingerprints per
 * value. Loading fills a separate set of parts and installs it after the last check, and lookups
 * refuse until that has happened. Iterators wrap a trie iterator and read the tables through the
 * dictionary, so the dictionary must outlive them and must not be reloaded while they are in use.
 */
#include "quorra/engine/hmm/internal/storage/static_dictionary.h"

#include <cstring>
#include <utility>

#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/dictionary_image_util.h"
#include "quorra/engine/hmm/internal/storage/dictionary_iterator_base.h"
#include "quorra/engine/hmm/internal/storage/trie_factory.h"
#include "quorra/engine/lib/storage_persister.h"
#include "quorra/engine/lib/storage_stream.h"

namespace quorra {
namespace engine {
namespace hmm {

using dictionary_utils::HasKeyFlag;
using dictionary_utils::IsWellFormed;
using dictionary_utils::MakeEntryId;
using dictionary_utils::MakeKeyEntryId;
using dictionary_utils::NodeOf;
using dictionary_utils::OrdinalOf;
using dictionary_image::LoadTrie;
using dictionary_image::Pad8;
using dictionary_image::ReadU32;
using dictionary_image::WriteTrie;
using dictionary_image::WriteZeros;

namespace {

// Logs the message and returns it as the status, so the log and the caller see the same text.
util::Status LoadError(const char* message) {
  LOG(ERROR) << message;
  return util::InternalError(message);
}

// Registration happens while these constants are initialised, before any code here is called.
// Within one source file that runs from top to bottom, so the type is registered before its alias.
const auto kRegistration = DataModelRegisterer::Register(
    "StaticDictionary", "quorra/engine/hmm/internal/storage/static_dictionary",
    &DataModelRegisterer::Construct<StaticDictionary>);
const auto kAlias = DataModelRegisterer::RegisterAlias(
    "StaticDictionary", "quorra/engine/hmm/internal/storage/static_dictionary",
    "StaticDictionary");

}  // namespace

// Holds what a load produces. For a value-only image just the value trie and, if present, the
// fingerprints are filled; key_trie stays null, which is why the key-side methods test
// build_value_only before touching it.
struct StaticDictionary::Parts {
  std::unique_ptr<TrieInterface> key_trie;
  std::unique_ptr<TrieInterface> value_trie;
  // The u32 table, or the compact FlatVector's image.
  MemoryChunk node_table;
  // Used when compact, as the readable form of node_table. The raw chunk is kept as well, because
  // Save writes it back as it is.
  FlatVector<64> node_vector;
  MemoryChunk payload_table;
  // The compact index. A lists the ids of keys with several values and ends with the key count; B
  // holds the first entry of each such key and ends with entry_count. Keys 0 to 3 with 1, 3, 1 and
  // 1 values give A = 1, 4 and B = 1, 6.
  FlatVector<64> index_a;
  FlatVector<64> index_b;
  MemoryChunk fingerprint_table;
};

// Constructor and destructor are defined here, where Parts is a complete type; destroying the
// member that owns it needs the full definition.
StaticDictionary::StaticDictionary() = default;
StaticDictionary::~StaticDictionary() = default;

util::StatusOr<size_t> StaticDictionary::LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                             const std::string& /*params*/) {
  MetaData meta;
  uint32_t cursor = 0;
  uint8_t flags[5];
  // The reads run left to right and advance the cursor, so the order of these conditions is the
  // layout of the header. Save has to write the fields in the same order.
  if (!ReadLengthPrefixedString(chunk.data(), chunk.size(), &cursor, &meta.key_trie_type) ||
      !ReadLengthPrefixedString(chunk.data(), chunk.size(), &cursor, &meta.value_trie_type) ||
      !ReadFromBuffer(chunk, 4, &cursor, &meta.entry_count) ||
      !ReadFromBuffer(chunk, 4, &cursor, &meta.token_category) ||
      !ReadFromBuffer(chunk, 5, &cursor, flags) || Pad8(cursor) > chunk.size()) {
    return LoadError("[StaticDictionary] Failed to load the meta data.");
  }
  cursor = static_cast<uint32_t>(Pad8(cursor));
  // Any nonzero byte counts as true, and Save writes the flags back as 0 or 1. The two options do
  // not affect lookups here; they are kept so that a saved image carries them on.
  meta.has_fingerprint = flags[0] != 0;
  meta.compact = flags[1] != 0;
  meta.build_value_only = flags[2] != 0;
  meta.option_a = flags[3] != 0;
  meta.option_b = flags[4] != 0;

  auto parts = std::make_unique<Parts>();
  if (!meta.build_value_only) {
    if (!LoadTrie(chunk, meta.key_trie_type, &cursor, &parts->key_trie)) {
      return LoadError("[StaticDictionary] Failed to load the key trie.");
    }
    // The size is read as 64 bits and compared with the chunk before it is narrowed: a stored 2^32
    // + 8 would otherwise pass as 8. The entry count is widened before the multiplication for a
    // like reason, since 2^30 entries times 4 wraps to 0 in 32 bits.
    uint64_t n = 0;
    if (!ReadFromBuffer(chunk, 8, &cursor, &n) || n > chunk.size()) {
      return LoadError("[StaticDictionary] Failed to load the key value node chunk size.");
    }
    // The plain table holds a u32 for every entry.
    if ((!meta.compact && n != uint64_t{meta.entry_count} * 4) ||
        !ReadMemoryChunkAligned(chunk, static_cast<uint32_t>(n), 8, &cursor,
                                &parts->node_table) ||
        cursor > chunk.size()) {
      return LoadError("[StaticDictionary] Failed to load the key-value trie node table.");
    }
    // One payload byte per entry. The cursor is compared with the chunk size after the read too,
    // so a chunk that ends within the padding is refused.
    if (!ReadMemoryChunkAligned(chunk, meta.entry_count, 8, &cursor, &parts->payload_table) ||
        cursor > chunk.size()) {
      return LoadError("[StaticDictionary] Failed to load the key-value payload table.");
    }
    if (meta.compact) {
      const char* message = "[StaticDictionary] Failed to load key node id to key-value table mapping.";
      // The two vectors lie back to back, A first, with padding only after the second. Load
      // returns the bytes it used, 0 for failure, and that count is the only way to find where B
      // begins.
      for (FlatVector<64>* v : {&parts->index_a, &parts->index_b}) {
        if (cursor >= chunk.size()) return LoadError(message);
        const uint32_t n_read = v->Load(chunk.GetSubChunk(cursor, chunk.size() - cursor));
        if (n_read == 0) return LoadError(message);
        cursor += n_read;
      }
      if (Pad8(cursor) > chunk.size()) return LoadError(message);
      cursor = static_cast<uint32_t>(Pad8(cursor));
    }
  }
  if (!LoadTrie(chunk, meta.value_trie_type, &cursor, &parts->value_trie)) {
    return LoadError("[StaticDictionary] Failed to load the value trie.");
  }
  if (meta.has_fingerprint) {
    // The table has no stored size: it is two bytes per key of the value trie, so that trie has to
    // be loaded first.
    const uint64_t n = uint64_t{parts->value_trie->GetKeyCount()} * 2;
    if (n > chunk.size() ||
        !ReadMemoryChunkAligned(chunk, static_cast<uint32_t>(n), 8, &cursor,
                                &parts->fingerprint_table) ||
        cursor > chunk.size()) {
      return LoadError("[StaticDictionary] Failed to load the fingerprint table.");
    }
  }
  if (!meta.build_value_only && meta.compact) {
    // The node table as a vector of entry_count ids; the index of equal,
    // non-empty lengths: A ascending up to the key count, B ascending up to
    // entry_count, with at least one entry per key.
    FlatVector<64>& a = parts->index_a;
    FlatVector<64>& b = parts->index_b;
    // KeyRange depends on these conditions. The closing key count stops its search and bounds
    // valid ids, and it also means that a slot matching a real key has a slot after it to subtract
    // from.
    bool ok = parts->node_vector.Load(parts->node_table) != 0 &&
              parts->node_vector.size() == meta.entry_count && a.size() == b.size() &&
              a.size() > 0 && a.Get(a.size() - 1) == parts->key_trie->GetKeyCount() &&
              b.Get(b.size() - 1) == meta.entry_count;
    // B minus A is the number of entries beyond one per key that precede a slot. It must not
    // shrink, or KeyRange would compute a count below 1. A = 1, 4 with B = 1, 6 gives 0 and 2 and
    // passes; B = 1, 3 gives 0 and -1 and fails.
    int64_t previous_extra = 0;
    for (uint32_t i = 0; ok && i < a.size(); ++i) {
      const int64_t extra = int64_t{b.Get(i)} - a.Get(i);
      ok = extra >= previous_extra && (i == 0 || a.Get(i) > a.Get(i - 1));
      previous_extra = extra;
    }
    if (!ok) return LoadError("[StaticDictionary] Failed to load key node id to key-value table mapping.");
  }
  // Nothing in the object changes before this point, so a failed load leaves earlier contents in
  // place. The returned cursor is the number of bytes used, which may be less than the chunk
  // holds.
  meta_ = std::move(meta);
  parts_ = std::move(parts);
  loaded_ = true;
  return size_t{cursor};
}

size_t StaticDictionary::GetSerializedSize() {
  if (!loaded_) return 0;
  // Has to add up to what Save writes, section by section, with the same rounding. With MarisaTrie
  // as both type names the header is 4 + 10 + 4 + 10 + 4 + 4 + 5 = 41 bytes, padded to 48.
  uint64_t size =
      Pad8(4 + meta_.key_trie_type.size() + 4 + meta_.value_trie_type.size() + 4 + 4 + 5);
  if (!meta_.build_value_only) {
    size += Pad8(parts_->key_trie->GetSerializedSize()) + 8 + Pad8(parts_->node_table.size()) +
            Pad8(parts_->payload_table.size());
    if (meta_.compact) {
      size += Pad8(uint64_t{parts_->index_a.GetSerializedSize()} +
                   parts_->index_b.GetSerializedSize());
    }
  }
  size += Pad8(parts_->value_trie->GetSerializedSize());
  if (meta_.has_fingerprint) size += Pad8(parts_->fingerprint_table.size());
  return size;
}

// Writes the sections in the order in which LoadFromMemoryChunk reads them. It stops at the first
// failed write, and what was written before that stays in the persister.
bool StaticDictionary::Save(StoragePersisterInterface* persister) {
  if (!loaded_ || persister == nullptr) return false;
  std::string head;
  auto put = [&head](const void* bytes, size_t n) {
    head.append(static_cast<const char*>(bytes), n);
  };
  const uint32_t key_length = meta_.key_trie_type.size();
  const uint32_t value_length = meta_.value_trie_type.size();
  put(&key_length, 4);
  head += meta_.key_trie_type;
  put(&value_length, 4);
  head += meta_.value_trie_type;
  put(&meta_.entry_count, 4);
  put(&meta_.token_category, 4);
  const char flags[5] = {meta_.has_fingerprint, meta_.compact, meta_.build_value_only,
                         meta_.option_a, meta_.option_b};
  put(flags, 5);
  if (!WriteAligned(head.data(), head.size(), 8, persister)) return false;
  if (!meta_.build_value_only) {
    const uint64_t n = parts_->node_table.size();
    if (!WriteTrie(parts_->key_trie.get(), persister) || !persister->Write(&n, 8) ||
        !WriteMemoryChunkAligned(parts_->node_table, 8, persister) ||
        !WriteMemoryChunkAligned(parts_->payload_table, 8, persister)) {
      return false;
    }
    if (meta_.compact) {
      // The padding follows from the joint length, as the vectors are not aligned one by one: 13
      // and 14 bytes make 27 and are followed by 5 zeros.
      const uint64_t both =
          uint64_t{parts_->index_a.GetSerializedSize()} + parts_->index_b.GetSerializedSize();
      if (!parts_->index_a.Write(persister) || !parts_->index_b.Write(persister) ||
          !WriteZeros(PaddingOf(both, 8), persister)) {
        return false;
      }
    }
  }
  if (!WriteTrie(parts_->value_trie.get(), persister)) return false;
  return !meta_.has_fingerprint ||
         WriteMemoryChunkAligned(parts_->fingerprint_table, 8, persister);
}

// Finds the entries of a key as a start and a count. The range is not compared with entry_count
// here; EntryIndexOf and the Sync methods do that before using it.
bool StaticDictionary::KeyRange(uint32_t node, uint32_t* start, uint32_t* count,
                                MemoryChunk* scratch) const {
  if (!loaded_ || meta_.build_value_only) return false;
  if (!meta_.compact) {
    // In the plain form the key's own record in the trie packs start and count into one u32. A
    // caller that visits many keys passes scratch, so one buffer serves them all.
    MemoryChunk local;
    MemoryChunk* value = scratch != nullptr ? scratch : &local;
    uint32_t word;
    if (node > INT32_MAX || !parts_->key_trie->GetValue(static_cast<int>(node), 0, value) ||
        !ReadU32(*value, 0, &word)) {
      return false;
    }
    *start = dictionary_utils::RangeStartOf(word);
    *count = dictionary_utils::RangeCountOf(word);
    return true;
  }
  const FlatVector<64>& a = parts_->index_a;
  const FlatVector<64>& b = parts_->index_b;
  if (node >= a.Get(a.size() - 1)) return false;  // not a key id
  // Keys before the first one with several values have one entry each, so the entry index equals
  // the key id. When no key has several values, A holds just the key count and all ids end here.
  if (node < a.Get(0)) {
    *start = node;
    *count = 1;
    return true;
  }
  // Searches for the first slot whose A is not below the node. The check above guarantees that
  // such a slot exists.
  uint32_t lo = 0;
  uint32_t hi = a.size() - 1;  // a[hi] is the key count, above every id
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (a.Get(mid) >= node) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  // With A = 1, 4 and B = 1, 6, key 1 matches slot 0: it starts at 1 and has 2 - 0 + 1 = 3
  // entries. Key 2 lands on slot 1 without matching, so its one entry is at 2 + 2 = 4.
  const int64_t extra = int64_t{b.Get(lo)} - a.Get(lo);
  if (a.Get(lo) == node) {
    const int64_t next_extra = int64_t{b.Get(lo + 1)} - a.Get(lo + 1);
    *start = b.Get(lo);
    *count = static_cast<uint32_t>(next_extra - extra + 1);
  } else {
    *start = static_cast<uint32_t>(node + extra);
    *count = 1;
  }
  return true;
}

// Entry index to value node. In the plain form the table was checked at load to hold four bytes
// per entry, so the bound on entry_index covers the read as well.
bool StaticDictionary::ValueNodeAt(uint32_t entry_index, uint32_t* value_node) const {
  if (!loaded_ || meta_.build_value_only || entry_index >= meta_.entry_count) return false;
  if (meta_.compact) return parts_->node_vector.Get(entry_index, value_node);
  return ReadU32(parts_->node_table, entry_index * 4, value_node);
}

// Accepts key ids only and adds the ordinal to the start of the key's range. For a range starting
// at 1 with 3 entries, ordinal 2 gives index 3 and ordinal 3 is refused.
bool StaticDictionary::EntryIndexOf(DictionaryEntryId id, uint32_t* entry_index) const {
  uint32_t start;
  uint32_t count;
  if (!IsWellFormed(id) || !HasKeyFlag(id) || !KeyRange(NodeOf(id), &start, &count) ||
      OrdinalOf(id) >= count) {
    return false;
  }
  // Added in 64 bits, so a start near the top of the 32-bit range cannot wrap round to a small
  // index.
  const uint64_t index = uint64_t{start} + OrdinalOf(id);
  if (index >= meta_.entry_count) return false;
  *entry_index = static_cast<uint32_t>(index);
  return true;
}

// Lets value data and fingerprints be asked for with either kind of id. A value id already carries
// its node, which is returned without a range check; the lookup that follows has to deal with an
// unknown node.
bool StaticDictionary::ValueNodeOf(DictionaryEntryId id, uint32_t* value_node) const {
  if (!loaded_ || !IsWellFormed(id)) return false;
  if (!HasKeyFlag(id)) {
    *value_node = NodeOf(id);
    return true;
  }
  uint32_t index;
  return EntryIndexOf(id, &index) && ValueNodeAt(index, value_node);
}

// Reads parts_ without testing loaded_, so callers must have done that: GetPayload checks it
// first, and iterators are created only on a loaded dictionary. A chunk that already has one byte
// is reused without resizing.
bool StaticDictionary::PayloadAt(uint32_t entry_index, MemoryChunk* payload) const {
  if (payload == nullptr || entry_index >= parts_->payload_table.size()) return false;
  if (payload->size() != 1 && !payload->Resize(1)) return false;
  char* out = payload->mutable_data();
  if (out == nullptr) return false;
  *out = parts_->payload_table.data()[entry_index];
  return true;
}

bool StaticDictionary::FingerprintOf(uint32_t value_node, uint16_t* fingerprint) const {
  if (!loaded_ || !meta_.has_fingerprint || fingerprint == nullptr ||
      value_node >= parts_->value_trie->GetKeyCount() ||
      uint64_t{value_node} * 2 + 2 > parts_->fingerprint_table.size()) {
    return false;
  }
  // Node 3 has its fingerprint in bytes 6 and 7. Copying the bytes avoids reading a uint16_t
  // through a pointer that may not be aligned for it.
  std::memcpy(fingerprint, parts_->fingerprint_table.data() + uint64_t{value_node} * 2, 2);
  return true;
}

bool StaticDictionary::GetKey(DictionaryEntryId id, std::string* key) {
  if (!loaded_ || meta_.build_value_only || !IsWellFormed(id) || !HasKeyFlag(id) ||
      NodeOf(id) > INT32_MAX) {
    return false;
  }
  return parts_->key_trie->GetKey(static_cast<int>(NodeOf(id)), key);
}

// The text of a value is a key of the value trie, so it is recovered from the node by GetKey. The
// bound comes first because the trie takes an int.
bool StaticDictionary::GetValue(DictionaryEntryId id, std::string* value) {
  uint32_t node;
  return ValueNodeOf(id, &node) && node <= INT32_MAX &&
         parts_->value_trie->GetKey(static_cast<int>(node), value);
}

// Payloads belong to a key-value pair, so a value id fails here in EntryIndexOf, which wants the
// key flag.
bool StaticDictionary::GetPayload(DictionaryEntryId id, MemoryChunk* payload) {
  uint32_t index;
  return loaded_ && EntryIndexOf(id, &index) && PayloadAt(index, payload);
}

bool StaticDictionary::GetValueData(DictionaryEntryId id, MemoryChunk* data) {
  uint32_t node;
  return ValueNodeOf(id, &node) && node <= INT32_MAX &&
         parts_->value_trie->GetValue(static_cast<int>(node), 0, data);
}

bool StaticDictionary::GetFingerprint(DictionaryEntryId id, uint16_t* fingerprint) {
  uint32_t node;
  return ValueNodeOf(id, &node) && FingerprintOf(node, fingerprint);
}

// Key iterators step through the entries of every key the trie iterator
// passes, skipping keys whose range does not lie inside the table.
class StaticDictionary::KeyIterator : public ForwardingIterator {
 public:
  KeyIterator(StaticDictionary* dictionary, TrieInterface::Iterator* it)
      : ForwardingIterator(it), dictionary_(dictionary) {}

  bool GetKey(std::string* key) override { return it_->GetKey(key); }
  bool GetValue(std::string* value) override {
    uint32_t node;
    return ValueNode(&node) && node <= INT32_MAX &&
           dictionary_->parts_->value_trie->GetKey(static_cast<int>(node), value);
  }
  bool GetPayload(MemoryChunk* payload) override {
    return !it_->IsEnd() && dictionary_->PayloadAt(start_ + ordinal_, payload);
  }
  bool GetValueData(MemoryChunk* data) override {
    uint32_t node;
    return ValueNode(&node) && node <= INT32_MAX &&
           dictionary_->parts_->value_trie->GetValue(static_cast<int>(node), 0, data);
  }
  // The id combines the key's node with the ordinal, so passing it to the dictionary's own getters
  // leads back to the entry the iterator stands on.
  bool GetEntryId(DictionaryEntryId* id) override {
    int node;
    if (it_->IsEnd() || !it_->GetNodeId(&node)) return false;
    *id = MakeKeyEntryId(static_cast<uint32_t>(node), ordinal_);
    return true;
  }
  bool GetFingerprint(uint16_t* fingerprint) override {
    uint32_t node;
    return ValueNode(&node) && dictionary_->FingerprintOf(node, fingerprint);
  }
  // Moves within the key's range first and advances the trie when it is used up. A key with 3
  // entries is visited at ordinals 0, 1 and 2, and the third call leaves it.
  void Next() override {
    if (it_->IsEnd()) return;
    if (++ordinal_ < count_) return;
    ForwardingIterator::Next();
  }
  void Reset() override {
    it_->Reset();
    start_ = count_ = ordinal_ = 0;
  }

 protected:
  // Starts with the key the trie iterator stands on and moves on only if that one is unusable. The
  // members are set after the range has passed the check, so start_ + ordinal_ stays inside the
  // table; at the end all three remain 0.
  void Sync() override {
    start_ = count_ = ordinal_ = 0;
    while (!it_->IsEnd()) {
      int node;
      uint32_t start;
      uint32_t count;
      if (it_->GetNodeId(&node) && node >= 0 &&
          dictionary_->KeyRange(static_cast<uint32_t>(node), &start, &count, &record_) &&
          count > 0 &&
          uint64_t{start} + count <= dictionary_->meta_.entry_count) {
        start_ = start;
        count_ = count;
        return;
      }
      it_->Next();
    }
  }

 private:
  // The end test matters: past the last key start_ and ordinal_ are 0, which would otherwise read
  // as the first entry of the table.
  bool ValueNode(uint32_t* node) {
    return !it_->IsEnd() && dictionary_->ValueNodeAt(start_ + ordinal_, node);
  }

  StaticDictionary* dictionary_;
  MemoryChunk record_;  // the last key's record, reused
  uint32_t start_ = 0;
  uint32_t count_ = 0;
  uint32_t ordinal_ = 0;
};

// Walks the value trie itself, whose keys are the values, so it needs no entry ranges and also
// works on a value-only dictionary. Keys and payloads belong to pairs and are refused.
class StaticDictionary::ValueIterator : public ForwardingIterator {
 public:
  ValueIterator(StaticDictionary* dictionary, TrieInterface::Iterator* it)
      : ForwardingIterator(it), dictionary_(dictionary) {}

  bool GetKey(std::string* /*key*/) override { return false; }
  bool GetValue(std::string* value) override { return !it_->IsEnd() && it_->GetKey(value); }
  bool GetPayload(MemoryChunk* /*payload*/) override { return false; }
  bool GetValueData(MemoryChunk* data) override { return !it_->IsEnd() && it_->GetValue(data); }
  bool GetEntryId(DictionaryEntryId* id) override {
    int node;
    if (it_->IsEnd() || !it_->GetNodeId(&node)) return false;
    *id = MakeEntryId(static_cast<uint32_t>(node), 0);
    return true;
  }
  bool GetFingerprint(uint16_t* fingerprint) override {
    uint32_t node;
    return NodeId(&node) && dictionary_->FingerprintOf(node, fingerprint);
  }

 private:
  StaticDictionary* dictionary_;
};

// The breadth-first counterpart of KeyIterator, with IsDone as its end test. The entries of one
// key still come out one after another before the trie iterator moves.
class StaticDictionary::BFSKeyIterator : public ForwardingBFSIterator {
 public:
  BFSKeyIterator(StaticDictionary* dictionary, TrieInterface::BFSIterator* it)
      : ForwardingBFSIterator(it), dictionary_(dictionary) {}

  bool GetValue(std::string* value) override {
    uint32_t node;
    return ValueNode(&node) && node <= INT32_MAX &&
           dictionary_->parts_->value_trie->GetKey(static_cast<int>(node), value);
  }
  bool GetPayload(MemoryChunk* payload) override {
    return !it_->IsDone() && dictionary_->PayloadAt(start_ + ordinal_, payload);
  }
  bool GetValueData(MemoryChunk* data) override {
    uint32_t node;
    return ValueNode(&node) && node <= INT32_MAX &&
           dictionary_->parts_->value_trie->GetValue(static_cast<int>(node), 0, data);
  }
  bool GetEntryId(DictionaryEntryId* id) override {
    uint32_t node;
    if (!NodeId(&node)) return false;
    *id = MakeKeyEntryId(node, ordinal_);
    return true;
  }
  bool GetFingerprint(uint16_t* fingerprint) override {
    uint32_t node;
    return ValueNode(&node) && dictionary_->FingerprintOf(node, fingerprint);
  }
  void Next() override {
    if (it_->IsDone()) return;
    if (++ordinal_ < count_) return;
    ForwardingBFSIterator::Next();
  }

 protected:
  // Skips keys without a usable range, as KeyIterator does, by stepping the trie iterator
  // directly. The sum is taken in 64 bits so that an oversized start cannot wrap and pass.
  void Sync() override {
    start_ = count_ = ordinal_ = 0;
    while (!it_->IsDone()) {
      uint32_t node;
      uint32_t start;
      uint32_t count;
      if (NodeId(&node) && dictionary_->KeyRange(node, &start, &count, &record_) && count > 0 &&
          uint64_t{start} + count <= dictionary_->meta_.entry_count) {
        start_ = start;
        count_ = count;
        return;
      }
      it_->Next();
    }
  }

 private:
  bool ValueNode(uint32_t* node) {
    return !it_->IsDone() && dictionary_->ValueNodeAt(start_ + ordinal_, node);
  }

  StaticDictionary* dictionary_;
  MemoryChunk record_;  // the last key's record, reused
  uint32_t start_ = 0;
  uint32_t count_ = 0;
  uint32_t ordinal_ = 0;
};

class StaticDictionary::BFSValueIterator : public ForwardingBFSIterator {
 public:
  BFSValueIterator(StaticDictionary* dictionary, TrieInterface::BFSIterator* it)
      : ForwardingBFSIterator(it), dictionary_(dictionary) {}

  bool GetValue(std::string* value) override { return !it_->IsDone() && it_->GetKey(value); }
  bool GetPayload(MemoryChunk* /*payload*/) override { return false; }
  bool GetValueData(MemoryChunk* data) override { return !it_->IsDone() && it_->GetValue(data); }
  // A value is not tied to one key, so the id has no key flag and ordinal 0. ValueNodeOf reads the
  // node straight back from it.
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

 private:
  StaticDictionary* dictionary_;
};

// Returns null when nothing is loaded, for a value-only dictionary, for a type other than 0 or 1,
// or when the trie offers no such iterator. Otherwise the iterator is newly allocated and the
// caller has to release it.
DictionaryInterface::Iterator* StaticDictionary::CreateKeyIterator(int type) {
  if (!loaded_ || meta_.build_value_only || (type != 0 && type != 1)) return nullptr;
  TrieInterface::Iterator* it = parts_->key_trie->CreateIterator(type);
  return it == nullptr ? nullptr : new KeyIterator(this, it);
}

DictionaryInterface::Iterator* StaticDictionary::CreateValueIterator(int type) {
  if (!loaded_ || (type != 0 && type != 1)) return nullptr;
  TrieInterface::Iterator* it = parts_->value_trie->CreateIterator(type);
  return it == nullptr ? nullptr : new ValueIterator(this, it);
}

DictionaryInterface::BFSIterator* StaticDictionary::CreateBFSKeyIterator(
    const BFSIteratorOptions& options) {
  if (!loaded_ || meta_.build_value_only) return nullptr;
  TrieInterface::BFSIterator* it = parts_->key_trie->CreateBFSIterator(ToTrieOptions(options));
  return it == nullptr ? nullptr : new BFSKeyIterator(this, it);
}

// Unlike the key version this does not test build_value_only, since the value trie is present in
// both kinds of image.
DictionaryInterface::BFSIterator* StaticDictionary::CreateBFSValueIterator(
    const BFSIteratorOptions& options) {
  if (!loaded_) return nullptr;
  TrieInterface::BFSIterator* it = parts_->value_trie->CreateBFSIterator(ToTrieOptions(options));
  return it == nullptr ? nullptr : new BFSValueIterator(this, it);
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
