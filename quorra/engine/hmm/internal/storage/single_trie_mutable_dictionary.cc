/*
 * Stores links between key strings and value strings in one trie, so that a link can be reached
 * from either end. A string's trie value holds a range of slots in a range table, and each slot
 * gives the offset of a record that names both nodes ahead of the payload. A link between
 * different strings has one record and a slot in both ranges; a link from a string to itself has
 * one slot. Because records name nodes by id, the editor's inserts pass a callback that rewrites
 * records when the trie moves a node. Nothing can be read or edited until InitEmpty or a load
 * succeeds.
 */
#include "quorra/engine/hmm/internal/storage/single_trie_mutable_dictionary.h"

#include <cstring>
#include <utility>

#include "base/callback.h"
#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/da_trie.h"
#include "quorra/engine/hmm/internal/storage/dictionary_build_options.h"
#include "quorra/engine/hmm/internal/storage/dictionary_image_util.h"
#include "quorra/engine/hmm/internal/storage/dictionary_iterator_base.h"
#include "quorra/engine/hmm/internal/storage/fixed_phrase_table.h"
#include "quorra/engine/hmm/internal/storage/range_table.h"
#include "quorra/engine/hmm/internal/storage/variable_value_length_trie.h"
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
using dictionary_utils::MakeRangeWord;
using dictionary_utils::NodeOf;
using dictionary_utils::OrdinalOf;
using dictionary_utils::RangeCountOf;
using dictionary_utils::RangeStartOf;

namespace {

constexpr char kHeader[] = "quorra/engine/hmm/internal/storage/single_trie_mutable_dictionary";
constexpr int32_t kMaxPayload = 1 << 16;
// Limits a node's whole range, so links in which the string is the value count towards it as well
// as those in which it is the key.
constexpr uint32_t kMaxLinks = dictionary_utils::kMaxValuesPerKey;

util::Status LoadError(const char* message) {
  LOG(ERROR) << message;
  return util::InternalError(message);
}

// Checks that the trie's values have the width that Parts reads. A DATrie passes only with 4-byte
// values, so a dictionary with fingerprints needs another trie type. Trie types not named here
// pass, and TrieValue still compares the size on each read.
bool ValueSizeMatches(TrieInterface* trie, uint32_t size) {
  if (auto* vvlt = dynamic_cast<VariableValueLengthTrie*>(trie)) {
    // The cast gives null for a table of another type, which counts as a mismatch because only a
    // fixed table has one record size to compare.
    auto* table = dynamic_cast<FixedPhraseTable*>(vvlt->table());
    return table != nullptr && table->record_size() == size;
  }
  if (dynamic_cast<DATrie*>(trie) != nullptr) return size == 4;
  return true;
}

bool WriteName(const std::string& name, StoragePersisterInterface* persister) {
  return WriteLengthPrefixedString(name.data(), name.size(), 8, persister);
}

// Registration happens as a side effect of initializing this constant; its value is not read here.
const auto kRegistration = DataModelRegisterer::Register(
    "SingleTrieMutableDictionary", kHeader,
    &DataModelRegisterer::Construct<SingleTrieMutableDictionary>);
const auto kAlias = DataModelRegisterer::RegisterAlias("SingleTrieMutableDictionary", kHeader,
                                                       "SingleTrieMutableDictionary");

}  // namespace

// The loaded state of a dictionary. InitEmpty and Load fill a separate instance and move it into
// parts_ only after the last check, so a failure leaves the earlier state in place.
struct SingleTrieMutableDictionary::Parts {
  std::unique_ptr<TrieInterface> trie;
  RangeTable ranges;
  std::unique_ptr<PhraseTableInterface> table;  // {u32 key node, u32 value node, payload}
  uint32_t payload_size = 0;
  // 4 bytes hold the range word alone; 6 bytes add a 2-byte fingerprint at offset 4.
  uint32_t value_size = 4;
  bool key_fingerprint = false;
  bool value_fingerprint = false;

  // Node ids are unsigned in records and entry ids but the trie takes an int, so larger ids are
  // refused before the cast. The size check lets callers copy from fixed offsets.
  bool TrieValue(uint32_t node, MemoryChunk* value) const {
    return node <= INT32_MAX && trie->GetValue(static_cast<int>(node), 0, value) &&
           value->size() == value_size;
  }
  // Splits the node's word into its first slot and number of slots. The outputs are written only
  // on success, so a caller that ignores a false result must initialize them, as AddSlot does.
  bool Range(uint32_t node, uint32_t* start, uint32_t* count) const {
    MemoryChunk value;
    uint32_t word;
    if (!TrieValue(node, &value) || !ReadU32(value, 0, &word)) return false;
    *start = RangeStartOf(word);
    *count = RangeCountOf(word);
    return true;
  }
  // Turns an ordinal within a node's range into a record offset. With a range that starts at 40
  // and has 3 slots, ordinal 2 reads slot 42 and ordinal 3 fails. A negative slot value fails too,
  // since offsets are unsigned from here on.
  bool Slot(uint32_t node, uint32_t ordinal, uint32_t* offset) {
    uint32_t start, count;
    int v;
    if (!Range(node, &start, &count) || ordinal >= count ||
        !ranges.Get(static_cast<int>(start + ordinal), &v) || v < 0) {
      return false;
    }
    *offset = static_cast<uint32_t>(v);
    return true;
  }
  // Reads the two node ids and, if asked, points payload at the bytes after them. That pointer
  // leads into the data returned by the table and is not a copy. With a payload of 12 bytes, a
  // record of any size but 20 is refused.
  bool Record(uint32_t offset, uint32_t* key_node, uint32_t* value_node, const char** payload) {
    const char* data;
    int size;
    if (!table->Get(offset, &data, &size) || size != static_cast<int>(payload_size + 8)) {
      return false;
    }
    std::memcpy(key_node, data, 4);
    std::memcpy(value_node, data + 4, 4);
    if (payload != nullptr) *payload = data + 8;
    return true;
  }
  // The record of the link (key, value) in the key's range, and its slot.
  bool FindLink(uint32_t key_node, uint32_t value_node, uint32_t* offset, uint32_t* position) {
    uint32_t start, count;
    if (!Range(key_node, &start, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t o, k, v;
      // The range mixes both roles, so both ids are compared. When looking for the link from 5 to
      // 9, the record {9, 5} also lies in node 5's range and must be passed over.
      if (Slot(key_node, i, &o) && Record(o, &k, &v, nullptr) && k == key_node &&
          v == value_node) {
        *offset = o;
        if (position != nullptr) *position = i;
        return true;
      }
    }
    return false;
  }
  // The slot of a record offset in a node's range.
  bool SlotOf(uint32_t node, uint32_t offset, uint32_t* position) {
    uint32_t start, count;
    if (!Range(node, &start, &count)) return false;
    // The same record sits at unrelated ordinals in the ranges of its two nodes, so a position
    // found for one side can't be reused for the other; the shared offset is what identifies it.
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t o;
      if (Slot(node, i, &o) && o == offset) {
        *position = i;
        return true;
      }
    }
    return false;
  }
  // Resizes the chunk only when its size differs, so a chunk that already fits is written in
  // place. With a payload size of 0 the call succeeds and leaves an empty chunk.
  bool CopyPayload(const char* payload, MemoryChunk* out) const {
    if (out == nullptr || (out->size() != payload_size && !out->Resize(payload_size))) return false;
    if (payload_size > 0) std::memcpy(out->mutable_data(), payload, payload_size);
    return true;
  }
};

// Defined here, where Parts is a complete type, because destroying parts_ needs its full
// definition.
SingleTrieMutableDictionary::SingleTrieMutableDictionary() = default;
SingleTrieMutableDictionary::~SingleTrieMutableDictionary() = default;

// Takes ownership of the trie even when it returns false, in which case the trie is destroyed. Any
// state loaded before is replaced only on success.
bool SingleTrieMutableDictionary::InitEmpty(std::unique_ptr<TrieInterface> trie,
                                            const proto::MutableDictionaryMetaData& meta) {
  // The size is signed in the metadata, so a negative one must be stopped before it is stored as
  // unsigned. The upper limit also keeps payload size plus 8 far from overflow.
  if (trie == nullptr || meta.payload_size() < 0 || meta.payload_size() > kMaxPayload) {
    return false;
  }
  auto parts = std::make_unique<Parts>();
  parts->trie = std::move(trie);
  parts->payload_size = meta.payload_size();
  parts->key_fingerprint = meta.key_fingerprint();
  parts->value_fingerprint = meta.value_fingerprint();
  // Keys and values share one trie, so either flag widens the value of every node to 6 bytes,
  // whatever role its string plays.
  parts->value_size = parts->key_fingerprint || parts->value_fingerprint ? 6 : 4;
  parts->table = std::make_unique<FixedPhraseTable>(parts->payload_size + 8);
  if (!parts->ranges.Init() || !parts->table->Init() ||
      !ValueSizeMatches(parts->trie.get(), parts->value_size)) {
    return false;
  }
  meta_ = meta;
  // The caller's metadata may carry a count, but the new range table holds no links yet.
  meta_.set_entry_count(0);
  parts_ = std::move(parts);
  loaded_ = true;
  return true;
}

// Reads the chunk as layout 3, the form that Save writes. The result is the number of bytes used,
// padding included, so a caller can go on reading after it.
util::StatusOr<size_t> SingleTrieMutableDictionary::LoadFromMemoryChunk(
    const MemoryChunk& chunk, const std::string& /*params*/) {
  uint32_t consumed = 0;
  util::Status status = Load(chunk, 3, &consumed);
  if (!status.ok()) return status;
  return size_t{consumed};
}

// Returns 0 on failure. A successful load has consumed at least the metadata, so 0 can't be
// mistaken for success.
size_t SingleTrieMutableDictionary::LoadWithOptions(const MemoryChunk& chunk,
                                                    const LoadVersion& version) {
  uint32_t consumed = 0;
  return Load(chunk, version.version, &consumed).ok() ? consumed : 0;
}

// Reads the metadata, the trie, the range table and the phrase table in that order, with names
// ahead of the trie and the phrase table. Sections are padded to 8 bytes, and the cursor must step
// over the padding to find the next one. Both the dictionary and consumed are changed only at the
// end.
util::Status SingleTrieMutableDictionary::Load(const MemoryChunk& chunk, uint32_t version,
                                               uint32_t* consumed) {
  proto::MutableDictionaryMetaData meta;
  uint32_t cursor = 0;
  const char* meta_message = version < 3
                                 ? "[SingleTrieMutableDictionary] Failed to read in the meta data."
                                 : "[SingleTrieMutableDictionary] Failed to read in the meta_data.";
  if (version < 3) {
    // Layouts below 3 start with six plain words, 24 bytes in all, which is already a multiple of
    // 8 and needs no padding. Word 0 is read but not used, and the token category, which has no
    // word here, becomes 0.
    uint32_t words[6];
    if (!ReadFromBuffer(chunk, sizeof(words), &cursor, words)) {
      LOG(ERROR) << "Failed to load meta data for user dictionary.";
      return LoadError(meta_message);
    }
    meta.set_payload_size(static_cast<int32_t>(words[1]));
    meta.set_value_data_size(static_cast<int32_t>(words[2]));
    meta.set_key_fingerprint(words[3] != 0);
    meta.set_value_fingerprint(words[4] != 0);
    meta.set_entry_count(static_cast<int32_t>(words[5]));
    meta.set_token_category(0);
  } else {
    // From layout 3 on, the metadata is a serialized message behind a length prefix, padded to 8
    // bytes.
    std::string bytes;
    if (!ReadLengthPrefixedStringAligned(chunk, 8, &cursor, &bytes) || cursor > chunk.size() ||
        !meta.ParseFromString(bytes)) {
      return LoadError(meta_message);
    }
  }
  // The plain words were cast to signed, so a payload size or entry count of 0x80000000 or more
  // shows up as negative and is refused here.
  if (meta.payload_size() < 0 || meta.payload_size() > kMaxPayload || meta.entry_count() < 0) {
    return LoadError(meta_message);
  }
  auto parts = std::make_unique<Parts>();
  parts->payload_size = meta.payload_size();
  parts->key_fingerprint = meta.key_fingerprint();
  parts->value_fingerprint = meta.value_fingerprint();
  parts->value_size = parts->key_fingerprint || parts->value_fingerprint ? 6 : 4;
  std::string name;
  // The name has to be read first because LoadTrie uses it to load the trie. The value size must
  // be known by now, as the trie is checked against it.
  if (!ReadClassName(chunk, 8, &cursor, &name) || !LoadTrie(chunk, name, &cursor, &parts->trie) ||
      !ValueSizeMatches(parts->trie.get(), parts->value_size)) {
    return LoadError("[SingleTrieMutableDictionary] Failed to load the trie.");
  }
  // A load result of 0 means failure. The cursor is tested first so that the subtraction leaves at
  // least one byte, and the padded size is tested because the cursor moves by that amount: 13
  // bytes used with 14 left would still fail, since 16 are needed.
  uint32_t n = 0;
  if (cursor >= chunk.size() ||
      (n = parts->ranges.Load(chunk.GetSubChunk(cursor, chunk.size() - cursor))) == 0 ||
      Pad8(n) > chunk.size() - cursor) {
    return LoadError("[SingleTrieMutableDictionary] Failed to load the range table.");
  }
  cursor += static_cast<uint32_t>(Pad8(n));
  const char* table_message = "[SingleTrieMutableDictionary] Failed to load the phrase table.";
  if (!ReadClassName(chunk, 8, &cursor, &name) || cursor >= chunk.size()) {
    return LoadError(table_message);
  }
  parts->table.reset(CreatePhraseTable(name));
  // Only a fixed table has a record size to compare with the payload size. A null table also gives
  // null here, so it ends in the same error.
  auto* fixed = dynamic_cast<FixedPhraseTable*>(parts->table.get());
  if (fixed == nullptr ||
      (n = parts->table->Load(chunk.GetSubChunk(cursor, chunk.size() - cursor))) == 0 ||
      Pad8(n) > chunk.size() - cursor || fixed->record_size() != parts->payload_size + 8) {
    return LoadError(table_message);
  }
  cursor += static_cast<uint32_t>(Pad8(n));
  // All checks have passed, so the new state replaces the old one. The previous Parts is destroyed
  // here, along with its trie and tables.
  meta_ = std::move(meta);
  parts_ = std::move(parts);
  loaded_ = true;
  *consumed = cursor;
  return util::Status::OK();
}

// Adds up the same padded sections that Save writes, in the same order. The 4 is the length
// prefix: a name of 10 bytes takes 14, padded to 16. Only the metadata differs by version, with 24
// bytes for the six plain words of the older layouts.
size_t SingleTrieMutableDictionary::GetSerializedSizeByVersion(uint32_t version) {
  if (!loaded_) return 0;
  Parts& p = *parts_;
  return (version < 3 ? 24 : Pad8(4 + meta_.ByteSizeLong())) +
         Pad8(4 + p.trie->GetTypeName().size()) + Pad8(p.trie->GetSerializedSize()) +
         Pad8(p.ranges.GetSerializedSize()) + Pad8(4 + p.table->GetTypeName().size()) +
         Pad8(p.table->GetSerializedSize());
}

// Writes layout 3 whatever layout was loaded. The chain stops at the first failed write, and what
// was written before it stays in the output.
bool SingleTrieMutableDictionary::Save(StoragePersisterInterface* persister) {
  if (!loaded_ || persister == nullptr) return false;
  Parts& p = *parts_;
  const std::string meta = meta_.SerializeAsString();
  return WriteLengthPrefixedString(meta.data(), meta.size(), 8, persister) &&
         WriteName(p.trie->GetTypeName(), persister) && WriteTrie(p.trie.get(), persister) &&
         p.ranges.Write(persister) &&
         WriteZeros(PaddingOf(p.ranges.GetSerializedSize(), 8), persister) &&
         WriteName(p.table->GetTypeName(), persister) && p.table->Write(persister) &&
         WriteZeros(PaddingOf(p.table->GetSerializedSize(), 8), persister);
}

// Counts links, not strings: a key linked to three values adds 3.
uint32_t SingleTrieMutableDictionary::GetEntryCount() {
  return loaded_ ? static_cast<uint32_t>(meta_.entry_count()) : 0;
}
int32_t SingleTrieMutableDictionary::GetTokenCategory() {
  return loaded_ ? meta_.token_category() : 0;
}
int32_t SingleTrieMutableDictionary::GetPayloadSize() {
  return loaded_ ? meta_.payload_size() : 0;
}

// An id names a node on one side of a link. With the key flag the node is the key itself and the
// ordinal plays no part; without it the node is the value, and the key comes from the record in
// the slot given by the ordinal.
bool SingleTrieMutableDictionary::GetKey(DictionaryEntryId id, std::string* key) {
  if (!loaded_ || !IsWellFormed(id) || key == nullptr) return false;
  uint32_t node = NodeOf(id);
  if (!HasKeyFlag(id)) {
    // Record overwrites node with the key's node, after Slot has already used the old one.
    uint32_t offset, value_node;
    if (!parts_->Slot(node, OrdinalOf(id), &offset) ||
        !parts_->Record(offset, &node, &value_node, nullptr)) {
      return false;
    }
  }
  return node <= INT32_MAX && parts_->trie->GetKey(static_cast<int>(node), key);
}

// The mirror of GetKey: an id with the key flag goes through the record to reach the value, and an
// id without it names the value's node directly.
bool SingleTrieMutableDictionary::GetValue(DictionaryEntryId id, std::string* value) {
  if (!loaded_ || !IsWellFormed(id) || value == nullptr) return false;
  uint32_t node = NodeOf(id);
  if (HasKeyFlag(id)) {
    // Slot needs the key's node, and Record then replaces it with the value's node, which the code
    // below looks up.
    uint32_t offset, key_node;
    if (!parts_->Slot(node, OrdinalOf(id), &offset) ||
        !parts_->Record(offset, &key_node, &node, nullptr)) {
      LOG(ERROR) << "Failed to get value node ID.";
      return false;
    }
    if (node > INT32_MAX || !parts_->trie->GetKey(static_cast<int>(node), value)) {
      LOG(ERROR) << "Failed to get value by " << node;
      return false;
    }
    return true;
  }
  return node <= INT32_MAX && parts_->trie->GetKey(static_cast<int>(node), value);
}

// Both kinds of id work without a look at the flag, because the ranges of both nodes lead to the
// same record.
bool SingleTrieMutableDictionary::GetPayload(DictionaryEntryId id, MemoryChunk* payload) {
  uint32_t offset, k, v;
  const char* bytes;
  return loaded_ && IsWellFormed(id) && parts_->Slot(NodeOf(id), OrdinalOf(id), &offset) &&
         parts_->Record(offset, &k, &v, &bytes) && parts_->CopyPayload(bytes, payload);
}

// Gives the fingerprint of the value string, which is stored with that string's node. An id with
// the key flag therefore goes through the record first. The metadata flag is tested because 6-byte
// values also occur when only keys have fingerprints.
bool SingleTrieMutableDictionary::GetFingerprint(DictionaryEntryId id, uint16_t* fingerprint) {
  if (!loaded_ || !meta_.value_fingerprint() || !IsWellFormed(id) || fingerprint == nullptr) {
    return false;
  }
  uint32_t node = NodeOf(id);
  uint32_t offset, key_node;
  if (HasKeyFlag(id) && (!parts_->Slot(node, OrdinalOf(id), &offset) ||
                         !parts_->Record(offset, &key_node, &node, nullptr))) {
    return false;
  }
  MemoryChunk value;
  if (!parts_->TrieValue(node, &value) || value.size() < 6) return false;
  std::memcpy(fingerprint, value.data() + 4, 2);
  return true;
}

// Returns the size of the node's whole range. A string that is the key of two links and the value
// of a third gives 3, whichever kind of id is passed.
int32_t SingleTrieMutableDictionary::GetLinkCount(DictionaryEntryId id) {
  uint32_t start, count;
  if (!loaded_ || !IsWellFormed(id) || !parts_->Range(NodeOf(id), &start, &count)) return 0;
  return static_cast<int32_t>(count);
}

// Needs both strings in the trie and a link in this direction; a link from value to key does not
// match.
bool SingleTrieMutableDictionary::GetPayloadByKeyAndValue(const char* key, int key_length,
                                                          const char* value, int value_length,
                                                          MemoryChunk* payload) {
  int key_node, value_node;
  uint32_t offset, k, v;
  const char* bytes;
  return loaded_ && parts_->trie->Find(key, key_length, &key_node) && key_node >= 0 &&
         parts_->trie->Find(value, value_length, &value_node) && value_node >= 0 &&
         parts_->FindLink(key_node, value_node, &offset, nullptr) &&
         parts_->Record(offset, &k, &v, &bytes) && parts_->CopyPayload(bytes, payload);
}

// Key iterators stop at the records whose key is the node, value iterators
// at those whose value is; the ordinal is the slot in the node's range.
class SingleTrieMutableDictionary::LinkIterator : public ForwardingIterator {
 public:
  LinkIterator(SingleTrieMutableDictionary* dictionary, TrieInterface::Iterator* it, bool key_side)
      : ForwardingIterator(it), dictionary_(dictionary), key_side_(key_side) {}

  bool GetKey(std::string* key) override {
    DictionaryEntryId id;
    // On the key side the trie's current string is the key, so no record is needed. On the value
    // side the key has to be fetched through the entry id.
    if (key_side_) return !it_->IsEnd() && it_->GetKey(key);
    return GetEntryId(&id) && dictionary_->GetKey(id, key);
  }
  bool GetValue(std::string* value) override {
    DictionaryEntryId id;
    if (!key_side_) return !it_->IsEnd() && it_->GetKey(value);
    return GetEntryId(&id) && dictionary_->GetValue(id, value);
  }
  bool GetPayload(MemoryChunk* payload) override {
    DictionaryEntryId id;
    return GetEntryId(&id) && dictionary_->GetPayload(id, payload);
  }
  bool GetValueData(MemoryChunk* /*data*/) override { return false; }
  bool GetEntryId(DictionaryEntryId* id) override {
    int node;
    // The ordinal means something only while found_ is set, which is not the case after Reset or
    // once the search has run off the end.
    if (it_->IsEnd() || !found_ || !it_->GetNodeId(&node) || node < 0) return false;
    *id = key_side_ ? MakeKeyEntryId(static_cast<uint32_t>(node), ordinal_)
                    : MakeEntryId(static_cast<uint32_t>(node), ordinal_);
    return true;
  }
  bool GetFingerprint(uint16_t* fingerprint) override {
    DictionaryEntryId id;
    return GetEntryId(&id) && dictionary_->GetFingerprint(id, fingerprint);
  }
  // Stays on the same node while it has further links in this role. From ordinal 1 in a range of 3
  // slots, slot 2 is tried before the trie moves on.
  void Next() override {
    if (it_->IsEnd()) return;
    SyncFrom(ordinal_ + 1);
  }
  void Reset() override {
    it_->Reset();
    found_ = false;
    ordinal_ = 0;
  }

 protected:
  // Starts at slot 0 of the node the trie iterator now stands on.
  void Sync() override { SyncFrom(0); }

 private:
  // The first slot from `from` on, at this node or later ones, whose record
  // has the node in this iterator's role.
  void SyncFrom(uint32_t from) {
    found_ = false;
    Parts* p = dictionary_->parts_.get();
    while (!it_->IsEnd()) {
      int node;
      uint32_t start, count;
      // Nodes without a readable range are skipped, and an empty range falls straight through the
      // loop.
      if (it_->GetNodeId(&node) && node >= 0 && p->Range(static_cast<uint32_t>(node), &start, &count)) {
        for (uint32_t i = from; i < count; ++i) {
          uint32_t offset, k, v;
          // Skips links in which the node plays the other role. A link from a string to itself
          // matches on both sides, and is met once per walk because it has one slot.
          if (p->Slot(node, i, &offset) && p->Record(offset, &k, &v, nullptr) &&
              (key_side_ ? k : v) == static_cast<uint32_t>(node)) {
            ordinal_ = i;
            found_ = true;
            return;
          }
        }
      }
      // The starting slot applies only to the node where the search began; later nodes are
      // searched from slot 0.
      from = 0;
      it_->Next();
    }
  }

  SingleTrieMutableDictionary* dictionary_;
  const bool key_side_;
  bool found_ = false;
  uint32_t ordinal_ = 0;
};

// Walks the trie breadth first and stops once per link at nodes that are the key of a link. It
// serves the key side only, so its ids carry the key flag.
class SingleTrieMutableDictionary::BFSKeyIterator : public ForwardingBFSIterator {
 public:
  BFSKeyIterator(SingleTrieMutableDictionary* dictionary, TrieInterface::BFSIterator* it)
      : ForwardingBFSIterator(it), dictionary_(dictionary) {}

  bool GetValue(std::string* value) override {
    DictionaryEntryId id;
    return GetEntryId(&id) && dictionary_->GetValue(id, value);
  }
  bool GetPayload(MemoryChunk* payload) override {
    DictionaryEntryId id;
    return GetEntryId(&id) && dictionary_->GetPayload(id, payload);
  }
  bool GetValueData(MemoryChunk* /*data*/) override { return false; }
  bool GetEntryId(DictionaryEntryId* id) override {
    uint32_t node;
    if (!found_ || !NodeId(&node)) return false;
    *id = MakeKeyEntryId(node, ordinal_);
    return true;
  }
  bool GetFingerprint(uint16_t* fingerprint) override {
    DictionaryEntryId id;
    return GetEntryId(&id) && dictionary_->GetFingerprint(id, fingerprint);
  }
  // Tries the remaining links of the current node first, so a key with three values is visited
  // three times before the base class takes over.
  void Next() override {
    if (it_->IsDone()) return;
    if (Find(ordinal_ + 1)) return;
    ForwardingBFSIterator::Next();
  }

 protected:
  // Passes over nodes that aren't the key of any link, such as strings that occur only as values.
  void Sync() override {
    while (!it_->IsDone() && !Find(0)) it_->Next();
  }

 private:
  // Searches the current node alone and never moves the trie iterator, which is left to Next and
  // Sync. On failure found_ stays false, so GetEntryId refuses until a later search succeeds.
  bool Find(uint32_t from) {
    found_ = false;
    Parts* p = dictionary_->parts_.get();
    uint32_t node, start, count;
    if (!NodeId(&node) || !p->Range(node, &start, &count)) return false;
    for (uint32_t i = from; i < count; ++i) {
      uint32_t offset, k, v;
      if (p->Slot(node, i, &offset) && p->Record(offset, &k, &v, nullptr) && k == node) {
        ordinal_ = i;
        found_ = true;
        return true;
      }
    }
    return false;
  }

  SingleTrieMutableDictionary* dictionary_;
  bool found_ = false;
  uint32_t ordinal_ = 0;
};

// Returns null when nothing is loaded or the type is outside 0 to 2. The iterator keeps a plain
// pointer to this dictionary and must not outlive it.
DictionaryInterface::Iterator* SingleTrieMutableDictionary::CreateKeyIterator(int type) {
  if (!loaded_ || type < 0 || type > 2) return nullptr;
  TrieInterface::Iterator* it = parts_->trie->CreateIterator(type);
  return it == nullptr ? nullptr : new LinkIterator(this, it, true);
}

// Walks the same trie as the key iterator, since it holds both kinds of string; only the role
// looked for in the records differs.
DictionaryInterface::Iterator* SingleTrieMutableDictionary::CreateValueIterator(int type) {
  if (!loaded_ || type < 0 || type > 2) return nullptr;
  TrieInterface::Iterator* it = parts_->trie->CreateIterator(type);
  return it == nullptr ? nullptr : new LinkIterator(this, it, false);
}

DictionaryInterface::BFSIterator* SingleTrieMutableDictionary::CreateBFSKeyIterator(
    const BFSIteratorOptions& options) {
  if (!loaded_) return nullptr;
  TrieInterface::BFSIterator* it = parts_->trie->CreateBFSIterator(ToTrieOptions(options));
  return it == nullptr ? nullptr : new BFSKeyIterator(this, it);
}

// Rewrites the records of a moved node, and the ids the editor holds.
class SingleTrieMutableDictionary::NodeIdUpdator {
 public:
  explicit NodeIdUpdator(Parts* parts) : parts_(parts) {}

  // Runs when the trie has moved a node. It reads the range through new_id, so the node's value
  // must already be at its new place. If node 12 moves to 40, the records in the range of 40 that
  // name 12 are changed to name 40.
  void Update(unsigned int old_id, unsigned int new_id) {
    if (old_id == new_id) return;
    // A node id held in a local variable of the editor would go stale just like those in the
    // records.
    if (watched_ != nullptr && *watched_ == static_cast<int>(old_id)) {
      *watched_ = static_cast<int>(new_id);
    }
    uint32_t start, count;
    if (!parts_->Range(new_id, &start, &count)) return;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t offset;
      char* data;
      int size;
      if (!parts_->Slot(new_id, i, &offset) || !parts_->table->GetMutable(offset, &data, &size) ||
          size < 8) {
        continue;
      }
      // Both fields are tested because the node may be the key in one record and the value in the
      // next, or both in a link to itself.
      for (int field = 0; field < 2; ++field) {
        uint32_t id;
        std::memcpy(&id, data + 4 * field, 4);
        if (id == old_id) std::memcpy(data + 4 * field, &new_id, 4);
      }
    }
  }
  // Follows one variable at a time. It must stay alive until Watch is called again with another
  // pointer or null.
  void Watch(int* node) { watched_ = node; }

 private:
  Parts* parts_;
  int* watched_ = nullptr;
};

// Changes the trie, the range table and the phrase table together. It works directly on the
// dictionary's Parts, so the dictionary must not be loaded or initialized again while an editor is
// in use.
class SingleTrieMutableDictionary::EditorImpl : public Editor {
 public:
  EditorImpl(SingleTrieMutableDictionary* dictionary, TrieInterface::Editor* editor)
      : dictionary_(dictionary),
        parts_(dictionary->parts_.get()),
        editor_(editor),
        updator_(parts_),
        moved_(NewPermanentCallback(&updator_, &NodeIdUpdator::Update)) {}

  bool Insert(const char* key, int key_length, const Value& value) override {
    return Put(key, key_length, value, true);
  }
  // Fails when the link does not exist, where Insert would create it. A link carries nothing but
  // its payload, so this and UpdatePayload do the same work.
  bool Update(const char* key, int key_length, const Value& value) override {
    return Put(key, key_length, value, false);
  }
  bool UpdatePayload(const char* key, int key_length, const Value& value) override {
    return Put(key, key_length, value, false);
  }
  bool SetValueData(const char* /*value*/, int /*length*/, const MemoryChunk& /*data*/) override {
    return false;
  }
  bool Remove(const char* key, int key_length, const Value& value) override;

 private:
  bool Put(const char* key, int key_length, const Value& value, bool insert);
  // Finds the string, or inserts it with an empty range.
  bool FindOrInsert(const char* bytes, int length, bool fingerprint, int* node, bool* existed) {
    *existed = parts_->trie->Find(bytes, length, node) && *node >= 0;
    if (*existed) return true;
    // The zero word stands for an empty range, so the new string has no links until AddSlot and
    // StoreWord have run.
    MemoryChunk zero;
    zero.Resize(parts_->value_size);
    zero.FillZero();
    if (fingerprint && parts_->value_size >= 6) {
      const uint16_t f = dictionary_utils::Fingerprint(bytes, length);
      std::memcpy(zero.mutable_data() + 4, &f, 2);
    }
    // The insert may move other nodes, and the callback keeps their records in step. The second
    // Find takes the node id from the trie as it stands after the insert. On failure the string is
    // removed again, so no entry without links is left by a half-finished insert.
    if (!editor_->Insert(bytes, length, zero, node, moved_.get()) ||
        !parts_->trie->Find(bytes, length, node)) {
      editor_->Remove(bytes, length);
      return false;
    }
    return true;
  }
  // Replaces the first 4 bytes and carries over the rest, so a fingerprint survives. The old value
  // is read by node but written by string, so both must name the same entry.
  bool StoreWord(const char* bytes, int length, uint32_t node, uint32_t word) {
    MemoryChunk value;
    if (!parts_->TrieValue(node, &value)) return false;
    MemoryChunk copy;
    copy.Resize(value.size());
    std::memcpy(copy.mutable_data(), value.data(), value.size());
    std::memcpy(copy.mutable_data(), &word, 4);
    return editor_->Update(bytes, length, copy);
  }
  // Adds the offset to the node's range and hands back the new range word. The trie still holds
  // the old word until the caller passes the new one to StoreWord.
  bool AddSlot(uint32_t node, uint32_t offset, uint32_t* word) {
    // A failed Range call is ignored, so the zeros make a node without a readable range count as
    // empty.
    uint32_t start = 0, count = 0;
    parts_->Range(node, &start, &count);
    // Slots hold ints, which limits the offset. The sum leaves room for the whole range plus one
    // slot past the present end of the table, and is taken in 64 bits so that it can't wrap.
    if (count >= kMaxLinks || offset > INT32_MAX ||
        uint64_t{parts_->ranges.slot_count()} + count + 1 > dictionary_utils::kMaxRangeStart) {
      return false;
    }
    RangeTable::Range range;
    if (count == 0) {
      if (!parts_->ranges.Add(static_cast<int>(offset), &range)) return false;
    } else {
      range.start = static_cast<int32_t>(start);
      range.length = static_cast<int32_t>(count);
      // Inserting at position length puts the slot last, so the ordinals of the node's existing
      // links, and the entry ids built from them, stay the same. The word is built from range
      // afterwards because the call may change it.
      if (!parts_->ranges.InsertAt(static_cast<int>(offset), range.length, &range)) return false;
    }
    *word = MakeRangeWord(static_cast<uint32_t>(range.start), static_cast<uint32_t>(range.length));
    return true;
  }
  // Gives a zero word once the last slot is gone, which Remove takes as the sign to drop the
  // string. Ordinals in this range may name other links afterwards, so entry ids obtained earlier
  // should not be kept.
  bool RemoveSlot(uint32_t node, uint32_t position, uint32_t* word) {
    uint32_t start, count;
    if (!parts_->Range(node, &start, &count) || position >= count) return false;
    RangeTable::Range range{static_cast<int32_t>(start), static_cast<int32_t>(count)};
    if (!parts_->ranges.RemoveAt(static_cast<int>(position), &range)) return false;
    *word = range.length <= 0 ? 0
                              : MakeRangeWord(static_cast<uint32_t>(range.start),
                                              static_cast<uint32_t>(range.length));
    return true;
  }

  // The order of these members matters: updator_ is built from parts_, and moved_ is bound to
  // updator_ and is destroyed before it.
  SingleTrieMutableDictionary* dictionary_;
  Parts* parts_;
  TrieEditorPtr editor_;
  NodeIdUpdator updator_;
  std::unique_ptr<Callback2<unsigned int, unsigned int>> moved_;
};

// Overwrites the payload if the link exists, and otherwise, for an insert, adds the missing
// strings, then the record, then a slot on each side. Later steps depend on earlier ones: the
// record needs both node ids, and the slots need the record's offset.
bool SingleTrieMutableDictionary::EditorImpl::Put(const char* key, int key_length,
                                                  const Value& value, bool insert) {
  // A payload must have exactly the configured size or be absent. When absent, an existing link
  // keeps its payload and a new one gets zeros.
  if ((value.payload != nullptr && value.payload->size() != parts_->payload_size) ||
      key_length < 0 || value.value_length < 0 || !parts_->trie->IsValidKey(key, key_length) ||
      !parts_->trie->IsValidKey(value.value, value.value_length)) {
    return false;
  }
  const bool self = CompareBytes(key, key_length, value.value, value.value_length) == 0;
  int key_node = -1, value_node = -1;
  const bool key_known = parts_->trie->Find(key, key_length, &key_node) && key_node >= 0;
  const bool value_known =
      parts_->trie->Find(value.value, value.value_length, &value_node) && value_node >= 0;
  uint32_t offset;
  // An insert of an existing link therefore succeeds without a second record, and the entry count
  // stays as it was.
  if (key_known && value_known && parts_->FindLink(key_node, value_node, &offset, nullptr)) {
    if (value.payload != nullptr && parts_->payload_size > 0) {
      char* data;
      int size;
      if (!parts_->table->GetMutable(offset, &data, &size)) return false;
      std::memcpy(data + 8, value.payload->data(), parts_->payload_size);
    }
    return true;
  }
  // An update ends here, before anything has been changed.
  if (!insert) return false;
  // Full nodes are turned away before the first change, so this common limit needs no undo.
  // AddSlot repeats the test for its own callers.
  uint32_t start, count;
  if ((key_known && parts_->Range(key_node, &start, &count) && count >= kMaxLinks) ||
      (value_known && parts_->Range(value_node, &start, &count) && count >= kMaxLinks)) {
    return false;
  }
  // A string linked to itself has one node for both roles, so either flag is enough to ask for its
  // fingerprint.
  const bool key_flag = self ? (parts_->key_fingerprint || parts_->value_fingerprint)
                             : parts_->key_fingerprint;
  // Starts as true so that undo leaves the value string alone when its insertion was never
  // attempted, as in a link from a string to itself.
  bool key_existed, value_existed = true;
  if (!FindOrInsert(key, key_length, key_flag, &key_node, &key_existed)) return false;
  // Removes only strings that this call added; those that were there before may have other links.
  auto undo = [&]() {
    if (!key_existed) editor_->Remove(key, key_length);
    if (!value_existed) editor_->Remove(value.value, value.value_length);
  };
  if (!self) {
    // Inserting the value may move the key's node.
    updator_.Watch(&key_node);
    const bool ok = FindOrInsert(value.value, value.value_length, parts_->value_fingerprint,
                                 &value_node, &value_existed);
    // Ends the watch, because key_node is a local variable and the updator outlives this call.
    updator_.Watch(nullptr);
    if (!ok) {
      undo();
      return false;
    }
  } else {
    value_node = key_node;
  }
  // The zero fill supplies the payload when the caller gives none.
  std::string record(8 + parts_->payload_size, '\0');
  // The ids are taken only now, since inserting the value may have changed key_node.
  const uint32_t k = static_cast<uint32_t>(key_node);
  const uint32_t v = static_cast<uint32_t>(value_node);
  std::memcpy(&record[0], &k, 4);
  std::memcpy(&record[4], &v, 4);
  if (value.payload != nullptr && parts_->payload_size > 0) {
    std::memcpy(&record[8], value.payload->data(), parts_->payload_size);
  }
  int record_offset;
  uint32_t key_word, value_word;
  // The record goes in first because its offset is what the slots store. AddSlot yields a word
  // that takes effect only when StoreWord puts it into the trie.
  if (!parts_->table->Append(record.data(), record.size(), &record_offset) ||
      !AddSlot(k, static_cast<uint32_t>(record_offset), &key_word) ||
      !StoreWord(key, key_length, k, key_word)) {
    undo();
    return false;
  }
  // A link from a string to itself skips this step, as a second slot in the same range would make
  // iterators report it twice.
  if (!self && (!AddSlot(v, static_cast<uint32_t>(record_offset), &value_word) ||
                !StoreWord(value.value, value.value_length, v, value_word))) {
    uint32_t position, word;
    // The value side failed after the key side was stored, so the key's slot is taken out again
    // and its word rewritten. The slot is looked up by offset because AddSlot does not report the
    // position.
    if (parts_->SlotOf(k, static_cast<uint32_t>(record_offset), &position) &&
        RemoveSlot(k, position, &word)) {
      StoreWord(key, key_length, k, word);
    }
    undo();
    return false;
  }
  dictionary_->meta_.set_entry_count(dictionary_->meta_.entry_count() + 1);
  return true;
}

// Takes the link out of both ranges and drops a string once it has no links left in either role.
// With links a to b and c to a, removing the first drops b but keeps a, which is still a value.
bool SingleTrieMutableDictionary::EditorImpl::Remove(const char* key, int key_length,
                                                     const Value& value) {
  int key_node, value_node;
  uint32_t offset, key_position, value_position;
  if (!parts_->trie->Find(key, key_length, &key_node) || key_node < 0 ||
      !parts_->trie->Find(value.value, value.value_length, &value_node) || value_node < 0 ||
      !parts_->FindLink(key_node, value_node, &offset, &key_position)) {
    return false;
  }
  const bool self = key_node == value_node;
  // This last lookup comes before the first change, so a link that can't be found on both sides
  // leaves everything untouched.
  if (!self && !parts_->SlotOf(value_node, offset, &value_position)) return false;
  uint32_t key_word, value_word = 1;
  if (!RemoveSlot(key_node, key_position, &key_word)) return false;
  if (!self && !RemoveSlot(value_node, value_position, &value_word)) return false;
  // Stores before removals: a removal may not move other nodes, but the
  // values are read by node id.
  if (RangeCountOf(key_word) > 0) StoreWord(key, key_length, key_node, key_word);
  if (!self && RangeCountOf(value_word) > 0) {
    StoreWord(value.value, value.value_length, value_node, value_word);
  }
  // The count covers both roles, so zero means that no link uses the string any more. In a link to
  // itself the key's removal is enough, since there is only one string.
  if (RangeCountOf(key_word) == 0) editor_->Remove(key, key_length);
  if (!self && RangeCountOf(value_word) == 0) editor_->Remove(value.value, value.value_length);
  dictionary_->meta_.set_entry_count(dictionary_->meta_.entry_count() - 1);
  return true;
}

// Returns null when nothing is loaded or the trie offers no editor. The editor points into this
// dictionary and must not outlive it.
DictionaryInterface::Editor* SingleTrieMutableDictionary::CreateEditor() {
  if (!loaded_) return nullptr;
  TrieInterface::Editor* editor = parts_->trie->CreateEditor();
  return editor == nullptr ? nullptr : new EditorImpl(this, editor);
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
